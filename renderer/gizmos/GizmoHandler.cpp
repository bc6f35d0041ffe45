/*
 * Keeps the gizmos of the selected renderables, one registry per kind keyed by owner, and turns
 * tool changes, presses and mouse moves into gizmo placement and edits of the owners. SyncGizmos
 * makes and destroys gizmos to match the selection, PressHitTest chooses the active gizmo of a
 * kind, and Drag lets that one compute an offset or rotation which is then applied to every gizmo
 * of the kind and its owner. The active pointers do not own anything: they point into the
 * registries, so each removal passes through Releasing, which clears a pointer before its gizmo
 * goes. Build has to run first, because it stores the programs and builds the part sets that
 * drawing uses.
 */
#include "renderer/gizmos/GizmoHandler.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/camera/Camera.h"
#include "renderer/gizmos/GizmoParts.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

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
    // The callback holds the active pointer by reference, so it clears the handler's own member
    // and not a copy.
    return [&active](Gizmo& gizmo) {
        // Compared by address while the gizmo still exists; a pointer left behind would be
        // dereferenced by the next Drag.
        if (active == &gizmo)
            active = nullptr;
        gizmo.ReleaseGL();
    };
}

// Builds, places and stores a new gizmo, and returns a pointer the registry owns. The position is
// set before StoreStartTransform, so the stored start already stands at the owner.
template <class Gizmo>
Gizmo* Register(GizmoRegistry<Gizmo>& registry, BaseRenderable* owner, std::unique_ptr<Gizmo> gizmo,
                QOpenGLShaderProgram* program)
{
    gizmo->Build(program);
    gizmo->SetPosition(owner->GetWorldTransform().GetTranslation());
    // The unique_ptr is empty after the move, hence the switch to the returned pointer.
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
    // Decompose separates the scale from the rotation and only the rotation is used, so a
    // stretched owner does not stretch its gizmo.
    if (local) {
        Math::Quaternion rotation;
        Vec3 scale, translation;
        world.Decompose(rotation, scale, translation);
        placement = rotation.ToMat4x4();
    }
    // Translation sits in elements 12 to 14: an owner at (2, 0, 5) gives m[12] = 2, m[13] = 0,
    // m[14] = 5. It is written last because the local branch replaces the whole matrix.
    placement.m[12] = world.m[12];
    placement.m[13] = world.m[13];
    placement.m[14] = world.m[14];
    return placement;
}

template <class Gizmo>
void DestroyAll(GizmoRegistry<Gizmo>& registry, Gizmo*& active)
{
    registry.RemoveIf([](BaseRenderable*) { return true; }, Releasing(active));
    active = nullptr;
}

template <class Gizmo>
void DestroyOf(GizmoRegistry<Gizmo>& registry, Gizmo*& active, BaseRenderable* owner)
{
    // Does nothing when the owner has no gizmo in this registry, so SyncGizmos can call it for
    // each unselected renderable without a lookup.
    registry.RemoveIf([owner](BaseRenderable* o) { return o == owner; }, Releasing(active));
}

// A gizmo made while pressed-and-held mode is on drags at once, on all axes, without a handle hit.
template <class Gizmo>
void PressAndHold(Gizmo& gizmo)
{
    // The gizmo is hidden while it drags, and the mask of three ones takes the place of the axes a
    // handle pick would have chosen.
    gizmo.SetVisible(false);
    gizmo.SetAxisMask(Vec3(1, 1, 1));
    gizmo.SetPressed(true);
    gizmo.SetHeld(true);
}

// Every gizmo of the kind takes the active gizmo's axes (none without one) and its owner's position.
template <class Gizmo>
void AlignWithActive(const GizmoRegistry<Gizmo>& registry, const Gizmo* active)
{
    const Vec3 mask = active ? active->GetAxisMask() : Vec3();
    for (const auto& entry : registry) {
        entry.gizmo->SetAxisMask(mask);
        entry.gizmo->SetPosition(entry.owner->GetWorldTransform().GetTranslation());
    }
}

