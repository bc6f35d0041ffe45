#include "renderer/gizmos/GizmoHandler.h"

#include "core/math/Quaternion.h"
#include "renderer/gizmos/GizmoParts.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <memory>
#include <unordered_set>

namespace TAVO::Renderer {

namespace {

// What destroying a gizmo of a kind does before the registry deletes it.
template <class Gizmo>
auto Releasing(Gizmo*& active)
{
    return [&active](Gizmo& gizmo) {
        if (active == &gizmo)
            active = nullptr;
        gizmo.ReleaseGL();
    };
}

template <class Gizmo>
Gizmo* Register(GizmoRegistry<Gizmo>& registry, BaseRenderable* owner, std::unique_ptr<Gizmo> gizmo,
                QOpenGLShaderProgram* program)
{
    gizmo->Build(program);
    gizmo->SetPosition(owner->GetWorldTransform().GetTranslation());
    Gizmo* made = registry.Add(owner, std::move(gizmo));
    made->StoreStartTransform();
    return made;
}

// The owner's world transform as a gizmo placement: its rotation without scale (local) or the world
// axes, at its world position.
Mat4x4 GizmoPlacement(BaseRenderable* owner, bool local)
{
    const Mat4x4 world = owner->GetWorldTransform();
    Mat4x4 placement;
    if (local) {
        Math::Quaternion rotation;
        Vec3 scale, translation;
        world.Decompose(rotation, scale, translation);
        placement = rotation.ToMat4x4();
    }
    placement.m[12] = world.m[12];
    placement.m[13] = world.m[13];
    placement.m[14] = world.m[14];
    return placement;
}

} // namespace

GizmoHandler::GizmoHandler() : partSets(std::make_unique<GizmoPartSets>())
{
    GizmoDisplayScale = 1.0;
}

GizmoHandler::~GizmoHandler()
{
    ReleaseGL();
}

void GizmoHandler::Build(QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* translateProgram,
                         QOpenGLShaderProgram* orientProgram)
{
    translateGizmoProgram = translateProgram;
    orientGizmoProgram = orientProgram;
    BuildTranslateParts(mainProgram, translateProgram);
    BuildRotateParts(mainProgram, orientProgram);
    BuildScaleParts(mainProgram, translateProgram);
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        GLint texels = 0;
        context->functions()->glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
        if (texels > 0)
            SetTexelLimit(texels);
    }
}

void GizmoHandler::SyncGizmos(QOpenGLShaderProgram*, const std::vector<BaseRenderable*>&, int, Vec3, Vec3, Vec3,
                              double, bool, bool)
{
    // Not built yet: no gizmo is made from the selection.
}

bool GizmoHandler::PressHitTest(int, Vec3, Vec3)
{
    return false; // not built yet: a press never engages a gizmo
}

void GizmoHandler::MarkActivePressed() {}

void GizmoHandler::Drag(const std::string&, int, int, int, int, bool) {}

void GizmoHandler::FollowObjects() {}

void GizmoHandler::UpdateHover(Vec3 target, Vec3 eye, Vec3 up, Vec3 rayOrigin, Vec3 rayDirection,
                               ColourRecord hoverColour)
{
    for (const auto& entry : orient3DGizmos)
        entry.gizmo->TestHover(target, eye, up, rayOrigin, rayDirection, hoverColour);
    for (const auto& entry : translate3DGizmos)
        entry.gizmo->TestHover(rayOrigin, rayDirection, hoverColour);
    for (const auto& entry : translate2DGizmos)
        entry.gizmo->TestHover(rayOrigin, rayDirection, hoverColour);
    for (const auto& entry : scale3DGizmos)
        entry.gizmo->TestHover(rayOrigin, rayDirection, hoverColour);
}

void GizmoHandler::StoreStartTransforms()
{
    for (const auto& entry : translate2DGizmos)
        entry.gizmo->StoreStartTransform();
    for (const auto& entry : translate3DGizmos)
        entry.gizmo->StoreStartTransform();
    for (const auto& entry : orient3DGizmos)
        entry.gizmo->StoreStartTransform();
    for (const auto& entry : scale3DGizmos)
        entry.gizmo->StoreStartTransform();
}

void GizmoHandler::SetLocalSpace(bool local)
{
    localSpace = local;
    for (const auto& entry : translate3DGizmos)
        entry.gizmo->SetLocalTransform(GizmoPlacement(entry.owner, local));
    for (const auto& entry : orient3DGizmos)
        entry.gizmo->SetLocalTransform(GizmoPlacement(entry.owner, local));
    for (const auto& entry : scale3DGizmos)
        entry.gizmo->SetLocalTransform(GizmoPlacement(entry.owner, local));
}

