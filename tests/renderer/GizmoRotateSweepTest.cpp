// A rotate drag through the renderer's frames, on each ring and from either side of it: the angle
// sector lies on the angles the mouse swept, and the joint turns by them the way the mouse went.
// POSEWRIGHT_GIZMO_SHOTS names a folder that keeps the frames.
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SGBaseNode;

// A drag seen from side × 2 units along the ring's axis: the press and the current mouse at angles
// (degrees) about that axis in the ring's plane, counted from u towards v (u × v = the axis).
struct Sweep {
    const char* name;
    Vec3 axis, u, v;
    double side;
    double from, to;
};

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The smallest distance in degrees between two angles.
double Apart(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

int Brightness(const QImage& image, QPoint p)
{
    const QColor c = image.pixelColor(p);
    return c.red() + c.green() + c.blue();
}

class GizmoRotateSweepTest : public Testing::RendererGLTest {
protected:
    void SetUp() override
    {
        RendererGLTest::SetUp();
        if (IsSkipped())
            return;
        joint = Testing::MakeNode(NodeType::Joint, "Turned");
        renderer->Render();
        Testing::SelectNode(joint, true);
        renderer->SetSelectionMode(2);
        renderer->SetIKFKGizmoMode(true);
    }
    // A narrow view (15°): the rings about 65 pixels in radius and the rays nearly parallel, so a press
    // near the band picks the ring facing the eye.
    void Aim(const Vec3& eye, const Vec3& up)
    {
        SGBaseNode* camera = Testing::DefaultCameraNode();
        std::scoped_lock lock(GlobalSceneMutex);
        camera->SetValueOf("Fov", 15.0);
        camera->GetAttribute("Fov")->MarkDirty();
        for (const auto& [name, value] : {std::pair{"Eye", eye}, std::pair{"Center", Vec3()}, std::pair{"Up", up}}) {
            camera->SetValueOf(name, value);
            camera->GetAttribute(name)->MarkDirty();
        }
        (void)camera->ValueOf<bool>("ForceUpdate");
    }
    Mat4x4 World() const { return joint->ValueOf<Mat4x4>("WorldTransform"); }
    static Vec3 InPlane(const Sweep& s, double degrees, double radius)
    {
        return s.u.Scale(radius * std::cos(Radians(degrees))).Add(s.v.Scale(radius * std::sin(Radians(degrees))));
    }
    void MouseAt(const Vec3& p) { renderer->SetMouse(ScreenPoint(p).x(), ScreenPoint(p).y()); }

    SGBaseNode* joint = nullptr;
};

TEST_F(GizmoRotateSweepTest, TheSectorCoversTheSweptAnglesAndTheJointTurnsWithTheMouse)
{
    // Presses sit near 45° off the other rings, where the entry point on the ring sphere lies closest
    // to the dragged ring's plane. Both turning directions, each ring from both sides, and a sweep
    // that takes the sector's angles past 360.
    const Sweep sweeps[] = {
        {"z_front_ccw", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1, 45, 105},
        {"z_back_cw", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, -1, 135, 75},
        {"z_front_past_360", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1, 315, 375},
        {"x_front_cw", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 225, 165},
        {"x_back_ccw", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -1, 315, 375},
        {"y_top_cw", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1, 45, -15},
        {"y_bottom_ccw", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, -1, 225, 285},
    };
    GizmoHandler& handler = renderer->GetGizmoHandler();
    const QString folder = qEnvironmentVariable("POSEWRIGHT_GIZMO_SHOTS");
    for (const Sweep& s : sweeps) {
        SCOPED_TRACE(s.name);
        const Vec3 eye = s.axis.Scale(2.0 * s.side);
        Aim(eye, s.axis.y != 0.0 ? Vec3(0, 0, 1) : Vec3(0, 1, 0));
        renderer->Render();
        renderer->Render();
        const QImage before = renderer->GrabOffscreenImage();
        const Mat4x4 start = World();
        const double ring = 1.05 * 0.07 * 2.0 * GizmoDisplayScale;

        MouseAt(InPlane(s, s.from, 0.9 * ring));
        Testing::PressLeft(*renderer);
        renderer->Render();
        const auto* gizmo = handler.GetActiveOrient3D();
        ASSERT_NE(gizmo, nullptr) << "the press picked the rotate gizmo";
        ASSERT_TRUE(gizmo->GetAxisMask().Equals(s.axis)) << "the press picked the ring";
        MouseAt(InPlane(s, s.to, 0.9 * ring));
        renderer->Render();
        renderer->Render();
        const QImage during = renderer->GrabOffscreenImage();
        if (!folder.isEmpty())
            during.save(folder + "/rotate_sweep_" + s.name + ".png");

        // The joint's direction towards the press now points at the mouse.
        const Mat4x4 turn = start.Inverse().Multiply(World());
        const Vec3 pressed = InPlane(s, s.from, 1.0), reached = InPlane(s, s.to, 1.0);
        const Vec3 turned = pressed.MultiplyMat3x3(turn.ToMat3x3());
        EXPECT_LT(turned.Subtract(reached).Length(), Radians(2.5)) << "turned to the mouse, by the swept angle";
        EXPECT_LT(std::abs(turned.Dot(s.axis)), 1e-6) << "about the ring's axis";

        // The sector, at 0.7 of the ring radius: over the swept angles, and nowhere else. Angles near the
        // other two rings, seen edge-on before and after the turn, are left out.
        const double swept = s.to - s.from;
        // Each sampled angle: +1 under the sweep, -1 well away from it, 0 near its ends or another ring.
        const auto where = [&](double a) {
            for (double line = 0; line < 360; line += 90)
                if (Apart(a, line) < 8 || Apart(a, line + swept) < 8)
                    return 0;
            const double along = std::fmod(a - std::min(s.from, s.to) + 720.0, 360.0);
            if (along > 4 && along < std::abs(swept) - 4)
                return 1;
            return along > std::abs(swept) + 8 && along < 352 ? -1 : 0;
        };
        const auto change = [&](const QImage& image, double a) {
            const QPoint p = ScreenPoint(InPlane(s, a, 0.7 * ring));
            return Brightness(image, p) - Brightness(before, p);
        };
        int inside = 0, outside = 0;
        for (double a = 0; a < 360; a += 2) {
            if (where(a) > 0) {
                ++inside;
                EXPECT_GT(change(during, a), 60) << "swept angle " << a << " lies under the sector";
            } else if (where(a) < 0) {
                ++outside;
                EXPECT_LT(std::abs(change(during, a)), 20) << "angle " << a << " was not swept";
            }
        }
        EXPECT_GT(inside, 5);
        EXPECT_GT(outside, 30);

        // After the release the gizmo is back on the world's axes; the sector stays on the last sweep.
        Testing::ReleaseLeft(*renderer);
        renderer->Render();
        const QImage released = renderer->GrabOffscreenImage();
        for (double a = 0; a < 360; a += 2)
            if (where(a) > 0)
                EXPECT_GT(change(released, a), 60) << "after the release, swept angle " << a;
            else if (where(a) < 0)
                EXPECT_LT(std::abs(change(released, a)), 20) << "after the release, angle " << a;
        // The next sweep starts from the joint at rest, with a new gizmo.
        {
            std::scoped_lock lock(GlobalSceneMutex);
            joint->SetValueOf("Rotation", Math::Quaternion());
            Testing::SelectNode(joint, false);
        }
        renderer->Render();
        Testing::SelectNode(joint, true);
    }
}

} // namespace
} // namespace TAVO::Renderer