// Dereferences each owner, so gizmos of deleted renderables must be gone before this runs, through
// PruneGizmos or RemoveGizmosOf.
template <class Gizmo>
void FollowOwners(const GizmoRegistry<Gizmo>& registry)
{
    for (const auto& entry : registry)
        entry.gizmo->SetPosition(entry.owner->GetWorldTransform().GetTranslation());
}

// The nearest gizmo of the registry on the ray becomes the active one and lends its axes to all; a
// hit at or beyond the no-hit distance does not count. The pressed flags are cleared first.
template <class Gizmo>
bool PickNearest(const GizmoRegistry<Gizmo>& registry, Gizmo*& active, const Vec3& origin, const Vec3& direction)
{
    for (const auto& entry : registry)
        entry.gizmo->SetPressed(false);
    double best = NoHitDistance;
    bool hit = false;
    // Each gizmo is tested, even after a hit. With hits at 7 and then 4, the first sets best to 7
    // and the second replaces it; on a tie the earlier entry stays, because the comparison is
    // strict.
    for (const auto& entry : registry)
        if (entry.gizmo->PickRay(origin, direction) && best > entry.gizmo->GetNearHit()) {
            active = entry.gizmo.get();
            best = entry.gizmo->GetNearHit();
            hit = true;
        }
    // A miss leaves the active pointer and all axis masks as they were; only the pressed flags
    // have changed.
    if (!hit)
        return false;
    active->SetPressed(true);
    // The mask is shared because Drag applies the active gizmo's result to the whole kind.
    const Vec3 mask = active->GetAxisMask();
    for (const auto& entry : registry)
        entry.gizmo->SetAxisMask(mask);
    return true;
}

// A screen-plane gizmo faces along the view (eye - target), not towards the eye from where it stands.
Mat4x4 ScreenPlaneTransform(const Vec3& position, const Vec3& eye, const Vec3& target, const Vec3& up)
{
    // The point to face is the position shifted by the view vector. With the eye at (0, 0, 10),
    // the target at the origin and a gizmo at (3, 0, 0), it faces (3, 0, 10), straight along the
    // view instead of slanting towards the eye.
    return CameraFacingTransform(position, position.Add(eye.Subtract(target)), up);
}

} // namespace

GizmoHandler::GizmoHandler() : partSets(std::make_unique<GizmoPartSets>())
{
    // This variable is shared with the drawing code and lives outside the handler, so constructing
    // another handler resets the size for all its users.
    GizmoDisplayScale = 1.0;
}

GizmoHandler::~GizmoHandler()
{
    // Runs in the body, while the registries and part sets still exist; the members are destroyed
    // only afterwards.
    ReleaseGL();
}

void GizmoHandler::Build(QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* translateProgram,
                         QOpenGLShaderProgram* orientProgram)
{
    // Both programs are kept as plain pointers and used again by each Draw, so they must outlive
    // the drawing. The scale parts share the translate program.
    translateGizmoProgram = translateProgram;
    orientGizmoProgram = orientProgram;
    BuildTranslateParts(mainProgram, translateProgram);
    BuildRotateParts(mainProgram, orientProgram);
    BuildScaleParts(mainProgram, translateProgram);
    // Without a current context the earlier texel limit stays in force.
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        GLint texels = 0;
        context->functions()->glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
        // A query that writes nothing leaves 0, which would set every capacity to 0, so it is
        // ignored. A limit of 65536 texels allows 65536 / 6 = 10922 translate or scale gizmos and
        // 65536 / 4 = 16384 rotate gizmos.
        if (texels > 0)
            SetTexelLimit(texels);
    }
}

