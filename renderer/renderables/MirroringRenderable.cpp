/*
 * Draws one node as a single sprite and answers clicks and box selections through that same
 * sprite. Each Update that passes its checks reads the node's "WorldTransform" again, puts it on
 * the sprite and draws; the two tests set no transform themselves. After ReleaseRenderObjects the
 * sprite is gone, so Update returns early and both tests answer false.
 */
#include "renderer/renderables/MirroringRenderable.h"

#include "renderer/objects/FlatPrimitives.h"
#include "renderer/renderables/RenderableDrawing.h"
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::Renderer {

MirroringRenderable::MirroringRenderable(std::string nodeId_, QOpenGLShaderProgram*, QOpenGLShaderProgram* mainProgram,
                                         QOpenGLShaderProgram*, double size)
    : BaseRenderable(static_cast<int>(GizmoKind::Transform)), nodeId(std::move(nodeId_)), program(mainProgram)
{
    icon = std::make_unique<Sprite>();
    icon->Build(program, 0.77 * size, size);
    icon->SetColor(0.7f, 0.4f, 0.4f, 0.1f);
}

MirroringRenderable::~MirroringRenderable()
{
    ReleaseRenderObjects();
}

void MirroringRenderable::ReleaseRenderObjects()
{
    if (icon)
        icon->ReleaseGL();
    icon.reset();
}

BaseRenderObject* MirroringRenderable::GetRenderObject()
{
    return icon.get();
}

void MirroringRenderable::Update(Vec3 eye, Vec3 target, Vec3, bool scaleWithDistance, bool)
{
    SG::SGBaseNode* node = Node();
    if (!visible || !node || !icon)
        return;
    const Mat4x4 world = node->ValueOf<Mat4x4>("WorldTransform");
    if (!scaleWithDistance) {
        icon->SetLocalTransform(world);
        icon->Draw();
        return;
    }
    // The scale stands left of the node's transform, so it acts in the icon's own space and leaves
    // the node's position alone: an eye 10 units from its target gives an icon 10 times its built
    // size.
    icon->SetLocalTransform(UniformScale(eye.Subtract(target).Length()).Multiply(world));
    SetProgramUniform(program, "closeDepth", 0.1f);
    icon->Draw();
    // Put back after the draw, or later draws with this program would keep 0.1.
    SetProgramUniform(program, "closeDepth", -1.0f);
}

bool MirroringRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    return BoxWithObject(visible, icon.get(), planePoints, planeNormals);
}

bool MirroringRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, icon.get(), origin, direction, distance);
}

} // namespace TAVO::Renderer
