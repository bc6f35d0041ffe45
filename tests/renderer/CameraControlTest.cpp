// Camera gestures and framing through the renderer: tilt, zoom and pan write the whole gesture's
// offset into every camera and the stash folds it into the view; framing fits the selection (or
// everything but lights and transforms) and leaves the cameras alone when there is nothing to frame.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "renderer/objects/DisplayScale.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using SG::SGBaseNode;
using Testing::CameraNodes;
using Testing::RendererGLTest;

// A second camera, looking at the origin from the side (a scene file can carry several).
SGBaseNode* AddSideCamera()
{
    SGBaseNode* camera = Testing::MakeNode(NodeType::Camera, "Side");
    // This camera stands 10 units from its centre, in direction (1, 0, 0). The framing test relies
    // on that direction, and the zoom test can trace its distances from the 10.
    Testing::AimCamera(camera, Vec3(10, 0, 0), Vec3(0, 0, 0));
    return camera;
}

Vec3 EyeOf(SGBaseNode* camera)
{
    // EyeOut is the camera's evaluated eye. The tests that need the stored input, which must stay
    // untouched when nothing is framed, read Eye instead.
    return camera->ValueOf<Vec3>("EyeOut");
}

TEST_F(RendererGLTest, ATiltDragWritesItsWholeOffsetToEveryCameraAndTheReleaseFoldsItIntoTheView)
{
    AddSideCamera();
    renderer->Render();
    SGBaseNode* main = Testing::DefaultCameraNode();
    const Vec3 eyeBefore = EyeOf(main);
    const double radius = eyeBefore.Subtract(main->ValueOf<Vec3>("CenterOut")).Length();
    renderer->SetManipulateCamera(true);
    // The mouse is placed before the press because the gesture's offset is measured from the press
    // point.
    renderer->SetMouse(100, 100);
    Testing::PressLeft(*renderer);
    renderer->SetMouse(110, 105);
    renderer->Render();
    // The count is asserted first, so that the loop below can't pass with the side camera missing.
    ASSERT_EQ(CameraNodes().size(), 2u);
    for (SGBaseNode* camera : CameraNodes()) {
        // The axes cross: horizontal travel drives TiltY and vertical travel TiltX, at -0.2 per
        // pixel. 10 pixels right give -2 and 5 pixels down give -1.
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("TiltY"), -2.0);
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("TiltX"), -1.0);
    }
    // Another frame of the same drag writes the same offset: it never accumulates.
    renderer->Render();
    EXPECT_DOUBLE_EQ(Testing::DefaultCameraNode()->ValueOf<double>("TiltY"), -2.0);
    Testing::ReleaseLeft(*renderer);
    for (SGBaseNode* camera : CameraNodes()) {
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("TiltX"), 0.0);
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("TiltY"), 0.0);
    }
    // Offsets back at 0 would also be seen if the tilt were simply dropped, so the eye must have
    // moved as well, while its distance to the centre stays the same.
    const Vec3 eyeAfter = EyeOf(Testing::DefaultCameraNode());
    EXPECT_GT(eyeAfter.Subtract(eyeBefore).Length(), 1e-3) << "the stashed view keeps the tilt";
    EXPECT_NEAR(eyeAfter.Subtract(main->ValueOf<Vec3>("CenterOut")).Length(), radius, 1e-9) << "a tilt orbits";

    // A drag back to the press point writes 0.
    renderer->SetMouse(100, 100);
    Testing::PressLeft(*renderer);
    renderer->SetMouse(100, 100);
    renderer->Render();
    EXPECT_DOUBLE_EQ(Testing::DefaultCameraNode()->ValueOf<double>("TiltX"), 0.0);
    EXPECT_DOUBLE_EQ(Testing::DefaultCameraNode()->ValueOf<double>("TiltY"), 0.0);
}

TEST_F(RendererGLTest, AWheelStepZoomsEveryCameraAndIsStashedAtOnce)
{
    AddSideCamera();
    renderer->Render();
    std::vector<double> distances;
    // Distances are kept by position in CameraNodes(), and the loop at the end pairs them by the
    // same index, so no camera may be added or removed in between.
    for (SGBaseNode* camera : CameraNodes())
        distances.push_back(EyeOf(camera).Subtract(camera->ValueOf<Vec3>("CenterOut")).Length());
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // SetCameraZoom runs here with the scene mutex already held, whereas SetMouseWheel locks
        // it itself. The block therefore has to end before the wheel step.
        renderer->SetCameraZoom(0.3);
    }
    for (SGBaseNode* camera : CameraNodes())
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("Zoom"), 0.3);

    renderer->SetMouseWheel(2.0f); // takes the scene mutex itself
    const auto cameras = CameraNodes();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_DOUBLE_EQ(cameras[i]->ValueOf<double>("Zoom"), 0.0) << "stashed";
        const double now = EyeOf(cameras[i]).Subtract(cameras[i]->ValueOf<Vec3>("CenterOut")).Length();
        // The pending zoom and the wheel step multiply instead of adding up: 0.3 leaves 0.7 of the
        // distance and a wheel step of 2 leaves 0.8 of that. The side camera goes from 10 to 7 to
        // 5.6, where a summed zoom of 0.5 would give 5.
        EXPECT_NEAR(now, distances[i] * 0.7 * 0.8, 1e-6) << i;
    }
}