// Tool mode 1 translates, 2 rotates and 8 scales; any other value leaves no gizmos at all.
// Existing gizmos are kept from call to call, so an ongoing drag survives, and the placement work
// at the end runs only when one was made.
void GizmoHandler::SyncGizmos(QOpenGLShaderProgram* mainProgram, const std::vector<BaseRenderable*>& renderables,
                              int toolMode, Vec3 eye, Vec3 target, Vec3 up, double screenGizmoSize, bool local,
                              bool pressedAndHeld)
{
    // The kinds the tool does not show go every frame, so a tool change takes effect at once.
    if (toolMode != 1) {
        DestroyAll(translate3DGizmos, activeTranslate3D);
        DestroyAll(translate2DGizmos, activeTranslate2D);
    }
    if (toolMode != 2)
        DestroyAll(orient3DGizmos, activeOrient3D);
    if (toolMode != 8)
        DestroyAll(scale3DGizmos, activeScale3D);
    if (toolMode != 1 && toolMode != 2 && toolMode != 8)
        return;

    bool made = false;
    for (BaseRenderable* g : renderables) {
        const bool selected = g->IsSelected();
        const bool allowed = g->IsPicked();
        const int dimension = g->GetGizmoKind();
        if (toolMode == 1) {
            if (selected && dimension == static_cast<int>(GizmoKind::Transform)) {
                // IsPicked only decides whether a gizmo may be made; one that exists stays when
                // the flag drops.
                if (translate3DGizmos.Find(g) || !allowed)
                    continue;
                Translate3DGizmo* gizmo = CreateTranslate3DGizmo(g, mainProgram);
                made = true;
                if (pressedAndHeld) {
                    activeTranslate3D = gizmo;
                    PressAndHold(*gizmo);
                } else if (activeTranslate3D) {
                    // A gizmo made in the normal mode ends the hold that an earlier
                    // pressed-and-held one may still have.
                    activeTranslate3D->SetHeld(false);
                }
            } else if (selected && dimension == static_cast<int>(GizmoKind::ScreenTranslate)) {
                if (translate2DGizmos.Find(g) || !allowed)
                    continue;
                Translate2DGizmo* gizmo = CreateTranslate2DGizmo(g, mainProgram, screenGizmoSize);
                gizmo->SetLocalTransform(ScreenPlaneTransform(g->GetWorldTransform().GetTranslation(), eye, target, up));
                // Register stored a start before the gizmo was turned to the view, so it is stored
                // again with the full transform.
                gizmo->StoreStartTransform();
                made = true;
                if (pressedAndHeld) {
                    activeTranslate2D = gizmo;
                    PressAndHold(*gizmo);
                }
            } else {
                // Reached when the renderable is unselected or its kind has no translate gizmo.
                // Both registries are cleared, as either may hold an entry for it.
                DestroyOf(translate3DGizmos, activeTranslate3D, g);
                DestroyOf(translate2DGizmos, activeTranslate2D, g);
            }
        } else if (toolMode == 2) {
            if (!selected)
                DestroyOf(orient3DGizmos, activeOrient3D, g);
            else if (!orient3DGizmos.Find(g) && allowed && dimension == static_cast<int>(GizmoKind::Transform)) {
                CreateOrient3DGizmo(g, mainProgram);
                made = true;
            }
        } else {
            if (!selected)
                DestroyOf(scale3DGizmos, activeScale3D, g);
            else if (!scale3DGizmos.Find(g) && allowed && dimension == static_cast<int>(GizmoKind::Transform)) {
                CreateScale3DGizmo(g, mainProgram);
                made = true;
            }
        }
    }
    // This also skips SetLocalSpace, so a change of the local flag alone is not applied here.
    if (!made)
        return; // positions follow in FollowObjects
    if (toolMode == 1) {
        AlignWithActive(translate3DGizmos, activeTranslate3D);
        AlignWithActive(translate2DGizmos, activeTranslate2D);
    } else if (toolMode == 2) {
        AlignWithActive(orient3DGizmos, activeOrient3D);
    } else {
        AlignWithActive(scale3DGizmos, activeScale3D);
    }
    // Comes last because Register gave the new gizmos only a position; this sets their rotation
    // too, for the whole kind.
    SetLocalSpace(local);
}

