// The gizmo shapes on CPU data: which handle a ray picks (translate, scale, rotate, screen-plane),
// which quarters face the eye, the hover and highlight flags, and the drag offsets and turns.
#include "core/math/Quaternion.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace TAVO::Renderer {
namespace {

using Math::Quaternion;

// Works on its own copy, because Normalize changes the vector in place. The input must not be
// zero, as that has no direction.
Vec3 Unit(Vec3 v)
{
    v.Normalize();
    return v;
}

// The helpers here give unit directions, so hit distances along a ray are plain world units.
struct Ray {
    Vec3 origin, direction;
};

// Straight down the z axis through (x, y).
Ray Down(double x, double y)
{
    return {{x, y, 10}, {0, 0, -1}};
}

// The point must differ from the eye, or there is no direction to normalise. Drag tests use this
// to name the place where a ray should meet the plane instead of a direction.
Ray Through(const Vec3& eye, const Vec3& point)
{
    return {eye, Unit(point.Subtract(eye))};
}

// An eye 20 units from the origin (so the translate gizmo's frame scale is exactly 1) in the octant of
// the signs given (0 keeps that coordinate 0).
Vec3 EyeToward(double sx, double sy, double sz)
{
    // The length is fixed after normalising, so the signs choose the direction alone: (1, 1, 1)
    // gives about 11.547 in each coordinate, and (1, 1, 0) about 14.142 in two of them.
    return Unit({sx, sy, sz}).Scale(20.0);
}

// Build makes the handle volumes and must come first. UpdateForCamera then scales them for the eye
// and shows the quarters facing it, which the ray tests depend on. The template serves the
// translate and the scale gizmo alike.
template <class Gizmo>
std::unique_ptr<Gizmo> PlacedHandles(const Vec3& eye)
{
    auto gizmo = std::make_unique<Gizmo>();
    gizmo->Build(nullptr);
    gizmo->UpdateForCamera(eye, Vec3());
    return gizmo;
}

// Compares each coordinate by itself, so a failure names the case and shows which coordinate is
// off.
void ExpectVec(const Vec3& got, const Vec3& want, const char* what, double tolerance = 1e-9)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The casts are needed because braces do not accept a narrowing from an int variable to the 8-bit
// flags.
GizmoFlags Flags(int a, int b, int c, int d)
{
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
            static_cast<std::uint8_t>(d)};
}

// Along the diagonal x = y = z from (10, 10, 10): only the centre lies on it.
Ray Diagonal()
{
    // The origin is 10 × √3, about 17.32, from the centre, so distances along this ray are √3
    // times the depth in one coordinate.
    return {{10, 10, 10}, Unit({-1, -1, -1})};
}

// The depth of the shafts' and arrows' boxes seen straight down at a small y: they are turned 45° about
// their axis, so their top is a ridge at half-width × √2.
double RidgeTop(double halfWidth, double y)
{
    // Across its axis the turned box is a diamond, so its top falls by as much as y moves off the
    // ridge. For the shaft: 0.0375 × √2 = 0.0530, less 0.01 gives 0.0430, and a ray from z = 10
    // hits at about 9.957. It holds only while y is within the ridge height.
    return halfWidth * std::sqrt(2.0) - std::abs(y);
}

// A mask no handle produces, so that a test which leaves the caller's mask alone can be told from
// one that writes zeros.
constexpr Vec3 NoMask{9, 9, 9};

// The mask names the axes of the picked handle: one axis for a shaft or arrow, two for a quarter
// and three for the centre. nearHit is compared only where a hit is expected.
struct HandleCase {
    const char* what;
    Vec3 eye;
    Ray ray;
    bool hit;
    Vec3 mask;
    double nearHit;
};

// The two rows with a ray at x = 1, y = 0 belong together. With the eye at positive z the shown
// quarter reaches up to z = 1.35 and wins at 8.65. With the eye at negative z that quarter is
// hidden, and the same ray goes on to the shaft at about 9.947.
const HandleCase TranslateCases[] = {
    {"X shaft", EyeToward(1, 1, 1), Down(1.0, 0.01), true, {1, 0, 0}, 10 - RidgeTop(0.0375, 0.01)},
    {"X arrow", EyeToward(1, 1, 1), Down(2.1, 0.01), true, {1, 0, 0}, 10 - RidgeTop(0.09, 0.01)},
    {"Y arrow", EyeToward(1, 1, 1), Down(0.01, 2.1), true, {0, 1, 0}, 10 - RidgeTop(0.09, 0.01)},
    {"XY quarter on the eye's side", EyeToward(1, 1, 1), Down(0.9, 0.9), true, {1, 1, 0}, 10 - 0.000375},
    {"centre", EyeToward(1, 1, 1), Diagonal(), true, {1, 1, 1}, (10 - 0.103125) * std::sqrt(3.0)},
    {"a ZX quarter nearer than the X shaft under it", EyeToward(1, 1, 1), Down(1.0, 0), true, {1, 0, 1}, 10 - 1.35},
    {"the hidden ZX quarter passed through to the shaft", EyeToward(1, 1, -1), Down(1.0, 0), true, {1, 0, 0},
     10 - RidgeTop(0.0375, 0)},
    {"a hidden XY quarter alone", EyeToward(1, 1, 1), Down(-0.9, -0.9), false, NoMask, 0},
    {"beside the gizmo", EyeToward(1, 1, 1), Down(5, 5), false, NoMask, 0},
};

