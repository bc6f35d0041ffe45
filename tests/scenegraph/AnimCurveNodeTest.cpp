// The curve node: layer blending, the chain of layers, the write rule into the animated attribute,
// key copies and the stash request; and the layered evaluation of a quaternion curve.
#include "AnimFixture.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"

#include <cmath>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Animation::AnimationLayerType;
using Math::Quaternion;

struct LayerCase {
    int LayerType;
    std::vector<std::pair<double, double>> Keys;
    double Expected; // OutVal for Weight 0.5 and InVal 1
};

class CurveLayerTypeTest : public AnimGraphTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(CurveLayerTypeTest, OutValCombinesCurveValueWithInValByLayerType)
{
    const LayerCase& c = GetParam();
    auto* curve = MakeCurve(c.Keys);
    ASSERT_NE(curve, nullptr);
    SetInput(curve, "Weight", 0.5);
    SetInput(curve, "InVal", 1.0);
    SetInput(curve, "AnimationLayerType", static_cast<AnimationLayerType>(c.LayerType));
    EXPECT_DOUBLE_EQ(Settled(curve->GetAttributeAs<double>("OutVal")), c.Expected);
    // The layered evaluation at another time uses the same inputs.
    EXPECT_DOUBLE_EQ(curve->EvaluateLayered(50.0, 2), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    LayerTypes, CurveLayerTypeTest,
    ::testing::Values(LayerCase{2, {{0.0, 4.0}}, 3.0},  // additive: 4 × 0.5 + 1
                      LayerCase{3, {{0.0, 4.0}}, 2.0},  // replace: 4 × 0.5
                      LayerCase{1, {{0.0, 4.0}}, 1.0},  // bypass: InVal
                      LayerCase{0, {{0.0, 4.0}}, 1.0},  // unknown types bypass too
                      LayerCase{9, {{0.0, 4.0}}, 1.0},
                      LayerCase{2, {}, 1.0},            // no keys evaluate to 0
                      LayerCase{3, {}, 0.0}));

TEST_F(AnimGraphTest, NewCurveNodeDescribesItself)
{
    auto* curve = MakeCurve({});
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetType(), ToInt(NodeType::InterpBezierAC));
    EXPECT_TRUE(curve->IsUndoable());
    EXPECT_EQ(ValueOf<std::string>(curve, "TemplateName"), "double");
    EXPECT_TRUE(curve->GetAttributeAs<bool>("ForceUpdateOutput")->GetValueNoUpdate());
    ValueOf<double>(curve, "OutVal");
    EXPECT_FALSE(curve->GetAttributeAs<bool>("ForceUpdateOutput")->GetValueNoUpdate());
}

TEST_F(AnimGraphTest, NewCurveNodeFirstUpdateTakesNameAndSelfWrittenBeforeIt)
{
    // A curve finds its name and Self without a search on its first update: writes made before
    // that update still count.
    auto* curve = MakeCurve({});
    ASSERT_NE(curve, nullptr);
    curve->SetValueOf<std::string>("Name", "Renamed");
    curve->GetAttributeAs<std::string>("Self")->SetValue("written");
    (void)curve->ForceUpdateAttribute()->GetValue();
    EXPECT_EQ(curve->GetObject()->GetName(), "Renamed");
    EXPECT_EQ(curve->GetAttributeAs<std::string>("Self")->GetValueNoUpdate(), curve->GetUUID());
}

