// Timeline, layer, stack, scene and settings nodes; new stacks with their base layer; the scene and
// stack look-ups.
#include "AnimFixture.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/records/Color.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

TEST_F(AnimGraphTest, NewTimelineReadsBackItsDefaults)
{
    EXPECT_EQ(Timeline->GetType(), ToInt(NodeType::TimeLine));
    EXPECT_EQ(ValueOf<double>(Timeline, "EndFrameOut"), 100.0);
    EXPECT_EQ(ValueOf<double>(Timeline, "FPSOut"), 24.0);
    EXPECT_EQ(ValueOf<double>(Timeline, "SnappingOut"), 1.0);
    // The playback range has defaults of its own: its end starts at 0 although EndFrame starts at
    // 100.
    for (const char* zero : {"StartFrameOut", "PlaybackStartFrameOut", "PlaybackEndFrameOut", "CurrentFrameOut",
                             "PlaybackSpeedFactorOut"})
        EXPECT_EQ(ValueOf<double>(Timeline, zero), 0.0) << zero;
}

TEST_F(AnimGraphTest, TimelinePassesValuesAsGiven)
{
    // The start lies after the end on purpose: the timeline must neither swap nor clamp the two.
    SetInput(Timeline, "StartFrame", 300.0);
    SetInput(Timeline, "EndFrame", 10.0);
    EXPECT_EQ(ValueOf<double>(Timeline, "StartFrameOut"), 300.0);
    EXPECT_EQ(ValueOf<double>(Timeline, "EndFrameOut"), 10.0);

    auto* curve = MakeCurve({{0.0, 0.0}, {20.0, 20.0}}, Math::InterpolationType::Linear);
    ASSERT_NE(curve, nullptr);
    // The curve's value equals its knot, so OutVal gives back the frame it received. 12.5 lies
    // outside the reversed range set above and must still arrive unchanged.
    SetFrame(12.5);
    EXPECT_NEAR(Settled(curve->GetAttributeAs<double>("OutVal")), 12.5, 1e-6);
}

TEST_F(AnimGraphTest, EveryTimelineInputReachesItsOwnOutput)
{
    // Distinct values, so that an input written through another field's setter shows.
    const std::pair<const char*, double> fields[] = {
        {"StartFrame", 3.0},  {"PlaybackStartFrame", 5.0}, {"EndFrame", 70.0},  {"PlaybackEndFrame", 60.0},
        {"CurrentFrame", 9.0}, {"Snapping", 0.5},           {"FPS", 30.0},       {"PlaybackSpeedFactor", 2.0},
    };
    for (const auto& [input, value] : fields)
        SetInput(Timeline, input, value);
    // Reading starts only after all inputs are set. If one input overwrote another's field, the
    // earlier value would be lost and its output would differ.
    for (const auto& [input, value] : fields)
        EXPECT_EQ(ValueOf<double>(Timeline, (std::string(input) + "Out").c_str()), value) << input;
}

TEST_F(AnimGraphTest, NewLayerStackAndSceneReadBackTheirObjects)
{
    SGBaseNode* layer = MakeNode(ToInt(NodeType::AnimationLayer), "Layer");
    SGBaseNode* stack = MakeNode(ToInt(NodeType::AnimationStack), "Stack");
    SGBaseNode* scene = MakeNode(ToInt(NodeType::Scene), "Scene");
    ASSERT_TRUE(layer && stack && scene);
    EXPECT_EQ(ValueOf<Animation::AnimationLayerType>(layer, "AnimationLayerTypeOut"),
              Animation::AnimationLayerType::Additive);
    EXPECT_EQ(ValueOf<double>(layer, "WeightOut"), 1.0);
    EXPECT_FALSE(ValueOf<bool>(layer, "MuteOut"));
    EXPECT_EQ(ValueOf<int>(layer, "LayerIndexOut"), 0);
    EXPECT_EQ(ValueOf<Color>(layer, "ColorOut"), Color(0.0f, 0.0f, 0.0f, 1.0f));

    // The stack's times start from the node's inputs and are read back from its outputs, so each
    // value has to pass through an evaluation.
    SetInput(stack, "StartTime", 10.0);
    SetInput(stack, "EndTime", 250.0);
    EXPECT_EQ(ValueOf<double>(stack, "StartTimeOut"), 10.0);
    EXPECT_EQ(ValueOf<double>(stack, "EndTimeOut"), 250.0);
    EXPECT_TRUE(stack->IsUndoable());

    EXPECT_EQ(ValueOf<double>(scene, "ScaleFactor"), 0.01);
    EXPECT_FALSE(ValueOf<bool>(scene, "SelectedOut"));
    // The scene refers to its current stack by UUID text, not by a connection.
    SetInput(scene, "CurrentAnimStack", stack->GetUUID());
    SetInput(scene, "SelectedIn", true);
    EXPECT_EQ(ValueOf<std::string>(scene, "CurrentAnimStackOut"), stack->GetUUID());
    EXPECT_TRUE(ValueOf<bool>(scene, "SelectedOut"));

    // The layer's Parent never turns dirty: a connection alone leaves its value.
    ASSERT_TRUE(LinkByName(stack, "Self", layer, "Parent"));
    // To give a layer a readable parent, the value itself has to be stored, as
    // CreateAnimStackWithBaseLayer does in a later test.
    EXPECT_EQ(ValueOf<std::string>(layer, "Parent"), "");
}