TEST(Translate3DGizmoTest, RayPicksTheNearestShownHandle)
{
    for (const HandleCase& c : TranslateCases) {
        auto gizmo = PlacedHandles<Translate3DGizmo>(c.eye);
        // Filled with the marker beforehand: the rows that miss expect it back, which shows that
        // HitTest writes the mask on a hit only.
        Vec3 mask = NoMask;
        EXPECT_EQ(gizmo->HitTest(c.ray.origin, c.ray.direction, mask), c.hit) << c.what;
        ExpectVec(mask, c.mask, c.what);
        if (c.hit) {
            EXPECT_NEAR(gizmo->GetNearHit(), c.nearHit, 1e-5) << c.what;
            // The nearest-handle test reports the near distance alone; the far one stays at its
            // no-hit value even when a handle is hit.
            EXPECT_EQ(gizmo->GetFarHit(), NoHitDistance) << c.what;
        }
    }
}

TEST(Translate3DGizmoTest, ScaleGizmoAnswersExactlyAsTheTranslateGizmo)
{
    for (const HandleCase& c : TranslateCases) {
        auto translate = PlacedHandles<Translate3DGizmo>(c.eye);
        auto scale = PlacedHandles<Scale3DGizmo>(c.eye);
        Vec3 translateMask = NoMask, scaleMask = NoMask;
        EXPECT_EQ(scale->HitTest(c.ray.origin, c.ray.direction, scaleMask),
                  translate->HitTest(c.ray.origin, c.ray.direction, translateMask))
            << c.what;
        // No tolerance is needed: both gizmos are expected to run the same computation on the same
        // handles, so masks, distances and quarter visibility must be identical.
        EXPECT_TRUE(scaleMask.Equals(translateMask)) << c.what;
        EXPECT_EQ(scale->GetNearHit(), translate->GetNearHit()) << c.what;
        EXPECT_EQ(scale->GetPlaneVisibility(), translate->GetPlaneVisibility()) << c.what;
    }
}

TEST(Translate3DGizmoTest, HiddenGizmoAnswersFalseAndKeepsItsNearHit)
{
    auto gizmo = PlacedHandles<Translate3DGizmo>(EyeToward(1, 1, 1));
    const Ray shaft = Down(1.0, 0.01);
    // PickRay stores the mask in the gizmo, while HitTest writes it to the caller's variable. This
    // hit gives the hidden gizmo a mask and a distance to keep.
    ASSERT_TRUE(gizmo->PickRay(shaft.origin, shaft.direction));
    const double nearHit = gizmo->GetNearHit();
    ExpectVec(gizmo->GetAxisMask(), {1, 0, 0}, "the pick writes the gizmo's own mask");

    gizmo->SetVisible(false);
    // Were the gizmo shown, this ray would hit the centre and change both the mask, to (1, 1, 1),
    // and the distance. Keeping the old values therefore proves that nothing was tested.
    const Ray centre = Diagonal();
    EXPECT_FALSE(gizmo->PickRay(centre.origin, centre.direction));
    EXPECT_EQ(gizmo->GetNearHit(), nearHit);
    ExpectVec(gizmo->GetAxisMask(), {1, 0, 0}, "a miss leaves the mask");
}

// A gizmo shape over two boxes, to see how the nearest-handle test breaks ties.
class TwoBoxGizmo : public GizmoShape {
public:
    TwoBoxGizmo() : GizmoShape(1.0)
    {
        // Both boxes have size 1 and lie at the origin, so their tops are at z = 0.5 and a ray
        // from z = 10 hits either at 9.5.
        for (HollowRenderObject* box : {&first, &second})
            box->SetUniformSize(1.0);
    }
    bool PickRay(Vec3, Vec3) override { return false; }
    void ReleaseGL() override {}
    // Returns the place of the nearest box in the list, 0 for first and 1 for second, or -1 when
    // none is hit.
    int Nearest(const Ray& ray) { return NearestHandle({&first, &second}, ray.origin, ray.direction); }
    void Hide() { shown = false; }

    HollowRenderObject first, second;
};

TEST(GizmoShapeTest, EqualDistancesKeepTheEarlierHandleAndOnlyANearerOneReplacesIt)
{
    TwoBoxGizmo gizmo;
    EXPECT_EQ(gizmo.Nearest(Down(0, 0)), 0) << "the same box twice";
    EXPECT_NEAR(gizmo.GetNearHit(), 9.5, 1e-6);
    Mat4x4 raised;
    // m[14] is the z translation. It lifts the second box's top from 0.5 to 0.75 and its hit from
    // 9.5 to 9.25.
    raised.m[14] = 0.25;
    gizmo.second.SetParentTransform(raised);
    EXPECT_EQ(gizmo.Nearest(Down(0, 0)), 1) << "the later box, strictly nearer";
    EXPECT_NEAR(gizmo.GetNearHit(), 9.25, 1e-6);
    EXPECT_EQ(gizmo.Nearest(Down(5, 0)), -1);
    EXPECT_EQ(gizmo.GetNearHit(), NoHitDistance) << "a test that runs and misses reports no distance";
    gizmo.Hide();
    // The box goes back to the origin, where this ray would hit both boxes. The -1 then comes from
    // hiding the gizmo, not from missing.
    gizmo.second.SetParentTransform(Mat4x4());
    EXPECT_EQ(gizmo.Nearest(Down(0, 0)), -1);
    EXPECT_EQ(gizmo.GetNearHit(), NoHitDistance) << "a hidden gizmo does not run the test";
}