TEST_F(AnimGraphTest, ThreeLayerChainAddsUpWithLayerWeights)
{
    SGBaseNode* layers[3];
    SGInterpBezierAC<double>* curves[3];
    const double values[3] = {1.0, 2.0, 4.0};
    PoseNode* pose = MakePose();
    for (int i = 0; i < 3; ++i) {
        layers[i] = MakeNode(ToInt(NodeType::AnimationLayer), "Layer");
        curves[i] = MakeCurve({{0.0, values[i]}});
        ASSERT_TRUE(layers[i] && curves[i]);
        SetInput(layers[i], "LayerIndex", i);
        ASSERT_TRUE(LinkByName(layers[i], "Self", curves[i], "AnimLayer"));
        ASSERT_TRUE(LinkByName(layers[i], "AnimationLayerTypeOut", curves[i], "AnimationLayerType"));
        ASSERT_TRUE(LinkByName(layers[i], "WeightOut", curves[i], "Weight"));
        ASSERT_TRUE(LinkByName(layers[i], "LayerIndexOut", curves[i], "LayerIndex"));
        if (i > 0)
            ASSERT_TRUE(LinkByName(curves[i - 1], "OutVal", curves[i], "InVal"));
        else
            SetInput(curves[0], "InVal", 10.0); // before any evaluation: at a written frame the chain keeps its values
    }
    ASSERT_TRUE(LinkByName(curves[2], "OutVal", pose, "TransX"));
    EXPECT_DOUBLE_EQ(Settled(pose->GetAttributeAs<double>("TransXOut")), 17.0);

    // A new layer weight reaches the curve once the frame moves (the write rule keeps the pose till then).
    SetInput(layers[1], "Weight", 0.25);
    SetFrame(1.0);
    EXPECT_DOUBLE_EQ(Settled(pose->GetAttributeAs<double>("TransXOut")), 15.5);

    EXPECT_EQ(Graph->GetAnimCurveInLayer(pose->GetUUID(), "TransX", layers[2]->GetUUID()), curves[2]->GetUUID());
    EXPECT_EQ(Graph->GetAnimCurveInLayer(pose->GetUUID(), "TransX", layers[0]->GetUUID()), curves[0]->GetUUID());
    EXPECT_EQ(Graph->GetAnimCurveInLayer(pose->GetUUID(), "TransX", "no such layer"), "");
    EXPECT_EQ(Graph->GetAnimCurveInLayer(pose->GetUUID(), "Rotation", layers[0]->GetUUID()), "");
}

class CurveWriteRuleTest : public AnimGraphTest {
protected:
    void SetUp() override
    {
        AnimGraphTest::SetUp();
        Pose = MakePose();
        Curve = MakeCurve({{0.0, 4.0}, {20.0, 6.0}});
        ASSERT_TRUE(Pose && Curve);
        ASSERT_TRUE(LinkByName(Curve, "OutVal", Pose, "TransX"));
    }

    // The pose node's value after a pull that runs inside TransX's GetValue (which holds its mutex).
    double Pulled()
    {
        double value = 0.0;
        FinishesWithoutDeadlock([&] { value = Settled(Pose->GetAttributeAs<double>("TransXOut")); });
        return value;
    }

    // Re-evaluates the curve at the frame it has (Mute is read but changes nothing).
    void TouchCurve()
    {
        auto* mute = Curve->GetAttributeAs<bool>("Mute");
        mute->SetValue(!mute->GetValueNoUpdate());
    }

    PoseNode* Pose = nullptr;
    SGInterpBezierAC<double>* Curve = nullptr;
};

TEST_F(CurveWriteRuleTest, PoseWrittenAtTheFrameSurvivesUntilTheFrameChanges)
{
    EXPECT_DOUBLE_EQ(Pulled(), 4.0);
    SetInput(Pose, "TransX", 7.0);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Pulled(), 7.0);
    EXPECT_DOUBLE_EQ(Curve->GetAttributeAs<double>("OutVal")->GetValueNoUpdate(), 7.0);

    SetFrame(20.0);
    EXPECT_DOUBLE_EQ(Pulled(), 6.0);
}

TEST_F(CurveWriteRuleTest, ForceUpdateOutputWritesTheCurveResultOnce)
{
    EXPECT_DOUBLE_EQ(Pulled(), 4.0);
    SetInput(Pose, "TransX", 7.0);
    Curve->GetAttributeAs<bool>("ForceUpdateOutput")->SetValue(true);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Pulled(), 4.0);
    EXPECT_FALSE(Curve->GetAttributeAs<bool>("ForceUpdateOutput")->GetValueNoUpdate());

    SetInput(Pose, "TransX", 8.0);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Pulled(), 8.0);
}

TEST_F(CurveWriteRuleTest, KeysWrittenAtTheFrameShowAtOnceAndAPoseWrittenAfterThemSurvives)
{
    EXPECT_DOUBLE_EQ(Pulled(), 4.0);
    SetInput(Pose, "TransX", 7.0);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Pulled(), 7.0);
    // New keys (the frame stays at 0): their value is pushed without a request.
    Math::CPs<double> keys = Curve->GetAttributeAs<Math::CPs<double>>("ControlPoints")->GetValueNoUpdate();
    keys.cps.front().value = keys.cps.front().tanIn = keys.cps.front().tanOut = 9.0;
    SetInput(Curve, "ControlPoints", keys);
    EXPECT_DOUBLE_EQ(Pulled(), 9.0);
    // Once pushed, the rule holds again for a pose written straight into the attribute.
    SetInput(Pose, "TransX", 3.0);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Pulled(), 3.0);
    // The same keys written again are no change.
    SetInput(Curve, "ControlPoints", keys);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Pulled(), 3.0);
}

