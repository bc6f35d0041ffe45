// The shared hit tests on CPU data: ray against sphere and box, box against selection planes.
#include "renderer/objects/HitTests.h"
#include "tests/renderer/SelectionPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TAVO::Renderer {
namespace {

BoundingBox UnitBox()
{
    BoundingBox box;
    box.ResetBounds();
    box.Include(-1, -1, -1);
    box.Include(1, 1, 1);
    return box;
}

TEST(BoundingSphereTest, RayTable)
{
    struct Case {
        const char* what;
        Vec3 origin, direction;
        bool hit;
        double nearHit, farHit;
    };
    const Case cases[] = {
        {"through the centre", {0, 0, -5}, {0, 0, 1}, true, 4, 6},
        {"grazing", {1, 0, -5}, {0, 0, 1}, true, 5, 5},
        {"beside it", {1.5, 0, -5}, {0, 0, 1}, false, NoHitDistance, NoHitDistance},
        {"sphere behind the origin", {0, 0, 5}, {0, 0, 1}, true, -6, -4},
    };
    for (const Case& c : cases) {
        BoundingSphere sphere;
        sphere.radius = 1.0;
        // A miss resets the distances, whatever an earlier hit left.
        sphere.nearHit = sphere.farHit = 7.0;
        EXPECT_EQ(sphere.IntersectRay(c.origin, c.direction), c.hit) << c.what;
        EXPECT_NEAR(sphere.nearHit, c.nearHit, 1e-9) << c.what;
        EXPECT_NEAR(sphere.farHit, c.farHit, 1e-9) << c.what;
    }
}

TEST(BoundingBoxTest, RayTableKeepsDistancesOnAMiss)
{
    BoundingBox box = UnitBox();
    EXPECT_EQ(box.nearHit, NoHitDistance);
    ASSERT_TRUE(box.IntersectRay({0, 0, -5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(box.nearHit, 4.0);
    EXPECT_FLOAT_EQ(box.farHit, 6.0);
    // Axis-parallel rays divide by zero components: IEEE infinities, no crash, the slab logic holds.
    EXPECT_FALSE(box.IntersectRay({3, 0, -5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(box.nearHit, 4.0) << "a miss leaves the earlier distances";
    EXPECT_FLOAT_EQ(box.farHit, 6.0);
    // A box behind the origin is not rejected.
    ASSERT_TRUE(box.IntersectRay({0, 0, 5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(box.nearHit, -6.0);
    // A ray that is not of unit length keeps the world ray parameter.
    ASSERT_TRUE(box.IntersectRay({0, 0, -5}, {0, 0, 2}));
    EXPECT_FLOAT_EQ(box.nearHit, 2.0);
}

TEST(BoundingBoxTest, FreshBoundsAreEmpty)
{
    BoundingBox box;
    EXPECT_EQ(box.minX, NoHitDistance);
    EXPECT_EQ(box.maxZ, -NoHitDistance);
    EXPECT_EQ(box.farHit, NoHitDistance);
}

using Planes = Testing::SelectionPlanes;
// Planes around the square of half side s centred on (cx, cy).
Planes SquareAround(double cx, double cy, double s)
{
    return Testing::RectanglePlanes(cx - s, cx + s, cy - s, cy + s);
}

TEST(BoundingBoxTest, SelectionPlanesTable)
{
    struct Case {
        const char* what;
        Planes planes;
        bool inside;
    };
    const Case cases[] = {
        {"around the box", SquareAround(0, 0, 5), true},
        {"inside the box", SquareAround(0, 0, 0.5), true},
        {"one corner in front: the rectangle crosses the box's corner", SquareAround(1.8, 1.8, 1), true},
        {"wholly behind one plane", SquareAround(3, 0, 1), false},
        {"the box only touches a plane", SquareAround(2, 0, 1), false},
    };
    for (const Case& c : cases) {
        const BoundingBox box = UnitBox();
        EXPECT_EQ(BoxInsidePlanes(box, Mat4x4(), c.planes.points, c.planes.normals), c.inside) << c.what;
    }
}

TEST(BoundingBoxTest, SelectionPlanesFollowThePlacement)
{
    const BoundingBox box = UnitBox();
    const Planes planes = SquareAround(10, 0, 2);
    Mat4x4 world;
    EXPECT_FALSE(BoxInsidePlanes(box, world, planes.points, planes.normals));
    world.m[12] = 10; // moved into the rectangle
    EXPECT_TRUE(BoxInsidePlanes(box, world, planes.points, planes.normals));
    Mat4x4 singular;
    singular.SetZero();
    EXPECT_FALSE(BoxInsidePlanes(box, singular, planes.points, planes.normals)) << "a singular placement fails";
}

TEST(BoundingBoxTest, RayFollowsThePlacement)
{
    BoundingBox box = UnitBox();
    Mat4x4 world;
    world.m[0] = world.m[5] = world.m[10] = 2.0; // twice as large
    world.m[12] = 10.0;
    ASSERT_TRUE(RayHitsBox(box, world, {10, 0, -5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(box.nearHit, 3.0) << "distances are world ray parameters";
    EXPECT_FALSE(RayHitsBox(box, world, {0, 0, -5}, {0, 0, 1}));
}

TEST(PointInsidePlanesTest, OnAPlaneCountsAsInside)
{
    const Planes planes = SquareAround(0, 0, 1);
    EXPECT_TRUE(PointInsidePlanes({0, 0, 0}, planes.points, planes.normals));
    EXPECT_TRUE(PointInsidePlanes({1, 0, 0}, planes.points, planes.normals));
    EXPECT_FALSE(PointInsidePlanes({1.01, 0, 0}, planes.points, planes.normals));
}

} // namespace
} // namespace TAVO::Renderer
