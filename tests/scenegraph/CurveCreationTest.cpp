// CreateACForAttribute: where a new curve goes in the chain of layer curves that drives an attribute.
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace TAVO::Testing {

using namespace SG;

namespace {

class CurveCreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Graph = SceneGraph::GetInstance();
        SceneGraph::NewScene();
        Lock = std::unique_lock(GlobalSceneMutex);
        Target = Graph->CreateNode(ToInt(NodeType::Transform), "Box", true);
    }
    std::string Layer(int index)
    {
        const std::string layer = Graph->CreateNode(ToInt(NodeType::AnimationLayer), "Layer", true);
        Graph->GetSGNode(layer)->SetValueOf("LayerIndex", index);
        return layer;
    }
    // The curve whose OutVal feeds the node's attribute, or empty.
    std::string Driver(const std::string& node, const std::string& attribute)
    {
        const auto drivers = Graph->GetConnectedNodes(node, attribute, "OutVal");
        return drivers.size() == 1 ? drivers.front() : std::string();
    }

    LogCapture Log;
    SceneGraph* Graph = nullptr;
    std::unique_lock<SceneMutex> Lock;
    std::string Target;
};

TEST_F(CurveCreationTest, CurvesAreSplicedIntoTheChainByLayerIndex)
{
    const std::string top = CreateACForAttribute(Target, "TransX", Layer(2), true);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(Driver(Target, "TransX"), top);
    EXPECT_EQ(Graph->GetSGNode(top)->ValueOf<std::string>("OutAttribUUID"), Graph->GetAttributeUUID(Target, "TransX"));
    EXPECT_EQ(Driver(top, "Frame"), std::string()); // fed by the timeline, not by a curve
    EXPECT_EQ(Graph->GetConnectedNodes(top, "Frame", "CurrentFrameOut"),
              std::vector<std::string>{Graph->GetDefaultTimeline()});

    // Below the top; then between the two.
    const std::string bottom = CreateACForAttribute(Target, "TransX", Layer(0), true);
    EXPECT_EQ(Driver(top, "InVal"), bottom);
    const std::string middle = CreateACForAttribute(Target, "TransX", Layer(1), false);
    EXPECT_EQ(Driver(Target, "TransX"), top);
    EXPECT_EQ(Driver(top, "InVal"), middle);
    EXPECT_EQ(Driver(middle, "InVal"), bottom);

    // A higher layer stays out of the chain without connect and goes on top with it.
    const std::string aside = CreateACForAttribute(Target, "TransX", Layer(3), false);
    EXPECT_EQ(Driver(Target, "TransX"), top);
    EXPECT_TRUE(Graph->GetConnectedNodes(aside, "OutVal", "InVal").empty());
    const std::string above = CreateACForAttribute(Target, "TransX", Layer(3), true);
    EXPECT_EQ(Driver(Target, "TransX"), above);
    EXPECT_EQ(Driver(above, "InVal"), top);
}

// A run of curves keeps what it found upstream of the timeline and the layer only while the wiring
// changes by its own steps: a connection made between two of its curves that puts a node upstream
// of the layer makes the next curve's connection to that node close a cycle, and it is refused.
TEST_F(CurveCreationTest, ARunOfCurvesSeesTheWiringChangeBetweenItsCurves)
{
    const std::string layer = Layer(0);
    CurveRun run;
    const std::string first = CreateACForAttribute(Target, "TransX", layer, true, nullptr, &run);
    EXPECT_EQ(Driver(Target, "TransX"), first);
    const std::string second = CreateACForAttribute(Target, "TransY", layer, true, nullptr, &run);
    EXPECT_EQ(Driver(Target, "TransY"), second);

    const std::string ball = Graph->CreateNode(ToInt(NodeType::Transform), "Ball", true);
    ASSERT_TRUE(Graph->ConnectByName(ball, "Self", layer, "Parent", false));
    const std::string third = CreateACForAttribute(ball, "TransX", layer, true, nullptr, &run);
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(Driver(ball, "TransX"), std::string());
    EXPECT_TRUE(Log.Contains("Error: Connecting TransX (OutVal) to Ball (TransX) would close a cycle"));
    const std::string fourth = CreateACForAttribute(Target, "TransZ", layer, true, nullptr, &run);
    EXPECT_EQ(Driver(Target, "TransZ"), fourth);
}