TEST_F(CurveWriteRuleTest, NewKeysOfALowerLayerReachTheAttributeThroughTheCurveAbove)
{
    auto* upper = MakeCurve({{0.0, 1.0}, {20.0, 1.0}});
    ASSERT_NE(upper, nullptr);
    ASSERT_TRUE(Graph->DisConnectByName(Curve->GetUUID(), "OutVal", Pose->GetUUID(), "TransX", true));
    ASSERT_TRUE(LinkByName(Curve, "OutVal", upper, "InVal"));
    ASSERT_TRUE(LinkByName(upper, "OutVal", Pose, "TransX"));
    SetInput(upper, "AnimationLayerType", AnimationLayerType::Additive);
    const double before = Pulled();
    Math::CPs<double> keys = Curve->GetAttributeAs<Math::CPs<double>>("ControlPoints")->GetValueNoUpdate();
    keys.cps.front().value = keys.cps.front().tanIn = keys.cps.front().tanOut = 10.0;
    SetInput(Curve, "ControlPoints", keys);
    EXPECT_DOUBLE_EQ(Pulled(), before + 6.0) << "the lower curve's value went from 4 to 10";
}

TEST_F(CurveWriteRuleTest, WithoutDestinationOutValKeepsItsValueAtTheSameFrame)
{
    ASSERT_TRUE(Graph->DisConnectByName(Curve->GetUUID(), "OutVal", Pose->GetUUID(), "TransX", true));
    auto* out = Curve->GetAttributeAs<double>("OutVal");
    EXPECT_DOUBLE_EQ(Settled(out), 4.0);
    out->SetValue(5.0);
    TouchCurve();
    EXPECT_DOUBLE_EQ(Settled(out), 5.0);
}

TEST_F(AnimGraphTest, ReadInputsCopiesKeysOnlyWhenTheyDiffer)
{
    auto* curve = MakeCurve({{0.0, 1.0}, {10.0, 2.0}});
    ASSERT_NE(curve, nullptr);
    ValueOf<double>(curve, "OutVal");
    auto object = curve->GetCurve();
    auto* keys = curve->GetAttributeAs<Math::CPs<double>>("ControlPoints");
    object->GetSamplesRef().push_back({3.0, 1.0});

    keys->SetValue(keys->GetValueNoUpdate()); // the same list: nothing to copy
    SetInput(curve, "Mute", true);
    ValueOf<double>(curve, "OutVal");
    EXPECT_EQ(object->GetSamplesRef().size(), 1u);

    Math::CPs<double> flagged = keys->GetValueNoUpdate();
    flagged.cps[1].selected = true;
    keys->SetValue(flagged);
    ValueOf<double>(curve, "OutVal");
    EXPECT_TRUE(object->GetSamplesRef().empty());
    EXPECT_TRUE(object->GetKeysRef().cps[1].selected);
}

// A curve finds the attributes it made without a search; one that another attribute of the same name
// replaced (a file or an archive gives the node its own) is read and written from then on, and one
// of another type reads as missing.
TEST_F(AnimGraphTest, ACurveReadsAndWritesTheAttributesThatReplacedItsOwn)
{
    auto* curve = MakeCurve({{0.0, 4.0}});
    ASSERT_NE(curve, nullptr);
    SetInput(curve, "Weight", 0.5);
    SetInput(curve, "AnimationLayerType", AnimationLayerType::Replace);
    const std::shared_ptr<SGBaseAttribute> firstOut = curve->GetAttributes().at("OutVal");
    EXPECT_DOUBLE_EQ(Settled(curve->GetAttributeAs<double>("OutVal")), 2.0);

    curve->AddAttribute(CreateAttribute<double>("Weight", Input, FromInputs, curve, true, 0.25));
    curve->AddAttribute(CreateAttribute<double>("OutVal", Output, FromInputs, curve, true, -1.0));
    SetInput(curve, "ForceUpdateOutput", true); // a new weight alone is no reason to write at the same frame
    curve->MarkDirty(true);
    auto* out = curve->GetAttributeAs<double>("OutVal");
    ASSERT_NE(out, firstOut.get());
    EXPECT_DOUBLE_EQ(Settled(out), 1.0);
    EXPECT_DOUBLE_EQ(AttributeCast<double>(firstOut.get())->GetValueNoUpdate(), 2.0);

    curve->AddAttribute(CreateAttribute<int>("Weight", Input, FromInputs, curve, true, 3));
    SetInput(curve, "ForceUpdateOutput", true);
    curve->MarkDirty(true);
    EXPECT_DOUBLE_EQ(Settled(curve->GetAttributeAs<double>("OutVal")), 0.0); // no weight: nothing replaces
}

