// The effector node: which task takes part for each effector type, and the joint chain it
// recruits.
#include "IKFixtures.h"

#include "core/animation/Trajectory.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"

#include <gtest/gtest.h>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

// Both tasks are fetched once at the start and compared by pointer after each type change. The
// plain getters must keep returning the same objects, while the active getters return null for a
// task the type leaves out.
TEST(IKEffector, TypeChangesMoveTasksBetweenSlots)
{
    auto arm = BuildArm(3);
    auto node = MakeEffectorNode(arm.joints[2], EffectorType::Translation);
    const auto position = node->GetPositionEffector();
    const auto orientation = node->GetOrientationEffector();
    struct Step {
        EffectorType type;
        bool positionActive;
        bool orientationActive;
    };
    EXPECT_EQ(node->GetActivePositionEffector(), position);
    EXPECT_EQ(node->GetActiveOrientationEffector(), nullptr);
    // Each step starts from the state the one before left behind. Orientation swaps the two tasks,
    // Both brings the position task back, None parks the two, and Translation restores the
    // starting state, which the unknown-value check after the loop builds on.
    for (const Step& step : {Step{EffectorType::Orientation, false, true}, Step{EffectorType::Both, true, true},
                             Step{EffectorType::None, false, false}, Step{EffectorType::Translation, true, false}}) {
        // The return value tells whether the type changed, so the first call must give true and
        // the identical second call false. Two equal steps in a row in the list above would break
        // this line.
        EXPECT_TRUE(node->SetEffectorType(step.type));
        EXPECT_FALSE(node->SetEffectorType(step.type)) << "repeating a type changes nothing";
        EXPECT_EQ(node->GetActivePositionEffector() != nullptr, step.positionActive);
        EXPECT_EQ(node->GetActiveOrientationEffector() != nullptr, step.orientationActive);
        // A task is never lost, only parked.
        EXPECT_EQ(node->GetPositionEffector(), position);
        EXPECT_EQ(node->GetOrientationEffector(), orientation);
    }
    // An unknown value is stored and moves nothing.
    EXPECT_TRUE(node->SetEffectorType(static_cast<EffectorType>(7)));
    // The last loop step was Translation, so the position task is the active one here and has to
    // stay so after the unknown value.
    EXPECT_EQ(node->GetActivePositionEffector(), position);
}

TEST(IKEffector, GoalsReachParkedTasks)
{
    auto arm = BuildArm(3);
    auto node = MakeEffectorNode(arm.joints[2], EffectorType::Orientation);
    // With type Orientation the position task is parked at this moment. The goal set through the
    // node must still land in it, or switching the type later would bring back a stale goal.
    node->SetPositionGoal(Math::Vec3(1, 2, 3));
    EXPECT_EQ(node->GetActivePositionEffector(), nullptr);
    node->SetEffectorType(EffectorType::Both);
    EXPECT_TRUE(node->GetActivePositionEffector()->GetGoal().Equals(Math::Vec3(1, 2, 3)));
}

TEST(IKEffector, ChainRecruitsConstrainedAncestorsWithinTheLevel)
{
    auto arm = BuildArm(5); // j0 .. j4
    auto node = MakeEffectorNode(arm.joints[4]);
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& j : node->GetJointChain())
            out.push_back(j->GetName());
        return out;
    };
    // Level 0 recruits no ancestor, so the chain is the end joint alone. UpdateJointChain follows
    // every change of level or anatomical type in this test, and the chain is read only after it.
    arm.joints[4]->SetRecruitmentLevel(0);
    node->UpdateJointChain();
    EXPECT_EQ(names(), (std::vector<std::string>{"j4"}));
    EXPECT_EQ(node->GetEndJoint(), arm.joints[4]);

    // An unconstrained ancestor is stepped over, and the step still counts.
    arm.joints[4]->SetRecruitmentLevel(3);
    // With level 3 the walk from j4 visits j3, j2 and j1. Type None drops j2 from the chain but
    // uses up one of the three steps, so j0 stays out of reach and three joints remain.
    arm.joints[2]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::None));
    node->UpdateJointChain();
    EXPECT_EQ(names(), (std::vector<std::string>{"j4", "j3", "j1"}));
    // The tasks work on the same chain.
    EXPECT_EQ(node->GetPositionEffector()->GetJointChain().size(), 3u);
    EXPECT_EQ(node->GetOrientationEffector()->GetJointChain().size(), 3u);

    // More levels than ancestors: the walk ends above the root.
    arm.joints[4]->SetRecruitmentLevel(20);
    node->UpdateJointChain();
    // j2 still has type None from the step above, so four of the five joints are listed although
    // the walk now passes all of them.
    EXPECT_EQ(names(), (std::vector<std::string>{"j4", "j3", "j1", "j0"}));
}