// A run that alternates between two layers feeds each curve from its own layer and the timeline,
// every input from the output of its name.
TEST_F(CurveCreationTest, ARunFeedsEachCurveFromItsOwnLayer)
{
    const std::string first = Layer(0);
    const std::string second = Layer(1);
    const struct {
        const char* input;
        const char* output;
    } feeds[] = {{"AnimLayer", "Self"},
                 {"AnimationLayerType", "AnimationLayerTypeOut"},
                 {"Weight", "WeightOut"},
                 {"LayerIndex", "LayerIndexOut"},
                 {"Parent", "Self"}};
    CurveRun run;
    for (const auto& [attribute, layer] : {std::pair{"TransX", first}, {"TransY", second}, {"TransZ", first}}) {
        const std::string curve = CreateACForAttribute(Target, attribute, layer, true, nullptr, &run);
        ASSERT_FALSE(curve.empty()) << attribute;
        EXPECT_EQ(Driver(Target, attribute), curve) << attribute;
        EXPECT_EQ(Graph->GetConnectedNodes(curve, "Frame", "CurrentFrameOut"),
                  std::vector<std::string>{Graph->GetDefaultTimeline()});
        for (const auto& feed : feeds)
            EXPECT_EQ(Graph->GetConnectedNodes(curve, feed.input, feed.output), std::vector<std::string>{layer})
                << attribute << " " << feed.input;
    }
}

// Curves made by a run between two store points go with an undo and come back with the redo: the
// timeline's and the layer's outputs lead to none of their inputs, then to all of them again, in the
// order they were connected.
TEST_F(CurveCreationTest, ARunOfCurvesIsUndoneAndRedoneWithItsConnections)
{
    const std::string layer = Layer(0);
    const std::string timeline = Graph->GetDefaultTimeline();
    const auto destinations = [&] {
        std::vector<std::string> texts;
        for (const auto& [node, output] : {std::pair{timeline, "CurrentFrameOut"}, {layer, "Self"}, {layer, "WeightOut"}}) {
            texts.push_back(output);
            for (const auto& destination : Graph->GetSGNode(node)->GetAttribute(output)->GetDestinations())
                texts.push_back(destination->GetUUIDString());
        }
        return texts;
    };
    Graph->InitStorePoints();
    const std::vector<std::string> before = destinations();
    CurveRun run;
    const std::string x = CreateACForAttribute(Target, "TransX", layer, true, nullptr, &run);
    const std::string y = CreateACForAttribute(Target, "TransY", layer, true, nullptr, &run);
    const std::vector<std::string> after = destinations();
    ASSERT_NE(after, before);
    Graph->CreateStorePoint();

    // Undo and redo take the scene mutex themselves.
    Lock.unlock();
    ASSERT_TRUE(Graph->Undo());
    Lock.lock();
    EXPECT_EQ(Graph->GetSGNode(x), nullptr);
    EXPECT_EQ(Graph->GetSGNode(y), nullptr);
    EXPECT_EQ(Driver(Target, "TransX"), std::string());
    EXPECT_EQ(destinations(), before);

    Lock.unlock();
    ASSERT_TRUE(Graph->Redo());
    Lock.lock();
    EXPECT_EQ(Driver(Target, "TransX"), x);
    EXPECT_EQ(Driver(Target, "TransY"), y);
    EXPECT_EQ(destinations(), after);
}

TEST_F(CurveCreationTest, FirstCurveWithoutConnectDrivesNothing)
{
    const std::string curve = CreateACForAttribute(Target, "ScaleY", Layer(0), false);
    ASSERT_FALSE(curve.empty());
    EXPECT_TRUE(Driver(Target, "ScaleY").empty());
    EXPECT_EQ(Graph->GetSGNode(curve)->GetType(), ToInt(NodeType::InterpBezierAC));
}

class CurveKeyTest : public CurveCreationTest {
protected:
    Math::CPs<double> Keys(const std::string& curve)
    {
        return Graph->GetSGNode(curve)->ValueOf<Math::CPs<double>>("ControlPoints");
    }
    void SetFrame(double frame)
    {
        Graph->GetSGNode(Graph->GetDefaultTimeline())->SetValueOf("CurrentFrame", frame);
    }
    std::string AdditiveLayer(int index, double weight)
    {
        const std::string layer = Layer(index);
        Graph->GetSGNode(layer)->SetValueOf("AnimationLayerType", Animation::AnimationLayerType::Additive);
        Graph->GetSGNode(layer)->SetValueOf("Weight", weight);
        return layer;
    }
};