// The quarter centres of the handle table, in handle order 6 to 17.
const Vec3 QuarterCentres[12] = {
    {0.9, 0.9, 0},  {0.9, -0.9, 0},  {-0.9, -0.9, 0},  {-0.9, 0.9, 0}, // XY
    {0, 0.9, 0.9},  {0, 0.9, -0.9},  {0, -0.9, -0.9},  {0, -0.9, 0.9}, // YZ
    {0.9, 0, 0.9},  {-0.9, 0, 0.9},  {-0.9, 0, -0.9},  {0.9, 0, -0.9}, // ZX
};

TEST(Translate3DGizmoTest, QuartersLieAtTheirCentresAndOnlyTheOneFacingTheEyeShows)
{
    const auto built = PlacedHandles<Translate3DGizmo>(EyeToward(1, 1, 1));
    for (int q = 0; q < 12; ++q) {
        // The quarters follow the shafts, arrows and centre in the handle table, so quarter q is
        // volume 6 + q, and its entry in the visibility array is q itself.
        const HollowRenderObject& volume = built->GetVolume(6 + q);
        EXPECT_STREQ(volume.GetName().c_str(), AxisHandleGizmo::HandleNames[6 + q]);
        ExpectVec(volume.GetParentTransform().GetTranslation(), QuarterCentres[q], volume.GetName().c_str());
    }

    // In each plane the quarter whose centre lies on the eye's side of both in-plane axes (an eye
    // coordinate of 0 counts as the negative side).
    const Vec3 eyes[] = {EyeToward(1, 1, 1),   EyeToward(-1, 1, 1),  EyeToward(1, -1, 1),  EyeToward(-1, -1, 1),
                         EyeToward(1, 1, -1),  EyeToward(-1, 1, -1), EyeToward(1, -1, -1), EyeToward(-1, -1, -1),
                         EyeToward(1, 1, 0),   EyeToward(-1, 1, 0),  EyeToward(1, -1, 0),  EyeToward(-1, -1, 0)};
    // The list covers the eight octants and four eyes at z = 0. For the eye (1, 1, 0) the zero
    // counts as negative, so the YZ quarter shown is the one at (0, 0.9, -0.9).
    for (const Vec3& eye : eyes) {
        const auto gizmo = PlacedHandles<Translate3DGizmo>(eye);
        const auto shown = gizmo->GetPlaneVisibility();
        for (int q = 0; q < 12; ++q) {
            // The coordinate that is 0 in a quarter's centre belongs to the axis across its plane
            // and has no say. The other two must each have the same sign as the eye's.
            bool facing = true;
            for (int axis = 0; axis < 3; ++axis)
                if (QuarterCentres[q].At(axis) != 0.0)
                    facing = facing && (QuarterCentres[q].At(axis) > 0.0) == (eye.At(axis) > 0.0);
            EXPECT_EQ(shown[q] != 0, facing) << AxisHandleGizmo::HandleNames[6 + q] << " eye " << eye.x << ' '
                                             << eye.y << ' ' << eye.z;
            // The visibility is kept twice, in the array and on the pick volume. Both must agree,
            // or a quarter could be picked while not shown.
            EXPECT_EQ(gizmo->GetVolume(6 + q).IsVisible(), facing);
        }
    }
}

TEST(Translate3DGizmoTest, HoverCountsTheFirstCallAndRaisesTheFlagsOfEveryHandleHit)
{
    auto gizmo = PlacedHandles<Translate3DGizmo>(EyeToward(1, 1, 1));
    const Ray arrow = Down(2.1, 0.01);
    // A pick writes the mask without the highlight; the first hover test runs it even on a miss.
    ASSERT_TRUE(gizmo->PickRay(arrow.origin, arrow.direction));
    // Refreshes the selected flags from the mask. They stay 0 although the pick has just stored
    // (1, 0, 0), because no hover test has run yet.
    gizmo->UpdateForCamera(EyeToward(1, 1, 1), Vec3());
    EXPECT_EQ(gizmo->GetSelectedFlags(), Flags(0, 0, 0, 0));
    const Ray away = Down(5, 5);
    gizmo->TestHover(away.origin, away.direction, {});
    EXPECT_EQ(gizmo->GetSelectedFlags(), Flags(1, 0, 0, 0));
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(0, 0, 0, 0));

    // Hover joins the axes of all handles on the ray, not just the nearest one. For the ray over
    // the X shaft, the quarter adds X and Z and the shaft adds X. The fourth flag belongs to the
    // centre.
    const struct {
        const char* what;
        Ray ray;
        GizmoFlags hover;
    } moves[] = {
        {"arrow", Down(2.1, 0.01), Flags(1, 0, 0, 0)},
        {"XY quarter", Down(0.9, 0.9), Flags(1, 1, 0, 0)},
        {"centre", Diagonal(), Flags(1, 1, 1, 1)},
        {"ZX quarter above the X shaft: both count", Down(1.0, 0), Flags(1, 0, 1, 0)},
        {"the same again: no change, the flags stay", Down(1.0, 0), Flags(1, 0, 1, 0)},
        {"off the gizmo", Down(5, 5), Flags(0, 0, 0, 0)},
    };
    // One gizmo goes through all the rows, so their order matters: the repeated row tests an
    // unchanged hover only because the row before it used the same ray.
    for (const auto& move : moves) {
        gizmo->TestHover(move.ray.origin, move.ray.direction, {});
        EXPECT_EQ(gizmo->GetHoverFlags(), move.hover) << move.what;
    }
}

