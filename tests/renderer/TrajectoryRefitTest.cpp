// The trajectory refit after edits: the poll reads every trajectory and writes nothing; the refit
// clears the flag of the edited one only, saying so once, and evaluates them all.
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;

TEST_F(RendererGLTest, OnlyTheEditedTrajectoryIsRefitAndTheLineIsWrittenOnce)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // Held to the end of the test, which works on the renderer's trajectory calls directly and
    // draws no frame. The test below draws frames, and releases the mutex before the first one.
    std::scoped_lock lock(GlobalSceneMutex);
    std::vector<SGBaseNode*> paths;
    for (const char* name : {"A", "B", "C"}) {
        paths.push_back(graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Trajectory), name, true)));
        (void)paths.back()->ValueOf<bool>("ForceUpdate");
        // Lowered after the node was created and evaluated, so whatever those steps did to the
        // flag does not count as an edit.
        paths.back()->SetValueOf("ControlPointsChanged", false);
    }
    EXPECT_FALSE(renderer->AnyTrajectoryControlPointsChanged());
    // GoogleTest allows one stdout capture at a time, so each capture has to be fetched before the
    // next one begins.
    testing::internal::CaptureStdout();
    renderer->FitTrajectoryControlPoints();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Fitting Trajectory"), std::string::npos)
        << "nothing flagged: no refit line";

    // The middle trajectory is the edited one, so a refit that took just the first or the last
    // would be noticed.
    paths[1]->SetValueOf("ControlPointsChanged", true);
    EXPECT_TRUE(renderer->AnyTrajectoryControlPointsChanged());
    EXPECT_TRUE(paths[1]->ValueOf<bool>("ControlPointsChanged")) << "the poll writes nothing";
    testing::internal::CaptureStdout();
    renderer->FitTrajectoryControlPoints();
    const std::string out = testing::internal::GetCapturedStdout();
    // Compares the whole output and not a part of it: a second line, a line for A or C, or a
    // repeat for B would fail here.
    EXPECT_EQ(out, "Fitting Trajectory Control Points for Trajectory: B\n");
    for (SGBaseNode* path : paths)
        EXPECT_FALSE(path->ValueOf<bool>("ControlPointsChanged"));
    EXPECT_FALSE(renderer->AnyTrajectoryControlPointsChanged());
}

// Draws a frame before, during and after a plain press at (5, 5). The scene gets no selected node
// here, so the press drags nothing, and the raised flag must outlast all three frames without a
// refit line.
TEST_F(RendererGLTest, AFlaggedTrajectoryIsNotRefitByFramesWithoutADrag)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* path = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        path = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Trajectory), "Flagged", true));
        (void)path->ValueOf<bool>("ForceUpdate");
        path->SetValueOf("ControlPointsChanged", true);
    }
    testing::internal::CaptureStdout();
    renderer->Render();
    renderer->SetMouse(5, 5);
    Testing::PressLeft(*renderer);
    renderer->Render();
    Testing::ReleaseLeft(*renderer);
    renderer->Render();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Fitting Trajectory"), std::string::npos);
    EXPECT_TRUE(path->ValueOf<bool>("ControlPointsChanged")) << "left for the next drag or delete";
}

} // namespace
} // namespace TAVO::Renderer