// Keys on the base layer: the value reaches the attribute at once, the handles point a fifth of the
// span at the neighbours, and a key within 1e-5 of a frame is that frame's key.
TEST_F(CurveKeyTest, KeysGetTheirValueAndHandlesFromTheirNeighbours)
{
    const std::string curve = CreateACForAttribute(Target, "TransX", AdditiveLayer(0, 1.0), true);
    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 10.0, 5.0, false, curve), KeyWrite::Inserted);
    auto keys = Keys(curve);
    ASSERT_EQ(keys.cps.size(), 1u);
    EXPECT_EQ(keys.cps[0].value, 5.0);
    EXPECT_EQ(keys.cps[0].knot, 10.0);
    EXPECT_EQ(keys.cps[0].knotTanIn, 9.0);
    EXPECT_EQ(keys.cps[0].tanIn, 5.0);
    EXPECT_EQ(keys.cps[0].knotTanOut, 11.0);
    EXPECT_EQ(keys.cps[0].tanOut, 5.0);
    EXPECT_EQ(Graph->GetSGNode(Target)->ValueOf<double>("TransX"), 5.0); // without moving the frame

    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 20.0, 15.0, false, curve), KeyWrite::Inserted);
    keys = Keys(curve);
    ASSERT_EQ(keys.cps.size(), 2u);
    EXPECT_DOUBLE_EQ(keys.cps[0].knotTanOut, 12.0);
    EXPECT_DOUBLE_EQ(keys.cps[0].tanOut, 7.0);
    EXPECT_DOUBLE_EQ(keys.cps[1].knotTanIn, 18.0);
    EXPECT_DOUBLE_EQ(keys.cps[1].tanIn, 13.0);
    EXPECT_DOUBLE_EQ(keys.cps[1].knotTanOut, 21.0);
    EXPECT_DOUBLE_EQ(keys.cps[1].tanOut, 15.0);

    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 10.000001, 6.0, false, curve), KeyWrite::Rewritten);
    keys = Keys(curve);
    ASSERT_EQ(keys.cps.size(), 2u);
    EXPECT_EQ(keys.cps[0].knot, 10.000001);
    EXPECT_EQ(keys.cps[0].value, 6.0);
    EXPECT_DOUBLE_EQ(keys.cps[0].knotTanIn, 9.000001);
    EXPECT_DOUBLE_EQ(keys.cps[0].tanOut, 6.0 + 9.0 / 5.0);
}

// With wrapping, the key is the target's equivalent angle nearest to the previous key.
TEST_F(CurveKeyTest, WrappedKeysLandNearThePreviousKey)
{
    const struct {
        double previous, target, expected;
    } cases[] = {{350, 10, 370}, {10, 190, -170}, {170, -170, 190}, {0, 0, 0}};
    for (const auto& c : cases) {
        const std::string curve = CreateACForAttribute(Target, "TransY", AdditiveLayer(0, 1.0), true);
        CreateKeyOnAC(Target, "TransY", 0.0, c.previous, true, curve);
        CreateKeyOnAC(Target, "TransY", 10.0, c.target, true, curve);
        const auto keys = Keys(curve);
        ASSERT_EQ(keys.cps.size(), 2u);
        EXPECT_DOUBLE_EQ(keys.cps[0].value, c.previous) << c.previous << " " << c.target;
        EXPECT_DOUBLE_EQ(keys.cps[1].value, c.expected) << c.previous << " " << c.target;
        Graph->DeleteNode(curve, false);
    }
}

// No value keyed through a layer of weight 0 can move the attribute: the key is refused and the keys
// stay; an unwrapped angle does not divide and is still keyed.
TEST_F(CurveKeyTest, ALayerOfWeightZeroRefusesTheKey)
{
    const std::string curve = CreateACForAttribute(Target, "TransX", AdditiveLayer(0, 0.0), true);
    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 10.0, 5.0, false, curve), KeyWrite::Refused);
    EXPECT_TRUE(Keys(curve).cps.empty());
    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 10.0, 5.0, true, curve), KeyWrite::Refused); // nothing before it

    Math::CPs<double> first;
    first.cps.resize(1);
    first.cps[0].value = 350.0;
    Graph->GetSGNode(curve)->SetValueOf("ControlPoints", first);
    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 10.0, 10.0, true, curve), KeyWrite::Inserted);
    EXPECT_DOUBLE_EQ(Keys(curve).cps.back().value, 370.0);
}

// A key written away from the current frame takes the upper layer's value at its own frame, where that
// layer differs from its value at the current frame.
TEST_F(CurveKeyTest, AKeyAtAnotherFrameUsesTheLayersAtThatFrame)
{
    const std::string upper = CreateACForAttribute(Target, "TransX", AdditiveLayer(1, 1.0), true);
    const std::string base = CreateACForAttribute(Target, "TransX", AdditiveLayer(0, 1.0), true);
    ASSERT_EQ(Driver(upper, "InVal"), base);
    Math::CPs<double> ramp;
    ramp.cps.resize(2);
    ramp.cps[1].knot = 20.0;
    ramp.cps[1].value = 10.0;
    Graph->GetSGNode(upper)->SetValueOf("ControlPoints", ramp);
    SetFrame(0.0);

    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 20.0, 15.0, false, base), KeyWrite::Inserted);
    EXPECT_DOUBLE_EQ(Keys(base).cps.at(0).value, 5.0);
    SetFrame(20.0);
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(Target)->ValueOf<double>("TransX"), 15.0);

    // At the current frame the same rule gives the same key.
    EXPECT_EQ(CreateKeyOnAC(Target, "TransX", 20.0, 12.0, false, base), KeyWrite::Rewritten);
    EXPECT_DOUBLE_EQ(Keys(base).cps.at(0).value, 2.0);
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(Target)->ValueOf<double>("TransX"), 12.0);
}

} // namespace
} // namespace TAVO::Testing
