// The viewport's mouse and keys as the controller forwards them, the cursors they show, and the view
// settings of the panels.
#include "CentralFixture.h"

#include "app/central/Cursors.h"
#include "app/render/ViewportRenderer.h"
#include "renderer/objects/DisplayScale.h"
#include "core/Globals.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

using Application::GlobalRenderer;

// The settings these tests change live in the global renderer and not in the fixture, so a test
// that changes another of them must also reset it in TearDown.
class InputAndViewTest : public CentralTest {
protected:
    // The resets run before the base TearDown, while the fixture's controller is still there to
    // take the camera flag.
    void TearDown() override
    {
        GlobalRenderer().SetWindowsScaleFactor(1.0f);
        Central().setManipulateCamera(false);
        GlobalRenderer().SetIncreaseScaleHeld(false);
        GlobalRenderer().SetDecreaseScaleHeld(false);
        CentralTest::TearDown();
    }
    // Takes no lock itself; the tests hold GlobalSceneMutex while they read nodes through it.
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    // Refers to the live stack, so each call sees the pushes and pops made since. The last entry
    // is the cursor on top.
    const std::deque<std::string>& Cursors() { return Central::GlobalCursorStack(); }
};

TEST_F(InputAndViewTest, MousePositionsAreScaledToDevicePixelsAndTruncated)
{
    // Only 10 * 1.25 = 12.5 tells truncation from rounding up: 12 is expected, not 13. The other
    // products are whole numbers.
    const std::tuple<float, int, int> cases[] = {{1.5f, 15, 30}, {1.25f, 12, 25}, {1.0f, 10, 20}};
    Central();
    for (const auto& [scale, x, y] : cases) {
        GlobalRenderer().SetWindowsScaleFactor(scale);
        Central().setMouse(10, 20);
        EXPECT_EQ(GlobalRenderer().GetMouseX(), x) << scale;
        EXPECT_EQ(GlobalRenderer().GetMouseY(), y) << scale;
    }
}

TEST_F(InputAndViewTest, ButtonsShowTheirCursorsAndPopThemOnRelease)
{
    // One entry must remain after this pop; it is the baseline for the sizes below, where 1 means
    // no extra cursor and 2 means one pushed.
    Central().popCursor();
    ASSERT_EQ(Cursors().size(), 1u);
    // Alt + left tilts the camera.
    Central().setManipulateCamera(true);
    // The camera flag has to be set before the press, because the same press without it shows no
    // cursor, as the plain press further down checks.
    Central().setMouseLeftPressed();
    EXPECT_TRUE(GlobalRenderer().IsMouseLeftPressed());
    EXPECT_EQ(Cursors().back(), "CamTilt");
    Central().setMouseLeftReleased();
    Central().setManipulateCamera(false);
    EXPECT_FALSE(GlobalRenderer().IsMouseLeftPressed());
    EXPECT_EQ(Cursors().size(), 1u);
    // A plain left press refreshes the panels and shows no cursor of its own.
    QSignalSpy gui(&Central(), &Central::TAVOCentral::updateGUI);
    Central().setMouseLeftPressed();
    Central().setMouseLeftReleased();
    EXPECT_EQ(Cursors().size(), 1u);
    // The spy is made after the camera drag, so the two signals belong to the plain press and
    // release alone.
    EXPECT_EQ(gui.count(), 2);
    // Two middle presses push "CamPan" once; one release goes back.
    Central().setMouseCenterPressed();
    Central().setMouseCenterPressed();
    EXPECT_EQ(Cursors().size(), 2u);
    Central().setMouseCenterReleased();
    EXPECT_EQ(Cursors().back(), "Pointer");
    EXPECT_FALSE(GlobalRenderer().IsMouseCenterPressed());
}