// The returned offset is the whole move in the plane, before the mask; the mask acts on the
// gizmo's position. With the X handle a move of (0.7, 0.2, 0) is returned as it is, but the gizmo
// goes to (0.7, 0, 0).
struct DragCase {
    const char* what;
    Mat4x4 rotation; // the gizmo's orientation (rows are its axes in the world)
    Vec3 mask;
    Vec3 eye;
    Vec3 pressPoint, currentPoint; // where the rays from the eye go
    Vec3 view;
    Vec3 offset;   // returned, in gizmo axes
    Vec3 position; // the gizmo's translation afterwards
};

// Writes the axes as rows of the 3×3 part, the layout used for a gizmo's orientation. The
// translation stays zero, so a dragged gizmo's position equals its move.
Mat4x4 Rows(const Vec3& x, const Vec3& y, const Vec3& z)
{
    Mat4x4 m;
    const Vec3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[4 * r + c] = rows[r].At(c);
    return m;
}

TEST(Translate3DGizmoTest, DragOffsetTable)
{
    const Mat4x4 world;
    // Turned 90° about Z: the gizmo's X is the world's Y.
    const Mat4x4 turned = Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    const Vec3 above{0, 0, 20}, tilted{0, 10, 20};
    // In the local-space row the world move is (0.3, 1.5, 0). Measured along the gizmo's X, (0, 1,
    // 0), it is 1.5, and along its Y, (-1, 0, 0), it is -0.3. The mask keeps 1.5 along X, which in
    // the world is (0, 1.5, 0).
    const DragCase cases[] = {
        {"X handle", world, {1, 0, 0}, above, {0, 0, 0}, {0.7, 0.2, 0}, {0, 0, 1}, {0.7, 0.2, 0}, {0.7, 0, 0}},
        {"a mask of 0.5 halves the move", world, {0.5, 0, 0}, above, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0},
         {0.5, 0, 0}},
        {"XY quarter", world, {1, 1, 0}, above, {0, 0, 0}, {0.7, 0.2, 0}, {0, 0, 1}, {0.7, 0.2, 0}, {0.7, 0.2, 0}},
        {"centre: the plane faces the view", world, {1, 1, 1}, tilted, {0, 0, 0}, {0.3, 1.5, 0}, {0, 0, 1},
         {0.3, 1.5, 0}, {0.3, 1.5, 0}},
        // The plane holds the gizmo's X and faces the press ray: here the world plane z = 0.
        {"local space: X moves along the gizmo's X", turned, {1, 0, 0}, tilted, {0, 0, 0}, {0.3, 1.5, 0}, {0, 0, 1},
         {1.5, -0.3, 0}, {0, 1.5, 0}},
        {"no axis: no plane, no move", world, {0, 0, 0}, above, {0, 0, 0}, {0.7, 0.2, 0}, {0, 0, 1}, {0, 0, 0},
         {0, 0, 0}},
    };
    for (const DragCase& c : cases) {
        auto gizmo = PlacedHandles<Translate3DGizmo>(EyeToward(1, 1, 1));
        gizmo->SetLocalTransform(c.rotation);
        // Stored after the rotation is set, since the drag is measured from the stored start.
        // Setting the mask by hand then takes the place of a pick.
        gizmo->StoreStartTransform();
        gizmo->SetAxisMask(c.mask);
        const Ray press = Through(c.eye, c.pressPoint), current = Through(c.eye, c.currentPoint);
        const Vec3 offset = gizmo->ComputeDrag(press.origin, press.direction, current.origin, current.direction, c.view);
        ExpectVec(offset, c.offset, c.what);
        ExpectVec(gizmo->GetLocalTransform().GetTranslation(), c.position, c.what);
        gizmo->UpdateForCamera(EyeToward(1, 1, 1), Vec3());
        // A flag needs a mask of exactly 1, so the 0.5 row moves the gizmo by half but highlights
        // no axis.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(gizmo->GetSelectedFlags()[axis], c.mask.At(axis) == 1.0 ? 1 : 0) << c.what;
    }
}

TEST(Translate3DGizmoTest, RayMissingTheDragPlaneKeepsTheLastOffset)
{
    auto gizmo = PlacedHandles<Translate3DGizmo>(EyeToward(1, 1, 1));
    gizmo->StoreStartTransform();
    gizmo->SetAxisMask({1, 0, 0});
    const Vec3 eye{0, 0, 20};
    const Ray press = Through(eye, {0, 0, 0}), good = Through(eye, {0.7, 0.2, 0});
    const Ray behind{{0, 0, 20}, {0, 0, 1}}; // meets the plane behind its origin
    const Ray parallel{{0, 0, 5}, {1, 0, 0}};
    const Vec3 view{0, 0, 1};
    // A valid drag first, so that there is something to keep: the offset (0.7, 0.2, 0) and the
    // gizmo at (0.7, 0, 0).
    gizmo->ComputeDrag(press.origin, press.direction, good.origin, good.direction, view);
    for (const Ray& miss : {behind, parallel}) {
        ExpectVec(gizmo->ComputeDrag(press.origin, press.direction, miss.origin, miss.direction, view), {0.7, 0.2, 0},
                  "the last offset");
        ExpectVec(gizmo->GetLocalTransform().GetTranslation(), {0.7, 0, 0}, "the gizmo stays");
    }
    // A new press starts from nothing; a press ray off the plane gives no offset at all.
    gizmo->StoreStartTransform();
    // Storing the start clears the kept offset and makes (0.7, 0, 0) the new start. The same
    // missing ray that returned (0.7, 0.2, 0) above now returns zero.
    ExpectVec(gizmo->ComputeDrag(press.origin, press.direction, behind.origin, behind.direction, view), {0, 0, 0},
              "reset at the press");
    // Here the rays change roles: the current one meets the plane, but without a press point there
    // is nothing to measure the move from.
    ExpectVec(gizmo->ComputeDrag(behind.origin, behind.direction, good.origin, good.direction, view), {0, 0, 0},
              "press ray missing");
    ExpectVec(gizmo->GetLocalTransform().GetTranslation(), {0.7, 0, 0}, "still at the new start");
}

