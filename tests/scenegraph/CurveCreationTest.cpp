// CreateACForAttribute: where a new curve goes in the chain of layer curves that drives an attribute.
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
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
    std::unique_lock<std::mutex> Lock;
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

TEST_F(CurveCreationTest, FirstCurveWithoutConnectDrivesNothing)
{
    const std::string curve = CreateACForAttribute(Target, "ScaleY", Layer(0), false);
    ASSERT_FALSE(curve.empty());
    EXPECT_TRUE(Driver(Target, "ScaleY").empty());
    EXPECT_EQ(Graph->GetSGNode(curve)->GetType(), ToInt(NodeType::InterpBezierAC));
}

} // namespace
} // namespace TAVO::Testing