TEST_F(InputAndViewTest, MouseDuringAJobDoesNothing)
{
    // A known position from before the job: the move to (50, 60) below must leave this one in
    // place.
    Central().setMouse(1, 2);
    StartBlockingJob();
    // With this flag set, a left press would normally push "CamTilt", so a stack of size 1 at the
    // end also shows that the press was dropped before it reached the cursors.
    Central().setManipulateCamera(true);
    Central().setMouseLeftPressed();
    Central().setMouseCenterPressed();
    Central().setMouseRightPressed();
    Central().setMouseWheel(1.0f);
    Central().setMouse(50, 60);
    const Renderer::TAVORenderer& renderer = GlobalRenderer();
    EXPECT_FALSE(renderer.IsMouseLeftPressed() || renderer.IsMouseCenterPressed() || renderer.IsMouseRightPressed() ||
                 renderer.HasWheelMoved());
    EXPECT_EQ(renderer.GetMouseX(), 1);
    EXPECT_EQ(Cursors().size(), 1u);
    // The camera flag is not mouse input: it is stored.
    EXPECT_TRUE(renderer.GetManipulateCamera());
}

// While a scale key is held, each key press requests one step (the decrease key wins); the request is
// a factor for the next frame, replaced and not multiplied.
TEST_F(InputAndViewTest, ScaleKeysAndCommandsRequestOneStepForTheNextFrame)
{
    Central();
    // No scale key is held yet, so the press raises the key event but leaves no factor pending.
    Central().keyPressed(0);
    EXPECT_TRUE(GlobalRenderer().IsScaleKeyEvent());
    EXPECT_FALSE(GlobalRenderer().IsScaleFactorPending());
    Central().setIncreaseRenderableScale(true);
    Central().keyPressed(0);
    // A second press before any frame: multiplying would give 1.21, replacing keeps 1.1.
    Central().keyPressed(0);
    EXPECT_DOUBLE_EQ(GlobalRenderer().GetPendingScaleFactor(), 1.1);
    // The increase key is still held here, so the next press has both flags set and must give 1 /
    // 1.1.
    Central().setDecreaseRenderableScale(true);
    Central().keyPressed(0);
    EXPECT_DOUBLE_EQ(GlobalRenderer().GetPendingScaleFactor(), 1.0 / 1.1);
    Central().keyReleased();
    EXPECT_FALSE(GlobalRenderer().IsScaleKeyEvent());

    // Both held flags are still set, yet the command gives 1.1: it follows its own direction and
    // not the keys.
    Central().IncreaseRenderableScale();
    Central().IncreaseRenderableScale();
    EXPECT_DOUBLE_EQ(GlobalRenderer().GetPendingScaleFactor(), 1.1);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Increased joint/bone scale</span>");
    Central().DecreaseRenderableScale();
    EXPECT_DOUBLE_EQ(GlobalRenderer().GetPendingScaleFactor(), 0.9090909090909091);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Decreased joint/bone scale</span>");
}

TEST_F(InputAndViewTest, WireframeStylesCycleOneTwoZero)
{
    // The controller holds the style that the next change will apply, not the one in use. Starting
    // from 1, three changes hand the renderer 1, 2 and 0 and leave the controller at 1 again, so
    // the process-wide value ends as it began.
    const int first = Central().GetWireframeStyle();
    ASSERT_EQ(first, 1) << "the style is process-wide: another test changed it";
    std::vector<int> applied;
    for (int i = 0; i < 3; ++i) {
        Central().changeWireframeStyle();
        applied.push_back(GlobalRenderer().GetWireframeStyle());
    }
    EXPECT_EQ(applied, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Central().GetWireframeStyle(), 1);
}

TEST_F(InputAndViewTest, ProjectionTypeSetsTheCameraAndFlagsTheRenderer)
{
    Central();
    const std::pair<int, bool> cases[] = {{1, true}, {2, false}, {0, false}};
    for (const auto& [type, ortho] : cases) {
        // Clears a flag left by setup or the previous case, so that the check below can only see
        // the change made by this one.
        GlobalRenderer().TakeCameraChanged();
        Central().SetCameraProjType(type);
        // Taken after the command and released at the end of each pass, so the test never holds
        // the scene mutex while it calls SetCameraProjType.
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(Graph().GetSGNode(Graph().GetDefaultCamera())->ValueOf<bool>("UseOrtho"), ortho) << type;
        EXPECT_TRUE(GlobalRenderer().TakeCameraChanged());
        EXPECT_EQ(Messages().back(), ortho ? "<br><span style='color:gray'>Camera changed to orthographic projection</span>"
                                           : "<br><span style='color:gray'>Camera changed to prespective projection</span>");
    }
}

