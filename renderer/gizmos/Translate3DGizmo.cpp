/*
 * Drives nineteen ray-tested boxes from one constant table and turns hits into axis masks, hover
 * flags and drag planes. Build must run first: it fills the handle list in table order, and
 * lookups rely on a box, its table row and its name sharing one index. Each frame UpdateForCamera
 * then moves the boxes and switches quarters on or off, so later ray tests match the current view.
 * PickRay leaves its result in axisMask, which ComputeDrag reads to choose the plane, while
 * maskSet tells Highlight that selected flags are still to be derived.
 */
#include "renderer/gizmos/Translate3DGizmo.h"

#include "renderer/gizmos/GizmoParts.h"

#include <spdlog/spdlog.h>

namespace TAVO::Renderer {

namespace {

// Selects the sizing branch in Build; Shaft and Arrow differ only in height and radius.
enum class Volume { Shaft, Arrow, Quarter, Centre };

struct Handle {
    Volume volume;
    Vec3 outer, inner; // axis handles: the segment, outer point first
    int plane;         // quarters: 0 XY, 1 YZ, 2 ZX
    int quarter;       // quarters: 0 .. 3
    Vec3 mask;
    // Three axis flags plus a fourth that only the centre row sets; TestHover ORs them together.
    GizmoFlags hover;
};

// Row order is fixed: UpdatePlaneVisibility finds a quarter at 6 + 4 × plane + quarter, so plane
// 1, quarter 2 is row 12. Segment lengths match the heights set in Build (1.875 - 0.375 = 1.5 and
// 2.325 - 1.875 = 0.45), so the axis boxes are placed without being stretched.
const Handle Handles[AxisHandleGizmo::HandleCount] = {
    {Volume::Shaft, {1.875, 0, 0}, {0.375, 0, 0}, 0, 0, {1, 0, 0}, {1, 0, 0, 0}},
    {Volume::Arrow, {2.325, 0, 0}, {1.875, 0, 0}, 0, 0, {1, 0, 0}, {1, 0, 0, 0}},
    {Volume::Shaft, {0, 1.875, 0}, {0, 0.375, 0}, 0, 0, {0, 1, 0}, {0, 1, 0, 0}},
    {Volume::Arrow, {0, 2.325, 0}, {0, 1.875, 0}, 0, 0, {0, 1, 0}, {0, 1, 0, 0}},
    {Volume::Shaft, {0, 0, 1.875}, {0, 0, 0.375}, 0, 0, {0, 0, 1}, {0, 0, 1, 0}},
    {Volume::Arrow, {0, 0, 2.325}, {0, 0, 1.875}, 0, 0, {0, 0, 1}, {0, 0, 1, 0}},
    {Volume::Quarter, {}, {}, 0, 0, {1, 1, 0}, {1, 1, 0, 0}},
    {Volume::Quarter, {}, {}, 0, 1, {1, 1, 0}, {1, 1, 0, 0}},
    {Volume::Quarter, {}, {}, 0, 2, {1, 1, 0}, {1, 1, 0, 0}},
    {Volume::Quarter, {}, {}, 0, 3, {1, 1, 0}, {1, 1, 0, 0}},
    {Volume::Quarter, {}, {}, 1, 0, {0, 1, 1}, {0, 1, 1, 0}},
    {Volume::Quarter, {}, {}, 1, 1, {0, 1, 1}, {0, 1, 1, 0}},
    {Volume::Quarter, {}, {}, 1, 2, {0, 1, 1}, {0, 1, 1, 0}},
    {Volume::Quarter, {}, {}, 1, 3, {0, 1, 1}, {0, 1, 1, 0}},
    {Volume::Quarter, {}, {}, 2, 0, {1, 0, 1}, {1, 0, 1, 0}},
    {Volume::Quarter, {}, {}, 2, 1, {1, 0, 1}, {1, 0, 1, 0}},
    {Volume::Quarter, {}, {}, 2, 2, {1, 0, 1}, {1, 0, 1, 0}},
    {Volume::Quarter, {}, {}, 2, 3, {1, 0, 1}, {1, 0, 1, 0}},
    {Volume::Centre, {}, {}, 0, 0, {1, 1, 1}, {1, 1, 1, 1}},
};

// Per plane (XY, YZ, ZX): the box extents.
const Vec3 PlaneExtents[3] = {{0.9, 0.9, 0.00075}, {0.00075, 0.9, 0.9}, {0.9, 0.00075, 0.9}};

Mat4x4 Diagonal(double s)
{
    Mat4x4 d;
    d.m[0] = d.m[5] = d.m[10] = s;
    return d;
}

} // namespace

const std::array<const char*, AxisHandleGizmo::HandleCount> AxisHandleGizmo::HandleNames = {
    "PXAxis",     "PXAxisArrow", "PYAxis",     "PYAxisArrow", "PZAxis",     "PZAxisArrow", "XYPlane_00",
    "XYPlane_10", "XYPlane_11",  "XYPlane_01", "YZPlane_00",  "YZPlane_10", "YZPlane_11",  "YZPlane_01",
    "ZXPlane_00", "ZXPlane_10",  "ZXPlane_11", "ZXPlane_01",  "CenterSphere"};

AxisHandleGizmo::AxisHandleGizmo() : GizmoShape(0.05)
{
    // The array has no initialiser of its own; quarters count as visible until UpdateForCamera
    // first runs on a shown gizmo.
    planeVisible.fill(1);
}

void AxisHandleGizmo::Build(QOpenGLShaderProgram* program_)
{
    program = program_;
    handles.clear();
    for (int i = 0; i < HandleCount; ++i) {
        const Handle& h = Handles[i];
        HollowRenderObject& v = volumes[i];
        // IntersectSegment multiplies onto the parent transform, so a repeated Build has to start
        // from identity again.
        v.SetParentTransform(Mat4x4());
        v.BaseRenderObject::SetLocalTransform(Mat4x4());
        switch (h.volume) {
        case Volume::Shaft:
        case Volume::Arrow:
            if (h.volume == Volume::Shaft)
                v.SetHeightAndRadius(1.5, 0.0375);
            else
                v.SetHeightAndRadius(0.45, 0.09);
            // Must follow the sizing above, because the stretch is measured from the corners.
            v.IntersectSegment(h.outer, h.inner);
            break;
        case Volume::Quarter: {
            const Vec3& extents = PlaneExtents[h.plane];
            v.SetExtents(extents.x, extents.y, extents.z);
            v.SetParentTransform(GizmoQuarterPlacement(h.plane, h.quarter));
            break;
        }
        case Volume::Centre: v.SetUniformSize(0.20625); break;
        }
        v.SetName(HandleNames[i]);
        v.BaseRenderObject::SetVisible(true);
        v.SetScaleWithRenderables(false);
        v.SetScaleWithGizmo(true);
        // The pointers aim into the member array and stay valid as long as the gizmo lives.
        handles.push_back(&v);
    }
}

void AxisHandleGizmo::UpdateForCamera(const Vec3& eye, const Vec3&)
{
    // Size grows with distance to cancel perspective: with a factor of 0.05, s is 1 at 20 units
    // and 2 at 40.
    const double s = sizeFactor * eye.Subtract(localTransform.GetTranslation()).Length();
    const Mat4x4 frame = Diagonal(s).Multiply(parentTransform).Multiply(localTransform);
    if (!shown)
        return;
    Highlight();
    UpdatePlaneVisibility(eye);
    // Whole, scale included: the volumes' own override would keep only rotation and translation.
    for (HollowRenderObject& v : volumes)
        v.BaseRenderObject::SetLocalTransform(frame);
}

// Consumes a pending mask once: {1, 1, 0} gives flags 1, 1, 0, 0, and only a full {1, 1, 1} raises
// the fourth. Clearing maskSet makes later frames return at once.
void AxisHandleGizmo::Highlight()
{
    if (!maskSet)
        return;
    selectedFlags = {};
    for (int i = 0; i < 3; ++i)
        selectedFlags[i] = axisMask.At(i) == 1.0 ? 1 : 0;
    selectedFlags[3] = axisMask.x == 1.0 && axisMask.y == 1.0 && axisMask.z == 1.0 ? 1 : 0;
    maskSet = false;
}

void AxisHandleGizmo::UpdatePlaneVisibility(const Vec3& eye)
{
    // Taken into the gizmo's axes, so a turned gizmo compares the eye with its own planes.
    Vec3 local = eye.MultiplyMat4x4(localTransform.Inverse());
    local.Normalize();
    // A local eye of (3, -2, 5) makes a and c true and b false, so XY shows quarter 1, YZ quarter
    // 3 and ZX quarter 0. Zero counts as the negative side, which leaves exactly one quarter shown
    // per plane.
    const bool a = local.x > 0.0, b = local.y > 0.0, c = local.z > 0.0;
    // Per plane its two axes (u, v); the quarters 00, 10, 11 and 01 lie at (+, +), (+, -), (-, -), (-, +).
    const bool axes[3][2] = {{a, b}, {b, c}, {c, a}};
    for (int plane = 0; plane < 3; ++plane) {
        const bool u = axes[plane][0], v = axes[plane][1];
        const bool shownQuarter[4] = {u && v, u && !v, !u && !v, !u && v};
        for (int q = 0; q < 4; ++q) {
            planeVisible[4 * plane + q] = shownQuarter[q] ? 1 : 0;
            // A hidden quarter fails its own PickRay, which also keeps it out of the hover flags.
            volumes[6 + 4 * plane + q].BaseRenderObject::SetVisible(shownQuarter[q]);
        }
    }
}

bool AxisHandleGizmo::HitTest(const Vec3& origin, const Vec3& direction, Vec3& mask)
{
    const int winner = NearestHandle(handles, origin, direction);
    if (winner < 0)
        return false;
    mask = Handles[winner].mask;
    return true;
}

bool AxisHandleGizmo::PickRay(Vec3 origin, Vec3 direction)
{
    return HitTest(origin, direction, axisMask);
}

void AxisHandleGizmo::TestHover(const Vec3& origin, const Vec3& direction, ColourRecord)
{
    Vec3 mask;
    const bool hit = HitTest(origin, direction, mask);
    if (!HoverChanged(hit, mask))
        return;
    hoverFlags = {};
    maskSet = true;
    Highlight();
    // Not only the nearest handle counts: a ray through the X shaft and an XY quarter yields 1, 1,
    // 0, 0. With no handle on the ray the flags stay cleared.
    for (int i = 0; i < static_cast<int>(handles.size()); ++i)
        if (handles[i]->PickRay(origin, direction))
            for (int f = 0; f < 4; ++f)
                hoverFlags[f] |= Handles[i].hover[f];
}

Vec3 AxisHandleGizmo::ComputeDrag(const Vec3& pressOrigin, const Vec3& pressDirection, const Vec3& currentOrigin,
                                  const Vec3& currentDirection, const Vec3& viewDirection)
{
    // The plane holds the chosen axes and faces the press ray as squarely as they allow; both are
    // taken in gizmo axes, so a gizmo turned with its object drags on its own planes.
    const Vec3 d = ToGizmoAxes(pressDirection);
    const bool x = axisMask.x != 0.0, y = axisMask.y != 0.0, z = axisMask.z != 0.0;
    Vec3 n;
    // Dropping the axis's own component leaves a normal at right angles to it, so the plane
    // contains the axis. For x with d = (0.6, 0, -0.8), n is (0, 0, 0.8), which selects the XY
    // plane.
    if (x)
        n = {0, -d.y, -d.z};
    if (y)
        n = {-d.x, 0, -d.z};
    if (z)
        n = {-d.x, -d.y, 0};
    // Pairs are tested after the single axes because they overwrite that result; the normal is
    // then the axis left out.
    if (x && y)
        n = {0, 0, -d.z};
    if (y && z)
        n = {-d.x, 0, 0};
    if (z && x)
        n = {0, -d.y, 0};
    // viewDirection is used as it comes, while the other normals were built in gizmo axes and must
    // be turned back to the world.
    n = x && y && z ? viewDirection : n.MultiplyMat3x3(localTransform.ToMat3x3());
    n.Normalize();
    return DragOnPlane(n, pressOrigin, pressDirection, currentOrigin, currentDirection);
}

void AxisHandleGizmo::SetVisible(bool on)
{
    // Changes only the gizmo's flag; the volumes keep their own visibility, which
    // UpdatePlaneVisibility manages for the quarters.
    shown = on;
    spdlog::info(on ? "Set to VISIBLE" : "Set to INVISIBLE");
}

} // namespace TAVO::Renderer
