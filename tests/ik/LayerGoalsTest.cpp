// Goals of the OpenCL road read from an effector node: the attributes' current values for an
// interactive layer, and for a ghost layer each channel without a curve keeps its current value
// (never the origin or a zero matrix).
#include "core/math/Quaternion.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/nodes/SGIKEffector.h"
#include "ik/nodes/LayerGoals.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>
#include "tests/support/EmptyGraph.h"

namespace TAVO::IKSolver {
namespace {

// Puts one effector node into an emptied scene graph and gives its goal attributes known values,
// which the fixture's test reads back through the node's active position and orientation
// effectors. The plain test at the end needs no graph: its effectors stand alone and carry the
// goal passed to SetGoal.
class LayerGoals : public ::testing::Test {
protected:
    void SetUp() override
    {
        Graph = TAVO::Testing::ResetToEmptyGraph();
        // The cast gives null if the created node is of another type; the assertion then ends
        // SetUp, and the test body is skipped.
        Node = dynamic_cast<SG::SGIKEffector*>(Graph->GetSGNode(Graph->CreateNode(6, "Effector", true)));
        ASSERT_NE(Node, nullptr);
        Node->GetAttributeAs<double>("TransGoalX")->SetValue(1.5);
        Node->GetAttributeAs<double>("TransGoalY")->SetValue(-2.0);
        Node->GetAttributeAs<double>("TransGoalZ")->SetValue(0.25);
        Node->GetAttributeAs<Math::Quaternion>("RotGoal")->SetValue(Rotation);
    }
    void TearDown() override { TAVO::Testing::ResetToEmptyGraph(); }

    SG::SceneGraph* Graph = nullptr;
    SG::SGIKEffector* Node = nullptr;
    const Math::Quaternion Rotation = Math::Vec3(0.3, -0.4, 0.1).ToQuaternion();
};

TEST_F(LayerGoals, InteractiveAndGhostLayersWithoutCurvesTakeTheAttributesCurrentValues)
{
    const auto position = Node->GetIKEffector()->GetActivePositionEffector();
    const auto orientation = Node->GetIKEffector()->GetActiveOrientationEffector();
    ASSERT_TRUE(position && orientation);
    // No attribute is given a curve here, so a negative, a zero and a positive frame must all
    // return the values from SetUp.
    for (const double frame : {-1.0, 0.0, 12.0}) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(PositionGoalFor(*position, frame).Equals(Math::Vec3(1.5, -2.0, 0.25)));
        const Math::Mat3x3 goal = OrientationGoalFor(*orientation, frame);
        const Math::Mat3x3 expected = Rotation.ToMat3x3();
        // Rounding up to 1e-12 passes, but a zero matrix fails on the diagonal, which stays far
        // from 0 for so small a rotation.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(goal.Row(r)[c], expected.Row(r)[c], 1e-12);
    }
}

TEST(LayerGoalsWithoutNode, EffectorsWithoutANodeUseTheirOwnGoal)
{
    PositionEffector position;
    position.SetGoal(Math::Vec3(3.0, 2.0, 1.0));
    OrientationEffector orientation;
    const Math::Mat3x3 rotation = Math::Vec3(0.1, 0.2, 0.3).ToQuaternion().ToMat3x3();
    orientation.SetGoal(rotation);
    for (const double frame : {-1.0, 4.0}) {
        EXPECT_TRUE(PositionGoalFor(position, frame).Equals(Math::Vec3(3.0, 2.0, 1.0)));
        // One off-diagonal element is enough to tell the goal from an identity or zero matrix,
        // where it would be 0.
        EXPECT_NEAR(OrientationGoalFor(orientation, frame).Row(0)[1], rotation.Row(0)[1], 1e-12);
    }
}

} // namespace
} // namespace TAVO::IKSolver