// ---- Rotate gizmo ----

// A rotate gizmo at the origin seen from (0, 0, 20): ring radius R = 1.05 × 0.07 × 20 × GizmoDisplayScale.
std::unique_ptr<Orient3DGizmo> PlacedRings(const Vec3& view = {0, 0, 20})
{
    auto gizmo = std::make_unique<Orient3DGizmo>();
    gizmo->Build(nullptr);
    // The distance of 20 sets the ring radius: 1.05 × 0.07 × 20 = 1.47 at display scale 1. A
    // different scale has to be set before this call.
    gizmo->UpdateForCamera({0, 0, 20}, {}, {0, 1, 0});
    const Ray away = Down(100, 100);
    // The ray misses, but the call leaves the given view as the gizmo's view vector, which PickRay
    // uses later. It also takes up the first hover test, so the tests start from a settled state.
    gizmo->TestHover(view, {}, {0, 1, 0}, away.origin, away.direction, {});
    return gizmo;
}

// The display scale is global, so it has to be put back even when a test leaves early. The
// destructor sets it to 1 and not to the value found, so two guards must not be nested.
struct DisplayScaleGuard {
    explicit DisplayScaleGuard(double scale) { GizmoDisplayScale = scale; }
    ~DisplayScaleGuard() { GizmoDisplayScale = 1.0; }
};

TEST(Orient3DGizmoTest, RayTableOfViewBandAndRings)
{
    const double R = 1.05 * 0.07 * 20;
    // hit and valid differ on purpose. A ray beyond the outer band gives false for both, while one
    // that enters the ring sphere too far from every ring gives no hit but stays valid.
    struct Case {
        const char* what;
        double gizmoSize;
        Ray ray;
        bool hit, valid;
        Vec3 axis;
        double nearHit;
    };
    const Vec3 view{0, 0, 20};
    // The ring is chosen by the entry point's distance to each ring's plane. Down(0.3, 0.2) enters
    // at z = √(2.1609 - 0.13), about 1.425, so the distances are 0.3, 0.2 and 1.425 and Y wins.
    // With the large gizmo the ray starts inside the sphere, so the expected near hit is negative,
    // about -3.82.
    const Case cases[] = {
        {"view band, just outside 0.92 R", 1, Down(0.921 * R, 0), true, true, view,
         10 - std::sqrt(1.15 * 1.15 * R * R - 0.921 * 0.921 * R * R)},
        {"view band, inside 1.15 R", 1, Down(1.14 * R, 0), true, true, view,
         10 - std::sqrt(1.15 * 1.15 * R * R - 1.14 * 1.14 * R * R)},
        {"beyond 1.15 R", 1, Down(1.16 * R, 0), false, false, {0, 0, 0}, 0},
        {"inside 0.92 R: the Y ring, seen edge on", 1, Down(0.91 * R, 0), true, true, {0, 1, 0},
         10 - std::sqrt(R * R - 0.91 * 0.91 * R * R)},
        {"nearest ring plane: Y", 1, Down(0.3, 0.2), true, true, {0, 1, 0}, 10 - std::sqrt(R * R - 0.13)},
        {"nearest ring plane: X", 1, Down(0.2, 0.3), true, true, {1, 0, 0}, 10 - std::sqrt(R * R - 0.13)},
        {"equally near X and Y: X", 1, Down(0.1, 0.1), true, true, {1, 0, 0}, 10 - std::sqrt(R * R - 0.02)},
        {"farther than 0.294 from every ring", 1, Down(0.8, 0.8), false, true, {0, 0, 0}, 0},
        // The tolerance is in world units: a large gizmo picks a ring only close to its plane ...
        {"large gizmo, 0.28 from the X ring", 10, Down(0.28, 5), true, true, {1, 0, 0},
         10 - std::sqrt(100 * R * R - 0.28 * 0.28 - 25)},
        {"large gizmo, 0.3 from the X ring", 10, Down(0.3, 5), false, true, {0, 0, 0}, 0},
        // ... and on a small one every entry point passes.
        {"small gizmo, every entry passes", 0.1, Down(0.08, 0.09), true, true, {1, 0, 0},
         10 - std::sqrt(0.01 * R * R - 0.0064 - 0.0081)},
    };
    for (const Case& c : cases) {
        // Has to stand before PlacedRings, which works out the radius from the scale in force at
        // that moment.
        const DisplayScaleGuard size(c.gizmoSize);
        auto gizmo = PlacedRings(view);
        // Unlike the handle gizmos, this HitTest also writes on a miss: the rows without a hit
        // expect zeros, not the marker.
        Vec3 axis = NoMask;
        bool valid = true;
        EXPECT_EQ(gizmo->HitTest(view, c.ray.origin, c.ray.direction, axis, valid), c.hit) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
        ExpectVec(axis, c.axis, c.what);
        if (c.hit)
            EXPECT_NEAR(gizmo->GetNearHit(), c.nearHit, 1e-9) << c.what;
        else
            EXPECT_EQ(gizmo->GetNearHit(), NoHitDistance) << c.what << ": nothing before the first pick";
    }
}