Translate3DGizmo* GizmoHandler::CreateTranslate3DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program)
{
    return Register(translate3DGizmos, owner, std::make_unique<Translate3DGizmo>(), program);
}

Orient3DGizmo* GizmoHandler::CreateOrient3DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program)
{
    return Register(orient3DGizmos, owner, std::make_unique<Orient3DGizmo>(), program);
}

Scale3DGizmo* GizmoHandler::CreateScale3DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program)
{
    return Register(scale3DGizmos, owner, std::make_unique<Scale3DGizmo>(), program);
}

Translate2DGizmo* GizmoHandler::CreateTranslate2DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program,
                                                       double size)
{
    return Register(translate2DGizmos, owner, std::make_unique<Translate2DGizmo>(size), program);
}

BaseRenderObject* GizmoHandler::FindGizmo(BaseRenderable* owner) const
{
    if (BaseRenderObject* gizmo = translate3DGizmos.Find(owner))
        return gizmo;
    if (BaseRenderObject* gizmo = orient3DGizmos.Find(owner))
        return gizmo;
    if (BaseRenderObject* gizmo = scale3DGizmos.Find(owner))
        return gizmo;
    return translate2DGizmos.Find(owner);
}

void GizmoHandler::ReassignGizmo(BaseRenderable* newOwner, BaseRenderObject* gizmo)
{
    // The gizmo keeps its place in its registry (and so its instance), and the active record holds
    // gizmos, not owners: an active gizmo stays active.
    if (!translate3DGizmos.Rekey(gizmo, newOwner) && !orient3DGizmos.Rekey(gizmo, newOwner) &&
        !scale3DGizmos.Rekey(gizmo, newOwner))
        translate2DGizmos.Rekey(gizmo, newOwner);
}

void GizmoHandler::PruneGizmos(const std::vector<BaseRenderable*>& renderables)
{
    const std::unordered_set<BaseRenderable*> kept(renderables.begin(), renderables.end());
    const auto gone = [&kept](BaseRenderable* owner) { return kept.count(owner) == 0; };
    translate3DGizmos.RemoveIf(gone, Releasing(activeTranslate3D));
    translate2DGizmos.RemoveIf(gone, Releasing(activeTranslate2D));
    orient3DGizmos.RemoveIf(gone, Releasing(activeOrient3D));
    scale3DGizmos.RemoveIf(gone, Releasing(activeScale3D));
}

void GizmoHandler::RemoveGizmosOf(BaseRenderable* owner)
{
    const auto same = [owner](BaseRenderable* o) { return o == owner; };
    translate2DGizmos.RemoveIf(same, Releasing(activeTranslate2D));
    translate3DGizmos.RemoveIf(same, Releasing(activeTranslate3D));
    orient3DGizmos.RemoveIf(same, Releasing(activeOrient3D));
    scale3DGizmos.RemoveIf(same, Releasing(activeScale3D));
}

void GizmoHandler::ClearGizmos()
{
    ResetActiveState();
    const auto all = [](BaseRenderable*) { return true; };
    translate2DGizmos.RemoveIf(all, Releasing(activeTranslate2D));
    translate3DGizmos.RemoveIf(all, Releasing(activeTranslate3D));
    orient3DGizmos.RemoveIf(all, Releasing(activeOrient3D));
    scale3DGizmos.RemoveIf(all, Releasing(activeScale3D));
}

void GizmoHandler::ResetActiveState()
{
    activeTranslate3D = nullptr;
    activeTranslate2D = nullptr;
    activeOrient3D = nullptr;
    activeScale3D = nullptr;
}

void GizmoHandler::ReleaseGL()
{
    ReleasePartSets();
    ClearGizmos();
}

double GizmoHandler::ScaleGizmoSize(double ratio)
{
    GizmoDisplayScale *= ratio;
    return GizmoDisplayScale;
}

void GizmoHandler::CycleFKRotationAxis()
{
    static const Vec3 cycle[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        if (fkRotationAxis.x == cycle[i].x && fkRotationAxis.y == cycle[i].y && fkRotationAxis.z == cycle[i].z) {
            fkRotationAxis = cycle[(i + 1) % 4];
            return;
        }
}

} // namespace TAVO::Renderer