TEST_F(InputAndViewTest, ColoursGizmosAndTheComputeShaderBox)
{
    Central().setBackgroundColor(QColor(255, 0, 51, 102));
    // Each channel is divided by 255: 51 / 255 = 0.2 and 102 / 255 = 0.4, with alpha last.
    const std::array<float, 4> rgba{1.0f, 0.0f, 0.2f, 0.4f};
    const Color& background = GlobalRenderer()._BackgroundColor;
    EXPECT_EQ((std::array<float, 4>{background.r, background.g, background.b, background.a}), rgba);
    Central().setLocalGlobalGizmo(true);
    EXPECT_TRUE(GlobalRenderer().GetLocalGlobalGizmo());
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Gizmos changed to Local space</span>");
    Central().setLocalGlobalGizmo(false);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Gizmos changed to Global space</span>");

    // The display scale is compared as a ratio to its earlier value, so the test does not depend
    // on the base size.
    const double gizmosBefore = Renderer::GizmoDisplayScale;
    Central().setGizmosScale(2.5);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_DOUBLE_EQ(Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->ValueOf<double>("GizmosScale"), 2.5);
    }
    EXPECT_DOUBLE_EQ(Renderer::GizmoDisplayScale / gizmosBefore, 2.5);

    // The plain renderer links no compute program.
    Central().computeShaderDialog();
    ASSERT_EQ(Dialogs->shown.size(), 1u);
    EXPECT_EQ(Dialogs->shown[0], "Compute shader could not initialize|Compute shader could not be initialized, weight "
                                 "painting tools will not be available.");
}

TEST_F(InputAndViewTest, CursorSizeIsClampedSavedAndSizesTheCursors)
{
    Central();
    // A step is 0.1. From 0.55 a step down would give 0.45, which is raised to the lower limit of
    // 0.5; the other two rows are plain steps.
    const std::tuple<double, void (Central::TAVOCentral::*)(), double> steps[] = {
        {1.9, &Central::TAVOCentral::IncCursorSize, 2.0},
        {1.0, &Central::TAVOCentral::IncCursorSize, 1.1},
        {0.55, &Central::TAVOCentral::DecCursorSize, 0.5},
    };
    for (const auto& [start, step, result] : steps) {
        Central().SetCursorSize(start);
        (Central().*step)();
        EXPECT_NEAR(Central().GetCursorSize(), result, 1e-12) << start;
    }
    // The setter stores 5 as given, and the configuration keeps it as text with six decimals.
    Central().SetCursorSize(5);
    EXPECT_EQ(Central().GetCursorSize(), 5);
    EXPECT_EQ(Central().GetConfig("CursorSize"), QString("5.000000"));

    // Back to 1, so that the width checked below depends on the screen size alone.
    Central().SetCursorSize(1);
    const float s = Central::TAVOCentral::GetWindowsScaleFactor();
    // Dividing by the machine's scale factor makes the product 3840 by 2160 whatever scaling the
    // test runs under.
    Central().SetScreenWH(3840 / s, 2160 / s);
    const int source = Central::GlobalScaledCursorPixmaps().at("Pointer").width();
    // A width of 0 would let the next check pass as 0 == 0.
    ASSERT_GT(source, 0);
    // The product is truncated: a source 32 pixels wide would give 38.4 and so 38.
    EXPECT_EQ(Central::GlobalCursorPixmaps().at("Pointer").width(), static_cast<int>(1.2 * source));
}

// The handler's device change takes the scene mutex itself: the command must not hold it.
TEST_F(InputAndViewTest, OpenCLDeviceChangeCompletes)
{
    // Nothing is read back: getting past this call is the check, so a deadlock shows as a hanging
    // test and not as a failed expectation.
    Central().SetOpenCLDevice("no such device");
    std::scoped_lock lock(GlobalSceneMutex); // free again
    SUCCEED();
}

} // namespace
} // namespace TAVO::Testing