TEST(Orient3DGizmoTest, ViewRingPickHighlightsByTheViewVectorAndHovers)
{
    const double R = 1.05 * 0.07 * 20;
    // At distance R the ray lies between 0.92 R and 1.15 R, the band where the view ring is
    // picked.
    const Ray band = Down(R, 0);
    // The highlight is read from the view vector stored as the mask. With no zero coordinate it
    // lights the view ring, along Z alone it lights the Z ring, and with only X at zero it lights
    // nothing.
    const struct {
        Vec3 view;
        GizmoFlags selected;
    } cases[] = {
        {{3, 4, 5}, Flags(0, 0, 0, 1)},
        {{0, 0, 5}, Flags(0, 0, 1, 0)},
        {{0, 4, 5}, Flags(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        auto gizmo = PlacedRings();
        // Replaces the view (0, 0, 20) left by PlacedRings. The pick that follows takes this
        // vector as the turning axis.
        gizmo->TestHover(c.view, {}, {0, 1, 0}, band.origin, band.direction, {});
        EXPECT_EQ(gizmo->GetHoverFlags(), Flags(0, 0, 0, 1)) << "the view ring";
        EXPECT_TRUE(gizmo->PickRay(band.origin, band.direction));
        ExpectVec(gizmo->GetAxisMask(), c.view, "the view vector is the axis");
        gizmo->UpdateForCamera({0, 0, 20}, {}, {0, 1, 0});
        EXPECT_EQ(gizmo->GetSelectedFlags(), c.selected);
    }

    // Moving onto a ring and off the gizmo: the flag of that ring, then none.
    auto gizmo = PlacedRings();
    const Ray xRing = Down(0.2, 0.3), away = Down(100, 0);
    gizmo->TestHover({0, 0, 20}, {}, {0, 1, 0}, xRing.origin, xRing.direction, {});
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(1, 0, 0, 0));
    gizmo->TestHover({0, 0, 20}, {}, {0, 1, 0}, away.origin, away.direction, {});
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(0, 0, 0, 0));
    // A pick that reaches the ring sphere but no ring clears the axis; one that misses keeps it.
    ASSERT_TRUE(gizmo->PickRay(xRing.origin, xRing.direction));
    EXPECT_FALSE(gizmo->PickRay(away.origin, away.direction));
    ExpectVec(gizmo->GetAxisMask(), {1, 0, 0}, "a miss keeps the axis");
    // The entry point is about (0.8, 0.8, 0.94), more than the tolerance of 0.294 from each ring's
    // plane but still on the sphere.
    const Ray between = Down(0.8, 0.8);
    EXPECT_FALSE(gizmo->PickRay(between.origin, between.direction));
    ExpectVec(gizmo->GetAxisMask(), {0, 0, 0}, "within the sphere, off every ring");
}

// Rays from (0, 0, 20) through points on the unit circle of the XY plane at the given angles.
Quaternion DragAbout(Orient3DGizmo& gizmo, double fromDegrees, double toDegrees)
{
    // The eye is on the Z axis, so both rays meet the plane z = 0 at these very points. The angle
    // between the two points is the turn to expect about Z.
    const double a = fromDegrees * std::numbers::pi / 180, b = toDegrees * std::numbers::pi / 180;
    const Vec3 eye{0, 0, 20};
    const Ray press = Through(eye, {std::cos(a), std::sin(a), 0}), current = Through(eye, {std::cos(b), std::sin(b), 0});
    return gizmo.ComputeDrag(press.origin, press.direction, current.origin, current.direction, eye, {0, 1, 0});
}

// Compares the four numbers directly, so a quaternion and its negative count as different although
// they stand for the same turn. The sign is part of what is checked.
void ExpectQuaternion(const Quaternion& got, const Quaternion& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-6) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6) << what;
    EXPECT_NEAR(got.z, want.z, 1e-6) << what;
    EXPECT_NEAR(got.w, want.w, 1e-6) << what;
}