TEST_F(AnimGraphTest, StashFollowsADirtyRequestOnly)
{
    auto* curve = MakeCurve({{10.0, 1.0}, {0.0, 2.0}});
    ASSERT_NE(curve, nullptr);
    ValueOf<double>(curve, "OutVal"); // a new request is dirty: the first evaluation stashes, sorted by knot
    const auto& stashed = curve->GetCurve()->GetSecondaryKeysRef().cps;
    ASSERT_EQ(stashed.size(), 2u);
    EXPECT_EQ(stashed[0].knot, 0.0);
    EXPECT_EQ(stashed[1].knot, 10.0);

    auto* keys = curve->GetAttributeAs<Math::CPs<double>>("ControlPoints");
    Math::CPs<double> three = keys->GetValueNoUpdate();
    three.cps.push_back(three.cps.back());
    three.cps.back().knot = 20.0;
    keys->SetValue(three);
    ValueOf<double>(curve, "OutVal"); // true but clean: no stash
    EXPECT_EQ(curve->GetCurve()->GetSecondaryKeysRef().cps.size(), 2u);

    curve->GetAttribute("StashLocalParams")->MarkDirty();
    ValueOf<double>(curve, "OutVal");
    EXPECT_EQ(curve->GetCurve()->GetSecondaryKeysRef().cps.size(), 3u);
}

struct QuatLayerCase {
    int LayerType;
    const char* Name;
};

class QuaternionEvaluateLayeredTest : public SceneGraphTest, public ::testing::WithParamInterface<QuatLayerCase> {};

TEST_P(QuaternionEvaluateLayeredTest, BlendsTheRotationWithInValByLayerType)
{
    auto curveObject = std::make_shared<Animation::InterpBezierAC<Quaternion>>("Rot");
    Math::ControlPoint<Quaternion> key;
    key.value = Quaternion::FromEulerDegrees(0.0, 0.0, 90.0);
    curveObject->SetCPs(Math::CPs<Quaternion>{{key}});
    auto* node = new SGInterpBezierAC<Quaternion>(curveObject);
    Graph->AddNode(node);
    const Quaternion below = Quaternion::FromEulerDegrees(30.0, 0.0, 0.0);
    node->GetAttributeAs<Quaternion>("InVal")->SetValue(below);
    node->GetAttributeAs<double>("Weight")->SetValue(0.5);
    node->GetAttributeAs<AnimationLayerType>("AnimationLayerType")
        ->SetValue(static_cast<AnimationLayerType>(GetParam().LayerType));
    node->GetAttributeAs<Quaternion>("OutVal")->GetValue(); // ReadInputs takes the fields

    const Quaternion halfway = Quaternion::FromEulerDegrees(0.0, 0.0, 45.0); // slerp(identity, v, 0.5)
    Quaternion expected = below;
    if (GetParam().LayerType == 2)
        expected = halfway.Multiply(below);
    else if (GetParam().LayerType == 3)
        expected = halfway;
    const Quaternion result = node->EvaluateLayered(3.0, 3);
    EXPECT_TRUE(result.Equals(expected)) << result.x << " " << result.y << " " << result.z << " " << result.w;
    EXPECT_EQ(node->GetAttributeAs<std::string>("TemplateName")->GetValue(), "TAVO::Math::Quaternion");
}

INSTANTIATE_TEST_SUITE_P(LayerTypes, QuaternionEvaluateLayeredTest,
                         ::testing::Values(QuatLayerCase{1, "Bypass"}, QuatLayerCase{2, "Additive"},
                                           QuatLayerCase{3, "Replace"}, QuatLayerCase{5, "Unknown"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace TAVO::Testing
