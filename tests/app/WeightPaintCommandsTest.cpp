// Weight-paint mode through the controller: refused without the compute program, entered only with a
// mesh selected (one joint kept), left without taking another mode's cursor, and the brush settings
// stored as the panel sends them. The cases with the program set the real renderer up on a context.
#include "CentralFixture.h"

#include "app/central/Cursors.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/GLTestContext.h"
#include "tests/renderer/MeshScene.h"

#include <QSize>

#include <mutex>

namespace TAVO::Testing {
namespace {

using Application::GlobalRenderer;
using SG::SceneGraph;
using SG::SGBaseNode;

// Checks when weight painting may start, what it does to the joint selection, the cursor and the
// mesh's renderable, and what leaving puts back. Entering needs a linked compute program and a
// selected mesh, so those cases first set the renderer up on an offscreen context, then build the
// scene and, where the renderable is inspected, draw a frame to create it. The refusal case and
// the brush settings run without a context. Since the renderer is global, teardown has to release
// it while the context still exists.
const std::string Unavailable = "<br><span style='color:orange'>Weight paint mode is not available on your hardware.</span>";
// The tests compare these texts whole with the last message, so wording and markup must match the
// controller's character for character.
const std::string NoMesh = "<br><span style='color:orange'>Select atleast one mesh to enter weight paint mode.</span>";
const std::string Entering = "<br><span style='color:gray'>Entering weight paint mode</span>";

class WeightPaintCommandsTest : public CentralTest {
protected:
    SceneGraph& Graph() { return *SceneGraph::GetInstance(); }
    // This is the live stack, so the cases that compare before and after copy it into a value
    // first.
    const std::deque<std::string>& Cursors() { return Central::GlobalCursorStack(); }

    // The renderer set up on an offscreen context, so the compute program is linked; false where no
    // 4.3 core context exists or the program did not link.
    bool SetUpRenderer()
    {
        // Kept in the member even on failure, because callers look at gl->IsReady() to tell a
        // missing context from a program that did not link.
        gl = std::make_unique<GLTestContext>();
        if (!gl->IsReady())
            return false;
        Central();
        Renderer::TAVORenderer& renderer = GlobalRenderer();
        renderer.SetScreenWH(320, 240);
        renderer.SetRendererXY(0, 0);
        renderer.SetRendererSize(QSize(320, 240));
        // There is no separate initialise call. The first frame does the set-up, so the sizes are
        // given before it and the link state is read after it.
        renderer.Render();
        return renderer.IsComputeShaderLinked();
    }
    void TearDown() override
    {
        // gl is null in cases that never set the renderer up, and set-up may have stopped before a
        // frame was drawn, so each stage is tested before anything is released.
        if (gl && gl->IsReady() && GlobalRenderer().IsInitialized())
            GlobalRenderer().DeInitialize();
        CentralTest::TearDown();
        // The context goes last because releasing the renderer's GL objects needs it.
        gl.reset();
    }

    std::string AddSelected(TAVO::NodeType kind, const char* name)
    {
        SceneGraph& graph = Graph(); // the first use builds the default scene under the mutex
        std::scoped_lock lock(GlobalSceneMutex);
        SGBaseNode* node = graph.GetSGNode(graph.CreateNode(ToInt(kind), name, true));
        // SelectedIn is the input and SelectedOut the result that is read back. The value of
        // ForceUpdate is discarded on the next line, so the read is there only for what it
        // triggers.
        node->SetValueOf("SelectedIn", true);
        (void)node->ValueOf<bool>("ForceUpdate");
        return node->GetUUID();
    }
    // The order is that of the graph's type listing, so front() means the first joint listed
    // there.
    std::vector<std::string> SelectedJoints()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        std::vector<std::string> out;
        for (const std::string& id : Graph().GetUUIDsOfType(ToInt(TAVO::NodeType::Joint)))
            if (Graph().GetSGNode(id)->ValueOf<bool>("SelectedOut"))
                out.push_back(id);
        return out;
    }
    // The renderable of the mesh node after a frame made it.
    Renderer::MeshRenderable* MeshRenderableOf(const std::string& id)
    {
        // Flagged before drawing so that this frame picks up nodes added since the last one.
        GlobalRenderer().FlagStructureChanged();
        GlobalRenderer().Render();
        for (Renderer::BaseRenderable* r : GlobalRenderer().GetRenderables())
            if (r->GetNodeID() == id)
                return dynamic_cast<Renderer::MeshRenderable*>(r);
        // Reached when no renderable carries the id. A renderable of another type also yields null
        // through the cast, so callers must check the result.
        return nullptr;
    }

