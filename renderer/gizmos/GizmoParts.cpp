/*
 * Builds the shared parts from which the translate, scale and rotate gizmos are drawn, and
 * releases their GL objects. Each part is made once per kind, in gizmo units around the origin,
 * and the per-gizmo instance data places it for drawing. Handles take the translate or orient
 * program, while guides and angle sectors take the main one. The build methods fill partSets and
 * ReleasePartSets lists the same members by hand, so a part added to a set must be added there
 * too.
 */
#include "renderer/gizmos/GizmoParts.h"

#include "core/math/Quaternion.h"
#include "renderer/gizmos/GizmoHandler.h"

#include <cmath>
#include <numbers>

namespace TAVO::Renderer {

namespace {

// A plane's two axes and its normal axis, as indices: XY, YZ, ZX.
constexpr int PlaneAxes[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};

// Each row of PlaneAxes is a permutation of the three axes, so every component is written exactly
// once. For plane 2, (u, v, w) lands in (z, x, y).
Vec3 InPlane(int plane, double u, double v, double w)
{
    Vec3 p;
    p.At(PlaneAxes[plane][0]) = u;
    p.At(PlaneAxes[plane][1]) = v;
    p.At(PlaneAxes[plane][2]) = w;
    return p;
}

// Quarter of a plane: the 0.9 square with its outer corner pulled in to (notch, notch), 0.00075 thick.
void BuildQuarters(std::array<Cube, 12>& quarters, QOpenGLShaderProgram* program, double notch)
{
    // Half the side and half the thickness. The corners run round the outline at -t, then in the
    // same order at +t; the guide planes list theirs the same way.
    constexpr double h = 0.45, t = 0.000375;
    for (int plane = 0; plane < 3; ++plane) {
        Vec3 corners[8];
        for (int side = 0; side < 2; ++side) {
            const double w = side ? t : -t;
            corners[4 * side + 0] = InPlane(plane, -h, -h, w);
            corners[4 * side + 1] = InPlane(plane, -h, h, w);
            corners[4 * side + 2] = InPlane(plane, notch, notch, w);
            corners[4 * side + 3] = InPlane(plane, h, -h, w);
        }
        // All four quarters of a plane share one shape and differ only in placement. The index 4 *
        // plane + k is what lets the painting recover the plane as i / 4.
        for (int k = 0; k < 4; ++k) {
            Cube& quarter = quarters[4 * plane + k];
            quarter.BuildFromCorners(program, corners);
            quarter.SetLocalTransform(GizmoQuarterPlacement(plane, k));
            // Placed in gizmo units like the hit volumes: the programs apply the gizmo size.
            quarter.SetScaleWithRenderables(false);
        }
    }
}

constexpr ColourRecord AxisColours[3] = {{1, 0, 0, 0.4f}, {0, 1, 0, 0.4f}, {0, 0, 1, 0.4f}};
// One colour per plane, in the row order of PlaneAxes.
constexpr ColourRecord QuarterColours[3] = {{0.7f, 0.2f, 0, 0.4f}, {0, 0.7f, 0.2f, 0.4f}, {0.2f, 0, 0.7f, 0.4f}};

void Paint(BaseRenderObject& part, const ColourRecord& c)
{
    part.SetColor(c.r, c.g, c.b, c.a);
    part.SetVisible(true);
}

void PaintQuartersAndCentre(std::array<Cube, 12>& quarters, Sphere& centre)
{
    for (int i = 0; i < 12; ++i)
        Paint(quarters[i], QuarterColours[i / 4]);
    Paint(centre, {0.2f, 0.2f, 0.2f, 0.6f});
}

// Relies on a new Vec3 being zero, so the other two components stay on the axis.
Vec3 OnAxis(int axis, double at)
{
    Vec3 p;
    p.At(axis) = at;
    return p;
}

void BuildGuides(GizmoGuides& guides, QOpenGLShaderProgram* main)
{
    // The length 1000 matches the distance between the two end points below. X is only the
    // starting direction, since the line is realigned when the instance data is uploaded.
    guides.axisLine.Build(main, 0, 360, 1000, 0.01, 0.01, 4);
    guides.axisLine.SetColor(1, 1, 1, 0.2);
    guides.axisLine.AlignBetweenPoints({500, 0, 0}, {-500, 0, 0});
    const Vec3 corners[8] = {{-2.25, -2.25, -0.0000375}, {-2.25, 2.25, -0.0000375}, {2.25, 2.25, -0.0000375},
                             {2.25, -2.25, -0.0000375},  {-2.25, -2.25, 0.0000375}, {-2.25, 2.25, 0.0000375},
                             {2.25, 2.25, 0.0000375},    {2.25, -2.25, 0.0000375}};
    for (Cube& plane : guides.planes) {
        plane.BuildFromCorners(main, corners);
        plane.SetScaleWithGizmo(false);
        plane.SetScaleWithRenderables(false);
        plane.SetColor(1, 1, 1, 0.2);
    }
    guides.sphere.Build(main, 0.9, 20, 20);
    guides.sphere.SetColor(1, 1, 1, 0.2);
    // The square is first turned 45 degrees in XY, so its corners lie on the axes at 2.25 *
    // sqrt(2), about 3.18. The second turn then carries that diamond into YZ (about Y) or ZX
    // (about X); in the opposite order the planes would come out tilted.
    const Mat4x4 diamond = GizmoTurn(2, 45);
    guides.planes[0].SetParentTransform(diamond);
    guides.planes[1].SetParentTransform(diamond.Multiply(GizmoTurn(1, 90)));
    guides.planes[2].SetParentTransform(diamond.Multiply(GizmoTurn(0, 90)));
}

} // namespace

Mat4x4 GizmoTurn(int axis, double degrees)
{
    // A quaternion takes half the angle, hence 360 rather than 180: 90 degrees gives pi / 4, with
    // sine and cosine both about 0.707.
    const double half = degrees * std::numbers::pi / 360.0;
    double q[3] = {0, 0, 0};
    q[axis] = std::sin(half);
    return Math::Quaternion(q[0], q[1], q[2], std::cos(half)).ToMat4x4();
}

// Moves the quarter out to (0.9, 0.9) in its plane, then turns it about the origin, so the centre
// swings round with it. In XY, quarters 0 to 3 are centred at (0.9, 0.9), (0.9, -0.9), (-0.9,
// -0.9) and (-0.9, 0.9).
Mat4x4 GizmoQuarterPlacement(int plane, int quarter)
{
    Mat4x4 move;
    const Vec3 centre = InPlane(plane, 0.9, 0.9, 0);
    move.m[12] = centre.x;
    move.m[13] = centre.y;
    move.m[14] = centre.z;
    // Clockwise seen from the normal: XY (x, y) goes to (y, -x), YZ (y, z) to (z, -y), ZX (x, z) to (-z, x).
    return move.Multiply(GizmoTurn(PlaneAxes[plane][2], -90.0 * quarter));
}

void GizmoHandler::BuildTranslateParts(QOpenGLShaderProgram* main, QOpenGLShaderProgram* trans)
{
    TranslatePartSet& set = partSets->translate;
    // Even entries are shafts and odd ones heads, so i / 2 gives the axis when painting.
    for (int axis = 0; axis < 3; ++axis) {
        set.axes[2 * axis].Build(trans, 0, 360, 1.5, 0.0375, 0.0375, 15);
        set.axes[2 * axis + 1].Build(trans, 0, 360, 0.45, 0.09, 0, 15);
    }
    // The spans equal the built lengths: 1.5 from 0.375 to 1.875, then 0.45 up to 2.325. Change
    // both together.
    for (int axis = 0; axis < 3; ++axis) {
        set.axes[2 * axis].AlignBetweenPoints(OnAxis(axis, 1.875), OnAxis(axis, 0.375));
        set.axes[2 * axis + 1].AlignBetweenPoints(OnAxis(axis, 2.325), OnAxis(axis, 1.875));
    }
    // After placement the pulled-in corner sits at 0.9 + 0.225 = 1.125 on both plane axes.
    BuildQuarters(set.quarters, trans, 0.225);
    set.centre.Build(trans, 0.20625, 4, 2);
    for (int i = 0; i < 6; ++i)
        Paint(set.axes[i], AxisColours[i / 2]);
    PaintQuartersAndCentre(set.quarters, set.centre);
    BuildGuides(set.guides, main);
    // Sets only the flag and turns no gizmo, so a choice made through SetLocalSpace before
    // building is lost.
    localSpace = false;
}

void GizmoHandler::BuildScaleParts(QOpenGLShaderProgram* main, QOpenGLShaderProgram* trans)
{
    ScalePartSet& set = partSets->scale;
    for (Cone& shaft : set.shafts)
        shaft.Build(trans, 0, 360, 1.5, 0.0375, 0.0375, 15);
    for (int axis = 0; axis < 3; ++axis)
        set.shafts[axis].AlignBetweenPoints(OnAxis(axis, 1.875), OnAxis(axis, 0.375));
    for (int axis = 0; axis < 3; ++axis) {
        Cube& box = set.endBoxes[axis];
        box.Build(trans, 0.1875, 0.1875, 0.1875);
        Mat4x4 move;
        // Elements 12 to 14 hold the translation, so the axis index picks the component.
        move.m[12 + axis] = 1.95;
        box.SetLocalTransform(move);
        box.SetScaleWithRenderables(false);
    }
    // With a notch of 0 the pulled-in corner falls on the diagonal between its neighbours, which
    // makes each quarter a triangle.
    BuildQuarters(set.quarters, trans, 0.0);
    set.centre.Build(trans, 0.20625, 4, 2);
    for (int axis = 0; axis < 3; ++axis) {
        Paint(set.shafts[axis], AxisColours[axis]);
        Paint(set.endBoxes[axis], AxisColours[axis]);
    }
    PaintQuartersAndCentre(set.quarters, set.centre);
    BuildGuides(set.guides, main);
    localSpace = false;
}

void GizmoHandler::BuildRotateParts(QOpenGLShaderProgram* main, QOpenGLShaderProgram* orient)
{
    RotatePartSet& set = partSets->rotate;
    // The Z ring needs no turn; a quarter turn about Y faces the ring along X, and one about X
    // faces it along Y.
    const Mat4x4 ringPlacement[3] = {GizmoTurn(1, 90), GizmoTurn(0, 90), Mat4x4()};
    for (int axis = 0; axis < 3; ++axis) {
        set.rings[axis].Build(orient, 1.05, 0.042, 0.021, 4, 100, true);
        // The radius equals the ring's, so the sector reaches the ring. Its 90 degree sweep is a
        // placeholder until PlaceAngleSector rebuilds it for a drag.
        set.sectors[axis].Build(main, 0, 90, 0.021, 1.05, 1.05, 100);
        set.rings[axis].SetLocalTransform(ringPlacement[axis]);
    }
    set.viewRing.Build(orient, 1.2075, 0.021, 0.021, 4, 100, true);
    for (int axis = 0; axis < 3; ++axis) {
        // Unlike Paint, this leaves the visibility flag alone.
        set.rings[axis].SetColor(AxisColours[axis].r, AxisColours[axis].g, AxisColours[axis].b, AxisColours[axis].a);
        set.sectors[axis].SetColor(1, 1, 1, 0.4);
    }
    set.viewRing.SetColor(1, 0.5, 0.5, 0.4);
}

void GizmoHandler::ReleasePartSets()
{
    TranslatePartSet& t = partSets->translate;
    ScalePartSet& s = partSets->scale;
    RotatePartSet& r = partSets->rotate;
    // Holds plain pointers into partSets: the parts stay in place and only their GL objects go,
    // which needs the context current.
    std::vector<BaseRenderObject*> all;
    for (Cone& c : t.axes)
        all.push_back(&c);
    for (auto* set : {&t.quarters, &s.quarters})
        for (Cube& c : *set)
            all.push_back(&c);
    for (Cone& c : s.shafts)
        all.push_back(&c);
    for (Cube& c : s.endBoxes)
        all.push_back(&c);
    for (GizmoGuides* g : {&t.guides, &s.guides}) {
        all.push_back(&g->axisLine);
        all.push_back(&g->sphere);
        for (Cube& c : g->planes)
            all.push_back(&c);
    }
    all.push_back(&t.centre);
    all.push_back(&s.centre);
    for (Torus& ring : r.rings)
        all.push_back(&ring);
    for (Cone& sector : r.sectors)
        all.push_back(&sector);
    all.push_back(&r.viewRing);
    for (BaseRenderObject* part : all)
        part->ReleaseGL();
}

} // namespace TAVO::Renderer
