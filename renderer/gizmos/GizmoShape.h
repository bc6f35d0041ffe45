#pragma once
// GizmoShape: the state every manipulator of the 3D view keeps for one selected object, whatever its
// kind: where it is (local transform) and where it was at the press (start transform), which axes a
// drag may use (axis mask), which handles the mouse hovers and which are chosen (four flag bytes each,
// [0] x, [1] y, [2] z, [3] all / centre / view ring), and the distances of its last ray test.
//
// Transforms use row vectors; the local transform carries rotation and translation only. A drag
// result is a total since the press, applied to the start transform, never to the previous frame.
//
// Threads: the render thread inside the frame (scene mutex held); no lock of its own.
#include "renderer/objects/BaseRenderObject.h"

#include <array>
#include <cstdint>
#include <vector>

namespace TAVO::Renderer {

using GizmoFlags = std::array<std::uint8_t, 4>;

class GizmoShape : public BaseRenderObject {
public:
    // sizeFactor: gizmo size per unit of eye distance (or of construction size, screen-plane gizmo).
    explicit GizmoShape(double sizeFactor);

    double GetNearHit() override { return nearHit; }
    double GetFarHit() override { return farHit; }
    // A gizmo keeps its look in flags: no colour, no box test, nothing drawn through this slot.
    void SetColor(double, double, double, double) override {}
    bool IntersectRay(const Vec3[4], const Vec3[4]) override { return false; }
    void Draw() override {}

    // The translation row of the local transform; the rotation stays.
    void SetPosition(const Vec3& position);
    // Start transform := local transform; the drag that follows starts from no offset or turn.
    virtual void StoreStartTransform();
    Mat4x4 GetStartTransform() const { return startTransform; }
    // Axis mask := mask, and the next highlight update runs.
    void SetAxisMask(const Vec3& mask);
    Vec3 GetAxisMask() const { return axisMask; }
    void SetPressed(bool on) { pressed = on; }
    bool IsPressed() const { return pressed; }
    GizmoFlags GetHoverFlags() const { return hoverFlags; }
    GizmoFlags GetSelectedFlags() const { return selectedFlags; }
    double GetSizeFactor() const { return sizeFactor; }

protected:
    // A world direction in gizmo axes: the column vector times the upper 3×3 of the local transform
    // (its transpose turns world axes into gizmo axes).
    Vec3 ToGizmoAxes(const Vec3& world) const;
    // The nearest of the handles the ray hits (strictly nearer replaces, so a tie keeps the earlier
    // one), or -1. Near and far hit become the best distance and NoHitDistance; a hidden gizmo answers
    // -1 and keeps both.
    int NearestHandle(const std::vector<BaseRenderObject*>& handles, const Vec3& origin, const Vec3& direction);
    // Hover change detection: true when the hit or a mask component (beyond 1e-6) differs from the last
    // call; both are stored. The first call always counts (the last mask starts at (-1, -1, -1)).
    bool HoverChanged(bool hit, const Vec3& mask);
    // The drag of a translate class on the plane through the start translation with normal n: the
    // offset from the press ray's point to the current ray's point, in gizmo axes; the gizmo moves by
    // it. A press ray that misses the plane (behind its origin, parallel, zero normal) gives the zero
    // offset; a current ray that misses keeps the last offset of this drag.
    Vec3 DragOnPlane(Vec3 normal, const Vec3& pressOrigin, const Vec3& pressDirection, const Vec3& currentOrigin,
                     const Vec3& currentDirection);
    // Local transform := translation by (axis mask × offset), then the start transform.
    void MoveFromStart(const Vec3& offset);
    // Where the ray meets the plane, when it does so at t >= 0. The normal may come back negated.
    static bool PointOnPlane(const Vec3& planePoint, Vec3& normal, const Vec3& origin, const Vec3& direction,
                             Vec3& point);

    double sizeFactor;
    Vec3 axisMask;
    bool maskSet = false;
    double nearHit = NoHitDistance;
    double farHit = NoHitDistance;
    bool shown = true; // the gizmo's own visibility (translate classes); the base flag stays true
    bool pressed = false;
    bool held = false;
    Mat4x4 startTransform;
    bool lastHit = false;
    Vec3 lastMask{-1, -1, -1};
    GizmoFlags hoverFlags{};
    GizmoFlags selectedFlags{};
    Vec3 lastOffset;
};

} // namespace TAVO::Renderer