    std::unique_ptr<GLTestContext> gl;
};

TEST_F(WeightPaintCommandsTest, WithoutTheComputeProgramBothDirectionsAreRefused)
{
    // The plain renderer (never set up) has no compute program.
    Central();
    AddSelected(TAVO::NodeType::Mesh, "Body");
    const std::size_t cursors = Cursors().size();
    // Without the program even switching off is refused, although the mode is already off. With
    // the program the same call succeeds.
    for (bool val : {true, false}) {
        EXPECT_FALSE(Central().setWeightPaintMode(val)) << val;
        EXPECT_EQ(Messages().back(), Unavailable) << val;
        EXPECT_FALSE(Central().getWeightPaintMode()) << val;
        EXPECT_EQ(Cursors().size(), cursors) << val;
    }
}

TEST_F(WeightPaintCommandsTest, EnteringWithAMeshKeepsTheFirstJointAndLeavingGivesTheCursorBack)
{
    if (!SetUpRenderer()) {
        if (!gl->IsReady())
            POSEWRIGHT_END_WITHOUT_CONTEXT(*gl);
        GTEST_SKIP() << "no linked compute program";
    }
    SGBaseNode* mesh = AddSquareMesh("Body", -0.5, 0.0, 1.0);
    {
        // The inner block releases the mutex before AddSelected locks it again below.
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().GetSGNode(mesh->GetUUID())->SetValueOf("SelectedIn", true);
    }
    for (const char* name : {"Hip", "Knee", "Ankle"})
        AddSelected(TAVO::NodeType::Joint, name);
    const std::vector<std::string> before = SelectedJoints();
    ASSERT_EQ(before.size(), 3u);
    Renderer::MeshRenderable* renderable = MeshRenderableOf(mesh->GetUUID());
    ASSERT_NE(renderable, nullptr);
    const std::deque<std::string> cursors = Cursors();
    // Attached after the scene is built, so signals from the set-up are not counted.
    QSignalSpy panels(SceneGraph::GetInstance(), &SceneGraph::UpdateGUISignal);

    ASSERT_TRUE(Central().setWeightPaintMode(true));
    EXPECT_TRUE(Central().getWeightPaintMode());
    // Three selected joints shrink to the first one listed.
    EXPECT_EQ(SelectedJoints(), std::vector<std::string>{before.front()});
    EXPECT_EQ(Cursors().back(), "Cross");
    EXPECT_EQ(Messages().back(), Entering);
    EXPECT_TRUE(renderable->IsWeightPainting());
    EXPECT_FALSE(renderable->IsSelected()) << "a painted mesh shows no selection";
    EXPECT_GE(panels.count(), 1);

    ASSERT_TRUE(Central().setWeightPaintMode(false));
    EXPECT_FALSE(Central().getWeightPaintMode());
    EXPECT_EQ(Cursors(), cursors);
    EXPECT_FALSE(renderable->IsWeightPainting());
    // Leaving does not by itself mark the renderable selected again, and the test draws no frame
    // before this check.
    EXPECT_FALSE(renderable->IsSelected());
}

TEST_F(WeightPaintCommandsTest, WithoutAMeshTheModeStaysOffAndTheExtraJointsStayDeselected)
{
    if (!SetUpRenderer()) {
        if (!gl->IsReady())
            POSEWRIGHT_END_WITHOUT_CONTEXT(*gl);
        GTEST_SKIP() << "no linked compute program";
    }
    // A mesh exists but is not selected, so the refusal depends on the selection and not on the
    // scene being empty.
    AddSquareMesh("Unselected", -0.5, 0.0, 1.0);
    for (const char* name : {"Hip", "Knee", "Ankle"})
        AddSelected(TAVO::NodeType::Joint, name);
    const std::vector<std::string> before = SelectedJoints();
    const std::deque<std::string> cursors = Cursors();
    EXPECT_FALSE(Central().setWeightPaintMode(true));
    EXPECT_EQ(Messages().back(), NoMesh);
    EXPECT_FALSE(Central().getWeightPaintMode());
    // The refusal does not undo the reduction to one joint: three were selected before the call
    // and one remains.
    EXPECT_EQ(SelectedJoints(), std::vector<std::string>{before.front()});
    EXPECT_EQ(Cursors(), cursors);
}

TEST_F(WeightPaintCommandsTest, LeavingWhileOffLeavesAnotherModesCursor)
{
    if (!SetUpRenderer()) {
        if (!gl->IsReady())
            POSEWRIGHT_END_WITHOUT_CONTEXT(*gl);
        GTEST_SKIP() << "no linked compute program";
    }
    // Stands for a cursor that another mode pushed; popping without checking the mode would remove
    // it.
    Central().pushCursor(QStringLiteral("Sketch"));
    const std::deque<std::string> cursors = Cursors();
    const std::size_t messages = Messages().size();
    // Leaving while already off counts as success, so the return value does not tell whether
    // anything changed.
    EXPECT_TRUE(Central().setWeightPaintMode(false));
    EXPECT_EQ(Cursors(), cursors);
    EXPECT_FALSE(Central().getWeightPaintMode());
    EXPECT_EQ(Messages().size(), messages) << "leaving shows no message";
}

TEST_F(WeightPaintCommandsTest, BrushSettingsAreStoredAsGiven)
{
    Central();
    Renderer::TAVORenderer& renderer = GlobalRenderer();
    // The defaults are checked first, so each value set below is known to be a change.
    EXPECT_FLOAT_EQ(renderer.GetPixelRadius(), 40.0f);
    EXPECT_TRUE(renderer.GetWeightPaintAutoNormalize());
    EXPECT_FALSE(renderer.GetWeightPaintThroughAll());
    EXPECT_FLOAT_EQ(Central().GetWeightPaintStrength(), 1.0f);
    EXPECT_FLOAT_EQ(Central().GetWeightPaintMaxWeight(), 1.0f);
    EXPECT_FALSE(Central().GetUseXMirror());

    QSignalSpy panels(SceneGraph::GetInstance(), &SceneGraph::UpdateGUISignal);
    // 500, -2 and 7.5 must come back exactly as given, which shows that these setters do not
    // clamp.
    Central().SetPixelRadius(500.0f);
    Central().SetWeightPaintAutoNormalize(false);
    Central().SetWeightPaintThroughAll(true);
    Central().SetWeightPaintStrength(-2.0f);
    Central().SetWeightPaintMaxWeight(7.5f);
    EXPECT_EQ(panels.count(), 0) << "only the mirror switch refreshes the panels";
    Central().SetUseXMirror(true);
    ASSERT_EQ(panels.count(), 1);
    EXPECT_FALSE(panels.at(0).at(0).toBool());

    EXPECT_FLOAT_EQ(renderer.GetPixelRadius(), 500.0f);
    EXPECT_FALSE(renderer.GetWeightPaintAutoNormalize());
    EXPECT_TRUE(renderer.GetWeightPaintThroughAll());
    EXPECT_FLOAT_EQ(Central().GetWeightPaintStrength(), -2.0f);
    EXPECT_FLOAT_EQ(Central().GetWeightPaintMaxWeight(), 7.5f);
    EXPECT_TRUE(Central().GetUseXMirror());
    // Puts the switch back to the false that this case expects at its start.
    Central().SetUseXMirror(false);
}

} // namespace
} // namespace TAVO::Testing
