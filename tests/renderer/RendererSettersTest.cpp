// The controller-facing setters and scene-graph slots, without a context: what they store, what they
// refuse, and the flags the next frame acts on. Also the first-size check without a usable context.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/HollowRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/LogCapture.h"

#include <mutex>

#include <gtest/gtest.h>

namespace TAVO::Renderer {
namespace {

// The two keys held, and what ApplyZoomKeys() must leave behind: whether a factor is pending and
// its value, 1.0 meaning no change.
struct ZoomCase {
    bool increase;
    bool decrease;
    bool pending;
    double factor;
};

class ZoomKeysTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomKeysTest, HeldKeysBecomeOnePendingFactor)
{
    TAVORenderer renderer;
    renderer.SetIncreaseScaleHeld(GetParam().increase);
    renderer.SetDecreaseScaleHeld(GetParam().decrease);
    renderer.ApplyZoomKeys(0);
    EXPECT_EQ(renderer.IsScaleFactorPending(), GetParam().pending);
    EXPECT_DOUBLE_EQ(renderer.GetPendingScaleFactor(), GetParam().factor);
    // Holds in the case without any key as well: the event mark lasts until ReleaseScaleKeys(),
    // whatever the factor.
    EXPECT_TRUE(renderer.IsScaleKeyEvent());
    renderer.ReleaseScaleKeys();
    EXPECT_FALSE(renderer.IsScaleKeyEvent());
}

// With both keys held the expected 0.9090909090909091 equals 1.0 / 1.1, so the decrease key wins;
// the two do not cancel out to 1.0.
INSTANTIATE_TEST_SUITE_P(Keys, ZoomKeysTest,
                         ::testing::Values(ZoomCase{false, false, false, 1.0}, ZoomCase{true, false, true, 1.1},
                                           ZoomCase{false, true, true, 1.0 / 1.1},
                                           ZoomCase{true, true, true, 0.9090909090909091}),
                         [](const auto& info) {
                             // Yields IncreaseHeld, DecreaseHeld, IncreaseDecreaseHeld or
                             // NoneHeld, a different name for each case as GoogleTest requires.
                             return std::string(info.param.increase ? "Increase" : "") +
                                    (info.param.decrease ? "Decrease" : "") +
                                    (info.param.increase || info.param.decrease ? "Held" : "NoneHeld");
                         });

TEST(RendererSettersTest, MultipleSelectionIsIgnoredWhileWeightPainting)
{
    TAVORenderer renderer;
    renderer.SetMultipleSelection(true);
    EXPECT_TRUE(renderer.GetMultipleSelection());
    renderer.SetWeightPaintMode(true);
    // Ignored, not postponed: the earlier true stays, and leaving the mode does not apply this
    // false later. It takes the new call below.
    renderer.SetMultipleSelection(false);
    EXPECT_TRUE(renderer.GetMultipleSelection());
    renderer.SetWeightPaintMode(false);
    renderer.SetMultipleSelection(false);
    EXPECT_FALSE(renderer.GetMultipleSelection());
}

TEST(RendererSettersTest, SceneReInitialisationResetsTheDisplayScaleAndTheGhosts)
{
    TAVORenderer renderer;
    renderer.ScaleRenderables(2.0);
    EXPECT_DOUBLE_EQ(RenderableDisplayScale, 2.0);
    // Leaves a pending factor of 1.1, so the return to 1.0 checked below is a real change.
    renderer.SetIncreaseScaleHeld(true);
    renderer.ApplyZoomKeys(0);
    renderer.SetGhostSkeletonCount(3);
    Testing::LogCapture log;
    renderer.SGReInitialized();
    // The slot may run without the scene mutex: what a frame reads is reset by the next frame.
    EXPECT_EQ(renderer.GetGhostSkeletonCount(), -1);
    EXPECT_DOUBLE_EQ(RenderableDisplayScale, 2.0);
    // There is no context here, yet the frame still carries out the reset, so that part of
    // Render() does not depend on finished set-up.
    renderer.Render();
    EXPECT_DOUBLE_EQ(RenderableDisplayScale, 1.0);
    EXPECT_FALSE(renderer.IsScaleFactorPending());
    EXPECT_DOUBLE_EQ(renderer.GetPendingScaleFactor(), 1.0);
    EXPECT_EQ(renderer.GetGhostSkeletonCount(), -1);
    EXPECT_TRUE(log.Contains("SCENE GRAPH REINITIALIZED SLOT CALLED"));
}

TEST(RendererSettersTest, ConstructionSetsThePaletteAndLogsNothing)
{
    Testing::LogCapture log;
    {
        TAVORenderer renderer;
        // The background in floats: 0.3 * 255 = 76.5, which matches the red of about 77 that the
        // ground grid test reads above the horizon.
        EXPECT_EQ(renderer._BackgroundColor, Color(0.3f, 0.3f, 0.3f, 1.0f));
        EXPECT_EQ(renderer._BoneColor, renderer._JointColor);
        EXPECT_FLOAT_EQ(renderer.GetPixelRadius(), 40.0f);
        EXPECT_TRUE(renderer.GetWeightPaintAutoNormalize());
        EXPECT_EQ(renderer.GetGhostSkeletonCount(), -1);
        EXPECT_FALSE(renderer.IsInitialized());
    }
    // Checked after the inner scope has closed, so the destructor must be silent too when the
    // renderer was never initialised.
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
}

TEST(RendererSettersTest, FirstSizeWithoutAUsableContextRefusesToInitialise)
{
    Testing::LogCapture log;
    TAVORenderer renderer;
    renderer.SetRendererSize(QSize(64, 32));
    // The size is stored even though initialisation is refused.
    EXPECT_EQ(renderer.GetSize(), QSize(64, 32));
    bool logged = false;
    // rfind with position 0 matches only at the start of a line, which leaves open the version
    // number that follows the prefix.
    for (const std::string& line : log.Lines())
        logged = logged || line.rfind("Cannot Initialize OpenGL, need a minimum of OpenGL 4.3 : ", 0) == 0;
    EXPECT_TRUE(logged) << log.Text();
    renderer.Render(); // no set-up is tried
    EXPECT_FALSE(renderer.IsInitialized());
}

// Reaching the end is most of the test: the call must neither hang nor fail with no renderable
// under the mouse. The caller must not hold the scene mutex, unlike for ClearSelection() below.
TEST(RendererSettersTest, PressedAndHeldWithNothingHoveredChangesNothing)
{
    TAVORenderer renderer;
    renderer.SetPressedAndHeld(true); // takes the scene mutex itself
    renderer.Render(); // nothing drawn without set-up, and no pick was requested
    EXPECT_FALSE(renderer.IsInitialized());
}

TEST(RendererSettersTest, ClearSelectionDeselectsTheListedKindsAndEverySceneNode)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    SG::SGBaseNode* transform = nullptr;
    SG::SGBaseNode* boneNode = nullptr;
    SG::SGBaseNode* scene = nullptr;
    {
        // Held just while the nodes are created and looked up; the scope ends before the rest of
        // the preparation.
        std::scoped_lock lock(GlobalSceneMutex);
        transform = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Transform), "Picked", true));
        boneNode = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Transform), "BoneLike", true));
        scene = graph->GetSGNode(graph->GetDefaultScene());
    }
    ASSERT_NE(scene, nullptr);
    SG::SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    // Two entries belong to nodes that get a renderable below; "kept" belongs to none and shows
    // that the queue is filtered, not emptied.
    settings->SetValueOf<std::vector<std::string>>("SelectionQueue",
                                                   {transform->GetUUID(), boneNode->GetUUID(), "kept"});
    for (SG::SGBaseNode* node : {transform, boneNode, scene}) {
        // All three start out selected, and the ASSERT confirms it; otherwise the checks after the
        // clearing could pass without anything having been deselected.
        node->SetValueOf("SelectedIn", true);
        (void)node->ValueOf<bool>("ForceUpdate");
        ASSERT_TRUE(node->ValueOf<bool>("SelectedIn"));
    }

    TAVORenderer renderer;
    auto picked = std::make_unique<HollowRenderable>(transform->GetUUID(), 0.02, 2, -1, false, false);
    picked->SetType(ToInt(NodeType::Transform));
    // Bones are not among the kinds the clearing deselects.
    auto bone = std::make_unique<HollowRenderable>(boneNode->GetUUID(), 0.02, 2, -1, false, false);
    // Both scene nodes are Transforms; only the type set on the renderable differs. That type
    // therefore decides whether ClearSelection() deselects the view.
    bone->SetType(ToInt(NodeType::Bone));
    // Taken before the moves below, which leave the unique_ptrs empty. The renderer owns the
    // objects from then on, so these pointers hold only as long as it keeps them.
    HollowRenderable* pickedView = picked.get();
    HollowRenderable* boneView = bone.get();
    renderer.AddRenderable(std::move(picked));
    renderer.AddRenderable(std::move(bone));
    {
        // ClearSelection() is called with the scene mutex already held by the caller.
        std::scoped_lock lock(GlobalSceneMutex);
        renderer.ClearSelection();
    }
    EXPECT_FALSE(pickedView->IsSelected());
    EXPECT_TRUE(boneView->IsSelected());
    // The scene node has no renderable here, so its deselection shows that the clearing also
    // reaches the scene graph itself.
    EXPECT_FALSE(scene->ValueOf<bool>("SelectedIn"));
    // Every renderable's node leaves the queue (a bone's too); other entries stay.
    EXPECT_EQ(settings->ValueOf<std::vector<std::string>>("SelectionQueue"), std::vector<std::string>{"kept"});
}

