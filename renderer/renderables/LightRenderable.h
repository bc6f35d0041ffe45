#pragma once
// LightRenderable: a light node drawn as a camera-facing icon and, for a light of "LightType" 1, a
// cone along the light's orientation. The icon's textures (light, light direction) are set by the
// creator; the colours follow the light (SetLightColor). Built at construction: render thread with
// the context current. A missing node draws at the identity with the last icon and cone state.
#include "renderer/renderables/BaseRenderable.h"

#include <memory>
#include <string>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class Cone;
class Sprite;

class LightRenderable : public BaseRenderable {
public:
    // The size argument is not used: the icon is 1 × 1 and the cone is sized by the display scale.
    LightRenderable(std::string nodeId, QOpenGLShaderProgram* program, double size);
    ~LightRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    // Type 0 shows the light icon without cone, type 1 the direction icon and the cone.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return NodeWorldTransform(); }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    // Icon in the colour, cone at half its alpha.
    void SetLightColor(float r, float g, float b, float a);
    Sprite* GetIcon() const { return icon.get(); }
    Cone* GetCone() const { return cone.get(); }

private:
    std::string nodeId;
    std::unique_ptr<Sprite> icon;
    std::unique_ptr<Cone> cone;
    QOpenGLShaderProgram* program = nullptr; // not owned
};

} // namespace TAVO::Renderer
