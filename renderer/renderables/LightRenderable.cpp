/*
 * Draws a light as an icon and a cone that share one program but get separate matrices. Update
 * takes the node's matrix and type, derives the cone's matrix first, then turns and scales the
 * icon as its two flags ask. Picking and box selection test the icon alone, so the cone cannot be
 * hit. After a release both pointers are null, and Update and SetLightColor skip them.
 */
#include "renderer/renderables/LightRenderable.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/scene/LightType.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/renderables/RenderableDrawing.h"
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::Renderer {

LightRenderable::LightRenderable(std::string nodeId_, QOpenGLShaderProgram* program_, double)
    : BaseRenderable(static_cast<int>(GizmoKind::Transform)), nodeId(std::move(nodeId_)), program(program_)
{
    icon = std::make_unique<Sprite>();
    icon->Build(program, 1.0, 1.0);
    cone = std::make_unique<Cone>();
    cone->Build(program, 0.0, 360.0, 0.45, 0.05, 0.0, 10);
    cone->SetColor(1, 0, 0, 0.5);
}

LightRenderable::~LightRenderable()
{
    ReleaseRenderObjects();
}

void LightRenderable::ReleaseRenderObjects()
{
    if (icon)
        icon->ReleaseGL();
    if (cone)
        cone->ReleaseGL();
    icon.reset();
    cone.reset();
}

BaseRenderObject* LightRenderable::GetRenderObject()
{
    return icon.get();
}

void LightRenderable::SetLightColor(float r, float g, float b, float a)
{
    if (icon)
        icon->SetColor(r, g, b, a);
    if (cone)
        cone->SetColor(r, g, b, a * 0.5);
}

void LightRenderable::Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera)
{
    if (!visible || !icon || !cone)
        return;
    Mat4x4 world;
    if (SG::SGBaseNode* node = Node()) {
        world = node->ValueOf<Mat4x4>("WorldTransform", world);
        switch (static_cast<int>(node->ValueOf<SceneObj::LightType>("LightType"))) {
        case 0:
            icon->SetTextureIndex(0);
            cone->SetVisible(false);
            break;
        case 1:
            icon->SetTextureIndex(1);
            cone->SetVisible(true);
            break;
        // Another type keeps the texture and the cone visibility set before.
        default:
            break;
        }
    }
    // Measured from the eye to the camera target and not to the light, so the icon's scale does
    // not depend on where the light stands.
    const double distance = eye.Subtract(target).Length();
    // The cone follows the light's orientation and position at the display scale only.
    Mat4x4 coneMatrix = world.ToQuaternion().ToMat4x4();
    // The quaternion carries rotation alone, so the position is put back by hand, while the node's
    // own scale does not reach the cone.
    coneMatrix.m[12] = world.m[12];
    coneMatrix.m[13] = world.m[13];
    coneMatrix.m[14] = world.m[14];
    coneMatrix = UniformScale(RenderableDisplayScale).Multiply(coneMatrix);
    // From here on world serves the icon. The cone's matrix is already taken, so facing the camera
    // does not turn the cone.
    if (faceCamera)
        world = CameraFacingTransform(world.GetTranslation(), eye, up);
    if (scaleWithDistance) {
        icon->SetLocalTransform(UniformScale(distance).Multiply(world));
        // A uniform keeps its value in the program after the draw, so it is set back to -1 below;
        // otherwise later draws with this program would still see 0.1.
        SetProgramUniform(program, "closeDepth", 0.1f);
    } else {
        icon->SetLocalTransform(world);
    }
    cone->SetLocalTransform(coneMatrix);
    icon->Draw();
    cone->Draw();
    if (scaleWithDistance)
        SetProgramUniform(program, "closeDepth", -1.0f);
}

bool LightRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    return BoxWithObject(visible, icon.get(), planePoints, planeNormals);
}

bool LightRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, icon.get(), origin, direction, distance);
}

} // namespace TAVO::Renderer
