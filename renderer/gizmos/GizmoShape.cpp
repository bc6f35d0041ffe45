/*
 * Keeps a manipulator's placement and turns mouse rays into handle picks, hover changes and drag
 * moves. StoreStartTransform has to run at the press, before the first DragOnPlane, because a drag
 * is measured from the start transform and its result replaces the local transform. Picks go
 * through NearestHandle; the derived gizmo turns the winning index into an axis mask, which then
 * limits what MoveFromStart lets through.
 */
#include "renderer/gizmos/GizmoShape.h"

#include "core/utils/Geometry.h"

#include <cmath>
#include <string>

namespace TAVO::Renderer {

GizmoShape::GizmoShape(double sizeFactor_) : BaseRenderObject(std::string()), sizeFactor(sizeFactor_) {}

void GizmoShape::SetPosition(const Vec3& position)
{
    localTransform.m[12] = position.x;
    localTransform.m[13] = position.y;
    localTransform.m[14] = position.z;
}

void GizmoShape::StoreStartTransform()
{
    startTransform = localTransform;
    lastOffset = Vec3();
}

void GizmoShape::SetAxisMask(const Vec3& mask)
{
    axisMask = mask;
    maskSet = true;
}

Vec3 GizmoShape::ToGizmoAxes(const Vec3& world) const
{
    return localTransform.TransformDirection(world);
}

int GizmoShape::NearestHandle(const std::vector<BaseRenderObject*>& handles, const Vec3& origin,
                              const Vec3& direction)
{
    if (!shown)
        return -1;
    nearHit = farHit = NoHitDistance;
    double best = NoHitDistance;
    int winner = -1;
    for (int i = 0; i < static_cast<int>(handles.size()); ++i)
        if (handles[i]->PickRay(origin, direction) && handles[i]->GetNearHit() < best) {
            best = handles[i]->GetNearHit();
            winner = i;
        }
    nearHit = best;
    return winner;
}

bool GizmoShape::HoverChanged(bool hit, const Vec3& mask)
{
    bool changed = hit != lastHit;
    for (int i = 0; i < 3; ++i)
        changed = changed || std::abs(mask.At(i) - lastMask.At(i)) > 1e-6;
    lastHit = hit;
    lastMask = mask;
    return changed;
}

bool GizmoShape::PointOnPlane(const Vec3& planePoint, Vec3& normal, const Vec3& origin, const Vec3& direction,
                              Vec3& point)
{
    bool found = false;
    const double t = Common::RayPlaneIntersection(planePoint, normal, origin, direction, &found);
    if (!found || t < 0.0)
        return false;
    point = origin.Add(direction.Scale(t));
    return true;
}

Vec3 GizmoShape::DragOnPlane(Vec3 normal, const Vec3& pressOrigin, const Vec3& pressDirection,
                             const Vec3& currentOrigin, const Vec3& currentDirection)
{
    const Vec3 centre = startTransform.GetTranslation();
    Vec3 pressPoint, currentPoint;
    Vec3 offset;
    // Both rays are cut with the plane through the start translation, which the drag itself does
    // not move, so errors do not build up from frame to frame.
    if (PointOnPlane(centre, normal, pressOrigin, pressDirection, pressPoint)) {
        // A current ray off the plane (behind the eye, parallel) would turn its point into the origin
        // and throw the object away: the drag stays where the last good frame put it.
        offset = PointOnPlane(centre, normal, currentOrigin, currentDirection, currentPoint)
                     ? ToGizmoAxes(currentPoint.Subtract(pressPoint))
                     : lastOffset;
    }
    // The offset is stored and returned unmasked; only MoveFromStart applies the axis mask.
    lastOffset = offset;
    MoveFromStart(offset);
    return offset;
}

void GizmoShape::MoveFromStart(const Vec3& offset)
{
    Mat4x4 move;
    const Vec3 along = axisMask.MultiplyComponents(offset);
    move.m[12] = along.x;
    move.m[13] = along.y;
    move.m[14] = along.z;
    // The move stands on the left, so with row vectors it acts in gizmo axes before the start
    // rotation. With mask (1, 0, 0), offset (3, 2, 0) becomes (3, 0, 0), which a start turned 90°
    // counter-clockwise about Z carries 3 units along world Y.
    localTransform = move.Multiply(startTransform);
}

} // namespace TAVO::Renderer
