// Poly-line, sprite and hollow box: their hit tests on CPU data and the poly-line's point limits.
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/PolyLine.h"
#include "tests/renderer/SelectionPlanes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TAVO::Renderer {
namespace {

using Planes = Testing::SelectionPlanes;
// The four arguments are the rectangle's x range and then its y range; the result carries the
// planes' points and normals that IntersectRay takes.
constexpr auto Rectangle = Testing::RectanglePlanes;

// The cases bracket the prism's half width: at line width 1.0 a ray 0.009 from the axis hits and
// one at 0.011 misses, so the face lies at about 0.01.
TEST(PolyLineTest, PickPrismTable)
{
    // A segment along z: its frame's x axis is (1, 1, 0)/√2, so offsets across the prism's faces go that way.
    const Vec3 across = Vec3{1, 1, 0}.Scale(1.0 / std::sqrt(2.0));
    // The ray direction, perpendicular to both the segment and the offset. Each origin is moved
    // back 5 units along it, so the ray comes level with the axis at distance 5 and enters the
    // prism about 0.01 sooner, within the 0.02 tolerance.
    const Vec3 along = Vec3{-1, 1, 0}.Scale(1.0 / std::sqrt(2.0));
    struct Case {
        const char* what;
        Vec3 origin;
        bool hit;
    };
    const Case cases[] = {
        {"0.009 from the axis", across.Scale(0.009).Add({0, 0, 1}).Subtract(along.Scale(5)), true},
        {"0.011 from the axis", across.Scale(0.011).Add({0, 0, 1}).Subtract(along.Scale(5)), false},
        {"beyond the segment's end", Vec3{0, 0, 2.5}.Subtract(along.Scale(5)), false},
        {"before its start", Vec3{0, 0, -0.5}.Subtract(along.Scale(5)), false},
    };
    PolyLine line;
    // The last argument is the point capacity, as CapacityLimits shows; two points make a single
    // segment.
    line.Build(nullptr, {{0, 0, 0}, {0, 0, 2}}, 1.0, 1, 10);
    for (const Case& c : cases) {
        EXPECT_EQ(line.PickRay(c.origin, along), c.hit) << c.what;
        if (c.hit)
            EXPECT_NEAR(line.GetNearHit(), 5.0, 0.02) << c.what;
    }
    // The last case in the table is a miss, so this reads the far distance as a miss leaves it.
    EXPECT_EQ(line.GetFarHit(), NoHitDistance);
    line.SetVisible(false);
    EXPECT_TRUE(line.PickRay(cases[0].origin, along)) << "visibility does not matter to the pick";
}

// At z = 3 the ray passes above the first two segments, which end at z = 2. It can hit the third
// only if that one is tested with the original ray, not with one already moved into an earlier
// segment's frame.
TEST(PolyLineTest, EverySegmentTakesTheWorldRayAfresh)
{
    PolyLine line;
    line.Build(nullptr, {{5, 0, 0}, {5, 0, 2}, {0, 0, 2}, {0, 0, 4}}, 1.0, 1, 10);
    // Crosses only the third segment (along z at x = 0, y = 0).
    EXPECT_TRUE(line.PickRay({-5, 0, 3}, {1, 0, 0}));
    EXPECT_NEAR(line.GetNearHit(), 4.99, 0.02);
    // The same ray at z = 5 is beyond the last point, at z = 4.
    EXPECT_FALSE(line.PickRay({-5, 0, 5}, {1, 0, 0}));

    PolyLine shortLine;
    shortLine.Build(nullptr, {{0, 0, 0}}, 1.0, 1, 10);
    EXPECT_FALSE(shortLine.PickRay({-5, 0, 0}, {1, 0, 0})) << "one point: nothing to hit";
    // The rectangle surrounds the lone point, yet without a segment nothing is selected.
    EXPECT_FALSE(shortLine.IntersectRay(Rectangle(-1, 1, -1, 1).points, Rectangle(-1, 1, -1, 1).normals));
}

// The segment runs along x from 0 to 10. The second case needs a real crossing test, since
// checking end points alone would miss a rectangle covering x 4 to 6.
TEST(PolyLineTest, SelectionRectangleTable)
{
    struct Case {
        const char* what;
        Planes planes;
        bool inside;
    };
    const Case cases[] = {
        {"an end point inside", Rectangle(-1, 1, -1, 1), true},
        {"crossed without an end point inside", Rectangle(4, 6, -1, 1), true},
        {"beside the segment", Rectangle(4, 6, 2, 3), false},
        {"beyond its end", Rectangle(11, 12, -1, 1), false},
    };
    PolyLine line;
    line.Build(nullptr, {{0, 0, 0}, {10, 0, 0}}, 1.0, 1, 10);
    for (const Case& c : cases)
        EXPECT_EQ(line.IntersectRay(c.planes.points, c.planes.normals), c.inside) << c.what;
}

TEST(PolyLineTest, CapacityLimits)
{
    // Created before the calls below so that it is listening when they log.
    Testing::LogCapture log;
    PolyLine line;
    line.Build(nullptr, {}, 1.0, 1, 3);
    line.SetColor(1, 0, 0, 1);
    line.AddPoint({0, 0, 0});
    line.AddPoint({1, 0, 0});
    line.AddPoint({2, 0, 0});
    EXPECT_EQ(line.GetVertices()[2].color[0], 1.0f) << "new points take the line colour";
    line.AddPoint({3, 0, 0});
    EXPECT_TRUE(log.Contains("PolyLine is Full, cannot add any more vertices"));
    EXPECT_EQ(line.GetPoints().size(), 3u);

    line.SetPoints({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    EXPECT_TRUE(log.Contains("Point Array size too large ( > 3 )"));
    EXPECT_EQ(line.GetPoints()[1].x, 1.0) << "an over-long list changes nothing";
    line.SetPoints({{5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
    EXPECT_EQ(line.GetPoints()[0].x, 5.0) << "exactly the capacity is fine";

    // The first point had x = 5 until here, so the zeros below show that the vertex data is reset
    // along with the point list.
    line.Clear();
    EXPECT_TRUE(line.GetPoints().empty());
    EXPECT_EQ(line.GetVertices()[0].position[0], 0.0f);
    EXPECT_EQ(line.GetVertices()[0].color[0], 0.0f);
}

TEST(HollowRenderObjectTest, CornersAndPlacement)
{
    HollowRenderObject box;
    // The box is centred on its origin: height 2 gives y from -1 to 1, radius 0.5 gives x and z
    // from -0.5 to 0.5.
    box.SetHeightAndRadius(2, 0.5);
    Vec3 corners[8];
    box.GetCorners(corners);
    EXPECT_EQ(corners[6].x, 0.5);
    EXPECT_EQ(corners[6].y, 1.0);
    EXPECT_EQ(corners[0].z, -0.5);

    // A uniformly scaled matrix: only rotation and translation are kept.
    Mat4x4 scaled;
    scaled.m[0] = scaled.m[5] = scaled.m[10] = 3.0;
    scaled.m[12] = 7.0;
    box.SetLocalTransform(scaled);
    const Mat4x4 local = box.GetLocalTransform();
    EXPECT_NEAR(local.m[0], 1.0, 1e-12);
    EXPECT_NEAR(local.m[10], 1.0, 1e-12);
    EXPECT_EQ(local.m[12], 7.0);

    // From z = -5 the near face at z = -0.5 is 4.5 away. Had the scale of 3 been kept, the face
    // would be at -1.5 and the distance 3.5.
    ASSERT_TRUE(box.PickRay({7, 0, -5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(box.GetNearHit(), 4.5f);
    // Unlike the poly-line, a hidden box cannot be picked.
    box.SetVisible(false);
    EXPECT_FALSE(box.PickRay({7, 0, -5}, {0, 0, 1}));
}

TEST(HollowRenderObjectTest, PlacedAlongASegment)
{
    HollowRenderObject box;
    box.SetUniformSize(0.1);
    box.SetScaleWithRenderables(false);
    // Stretches the box over the segment's length of 4 in place of its uniform size, so rays at y
    // 0.5 and 3.9 hit while those just past either end miss.
    box.IntersectSegment({1, 0, 0}, {1, 4, 0});
    // Bottom at p, top at q: the box now spans y from 1 to... the segment, around x = 1.
    EXPECT_TRUE(box.PickRay({1, 0.5, -5}, {0, 0, 1}));
    EXPECT_TRUE(box.PickRay({1, 3.9, -5}, {0, 0, 1}));
    EXPECT_FALSE(box.PickRay({1, 4.2, -5}, {0, 0, 1}));
    EXPECT_FALSE(box.PickRay({1, -0.2, -5}, {0, 0, 1}));
}

TEST(SpriteTest, HitTestsAlwaysScaleByTheRenderableSize)
{
    // The display scale is shared by other tests in the process, so the destructor puts it back to
    // 1.0 however this test ends.
    struct Restore {
        ~Restore() { RenderableDisplayScale = 1.0; }
    } restore;
    Sprite sprite;
    sprite.Shape(1.0, 1.0);
    sprite.SetScaleWithRenderables(false);
    // A width of 1 reaches only to x = 0.5, so 0.8 misses; at scale 2 the edge moves to 1.0 and
    // the same ray hits.
    EXPECT_FALSE(sprite.PickRay({0.8, 0, -5}, {0, 0, 1}));
    RenderableDisplayScale = 2.0;
    EXPECT_TRUE(sprite.PickRay({0.8, 0, -5}, {0, 0, 1})) << "scaled although its flag is off";
    sprite.SetVisible(false);
    // Aimed at the centre, so only the visibility flag can cause the miss.
    EXPECT_FALSE(sprite.PickRay({0, 0, -5}, {0, 0, 1}));
}

} // namespace
} // namespace TAVO::Renderer