// The arguments of an OpenGL debug message and the text they must produce; an empty expected text
// means that the message is ignored.
struct DebugCase {
    GLenum source, type;
    GLuint id;
    GLenum severity;
    const char* expected;
};

class DebugMessageTest : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugMessageTest, FormatsOrIgnoresTheMessage)
{
    const DebugCase& c = GetParam();
    // DebugMessageText() is static and only builds the text, so no renderer or context is needed.
    EXPECT_EQ(TAVORenderer::DebugMessageText(c.source, c.type, c.id, c.severity, "text"), c.expected);
}

// Tests are named by message id, for example Id7, so a new case needs an id not yet in the list:
// GoogleTest rejects duplicate names. The four cases with an empty text differ in nothing but the
// id.
INSTANTIATE_TEST_SUITE_P(
    Messages, DebugMessageTest,
    ::testing::Values(
        DebugCase{GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 7, GL_DEBUG_SEVERITY_HIGH,
                  "---------------\nDebug message (7): text\nSource: API\nType: Error\nSeverity: high\n\n"},
        DebugCase{GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PERFORMANCE, 1, GL_DEBUG_SEVERITY_NOTIFICATION,
                  "---------------\nDebug message (1): text\nSource: Shader Compiler\nType: Performance\n"
                  "Severity: notification\n\n"},
        DebugCase{GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 131169, GL_DEBUG_SEVERITY_LOW, ""},
        DebugCase{GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 131185, GL_DEBUG_SEVERITY_LOW, ""},
        DebugCase{GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 131204, GL_DEBUG_SEVERITY_LOW, ""},
        DebugCase{GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 131218, GL_DEBUG_SEVERITY_LOW, ""}),
    [](const auto& info) { return "Id" + std::to_string(info.param.id); });

} // namespace
} // namespace TAVO::Renderer