bool GizmoHandler::PressHitTest(int toolMode, Vec3 origin, Vec3 direction)
{
    switch (toolMode) {
    case 1: {
        // Stored first so that the screen-plane pick below runs whatever the result. Both
        // translate kinds can then have an active gizmo from one press.
        const bool hit3D = PickNearest(translate3DGizmos, activeTranslate3D, origin, direction);
        if (translate2DGizmos.Empty())
            return hit3D;
        // A press on a 3D handle beside screen-plane gizmos still engages that handle: answering
        // true keeps the object pick from changing the selection under the drag.
        return PickNearest(translate2DGizmos, activeTranslate2D, origin, direction) || hit3D;
    }
    case 2: return PickNearest(orient3DGizmos, activeOrient3D, origin, direction);
    case 8: return PickNearest(scale3DGizmos, activeScale3D, origin, direction);
    default: return false;
    }
}

void GizmoHandler::MarkActivePressed()
{
    // Tested apart from the chain below, since a screen-plane gizmo can be active together with a
    // 3D one; the chain itself marks at most one gizmo.
    if (activeTranslate2D)
        activeTranslate2D->SetPressed(true);
    if (activeTranslate3D)
        activeTranslate3D->SetPressed(true);
    else if (activeOrient3D)
        activeOrient3D->SetPressed(true);
    else if (activeScale3D)
        activeScale3D->SetPressed(true);
}

// Compares the pick ray the camera stored with the ray under the mouse now. The active gizmo of a
// kind computes the result once and all gizmos of that kind take it, so a multiple selection moves
// as a group.
void GizmoHandler::Drag(const std::string& cameraId, int mouseX, int mouseY, int width, int height, bool fkMode)
{
    SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(cameraId);
    if (!node)
        return;
    Vec3 origin, direction, pressOrigin, pressDirection, eye, target, up;
    if (auto* camera = dynamic_cast<SceneObj::Camera*>(node->GetObject().get())) {
        origin = camera->GetPickRayOrigin(mouseX, mouseY, width, height);
        direction = camera->GetPickRayDirection(mouseX, mouseY, width, height);
        pressOrigin = camera->GetStoredPickOrigin();
        pressDirection = camera->GetStoredPickDirection();
        eye = camera->GetEye();
        target = camera->GetTarget();
        up = camera->GetUp();
    }
    if (activeTranslate2D) {
        const Vec3 offset = activeTranslate2D->ComputeDrag(pressOrigin, pressDirection, origin, direction);
        for (const auto& entry : translate2DGizmos) {
            entry.gizmo->ApplyDragOffset(offset);
            ApplyTranslateDrag(entry.owner, entry.gizmo.get(), offset, fkMode);
        }
    }
    // Points from the target to the eye: eye (0, 0, 10) and target (0, 0, 4) give (0, 0, 6),
    // normalised to (0, 0, 1).
    Vec3 view = eye.Subtract(target);
    view.Normalize();
    if (activeTranslate3D) {
        const Vec3 offset = activeTranslate3D->ComputeDrag(pressOrigin, pressDirection, origin, direction, view);
        for (const auto& entry : translate3DGizmos) {
            entry.gizmo->ApplyDragOffset(offset);
            ApplyTranslateDrag(entry.owner, entry.gizmo.get(), offset, fkMode);
        }
    }
    if (activeScale3D) {
        const Vec3 offset = activeScale3D->ComputeDrag(pressOrigin, pressDirection, origin, direction, view);
        for (const auto& entry : scale3DGizmos) {
            entry.gizmo->ApplyDragOffset(offset);
            ApplyScaleDrag(entry.owner, entry.gizmo.get(), offset);
        }
    }
    if (activeOrient3D) {
        // Unlike the offset drags above, this one receives the view vector at full length, and the
        // camera's up as well.
        const Math::Quaternion rotation =
            activeOrient3D->ComputeDrag(pressOrigin, pressDirection, origin, direction, eye.Subtract(target), up);
        for (const auto& entry : orient3DGizmos) {
            entry.gizmo->ApplyDragRotation(rotation);
            ApplyRotateDrag(entry.owner, entry.gizmo.get(), rotation, fkMode);
        }
    }
}

