#pragma once
// SimpleRenderable: one primitive (cube, sphere, cone, torus, camera-facing sprite) drawn at the world
// transform of one node, by its own Update: the corner axes, pin markers, posture joint spheres and
// the head icon of an effector line.
//
// SimpleLineRenderable: an IK effector's renderable: a camera-facing icon (a sprite SimpleRenderable)
// at the effector and a two-point line from there to the joint it acts on.
//
// Both build their render objects at construction, so they are made on the render thread with the
// context current.
#include "renderer/objects/PolyLine.h"
#include "renderer/renderables/BaseRenderable.h"

#include <memory>
#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class Sphere;
class Cube;
class Cone;
class Torus;
class Sprite;
class MeshRenderObject;

enum class SimpleRenderableKind : int {
    Cube = 1,
    Sphere = 2,
    Cone = 3,
    Torus = 4,
    Sprite = 5,
    Mesh = 6, // a static mesh read from the first file of the list (OBJ text, usually a resource)
};

class SimpleRenderable : public BaseRenderable {
public:
    // With size s and resolution n: Cube of side s; Sphere of radius s (n × n); Cone from 0 to 360
    // degrees, height s, radii s/20 (n segments); Torus of ring radius s/2, tube s/10 (n × n); Sprite
    // s × s; Mesh: the OBJ text named first in files (ReadObjMesh), unskinned. The object then takes the
    // colour (0.3, 0.6, 0.6, 1). The mesh kind logs "CANNOT LOAD ANY MESH" without a file, and the
    // reason for a file it cannot read; it then has no object.
    SimpleRenderable(std::string nodeId, QOpenGLShaderProgram* program, int kind, double size, int gizmoKind,
                     const std::vector<std::string>& files, std::string secondName, int resolution);
    ~SimpleRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override { return mainObject; }
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    // Places the object at the node's world transform (its own last transform when the node is
    // missing); faceCamera turns it to the camera; scaleWithDistance scales it by the camera's
    // eye-to-target distance and draws it in front of the scene. Then draws it.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return NodeWorldTransform(); }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    // The object's near distance is written whenever the test runs, hit or not.
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    std::string GetSecondName() const { return secondName; }
    void SetSecondName(std::string name) { secondName = std::move(name); }
    void SetNodeID(std::string id)
    {
        nodeId = std::move(id);
        ForgetNode();
    }
    // Which icon a sprite shows; nothing for other kinds.
    void SetSpriteTextureIndex(int index);

private:
    std::string nodeId;
    std::string secondName;
    std::unique_ptr<Sphere> sphere;
    std::unique_ptr<Cube> cube;
    std::unique_ptr<Cone> cone;
    std::unique_ptr<Torus> torus;
    std::unique_ptr<Sprite> sprite;
    std::unique_ptr<MeshRenderObject> mesh;
    BaseRenderObject* mainObject = nullptr; // the filled slot
    QOpenGLShaderProgram* program = nullptr; // not owned
};

class SimpleLineRenderable : public BaseRenderable {
public:
    // The head is a SimpleRenderable of headKind and size (resolution 10) with the head program; the
    // line holds two points, drawn with the line program, green until recoloured. The four options
    // (key index, handles, tangents) are kept and select nothing.
    SimpleLineRenderable(std::string nodeId, std::string jointId, int headKind, QOpenGLShaderProgram* headProgram,
                         QOpenGLShaderProgram* lineProgram, double size, int gizmoKind, int keyIndex,
                         const std::vector<std::string>& files, bool handles, bool tangent1, bool tangent2);
    ~SimpleLineRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override { return head ? head->GetRenderObject() : nullptr; }
    // The effector's "SelectedOut" when it has one.
    bool IsSelected() override;
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    // Draws the head at the effector (scaled by the camera distance and in front of the scene with
    // scaleWithDistance, turned to the camera with faceCamera) and the line from the effector to its
    // joint in front of the scene. Nothing when the effector is missing; no line when the joint is.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return NodeWorldTransform(); }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    std::string GetJointID() const { return jointId; }
    void SetHeadTextureIndex(int index);
    PolyLine* GetEmbeddedBlock() { return &line; }

private:
    double size = 0.0;
    int keyIndex = -1;
    std::string nodeId;
    std::string jointId;
    std::unique_ptr<SimpleRenderable> head;
    PolyLine line;
    QOpenGLShaderProgram* headProgram = nullptr; // not owned
    QOpenGLShaderProgram* lineProgram = nullptr; // not owned
    bool handles = false;
    bool tangent1 = false;
    bool tangent2 = false;
};

} // namespace TAVO::Renderer