TEST(IKEffector, TasksOnDifferentJointsAreReportedAndTheChainFollowsThePositionTask)
{
    auto arm = BuildArm(3);
    auto position = std::make_shared<PositionEffector>();
    position->SetJoint(arm.joints[2]);
    auto orientation = std::make_shared<OrientationEffector>();
    orientation->SetJoint(arm.joints[1]);
    // The node is built by hand because MakeEffectorNode puts both tasks on one joint. The chain
    // is read without a call to UpdateJointChain, so it has to be available right after
    // construction.
    IKEffector node("Effector", EffectorType::Both, position, orientation);
    EXPECT_EQ(node.GetEndJoint(), arm.joints[2]);
    EXPECT_EQ(node.GetJointChain().front(), arm.joints[2]);
}

TEST(IKEffector, NoTaskGivesAnEmptyChain)
{
    IKEffector node("Empty", EffectorType::Both, nullptr, nullptr);
    EXPECT_TRUE(node.GetJointChain().empty());
    EXPECT_EQ(node.GetEndJoint(), nullptr);
    auto arm = BuildArm(2);
    // The layer is built over a skeleton with two joints, yet the expected size is 0: joints add
    // columns only when the chain of a task recruits them.
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({std::make_shared<IKEffector>("Blank")}), 0.0);
    EXPECT_EQ(layer.GetDofCount(), 0);
}

// MakeEffectorNode links both ways: the node holds its tasks and each task is told its node. If
// the tasks owned the node in turn, the two would form a shared_ptr cycle and neither would be
// freed.
TEST(IKEffector, TasksDoNotKeepTheirNodeAlive)
{
    auto arm = BuildArm(2);
    std::weak_ptr<IKEffector> weak;
    std::shared_ptr<PositionEffector> position;
    {
        // The inner scope holds the only shared_ptr to the node, while position outlives it.
        // Leaving the scope must therefore destroy the node but not the task.
        auto node = MakeEffectorNode(arm.joints[1]);
        weak = node;
        position = node->GetPositionEffector();
        EXPECT_EQ(position->GetIKEffector(), node);
    }
    EXPECT_TRUE(weak.expired());
    // A task that outlives its node reports null instead of a dangling pointer, so callers of
    // GetIKEffector have to expect null.
    EXPECT_EQ(position->GetIKEffector(), nullptr);
}

} // namespace
} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {
namespace {

TEST(TrajectoryGoals, TrajectoryEffectorsReadTheirTrajectoryElseTheStaticGoal)
{
    auto arm = Testing::BuildArm(2);
    auto node = Testing::MakeEffectorNode(arm.joints[1], EffectorType::Both);
    node->SetPositionGoal(Math::Vec3(5, 5, 5));
    node->SetTrajectoryEffector(true);
    node->SetTrajectoryUUID("{6B1C2F1E-0000-0000-0000-000000000001}");
    const auto position = node->GetPositionEffector();

    // No trajectory handed over: the static goal.
    EXPECT_TRUE(position->GetGoalAtFrame(3.0).Equals(Math::Vec3(5, 5, 5)));

    // A trajectory without keys evaluates to the origin and the identity.
    node->SetGoalTrajectory(std::make_shared<Animation::Trajectory>("Path"));
    // The static goal is still (5, 5, 5), so reading the origin shows that the trajectory was used
    // and not the fallback.
    EXPECT_TRUE(position->GetGoalAtFrame(3.0).Equals(Math::Vec3()));
    EXPECT_TRUE(node->GetOrientationEffector()->GetGoalAtFrame(3.0).Equals(Math::Mat4x4().ToMat3x3()));
    // Effectors that do not follow a trajectory keep their goal.
    node->SetTrajectoryEffector(false);
    // The trajectory and its UUID are still set; the flag alone switches back to the static goal.
    EXPECT_TRUE(position->GetGoalAtFrame(3.0).Equals(Math::Vec3(5, 5, 5)));
}

} // namespace
} // namespace TAVO::IKSolver