TEST_F(AnimGraphTest, SettingsAreAStoreThatNeverEvaluates)
{
    SGBaseNode* settings = MakeNode(ToInt(NodeType::AllSettingsNode), "DefaultAllSettingsNode");
    ASSERT_NE(settings, nullptr);
    for (const char* on : {"JointVisible", "BoneVisible", "LightVisible", "MeshVisible", "IKEffectorVisible",
                           "SplineVisible", "ControlPointVisible", "GroundVisible", "PreffPostureVisible",
                           "TransformVisible"})
        EXPECT_TRUE(ValueOf<bool>(settings, on)) << on;
    // Ghosts are the one visibility flag checked here that starts switched off.
    EXPECT_FALSE(ValueOf<bool>(settings, "GhostsVisible"));
    EXPECT_EQ(ValueOf<double>(settings, "Gap"), 10.0);
    EXPECT_EQ(ValueOf<double>(settings, "GhostEnd"), 20.0);
    const std::vector<Color> palette = {Color(0.2039f, 0.5411f, 0.145f, 1.0f), Color(0.7764f, 0.7764f, 0.16f, 1.0f),
                                        Color(0.97f, 0.36f, 0.1568f, 1.0f), Color(0.7019f, 0.0f, 0.0f, 1.0f)};
    // The vectors are compared whole, so the number and order of the colours count as well as
    // their values.
    EXPECT_EQ(ValueOf<std::vector<Color>>(settings, "GhostPalatte"), palette);

    for (const auto& [name, attribute] : settings->GetAttributes()) {
        // These three names are left out of the check, so the test says nothing about whether they
        // can be undone.
        if (name != "ForceUpdate" && name != "Name" && name != "Self")
            EXPECT_FALSE(attribute->IsUndoable()) << name;
    }

    auto* gizmos = settings->GetAttributeAs<double>("GizmosScale");
    // A write is stored at once: the attribute stays clean, the value can be read straight back
    // and the graph lists no modified node.
    gizmos->SetValue(2.5);
    EXPECT_FALSE(gizmos->IsDirty());
    EXPECT_EQ(gizmos->GetValue(), 2.5);
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
    // Read for its side effect. Afterwards GizmosScale is back at its default of 1.0 and the 2.5
    // written above is gone, so reading ForceUpdate acts as a reset.
    ValueOf<bool>(settings, "ForceUpdate");
    EXPECT_EQ(gizmos->GetValue(), 1.0);
    settings->GetAttributeAs<double>("JointsScale")->SetValue(3.0);
    // A direct Update resets in the same way: the 3.0 just written to JointsScale returns to 1.0.
    settings->Update();
    EXPECT_EQ(ValueOf<double>(settings, "JointsScale"), 1.0);
}

// Adds a current scene to the graph, which the stack tests rely on when they leave the scene
// argument empty.
class AnimStackTest : public AnimGraphTest {
protected:
    void SetUp() override
    {
        AnimGraphTest::SetUp();
        Scene = MakeNode(ToInt(NodeType::Scene), "DefaultScene");
        ASSERT_NE(Scene, nullptr);
        Graph->SetCurrentScene(Scene->GetUUID());
        // Called after the timeline and the scene exist. The first test below expects the newly
        // added nodes to be just the stack and its layer, so fixture nodes belong before this
        // call.
        Graph->InitStorePoints();
    }