TEST(Orient3DGizmoTest, DragTurnsAboutTheChosenAxisByTheAngleBetweenTheRays)
{
    const double half = 15 * std::numbers::pi / 180;
    const Quaternion thirtyAboutZ(0, 0, std::sin(half), std::cos(half));
    // The second axis has length 20 and must give the same turn as the unit one, so the length of
    // the mask must not reach the result.
    for (const Vec3& axis : {Vec3(0, 0, 1), Vec3(0, 0, 20)}) { // the Z ring, the view ring seen from +Z
        auto gizmo = PlacedRings();
        gizmo->StoreStartTransform();
        gizmo->SetAxisMask(axis);
        EXPECT_EQ(gizmo->GetStartAngle(), 0.0f);
        const Quaternion q = DragAbout(*gizmo, 10, 40);
        ExpectQuaternion(q, thirtyAboutZ, "10° to 40° about Z");
        // The size of the sweep is compared without its sign or zero direction; the test of the
        // ring angles below fixes those.
        EXPECT_NEAR(std::abs(gizmo->GetCurrentAngle() - gizmo->GetStartAngle()), 30.0, 1e-4);
        EXPECT_EQ(gizmo->GetLocalTransform().m[0], 1.0) << "the drag alone does not turn it";
        // ComputeDrag only returns the turn and this call puts it on the gizmo. Its X row then
        // becomes (cos 30°, sin 30°, 0), about (0.866, 0.5, 0).
        gizmo->ApplyDragRotation(q);
        ExpectVec({gizmo->GetLocalTransform().m[0], gizmo->GetLocalTransform().m[1], gizmo->GetLocalTransform().m[2]},
                  {std::cos(2 * half), std::sin(2 * half), 0}, "the gizmo's X follows the mouse", 1e-6);

        ExpectQuaternion(DragAbout(*gizmo, 25, 25), Quaternion(), "a zero drag");
        EXPECT_EQ(gizmo->GetCurrentAngle(), gizmo->GetStartAngle());
    }
}

TEST(Orient3DGizmoTest, AnglesCountAboutTheRingsOwnAxisFromEitherSide)
{
    // Each ring's angles turn about its axis n from its zero direction r; the angle sector is drawn
    // from them, so they must not depend on which side of the ring the eye is.
    struct Row {
        Vec3 mask, n, r;
    };
    // The Y ring counts about -Y although its mask is +Y. Changing a row's axis or zero direction
    // would shift the angles the sector is drawn from.
    const Row rows[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {0, 0, 1}, {-1, 0, 0}},
    };
    // Gives the point of the unit circle at an angle from r, turning about n. For the X ring, n ×
    // r is (0, -1, 0), so 0° lies on +Z and 90° on -Y.
    const auto at = [](const Row& row, double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return row.r.Scale(std::cos(a)).Add(row.n.Cross(row.r).Scale(std::sin(a)));
    };
    for (const Row& row : rows)
        for (double side : {1.0, -1.0}) {
            auto gizmo = PlacedRings();
            gizmo->StoreStartTransform();
            gizmo->SetAxisMask(row.mask);
            // Slightly off the axis, so the rays are not all parallel to it.
            const Vec3 eye = row.n.Scale(20 * side).Add(at(row, 90).Scale(0.5));
            const Ray press = Through(eye, at(row, 10)), current = Through(eye, at(row, 40));
            const Quaternion q = gizmo->ComputeDrag(press.origin, press.direction, current.origin, current.direction,
                                                    eye, {0, 1, 0});
            // The angles are the same from both sides: they belong to the ring, not to the screen,
            // where the drag seems to go the other way round from behind.
            EXPECT_NEAR(gizmo->GetStartAngle(), 10.0, 1e-3) << row.mask.x << row.mask.y << " side " << side;
            EXPECT_NEAR(gizmo->GetCurrentAngle(), 40.0, 1e-3) << row.mask.x << row.mask.y << " side " << side;
            // The angles alone do not show the sense of the returned turn, so it is applied and
            // the pressed direction is followed from 10° to 40°.
            gizmo->ApplyDragRotation(q);
            // The gizmo's direction towards the press turns to the current point.
            const Vec3 turned = at(row, 10).MultiplyMat3x3(gizmo->GetLocalTransform().ToMat3x3());
            ExpectVec(turned, at(row, 40), "turned the way the mouse went", 1e-6);
        }
}

TEST(Orient3DGizmoTest, RayMissingTheTurningPlaneKeepsTheLastTurn)
{
    auto gizmo = PlacedRings();
    gizmo->StoreStartTransform();
    gizmo->SetAxisMask({0, 0, 1});
    // Leaves a turn of 30° behind, so that keeping the last turn can be told from returning no
    // turn.
    const Quaternion turned = DragAbout(*gizmo, 10, 40);
    const Ray press = Through({0, 0, 20}, {1, 0, 0});
    const Ray behind{{0, 0, 5}, {0, 0, 1}}, parallel{{0, 0, 5}, {1, 0, 0}};
    for (const Ray& miss : {behind, parallel})
        ExpectQuaternion(gizmo->ComputeDrag(press.origin, press.direction, miss.origin, miss.direction, {}, {0, 1, 0}),
                         turned, "the last turn");
    // Storing the start drops the kept 30°. Without this reset, the failed press ray below could
    // return the turn of the previous drag.
    gizmo->StoreStartTransform();
    ExpectQuaternion(gizmo->ComputeDrag(behind.origin, behind.direction, press.origin, press.direction, {}, {0, 1, 0}),
                     Quaternion(), "a new press starts from no turn");
}

// ---- Screen-plane gizmo ----

// A screen-plane gizmo at the origin facing +Z; its handles are 0.055 × construction size gizmo units.
std::unique_ptr<Translate2DGizmo> PlacedArrows(double size = 1.0)
{
    // The size is fixed at construction and multiplies the handles' reach, so it cannot be varied
    // on a gizmo that is already placed.
    auto gizmo = std::make_unique<Translate2DGizmo>(size);
    gizmo->Build(nullptr);
    gizmo->UpdateForCamera({0, 0, 20}, {}, {0, 1, 0});
    return gizmo;
}

