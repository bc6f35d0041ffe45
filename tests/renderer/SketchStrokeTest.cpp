// A left drag in sketch mode through whole frames: the stroke is drawn in the plane one unit beyond the
// near plane, and the release hands it to the default spline and runs the sketch solver with the
// renderer's display list and programs.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"
#include "core/objectmodel/sketch/SketchSpline.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;

class SketchStrokeTest : public Testing::CloseViewTest {
protected:
    void BuildScene() override { Testing::MakeNode(NodeType::Skeleton, "Drawn"); }
    void DragThrough(const std::vector<QPoint>& pixels)
    {
        renderer->SetMouse(pixels.front().x(), pixels.front().y());
        Testing::PressLeft(*renderer);
        for (const QPoint& p : pixels) {
            renderer->SetMouse(p.x(), p.y());
            renderer->Render();
        }
        Testing::ReleaseLeft(*renderer);
        renderer->Render();
    }
};

TEST_F(SketchStrokeTest, TheReleaseHandsTheStrokeToTheSplineAndTheSolver)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    auto* spline = dynamic_cast<SG::SGSketchSpline*>(graph->GetSGNode(graph->GetDefaultSpline()));
    auto* solver = dynamic_cast<SG::SGSketchSolver*>(graph->GetSGNode(graph->GetDefaultSketchSolver()));
    ASSERT_NE(spline, nullptr);
    ASSERT_NE(solver, nullptr);
    ASSERT_NE(solver->GetSketchSolver(), nullptr);
    QSignalSpy finished(renderer.get(), &TAVORenderer::FinishedSketching);
    renderer->SetSketchMode(true);
    DragThrough({{100, 120}, {120, 118}, {140, 116}, {140, 116}, {160, 114}, {180, 112}});

    EXPECT_EQ(finished.count(), 1);
    const std::vector<Vec3> stroke = spline->GetSketchSpline()->GetPoints();
    EXPECT_EQ(stroke.size(), 5u) << "one point per distinct mouse position";
    auto* camera = dynamic_cast<SceneObj::Camera*>(Testing::DefaultCameraNode()->GetObject().get());
    ASSERT_NE(camera, nullptr);
    Vec3 back = camera->GetEye().Subtract(camera->GetTarget());
    back.Normalize();
    const double depth = camera->GetNear() + 1.0;
    for (const Vec3& p : stroke)
        EXPECT_NEAR(camera->GetEye().Subtract(p).Dot(back), depth, 1e-9) << "in the plane near + 1 ahead";
    const auto& context = solver->GetSketchSolver()->GetRenderContext();
    EXPECT_NE(context.renderObjects, nullptr);
    EXPECT_EQ(context.mainProgram, renderer->GetMainProgram());
    EXPECT_NE(context.thickLineProgram, nullptr);
    EXPECT_FALSE(solver->ValueOf<bool>("CPsChanged")) << "a free stroke";

    // The next frame without a stroke finishes nothing.
    renderer->Render();
    EXPECT_EQ(finished.count(), 1);
}

// A camera jump, a projection change or a zoom leaves the stroke out of place: the next mouse action
// clears it, not the frames before it.
TEST_F(SketchStrokeTest, ACameraChangeClearsTheStrokeAtTheNextMouseAction)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    auto* spline = dynamic_cast<SG::SGSketchSpline*>(graph->GetSGNode(graph->GetDefaultSpline()));
    ASSERT_NE(spline, nullptr);
    renderer->SetSketchMode(true);
    DragThrough({{100, 120}, {140, 116}, {180, 112}});
    renderer->SetSketchMode(false);
    ASSERT_FALSE(spline->GetSketchSpline()->GetPoints().empty());
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->FlagCameraChanged();
    }
    renderer->Render();
    renderer->Render();
    EXPECT_FALSE(spline->GetSketchSpline()->GetPoints().empty()) << "no mouse action yet";
    renderer->SetMouse(10, 10);
    Testing::PressLeft(*renderer);
    renderer->Render();
    Testing::ReleaseLeft(*renderer);
    renderer->Render();
    EXPECT_TRUE(spline->GetSketchSpline()->GetPoints().empty());
    EXPECT_FALSE(renderer->TakeCameraChanged()) << "the frame took the flag";
}

} // namespace
} // namespace TAVO::Renderer