// Sets positions only. It covers the calls in which SyncGizmos made nothing and returned before
// aligning.
void GizmoHandler::FollowObjects()
{
    FollowOwners(translate3DGizmos);
    FollowOwners(translate2DGizmos);
    FollowOwners(orient3DGizmos);
    FollowOwners(scale3DGizmos);
}

// Here target comes before eye, while Draw and SyncGizmos take eye first. Both are Vec3, so
// swapped arguments still compile.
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

// Covers all gizmos and not just the active ones, because a drag moves every gizmo of the kind.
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
    // The screen-plane gizmos are left out: their orientation comes from the view, so neither
    // local nor world axes apply to them.
    for (const auto& entry : translate3DGizmos)
        entry.gizmo->SetLocalTransform(GizmoPlacement(entry.owner, local));
    for (const auto& entry : orient3DGizmos)
        entry.gizmo->SetLocalTransform(GizmoPlacement(entry.owner, local));
    for (const auto& entry : scale3DGizmos)
        entry.gizmo->SetLocalTransform(GizmoPlacement(entry.owner, local));
}

// The registry owns the result. SyncGizmos calls this only after Find has shown that the owner has
// no gizmo of the kind.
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

// Returns the first match in the order translate, rotate, scale, screen-plane, so an owner with
// several gizmos yields just one. The last lookup's null is the answer for an owner without any.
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
    // A hash set, so each gizmo's test is one lookup and not a scan of all renderables.
    const std::unordered_set<BaseRenderable*> kept(renderables.begin(), renderables.end());
    // Compares addresses and never dereferences the owner, which may already be deleted.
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
    // With the pointers cleared first, the comparison in Releasing finds no match and only the GL
    // release is left to do.
    ResetActiveState();
    const auto all = [](BaseRenderable*) { return true; };
    translate2DGizmos.RemoveIf(all, Releasing(activeTranslate2D));
    translate3DGizmos.RemoveIf(all, Releasing(activeTranslate3D));
    orient3DGizmos.RemoveIf(all, Releasing(activeOrient3D));
    scale3DGizmos.RemoveIf(all, Releasing(activeScale3D));
}

// Only forgets which gizmos are active; the gizmos stay registered and their pressed and held
// flags are not touched.
void GizmoHandler::ResetActiveState()
{
    activeTranslate3D = nullptr;
    activeTranslate2D = nullptr;
    activeOrient3D = nullptr;
    activeScale3D = nullptr;
}

// The destructor calls this as well, so after an explicit call both steps run a second time;
// ClearGizmos then finds empty registries.
void GizmoHandler::ReleaseGL()
{
    ReleasePartSets();
    ClearGizmos();
}

double GizmoHandler::ScaleGizmoSize(double ratio)
{
    // Ratios accumulate: two calls with 1.2 take a scale of 1.0 to 1.44. A ratio of 0 cannot be
    // undone by later calls.
    GizmoDisplayScale *= ratio;
    return GizmoDisplayScale;
}

void GizmoHandler::CycleFKRotationAxis()
{
    // The order is no axis, X, Y, Z and back to none. Exact comparison works because the values
    // are copied from this table; an axis not in it stays unchanged.
    static const Vec3 cycle[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        if (fkRotationAxis.x == cycle[i].x && fkRotationAxis.y == cycle[i].y && fkRotationAxis.z == cycle[i].z) {
            fkRotationAxis = cycle[(i + 1) % 4];
            // Needed right after the change: from (0, 0, 0) the loop would otherwise match each
            // new value in turn and end at (0, 0, 0) again.
            return;
        }
}

} // namespace TAVO::Renderer
