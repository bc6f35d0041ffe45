// The solid primitives: their hit tests on CPU data, and build, draw and release under a real context.
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/Sphere.h"
#include "tests/renderer/GLTestContext.h"

#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

namespace TAVO::Renderer {
namespace {

using Testing::GLTest;

// Restores the two process-wide size factors.
struct DisplayScaleGuard {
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
    ASSERT_TRUE(sphere.PickRay({0, 0, -5}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(sphere.GetNearHit(), 4.0);
    EXPECT_DOUBLE_EQ(sphere.GetFarHit(), 6.0);
    EXPECT_FALSE(sphere.PickRay({3, 0, -5}, {0, 0, 1}));
    EXPECT_EQ(sphere.GetNearHit(), NoHitDistance) << "a missed sphere resets its distances";
    EXPECT_EQ(sphere.GetFarHit(), NoHitDistance);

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
    parent.m[12] = 1.0;
    sphere.SetParentTransform(parent);
    sphere.SetLocalTransform(Mat4x4());
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 2.0) << "renderable scale by default";
    sphere.SetScaleWithGizmo(true);
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 3.0) << "the gizmo factor wins";
    sphere.SetScaleWithGizmo(false);
    sphere.SetScaleWithRenderables(false);
    sphere.RefreshBoundingSphere();
    EXPECT_DOUBLE_EQ(sphere.GetBoundingSphere().centre.x, 1.0) << "neither flag: no size factor";
}

class SolidPrimitivesGLTest : public GLTest {};

TEST_F(SolidPrimitivesGLTest, SphereBuildsDrawsAndReleases)
{
    auto program = Testing::MakeBasicProgram();
    ASSERT_TRUE(program);
    Sphere sphere;
    sphere.Build(program.get(), 1.0, 20, 20);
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

} // namespace
} // namespace TAVO::Renderer
