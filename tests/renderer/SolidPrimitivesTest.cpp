// The solid primitives: their hit tests on CPU data, and build, draw and release under a real context.
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/PolyLine.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/objects/Sphere.h"
#include "tests/renderer/GLTestContext.h"

#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

#include <algorithm>

namespace TAVO::Renderer {
namespace {

using Testing::GLTest;

// Restores the two process-wide size factors.
struct DisplayScaleGuard {
    // Sets both factors to 1.0 rather than to their earlier values. As a destructor it also runs
    // when a failed ASSERT leaves the test early, so tests that count on a factor of 1 are not
    // disturbed.
    ~DisplayScaleGuard()
    {
        RenderableDisplayScale = 1.0;
        GizmoDisplayScale = 1.0;
    }
};

TEST(SphereTest, RayTestNearFourFarSix)
{
    Sphere sphere;
    sphere.Shape(1.0, 20, 20);
    EXPECT_EQ(sphere.GetNearHit(), NoHitDistance) << "fresh distances";
    // The ray starts 5 in front of the centre and the radius is 1, so it enters at 5 - 1 = 4 and
    // leaves at 5 + 1 = 6.
    ASSERT_TRUE(sphere.PickRay({0, 0, -5}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(sphere.GetNearHit(), 4.0);
    EXPECT_DOUBLE_EQ(sphere.GetFarHit(), 6.0);
    EXPECT_FALSE(sphere.PickRay({3, 0, -5}, {0, 0, 1}));
    EXPECT_EQ(sphere.GetNearHit(), NoHitDistance) << "a missed sphere resets its distances";
    EXPECT_EQ(sphere.GetFarHit(), NoHitDistance);

    // Repeats the ray that hit above, so only the visibility can turn it into a miss.
    sphere.SetVisible(false);
    EXPECT_FALSE(sphere.PickRay({0, 0, -5}, {0, 0, 1})) << "an invisible sphere is never hit";
}

TEST(SphereTest, BoundingRadiusFollowsTheLocalScale)
{
    Sphere sphere;
    sphere.Shape(0.5, 8, 8);
    Mat4x4 local;
    local.m[5] = 3.0; // scaled by (1, 3, 1)
    local.m[12] = 4.0;
    sphere.SetLocalTransform(local);
    sphere.RefreshBoundingSphere();
    // The largest axis scale counts: 0.5 × 3 = 1.5, although x and z are unscaled.
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().radius, 1.5);
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 4.0);
}

TEST(SphereTest, SizeFactorFlags)
{
    DisplayScaleGuard guard;
    RenderableDisplayScale = 2.0;
    GizmoDisplayScale = 3.0;
    Sphere sphere;
    Mat4x4 local;
    local.m[12] = 1.0;
    sphere.SetLocalTransform(local);
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 1.0) << "S applies before the local transform";
    Mat4x4 parent;
    // The same offset of 1, now in the parent, does get scaled: 1 × 2 = 2. Points therefore go
    // through the parent transform first, then the size factor, then the local transform.
    parent.m[12] = 1.0;
    sphere.SetParentTransform(parent);
    sphere.SetLocalTransform(Mat4x4());
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 2.0) << "renderable scale by default";
    // The renderable flag is still on here. The factors are not multiplied, which would give 6;
    // the gizmo factor replaces the other one.
    sphere.SetScaleWithGizmo(true);
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 3.0) << "the gizmo factor wins";
    sphere.SetScaleWithGizmo(false);
    sphere.SetScaleWithRenderables(false);
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 1.0) << "neither flag: no size factor";
}