    SGBaseNode* Scene = nullptr;
};

TEST_F(AnimStackTest, CreateAnimStackWithBaseLayerMakesTheCurrentStack)
{
    // Both arguments are empty: the name falls back to "AnimStack0" and the stack goes into the
    // current scene chosen in SetUp.
    const std::string stack = Graph->CreateAnimStackWithBaseLayer("", "");
    SGBaseNode* stackNode = Graph->GetSGNode(stack);
    ASSERT_NE(stackNode, nullptr);
    EXPECT_EQ(ValueOf<std::string>(stackNode, "Name"), "AnimStack0");
    // The stack number belongs to the animation object behind the node and is not read as an
    // attribute, hence the cast.
    auto* object = dynamic_cast<Animation::AnimationStack*>(stackNode->GetObject().get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetStackNumber(), 0);

    const auto layers = ValueOf<std::vector<std::string>>(stackNode, "AnimLayers");
    ASSERT_EQ(layers.size(), 1u);
    SGBaseNode* layer = Graph->GetSGNode(layers.back());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ValueOf<std::string>(layer, "Name"), "BaseAnimLayer");
    // A connection alone leaves a layer's Parent empty, so finding the stack's UUID here shows
    // that the value was stored too.
    EXPECT_EQ(ValueOf<std::string>(layer, "Parent"), stack);
    EXPECT_EQ(Graph->GetAnimLayerAt(stack, 0), layers.back());
    // One past the end, a negative index and an unknown stack all answer with an empty string and
    // not with an error.
    EXPECT_EQ(Graph->GetAnimLayerAt(stack, 1), "");
    EXPECT_EQ(Graph->GetAnimLayerAt(stack, -1), "");
    EXPECT_EQ(Graph->GetAnimLayerAt("missing", 0), "");

    EXPECT_EQ(ValueOf<std::string>(Scene, "CurrentAnimStackOut"), stack);
    // Follows the connection itself: the source of the stack's Parent must be an attribute of the
    // scene node.
    EXPECT_EQ(stackNode->GetAttribute("Parent")->GetSource()->GetAttachedNodeUUID(), Scene->GetUUID());
    EXPECT_EQ(Graph->GetNewlyAddedNodes(), (std::set<std::string>{stack, layers.back()}));
    // Two steps up, from the layer to its stack and from there to the scene.
    EXPECT_EQ(Graph->GetSceneAbove(layers.back()), Scene->GetUUID());

    const std::string second = Graph->CreateAnimStackWithBaseLayer("", Scene->GetUUID());
    ASSERT_NE(second, "");
    EXPECT_NE(second, stack);
    // The second stack gets the same default name and number 0 again, so only the UUID tells the
    // two apart.
    EXPECT_EQ(ValueOf<std::string>(Graph->GetSGNode(second), "Name"), "AnimStack0");
    EXPECT_EQ(dynamic_cast<Animation::AnimationStack*>(Graph->GetSGNode(second)->GetObject().get())->GetStackNumber(),
              0);
    // The newest stack replaces the earlier one as the scene's current stack.
    EXPECT_EQ(ValueOf<std::string>(Scene, "CurrentAnimStackOut"), second);
}

TEST_F(AnimStackTest, UnknownSceneCreatesNothing)
{
    // Comparing the node count shows that a refused call leaves no half-built stack or layer in
    // the graph.
    const std::size_t before = Graph->GetSGNodeMap().size();
    LogCapture log;
    EXPECT_EQ(Graph->CreateAnimStackWithBaseLayer("Take", "no such scene"), "");
    EXPECT_EQ(Graph->GetSGNodeMap().size(), before);
    EXPECT_FALSE(log.Lines().empty());
}