TEST(Translate2DGizmoTest, RayTableAndConstructionSize)
{
    const double f = 0.055;
    // At size 1 the X head is hit at 2.1 × 0.055 = 0.1155, while 2.5 × 0.055 = 0.1375 lies past
    // it. At size 2 that same point is only 1.25 of the gizmo's own units out, so it is on the X
    // handle again.
    const struct {
        const char* what;
        double size;
        Ray ray;
        bool hit;
        Vec3 mask;
    } cases[] = {
        {"X shaft", 1, Down(1.0 * f, 0), true, {1, 0, 0}},
        {"X head", 1, Down(2.1 * f, 0), true, {1, 0, 0}},
        {"Y shaft", 1, Down(0, 1.0 * f), true, {0, 1, 0}},
        {"centre", 1, Down(0.1 * f, 0.1 * f), true, {1, 1, 0}},
        {"centre nearer than the X shaft behind it", 1, {{-1, 0, 0}, {1, 0, 0}}, true, {1, 1, 0}},
        {"beyond the X head", 1, Down(2.5 * f, 0), false, NoMask},
        {"twice the size reaches farther", 2, Down(2.5 * f, 0), true, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        auto gizmo = PlacedArrows(c.size);
        Vec3 mask = NoMask;
        EXPECT_EQ(gizmo->HitTest(c.ray.origin, c.ray.direction, mask), c.hit) << c.what;
        ExpectVec(mask, c.mask, c.what);
    }
}

// Exact comparison is right here, since the colours are expected to be copied and not computed.
bool SameColour(const ColourRecord& a, const ColourRecord& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(Translate2DGizmoTest, HoverFlagsLastOneCallAndTheColoursUntilTheNextChange)
{
    auto gizmo = PlacedArrows();
    const ColourRecord hover{1, 1, 0, 1};
    const ColourRecord red{1, 0, 0, 0.4f}, green{0, 1, 0, 0.4f};
    // Reads the part's colour afresh at each call, so the checks see the state after the latest
    // hover test.
    auto colour = [&](Translate2DGizmo::Part part) { return gizmo->GetPart(part).GetColor(); };
    const Ray shaft = Down(1.0 * 0.055, 0);

    gizmo->TestHover(shaft.origin, shaft.direction, hover);
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(1, 0, 0, 0));
    EXPECT_TRUE(SameColour(colour(Translate2DGizmo::XShaft), hover));
    // The shaft and the head form one handle, so a ray through the shaft alone must colour the
    // head too, while the Y handle keeps its own colour.
    EXPECT_TRUE(SameColour(colour(Translate2DGizmo::XHead), hover));
    EXPECT_TRUE(SameColour(colour(Translate2DGizmo::YShaft), green));

    gizmo->TestHover(shaft.origin, shaft.direction, hover);
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(0, 0, 0, 0)) << "no change: the flags are cleared";
    EXPECT_TRUE(SameColour(colour(Translate2DGizmo::XShaft), hover)) << "the colour stays";

    const Ray alongX{{-1, 0, 0}, {1, 0, 0}}; // through the centre, then the X shaft and head
    gizmo->TestHover(alongX.origin, alongX.direction, hover);
    // X comes from the shaft and head, the fourth flag from the centre. Y has no flag, yet its
    // parts are coloured as well, because hovering over the centre colours the whole gizmo.
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(1, 0, 0, 1));
    for (auto part : {Translate2DGizmo::XShaft, Translate2DGizmo::YShaft, Translate2DGizmo::XHead,
                      Translate2DGizmo::YHead, Translate2DGizmo::Centre})
        EXPECT_TRUE(SameColour(colour(part), hover)) << part;

    const Ray away = Down(5, 5);
    gizmo->TestHover(away.origin, away.direction, hover);
    EXPECT_EQ(gizmo->GetHoverFlags(), Flags(0, 0, 0, 0));
    EXPECT_TRUE(SameColour(colour(Translate2DGizmo::XShaft), red)) << "leaving brings the base colours back";
    EXPECT_TRUE(SameColour(colour(Translate2DGizmo::YHead), green));
}

TEST(Translate2DGizmoTest, DragMovesInTheScreenPlaneAndKeepsTheLastOffset)
{
    auto gizmo = PlacedArrows();
    gizmo->StoreStartTransform();
    gizmo->SetAxisMask({1, 0, 0});
    const Vec3 eye{0, 0, 20};
    const Ray press = Through(eye, {0, 0, 0}), current = Through(eye, {0.3, 0.2, 0});
    // As with the translate gizmo, the full offset in the plane is returned and the mask limits
    // just the gizmo's own position.
    ExpectVec(gizmo->ComputeDrag(press.origin, press.direction, current.origin, current.direction), {0.3, 0.2, 0},
              "offset in the plane");
    ExpectVec(gizmo->GetLocalTransform().GetTranslation(), {0.3, 0, 0}, "moves along X only");
    // Points away from the plane z = 0, so there is no new meeting point, and both the offset and
    // the position have to stay as the drag before left them.
    const Ray behind{{0, 0, 5}, {0, 0, 1}};
    ExpectVec(gizmo->ComputeDrag(press.origin, press.direction, behind.origin, behind.direction), {0.3, 0.2, 0},
              "the last offset");
    ExpectVec(gizmo->GetLocalTransform().GetTranslation(), {0.3, 0, 0}, "the gizmo stays");
}

} // namespace
} // namespace TAVO::Renderer
