// Temporary effectors: goals at the joint, no place in the hierarchy, nothing of them in the undo
// history but the joint's own Effector change, and no structure signal when marked temporary.
#include "tests/scenegraph/UndoFixture.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/core/TemporaryEffector.h"

#include <cmath>

namespace TAVO::Testing {

using namespace SG;

namespace {
// Gives each test a handler set as the graph's default and a joint with a rotation of its own
// under a moved parent, so that world values differ from the joint's local ones.
class TmpEffectorTest : public UndoTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below already use Graph.
        UndoTest::SetUp();
        Handler = Graph->CreateNode(ToInt(NodeType::IKHandler), "DefaultIKHandler", true);
        // The first test expects a new effector to be connected to this handler, although
        // CreateTmpEffector is given nothing but the joint.
        Graph->SetDefaultIKHandler(Handler);
        const std::string parent = AddTransform("Holder");
        Write(parent, "TransY", 2.0);
        Joint = Graph->CreateNode(ToInt(NodeType::Joint), "Elbow", true);
        LinkChild(parent, Joint);
        Write(Joint, "TransX", 1.0);
        Write(Joint, "Rotation", Math::Quaternion::FromEulerDegrees(0.0, 0.0, 90.0));
        // Closes the set-up's own changes into a store point, so that a later one holds just what
        // the test did.
        Graph->CreateStorePoint();
    }

    std::string Handler;
    std::string Joint;
};
} // namespace

TEST_F(TmpEffectorTest, GoalsStartAtTheJointAndTheEffectorStaysOutOfTheHierarchy)
{
    const std::string effector = CreateTmpEffector(Joint);
    ASSERT_FALSE(effector.empty());
    SGBaseNode* node = Graph->GetSGNode(effector);
    const Math::Mat4x4 world = Graph->GetSGNode(Joint)->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue();
    EXPECT_DOUBLE_EQ(node->GetAttributeAs<double>("TransGoalX")->GetValue(), world.GetTranslation().x);
    // The joint has no TransY of its own here; 2.0 comes from the holder, so this shows that the
    // goal is a world position and not the joint's local one.
    EXPECT_DOUBLE_EQ(node->GetAttributeAs<double>("TransGoalY")->GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(node->GetAttributeAs<double>("TransGoalZ")->GetValue(), world.GetTranslation().z);
    EXPECT_TRUE(node->GetAttributeAs<Math::Quaternion>("RotGoal")->GetValue().Equals(world.ToQuaternion()));
    EXPECT_EQ(node->GetAttributeAs<std::string>("Joint")->GetValue(), Joint);
    EXPECT_EQ(Graph->GetSGNode(Joint)->GetAttributeAs<std::string>("Effector")->GetValue(), effector);
    EXPECT_EQ(Graph->GetConnectedNodes(effector, "IKHandler", "Self"), std::vector<std::string>{Handler});
    EXPECT_FALSE(node->IsUndoable());
    for (const auto& [name, attribute] : node->GetAttributes())
        EXPECT_FALSE(attribute->IsUndoable()) << name;
    // Looks through the children of each node in the graph, not just the joint's, so an effector
    // hung anywhere in the hierarchy is found.
    for (const auto& [uuid, other] : Graph->GetSGNodeMap()) {
        const auto children = Graph->GetChildren(uuid);
        EXPECT_EQ(std::count(children.begin(), children.end(), effector), 0);
    }
    Graph->DeleteNode(Joint, true); // deleting the joint leaves the effector
    EXPECT_NE(Graph->GetSGNode(effector), nullptr);
}

TEST_F(TmpEffectorTest, AStorePointAfterCreateAndDeleteHoldsOnlyTheJointsEffectorChange)
{
    const std::string effector = CreateTmpEffector(Joint);
    Graph->DeleteNode(effector, true);
    auto* link = Graph->GetSGNode(Joint)->GetAttributeAs<std::string>("Effector");
    EXPECT_EQ(link->GetValue(), effector); // deletion does not reset it
    // Remembered so that the assertion below can tell that CreateStorePoint really added a new
    // history node.
    const std::string head = Head();
    Graph->CreateStorePoint();
    ASSERT_NE(Head(), head);
    const auto records = Graph->GetSGNode(Head())->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal")->GetValue();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].diffop, Modify);
    // The record names the attribute's UUID, not the joint node's.
    EXPECT_EQ(records[0].uuid, link->GetUUIDString());
    // Undo takes the link back; the deleted effector stays deleted.
    ASSERT_TRUE(Graph->Undo());
    EXPECT_EQ(link->GetValue(), "");
    EXPECT_EQ(Graph->GetSGNode(effector), nullptr);
}

TEST_F(TmpEffectorTest, RemovalSignalsStructureOnlyWhenNotMarkedTemporary)
{
    // The first round leaves the joint's Effector naming a deleted node, so the second also
    // creates an effector over a stale link.
    for (const bool temporary : {true, false}) {
        const std::string effector = CreateTmpEffector(Joint);
        Graph->GetSGNode(effector)->GetAttributeAs<bool>("TempEffector")->SetValue(temporary);
        // Attached after the creation and the flag change, so the count covers the deletion alone.
        QSignalSpy structure(Graph, &SceneGraph::SGStructureChanged);
        Graph->DeleteNode(effector, true);
        EXPECT_EQ(structure.count(), temporary ? 0 : 1) << temporary;
    }
}

TEST_F(TmpEffectorTest, UnderAScaledParentTheOrientationGoalIsTheJointsTurnAlone)
{
    const std::string holder = Graph->GetSGNode(Joint)->GetAttributeAs<std::string>("Parent")->GetValue();
    // The same factor on the three axes stretches the joint's matrix without skewing it.
    for (const char* scale : {"ScaleX", "ScaleY", "ScaleZ"})
        Write(holder, scale, 2.0);
    const Math::Mat4x4 world = Graph->GetSGNode(Joint)->ValueOf<Math::Mat4x4>("WorldTransform");
    // The squared length of the first three matrix elements is 1 for a pure rotation and 2 * 2 = 4
    // under the scale. Without this check the test could pass with no scale present.
    ASSERT_NEAR(world.m[0] * world.m[0] + world.m[1] * world.m[1] + world.m[2] * world.m[2], 4.0, 1e-9)
        << "the parent's scale reaches the joint's world matrix";
    const std::string effector = CreateTmpEffector(Joint);
    const auto goal = Graph->GetSGNode(effector)->GetAttributeAs<Math::Quaternion>("RotGoal")->GetValue();
    // A quaternion and its negative are the same rotation, so a dot product of 1 or -1 is
    // accepted.
    EXPECT_NEAR(std::abs(goal.Dot(Math::Quaternion::FromEulerDegrees(0.0, 0.0, 90.0))), 1.0, 1e-6);
}

TEST_F(TmpEffectorTest, UnknownJointCreatesNothing)
{
    LogCapture log;
    const std::size_t nodes = Graph->GetSGNodeMap().size();
    EXPECT_EQ(CreateTmpEffector("00000000-0000-0000-0000-00000000BEEF"), "");
    EXPECT_EQ(CreateTmpEffector(Handler), ""); // no Effector input
    EXPECT_EQ(Graph->GetSGNodeMap().size(), nodes);
    // One line for each of the two refused calls.
    EXPECT_EQ(log.Lines().size(), 2u);
}

} // namespace TAVO::Testing