TEST_F(AnimStackTest, SceneAboveAndCurrentStackLookUps)
{
    SGBaseNode* group = MakePose();
    SGBaseNode* child = MakePose();
    // Here the parents are real connections to Self, while the skeleton test below only stores
    // UUID text.
    ASSERT_TRUE(LinkByName(Scene, "Self", group, "Parent"));
    ASSERT_TRUE(LinkByName(group, "Self", child, "Parent"));
    EXPECT_EQ(Graph->GetSceneAbove(child->GetUUID()), Scene->GetUUID());
    // The search starts above the given node, so a scene is not its own answer.
    EXPECT_EQ(Graph->GetSceneAbove(Scene->GetUUID()), "");
    EXPECT_EQ(Graph->GetSceneAbove("missing"), "");

    // A transform walks up through stored Parent values to the scene and reads its stored stack.
    SetInput(Scene, "CurrentAnimStack", std::string("STACK"));
    EXPECT_EQ(ValueOf<std::string>(Scene, "CurrentAnimStackOut"), "STACK");
    // "STACK" is the UUID of no node in this graph, so the look-up returns the stored text without
    // resolving it.
    EXPECT_EQ(Graph->GetCurrentAnimStackFor(child->GetUUID()), "STACK");

    // A node of a type that the look-up does not handle gives an empty answer and also logs a
    // message. The capture is opened just before the call so that the message is caught.
    SGBaseNode* plain = MakeNode(ToInt(NodeType::Node), "Plain");
    LogCapture log;
    EXPECT_EQ(Graph->GetCurrentAnimStackFor(plain->GetUUID()), "");
    EXPECT_TRUE(log.Contains("GetCurrentAnimStackFor(std::string uuid) ERROR : Node not of type Effector, Transform Or Joint"));
    EXPECT_EQ(Graph->GetCurrentAnimStackFor("missing"), "");
}

TEST_F(AnimStackTest, JointsAndEffectorsFindTheStackThroughTheirSkeleton)
{
    SetInput(Scene, "CurrentAnimStack", std::string("STACK"));
    LinkNode* skeleton = MakeLink(ToInt(NodeType::Skeleton), Scene->GetUUID());
    LinkNode* joint = MakeLink(ToInt(NodeType::Joint), skeleton->GetUUID(), skeleton->GetUUID());
    // The effector has neither parent nor skeleton, so its only way to the stack is effector,
    // joint, skeleton, scene.
    LinkNode* effector = MakeLink(ToInt(NodeType::IKEffector), "", "", joint->GetUUID());
    EXPECT_EQ(Graph->GetCurrentAnimStackFor(joint->GetUUID()), "STACK");
    EXPECT_EQ(Graph->GetCurrentAnimStackFor(effector->GetUUID()), "STACK");

    // A joint without skeleton, or an effector whose joint is gone, answers empty without a message.
    LinkNode* loose = MakeLink(ToInt(NodeType::Joint), "");
    LinkNode* orphan = MakeLink(ToInt(NodeType::IKEffector), "", "", "missing");
    // Opened after the nodes are built, so that the final check for an empty log covers the two
    // look-ups alone.
    LogCapture log;
    EXPECT_EQ(Graph->GetCurrentAnimStackFor(loose->GetUUID()), "");
    EXPECT_EQ(Graph->GetCurrentAnimStackFor(orphan->GetUUID()), "");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AnimStackTest, HasAnimationCurvesLooksAtTranslationsAndTheRotationDriver)
{
    PoseNode* pose = MakePose();
    EXPECT_FALSE(Graph->HasAnimationCurves(pose->GetUUID()));
    SGBaseNode* e2q = MakeNode(ToInt(NodeType::Euler2QuatNode), "E2Q");
    ASSERT_TRUE(LinkByName(e2q, "Quat", pose, "Rotation"));
    // A rotation driver without a curve on its angles does not count as animation, so the answer
    // is still false.
    EXPECT_FALSE(Graph->HasAnimationCurves(pose->GetUUID()));
    auto* curve = MakeCurve({{0.0, 1.0}});
    // One curve on one angle is enough, even with a single key: the answer turns true although
    // RotX and RotY stay undriven.
    ASSERT_TRUE(LinkByName(curve, "OutVal", e2q, "RotZ"));
    EXPECT_TRUE(Graph->HasAnimationCurves(pose->GetUUID()));
    EXPECT_FALSE(Graph->HasAnimationCurves("missing"));
}

} // namespace
} // namespace TAVO::Testing
