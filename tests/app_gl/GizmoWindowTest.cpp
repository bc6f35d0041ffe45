// The gizmos in the real window: an imported character's selected joint shows the translate, rotate
// and scale gizmo of the tool, the hovered axis in the hover colour and the axis line of a held axis.
// POSEWRIGHT_GIZMO_SHOTS names a folder that keeps the grabs.
#include "MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"
#include "renderer/core/TAVORenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace TAVO::Testing {
namespace {

using GizmoWindowTest = MainWindowFixture;

// The result is dropped on purpose: when the frames don't come within ten seconds the test goes
// on, and the checks on the grabs that follow decide.
void WaitFrames(QQuickWindow* window, int frames)
{
    (void)WaitForFrames(window, frames, 10000);
}

// Does nothing while the variable is unset or empty, so an ordinary run writes no files. The
// folder is made on demand, and a failed save doesn't fail the test.
void Keep(const QImage& shot, const char* name)
{
    if (const QString folder = qEnvironmentVariable("POSEWRIGHT_GIZMO_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        shot.save(QDir(folder).filePath(name));
    }
}

// Compares every second pixel of every second row, so one pixel in four: a count of 200 stands for
// roughly 800 changed pixels. Only the area common to both pictures is looked at; a difference in
// size adds nothing to the count.
int Differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); y += 2)
        for (int x = 0; x < std::min(a.width(), b.width()); x += 2)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Viewport pixel of a world point through the default camera.
QPoint ViewportPoint(const Math::Vec3& p)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
    // Projection times model-view, in that order, since the point is taken through the model-view
    // matrix first.
    const Math::Mat4x4 mvp = camera->ValueOf<Math::Mat4x4>("ProjectionMatrixOut", Math::Mat4x4())
                                 .Multiply(camera->ValueOf<Math::Mat4x4>("ModelViewMatrixOut", Math::Mat4x4()));
    const Math::Vec3 ndc = mvp.TransformPointProjective(p);
    const QSize size = Application::GlobalRenderer().GetRequestedSize();
    // Normalised coordinates run from -1 to 1 with y upwards, pixels from the top left with y
    // downwards, hence the flip. In a viewport 800 by 600, (0.5, 0.5) gives pixel (600, 150).
    return QPoint(int((ndc.x + 1) / 2 * size.width()), int((1 - ndc.y) / 2 * size.height()));
}

