#pragma once
// MirroringRenderable: the mirror plane's node drawn as the "Mirroring.png" icon at the node's world
// transform, in the node's orientation, at a constant size on screen and in front of the scene. It is
// hidden until the mirroring display is switched on; hidden, it is neither picked nor box-selected.
// Built at construction: render thread with the context current.
#include "renderer/renderables/BaseRenderable.h"

#include <memory>
#include <string>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class Sprite;

class MirroringRenderable : public BaseRenderable {
public:
    // An icon 0.77 × size wide and size high, drawn with the main program (the others are not used).
    MirroringRenderable(std::string nodeId, QOpenGLShaderProgram* thickLineProgram, QOpenGLShaderProgram* mainProgram,
                        QOpenGLShaderProgram* basicProgram, double size);
    ~MirroringRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    // With scaleWithDistance the icon grows with the camera's distance to its target; faceCamera and up
    // are not used (the icon keeps the plane's orientation).
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return NodeWorldTransform(); }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    Sprite* GetIcon() const { return icon.get(); }

private:
    std::string nodeId;
    std::unique_ptr<Sprite> icon;
    QOpenGLShaderProgram* program = nullptr; // not owned
};

} // namespace TAVO::Renderer