TEST(CubeTest, RayTestIncludesTheSizeFactor)
{
    DisplayScaleGuard guard;
    Cube cube;
    cube.Shape(1, 1, 1);
    // The unit cube reaches 0.5 to each side, so x = 0.8 misses it. At a factor of 2 it reaches 1,
    // the same ray hits, and the front face lies at 5 - 1 = 4.
    EXPECT_FALSE(cube.PickRay({0.8, 0, -5}, {0, 0, 1}));
    RenderableDisplayScale = 2.0;
    ASSERT_TRUE(cube.PickRay({0.8, 0, -5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(cube.GetNearHit(), 4.0f);
    // Unlike the sphere, a missed box leaves the old distances in place, so they mean something
    // only after a PickRay that returned true.
    EXPECT_FALSE(cube.PickRay({5, 0, -5}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(cube.GetNearHit(), 4.0f) << "a missed box keeps its distances";
}

TEST(TorusTest, RayTestAgainstItsMajorRadius)
{
    DisplayScaleGuard guard;
    Torus torus;
    torus.Shape(1.0, 0.1, 0.1, 8, 16, false);
    Mat4x4 local;
    local.m[12] = 3.0;
    torus.SetLocalTransform(local);
    // The ray runs through the middle of the ring, where there is no surface, and still hits: the
    // test uses a sphere of the major radius, giving 5 - 1 = 4. With a factor of 2 the radius is 2
    // and the distance 3, while the local offset of 3 stays unscaled.
    ASSERT_TRUE(torus.PickRay({3, 0, -5}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(torus.GetNearHit(), 4.0);
    RenderableDisplayScale = 2.0;
    torus.PickRay({3, 0, -5}, {0, 0, 1});
    EXPECT_DOUBLE_EQ(torus.GetNearHit(), 3.0) << "the sphere's radius grows with the renderable size";
}

TEST(ConeTest, StandsOnOnePointAndReachesTheOther)
{
    Cone cone;
    cone.Shape(0, 360, 1.0, 0.2, 0.05, 8);
    cone.SetScaleWithRenderables(false);
    // The first point receives the top and the second the base. The cone of height 1 is stretched
    // to the distance between them, here 4.
    cone.AlignBetweenPoints({1, 5, 2}, {1, 1, 2});
    const Mat4x4 world = cone.WorldWithSize();
    const Vec3 bottom = Vec3{0, 0, 0}.MultiplyMat4x4(world);
    const Vec3 top = Vec3{0, 1, 0}.MultiplyMat4x4(world);
    EXPECT_TRUE(bottom.Equals({1, 1, 2}));
    EXPECT_TRUE(top.Equals({1, 5, 2}));
    EXPECT_TRUE(cone.PickRay({1, 3, -5}, {0, 0, 1}));
    // Half a unit beyond the top at y = 5, on the same axis as the hit at y = 3.
    EXPECT_FALSE(cone.PickRay({1, 5.5, -5}, {0, 0, 1}));
}

TEST(ConeTest, StartAngleTurnsTheWholeCone)
{
    Cone cone;
    cone.Shape(90, 450, 1.0, 1.0, 1.0, 5);
    EXPECT_EQ(cone.GetEndAngle(), 360.0) << "angles above 360 are lowered";
    // The start angle is carried by the local transform, so it shows when a point is put through
    // that matrix: the x axis lands on -z.
    const Vec3 first = Vec3{1, 0, 0}.MultiplyMat4x4(cone.GetLocalTransform());
    EXPECT_NEAR(first.z, -1.0, 1e-6) << "a quarter turn about y";
}

class SolidPrimitivesGLTest : public GLTest {};

TEST_F(SolidPrimitivesGLTest, SphereBuildsDrawsAndReleases)
{
    auto program = Testing::MakeBasicProgram();
    ASSERT_TRUE(program);
    Sphere sphere;
    sphere.Build(program.get(), 1.0, 20, 20);
    // 20 × 20 cells with 6 indices each, two triangles per cell, make 2400.
    EXPECT_EQ(sphere.GetIndexCount(), 2400u);
    sphere.SetColor(0.2, 0.4, 0.6, 1.0);
    EXPECT_EQ(sphere.GetArrays().colours[5].g, 0.4f);
    sphere.Draw();
    sphere.DrawInstanced(3);
    EXPECT_EQ(gl->Error(), 0u);
    sphere.ReleaseGL();
    EXPECT_EQ(gl->Error(), 0u);
    sphere.Build(program.get(), 1.0, 6, 6); // built again after a release
    sphere.Draw();
    EXPECT_EQ(gl->Error(), 0u);
}

// Builds, draws (alone, instanced, hidden), recolours and releases; no GL error at any point.
TEST_F(SolidPrimitivesGLTest, EveryPrimitiveBuildsDrawsAndReleases)
{
    // Declared before the primitives, which are handed raw pointers, so the programs are destroyed
    // after them.
    auto basic = Testing::MakeBasicProgram();
    auto thick = Testing::MakeThickLineProgram();
    auto main = Testing::MakeMainProgram();
    ASSERT_TRUE(basic && thick && main);

    Cube cube;
    cube.Build(basic.get(), 1, 2, 3);
    Vec3 corners[8];
    CubeCorners(1, 1, 1, corners);
    Cube fromCorners;
    fromCorners.BuildFromCorners(main.get(), corners);
    Torus torus;
    torus.Build(main.get(), 1.05, 0.042, 0.021, 4, 100, true);
    Cone cone;
    cone.Build(main.get(), 0, 90, 1.0, 0.2, 0.05, 20);
    Sprite sprite;
    sprite.Build(main.get(), 1, 1);
    GroundGrid grid;
    grid.Build(basic.get(), 20, 20, 1, 1);
    PolyLine line;
    line.Build(thick.get(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2.0, 1, 100);
    PolyLine plain;
    plain.Build(basic.get(), {{0, 0, 0}, {1, 1, 1}}, 1.0, 1, 2);
    ASSERT_EQ(gl->Error(), 0u) << "build";

    // The thick-line program takes adjacency strips only (DrawThick); the rest draw with Draw.
    std::vector<BaseRenderObject*> all = {&cube, &fromCorners, &torus, &cone, &sprite, &grid, &line, &plain};
    for (BaseRenderObject* object : all) {
        object->SetColor(0.1, 0.2, 0.3, 0.4);
        if (object != &line)
            object->Draw();
        object->SetVisible(false);
        object->Draw();
        // Made visible again for the instanced and textured draws further down, which could
        // otherwise pass without drawing.
        object->SetVisible(true);
        // The message gives the position in the list above, counted from 0, so 2 is the torus.
        EXPECT_EQ(gl->Error(), 0u) << "object " << (std::find(all.begin(), all.end(), object) - all.begin());
    }
    cube.DrawInstanced(4);
    torus.DrawInstanced(4);
    cone.DrawInstanced(4);
    sprite.DrawInstanced(4);
    sprite.DrawTextured(-1);
    line.DrawThick(true);
    line.DrawInstanced(3);
    // The line changes size after its buffers were built: five points, then two, then none.
    // Nothing draws it afterwards, so only the updates themselves are checked.
    line.AddPoint({2, 2, 0});
    line.SetPoints({{0, 0, 0}, {3, 0, 0}});
    line.Clear();
    // Changes the sweep of a cone that is already built, from 90 to 180 degrees, and draws it to
    // exercise the new geometry.
    cone.SetAngles(0, 180);
    cone.Draw();
    // GL holds an error until it is read, so this one check covers each call since the loop.
    EXPECT_EQ(gl->Error(), 0u) << "draw";
    EXPECT_EQ(cube.GetArrays().colours[0].spare, 0.0f) << "SetColor keeps the fifth float";
    EXPECT_EQ(cube.GetArrays().colours[7].b, 0.3f);
    // The loop passed 0.1 as red to the grid too; 0.5 shows that its colours were left alone.
    EXPECT_EQ(grid.GetArrays().colours[0].r, 0.5f) << "the grid keeps its own colours";

    for (BaseRenderObject* object : all)
        object->ReleaseGL();
    EXPECT_EQ(gl->Error(), 0u) << "release";
    // The programs are still alive after the release, so the same objects can be built on them
    // again, the sprite in a new size.
    cube.Build(basic.get(), 1, 1, 1);
    sprite.Build(main.get(), 2, 2);
    cube.Draw();
    sprite.Draw();
    EXPECT_EQ(gl->Error(), 0u) << "built again";
}

} // namespace
} // namespace TAVO::Renderer