// One scene serves the whole test, and the steps build on each other: import, selection and camera
// give the plain grab, each tool's grab is compared with it, and the held-axis grab is compared
// with the hover grab.
TEST_F(GizmoWindowTest, SelectedJointShowsTheToolsGizmo)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    ASSERT_NE(central, nullptr);
    const QString file = Folder.filePath("arm_30fps.fbx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(POSEWRIGHT_PEER_FIXTURES "/arm_30fps.fbx"), file));
    central->importFileGivenName(file);
    // The wait keeps the event loop running while the import job works, and gives it up to a
    // minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !central->IsJobRunning(); }, 60000));
    WaitFrames(Window, 3);

    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::string joint;
    // There is no break, so the last joint with "forearm" in its name wins.
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::Joint)))
        if (graph->GetSGNode(uuid)->ValueOf<std::string>("Name").find("forearm") != std::string::npos)
            joint = uuid;
    ASSERT_FALSE(joint.empty());
    central->SetBoxSelected({QString::fromStdString(joint)}, true);
    // Without the start-up tips, the camera on the joint from the front.
    QQmlExpression(qmlContext(Window), Window, "startupTips.visible = false").evaluate();
    {
        // The render thread may be drawing the same scene, so the test's changes to it are made
        // under the scene mutex. The scope ends before the next wait for frames, which would
        // otherwise wait with the mutex held.
        std::scoped_lock lock(GlobalSceneMutex);
        const Math::Vec3 at = renderer.GetJointRenderables().at(joint)->GetWorldTransform().GetTranslation();
        SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
        // Moving Eye and Center together keeps the joint in the middle of the view. The eye ends
        // up about 1.53 units away: the length of (0.5, 0.35, 1.4). The value read after the loop
        // is discarded; the read is made for its effect on the camera.
        for (const auto& [name, value] : {std::pair{"Eye", at.Add(Math::Vec3(0.5, 0.35, 1.4))}, std::pair{"Center", at}}) {
            camera->SetValueOf(name, value);
            camera->GetAttribute(name)->MarkDirty();
        }
        (void)camera->ValueOf<bool>("ForceUpdate");
    }
    WaitFrames(Window, 8);
    const QImage plain = Window->grabWindow();
    Keep(plain, "selected_joint.png");

    // Gizmos come from the selection once the selection sync lands; until then the test makes the
    // tool's gizmo for the selected joint through the handler, as that sync will.
    Renderer::GizmoHandler& handler = renderer.GetGizmoHandler();
    // Clears the earlier gizmos before making one, so each grab shows a single tool. Use the
    // returned pointer only until the next call, which clears the handler again.
    const auto show = [&](int tool) {
        std::scoped_lock lock(GlobalSceneMutex);
        handler.ClearGizmos();
        central->setSelectionMode(static_cast<unsigned>(tool));
        Renderer::BaseRenderable* owner = renderer.GetJointRenderables().at(joint);
        Renderer::BaseRenderObject* made = nullptr;
        // Generic because each create function returns its own gizmo type, while the caller gets
        // the common base pointer.
        const auto activate = [&](auto* gizmo) {
            handler.SetActive(gizmo);
            made = gizmo;
        };
        // 1 makes the translate gizmo and 2 the rotate gizmo; any other number, such as the 8 in
        // the table below, makes the scale gizmo.
        if (tool == 1)
            activate(handler.CreateTranslate3DGizmo(owner, nullptr));
        else if (tool == 2)
            activate(handler.CreateOrient3DGizmo(owner, nullptr));
        else
            activate(handler.CreateScale3DGizmo(owner, nullptr));
        return made;
    };
    const struct {
        int tool;
        const char* shot;
    } tools[] = {{1, "translate_gizmo.png"}, {2, "rotate_gizmo.png"}, {8, "scale_gizmo.png"}};
    for (const auto& t : tools) {
        show(t.tool);
        WaitFrames(Window, 5);
        const QImage shot = Window->grabWindow();
        Keep(shot, t.shot);
        EXPECT_GT(Differing(plain, shot), 200) << t.shot << ": the gizmo shows";
    }

    // Hovering the translate gizmo's X shaft.
    auto* translate = static_cast<Renderer::Translate3DGizmo*>(show(1));
    // The new gizmo gets a few frames before its position is read.
    WaitFrames(Window, 3);
    Math::Vec3 centre, eye;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        centre = translate->GetLocalTransform().GetTranslation();
        eye = graph->GetSGNode(graph->GetDefaultCamera())->ValueOf<Math::Vec3>("Eye", Math::Vec3());
    }
    // The length follows the camera distance: at 1.53 units away, unit is about 0.076, and the
    // point aimed at lies 1.3 times that, about 0.1, from the centre along X.
    const double unit = 0.05 * eye.Subtract(centre).Length();
    const QPoint onShaft = ViewportPoint(centre.Add(Math::Vec3(1.3 * unit, 0, 0)));
    // The position goes straight to the renderer, without a mouse event, and the frames after it
    // let the hover state follow.
    renderer.SetMouse(onShaft.x(), onShaft.y());
    WaitFrames(Window, 5);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Exactly the first flag may be set; a hit on another handle as well would fail the
        // comparison.
        EXPECT_EQ(translate->GetHoverFlags(), (Renderer::GizmoFlags{1, 0, 0, 0}));
    }
    const QImage hovered = Window->grabWindow();
    Keep(hovered, "translate_hover_x.png");

    // X held (as the press makes it): the axis line runs through the joint along X.
    {
        // Mask and pressed state are set directly, so no button event is involved and no drag
        // begins.
        std::scoped_lock lock(GlobalSceneMutex);
        translate->SetAxisMask({1, 0, 0});
        translate->SetPressed(true);
    }
    // The pointer leaves the shaft for the corner while the pressed state stays set.
    renderer.SetMouse(0, 0);
    WaitFrames(Window, 5);
    const QImage held = Window->grabWindow();
    Keep(held, "translate_axis_line.png");
    EXPECT_GT(Differing(hovered, held), 20) << "the axis line shows";
    // Four times enlarged cut-outs of the same region, for looking at by eye; nothing is checked
    // on them.
    Keep(held.copy(150, 250, 350, 100).scaled(1400, 400), "translate_axis_line_zoom.png");
    Keep(hovered.copy(150, 250, 350, 100).scaled(1400, 400), "translate_hover_x_zoom.png");
}

} // namespace
} // namespace TAVO::Testing