TEST_F(RendererGLTest, AWheelStepOfWMovesTheEyeByATenthOfWOfTheDistance)
{
    SGBaseNode* main = Testing::DefaultCameraNode();
    const auto distance = [main] { return EyeOf(main).Subtract(main->ValueOf<Vec3>("CenterOut")).Length(); };
    // Positive steps move closer and negative ones away: the factors are 0.9, 1.3 and 0.55. Each
    // step starts from the distance the last one left, hence the fresh reading and the tolerance
    // relative to it.
    for (const float w : {1.0f, -3.0f, 4.5f}) {
        SCOPED_TRACE(w);
        const double before = distance();
        renderer->SetMouseWheel(w);
        EXPECT_NEAR(distance(), before * (1.0 - 0.1 * w), 1e-6 * before);
        EXPECT_DOUBLE_EQ(main->ValueOf<double>("Zoom"), 0.0);
    }
}

TEST_F(RendererGLTest, AMiddleDragPansEveryCameraFromThePressAndTheReleaseStashes)
{
    AddSideCamera();
    renderer->Render();
    renderer->SetMouse(100, 100);
    renderer->SetMouseCenterPressed(true);
    renderer->SetMouse(150, 80);
    renderer->Render();
    for (SGBaseNode* camera : CameraNodes()) {
        // The pan is press minus current position, times 0.002 per pixel: -50 pixels give -0.1 in
        // x and 20 pixels give 0.04 in y.
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("PanX"), (100 - 150) * 0.002);
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("PanY"), (100 - 80) * 0.002);
    }
    renderer->SetMouseCenterPressed(false);
    renderer->FinishCameraMove();
    for (SGBaseNode* camera : CameraNodes())
        EXPECT_DOUBLE_EQ(camera->ValueOf<double>("PanX"), 0.0);
}

// Sets the camera's vertical field of view and evaluates it.
void SetFieldOfView(SGBaseNode* camera, double degrees)
{
    std::scoped_lock lock(GlobalSceneMutex);
    camera->SetValueOf("Fov", degrees);
    // Marking the attribute dirty and then reading ForceUpdate evaluates the camera at once, under
    // the same lock; the value read is of no interest.
    camera->GetAttribute("Fov")->MarkDirty();
    (void)camera->ValueOf<bool>("ForceUpdate");
}

void Frame(TAVORenderer& renderer)
{
    // FrameSelection is called with the scene mutex held, so callers of this helper must not hold
    // it already.
    std::scoped_lock lock(GlobalSceneMutex);
    renderer.FrameSelection();
}

