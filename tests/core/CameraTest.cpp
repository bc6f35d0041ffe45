/*
 * Checks the camera's numbers against values worked out by hand: its defaults, view and projection
 * matrices, tilt, pan, zoom and pick rays. Each test makes its own camera, so nothing carries over
 * between tests. Within a test the order of calls matters, because the orthographic size follows
 * from the eye's distance to the target, and tilting starts from a view stashed earlier.
 */
#include "core/objectmodel/camera/Camera.h"

#include <gtest/gtest.h>

using TAVO::SceneObj::Camera;
using TAVO::Math::Mat4x4;
using TAVO::Math::Vec3;

TEST(Camera, NewCameraDefaults)
{
    Camera camera("cam");
    EXPECT_TRUE(camera.GetEye().Equals(Vec3(0, 3, 10)));
    EXPECT_TRUE(camera.GetTarget().Equals(Vec3(0, 0, 0)));
    EXPECT_TRUE(camera.GetUp().Equals(Vec3(0, 1, 0)));
    EXPECT_EQ(camera.GetFieldOfView(), 45.0);
    EXPECT_EQ(camera.GetAspect(), 1.0);
    EXPECT_EQ(camera.GetNear(), 0.009999999776482582);
    EXPECT_EQ(camera.GetFar(), 2000.0);
    EXPECT_FALSE(camera.IsOrthographic());
    // Both matrices start as default ones although eye and target are set; LookAt and the
    // projection setters fill them.
    EXPECT_TRUE(camera.GetViewMatrix().Equals(Mat4x4()));
    EXPECT_TRUE(camera.GetProjectionMatrix().Equals(Mat4x4()));
    EXPECT_EQ(camera.GetType(), 9);
}

TEST(Camera, LookAtBuildsTheViewAxes)
{
    Camera camera("cam");
    camera.LookAt(Vec3(0, 3, 10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    // Row 2 is the unit vector from target to eye, (0, 3, 10) / sqrt(109), followed by minus the
    // eye's distance along it, -sqrt(109) = -10.44.
    const double* back = camera.GetViewMatrix().Row(2);
    EXPECT_DOUBLE_EQ(back[0], 0.0);
    EXPECT_DOUBLE_EQ(back[1], 0.2873478855663454);
    EXPECT_DOUBLE_EQ(back[2], 0.9578262852211513);
    EXPECT_NEAR(back[3], -10.4403065089105, 1e-12);
    EXPECT_TRUE(camera.GetRightAxis().Equals(Vec3(1, 0, 0)));
}

TEST(Camera, PerspectiveAndOrthographicProjections)
{
    Camera camera("cam");
    camera.SetPerspective(90, 2, 1, 101);
    // A reference, so the orthographic checks below read the new matrix through it. With near 1
    // and far 101, the depth terms are -102/100 and -202/100.
    const Mat4x4& p = camera.GetProjectionMatrix();
    EXPECT_NEAR(p.Row(0)[0], 0.5, 1e-6);
    EXPECT_NEAR(p.Row(1)[1], 1.0, 1e-6);
    EXPECT_NEAR(p.Row(2)[2], -1.02, 1e-6);
    EXPECT_NEAR(p.Row(2)[3], -2.02, 1e-6);
    EXPECT_EQ(p.Row(3)[2], -1.0);
    EXPECT_EQ(p.Row(3)[3], 0.0);

    // LookAt comes first because the orthographic size uses the distance of 10 set here.
    camera.LookAt(Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    camera.SetOrthographic(2, 0.01, 100);
    // Half height 0.01 x 40 x 10 = 4, half width 8.
    EXPECT_NEAR(p.Row(1)[1], 2.0 / 8.0, 1e-12);
    EXPECT_NEAR(p.Row(0)[0], 2.0 / 16.0, 1e-12);
}

TEST(Camera, TiltAndPanWithZeroChangeNothing)
{
    Camera camera("cam");
    camera.LookAt(Vec3(0, 3, 10), Vec3(), Vec3(0, 1, 0));
    camera.StashCurrentView();
    camera.LookAt(Vec3(5, 5, 5), Vec3(1, 0, 0), Vec3(0, 1, 0));
    // Zero movement must not jump back to the stashed view, which differs from the current one.
    camera.Tilt(0, 0);
    camera.Pan(0, 0);
    EXPECT_TRUE(camera.GetEye().Equals(Vec3(5, 5, 5)));
    EXPECT_TRUE(camera.GetTarget().Equals(Vec3(1, 0, 0)));

    // A tilt is taken from the stashed view: twice the same tilt lands at the same place.
    camera.Tilt(10, 30);
    const Vec3 once = camera.GetEye();
    camera.Tilt(10, 30);
    EXPECT_TRUE(camera.GetEye().Equals(once));
    // The distance is that of the stashed eye, about 10.44, not the 8.66 of (5, 5, 5).
    EXPECT_NEAR(camera.GetEye().Length(), Vec3(0, 3, 10).Length(), 1e-9);
}

TEST(Camera, ZoomNeverReachesTheCentre)
{
    Camera camera("cam");
    camera.LookAt(Vec3(0, 0, 10), Vec3(), Vec3(0, 1, 0));
    camera.Zoom(0.5);
    EXPECT_NEAR(camera.GetEye().z, 5.0, 1e-12);
    // A zoom of 1 would land on the target and 3 would pass it; both stop at the minimum distance.
    for (const double zoom : {1.0, 3.0}) {
        camera.Zoom(zoom);
        EXPECT_NEAR(camera.GetEye().z, Camera::kMinimumZoomDistance, 1e-12) << zoom;
    }
    camera.Zoom(-1.0); // zooming out works again
    EXPECT_NEAR(camera.GetEye().z, 2 * Camera::kMinimumZoomDistance, 1e-12);
    EXPECT_TRUE(camera.GetViewMatrix().Row(2)[2] > 0.99); // still looking down -z
}

TEST(Camera, PickRays)
{
    Camera camera("cam");
    camera.LookAt(Vec3(0, 0, 10), Vec3(), Vec3(0, 1, 0));
    camera.SetPerspective(90, 1, 1, 100);
    // The centre pixel looks straight at the centre.
    camera.ComputePickRay(50, 50, 100, 100);
    // ComputePickRay leaves its result in the camera, while the GetPickRay calls below return
    // theirs directly.
    EXPECT_TRUE(camera.GetStoredPickDirection().Equals(Vec3(0, 0, -1)));
    EXPECT_TRUE(camera.GetStoredPickOrigin().Equals(Vec3(0, 0, 10)));
    // The right edge is 45 degrees off at fov 90.
    const Vec3 right = camera.GetPickRayDirection(100, 50, 100, 100);
    EXPECT_NEAR(right.x, -right.z, 1e-6);

    camera.SetOrthographicFlag(true);
    camera.SetOrthographic(1, 0.01, 100);
    EXPECT_TRUE(camera.GetPickRayDirection(0, 0, 100, 100).Equals(Vec3(0, 0, -1)));
    // Ortho half height 4: the top-left pixel starts 4 left and 4 up of the eye.
    EXPECT_TRUE(camera.GetPickRayOrigin(0, 0, 100, 100).Equals(Vec3(-4, 4, 10)));
    // A zero-sized viewport gives a ray, not a NaN.
    EXPECT_TRUE(camera.GetPickRayOrigin(3, 3, 0, 0).Equals(Vec3(0, 0, 10)));
}