TEST_F(RendererGLTest, FramingFitsTheSelectionInEachCamerasOwnDirection)
{
    SGBaseNode* side = AddSideCamera();
    SGBaseNode* main = Testing::DefaultCameraNode();
    // At 90° the half angle is 45°, so cosine over sine is 1 and the expected distance stays easy
    // to work out.
    SetFieldOfView(main, 90.0);
    SGBaseNode* left = Testing::MakeNode(NodeType::Joint, "Left");
    SGBaseNode* right = Testing::MakeNode(NodeType::Joint, "Right");
    SGBaseNode* far = Testing::MakeNode(NodeType::Joint, "Far");
    Testing::PlaceNode(left, -1, 2, 0);
    Testing::PlaceNode(right, 1, 2, 0);
    // Far is left unselected: if framing took it in, the centre would move away from (0, 2, 0).
    Testing::PlaceNode(far, 40, 0, 0);
    Testing::SelectNode(left, true);
    Testing::SelectNode(right, true);
    // The frame gives the renderer its renderables for the new nodes, which framing needs.
    renderer->Render();
    // The direction has to be taken before framing, which rewrites both the eye and the centre.
    Vec3 mainDirection = EyeOf(main).Subtract(main->ValueOf<Vec3>("CenterOut"));
    mainDirection.Normalize();

    Frame(*renderer);
    // Diagonal 2 seen with 90°: 0.5 × max(1, 2 × cos 45° / sin 45°) = 1 along the old direction.
    const Vec3 centre(0, 2, 0);
    EXPECT_NEAR(main->ValueOf<Vec3>("CenterOut").Subtract(centre).Length(), 0.0, 1e-9);
    EXPECT_NEAR(EyeOf(main).Subtract(centre.Add(mainDirection)).Length(), 0.0, 1e-9);
    EXPECT_NEAR(side->ValueOf<Vec3>("CenterOut").Subtract(centre).Length(), 0.0, 1e-9);
    // Only the direction is checked here, because this test sets no field of view on the side
    // camera from which to derive a distance.
    Vec3 sideDirection = EyeOf(side).Subtract(centre);
    sideDirection.Normalize();
    EXPECT_NEAR(sideDirection.Subtract(Vec3(1, 0, 0)).Length(), 0.0, 1e-9) << "the side camera keeps its direction";

    // One selected joint: the display scale is the floor, 0.5 × 1 from the joint.
    Testing::SelectNode(left, false);
    // A single point has a diagonal of 0, so without the floor the eye would land on the centre.
    Frame(*renderer);
    EXPECT_NEAR(EyeOf(main).Subtract(Vec3(1, 2, 0)).Length(), 0.5, 1e-9);
}

TEST_F(RendererGLTest, FramingWithNothingSelectedSkipsLightsAndTransforms)
{
    SGBaseNode* main = Testing::DefaultCameraNode();
    SGBaseNode* a = Testing::MakeNode(NodeType::Joint, "A");
    SGBaseNode* b = Testing::MakeNode(NodeType::Joint, "B");
    SGBaseNode* holder = Testing::MakeNode(NodeType::Transform, "Holder");
    Testing::PlaceNode(a, 0, 0, 0);
    Testing::PlaceNode(b, 2, 4, 0);
    // Were the transform counted, the box would reach (100, 100, 100) and its centre would be (50,
    // 50, 50) instead of (1, 2, 0).
    Testing::PlaceNode(holder, 100, 100, 100);
    renderer->Render();
    Frame(*renderer);
    EXPECT_NEAR(main->ValueOf<Vec3>("CenterOut").Subtract(Vec3(1, 2, 0)).Length(), 0.0, 1e-9);
}

TEST_F(RendererGLTest, FramingWithoutAnyRenderableLeavesTheCamerasAlone)
{
    SGBaseNode* main = Testing::DefaultCameraNode();
    // The stored inputs are compared, and exactly: a camera that is left alone shows no rounding.
    const Vec3 eye = main->ValueOf<Vec3>("Eye"), center = main->ValueOf<Vec3>("Center");
    TAVORenderer bare; // never drawn: it holds no renderable at all
    Frame(bare);
    EXPECT_EQ(main->ValueOf<Vec3>("Eye").Subtract(eye).Length(), 0.0);
    EXPECT_EQ(main->ValueOf<Vec3>("Center").Subtract(center).Length(), 0.0);
}

TEST_F(RendererGLTest, FramingWithNothingToFrameLeavesEveryCameraWhereItWas)
{
    // The default scene shows its light and its sketch spline, which stands at the origin: without the
    // spline, a transform alone is no more to frame.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        graph->DeleteNode(graph->GetDefaultSpline(), false);
    }
    Testing::MakeNode(NodeType::Transform, "Alone");
    AddSideCamera();
    // Unlike the never-drawn renderer above, this one has drawn the scene, so the case covers
    // renderables that exist but don't count for framing.
    renderer->Render();
    std::vector<std::pair<Vec3, Vec3>> before;
    for (SGBaseNode* camera : CameraNodes())
        before.emplace_back(camera->ValueOf<Vec3>("Eye"), camera->ValueOf<Vec3>("Center"));
    Frame(*renderer);
    const auto cameras = CameraNodes();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_NEAR(cameras[i]->ValueOf<Vec3>("Eye").Subtract(before[i].first).Length(), 0.0, 0.0) << i;
        EXPECT_NEAR(cameras[i]->ValueOf<Vec3>("Center").Subtract(before[i].second).Length(), 0.0, 0.0) << i;
        // Unchanged inputs don't prove a usable result, so the evaluated eye must also be within
        // 100 of the origin; a NaN fails this comparison too.
        EXPECT_LT(EyeOf(cameras[i]).Length(), 100.0) << i;
    }
}

} // namespace
} // namespace TAVO::Renderer
