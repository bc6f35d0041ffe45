// The OpenCL solver against the sequential solver on the same problems: effector errors
// after a solve, poses on a non-redundant problem, a skeleton under a moved, rotated and
// scaled parent, layers of different sizes.
#include "OpenCLFixtures.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/solvers/SeqIK.h"

#include <cmath>
#include <random>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

const Math::Vec3 kEye(0.0, 1.5, 10.0);

// One arm with effector nodes and one layer over them.
struct ArmProblem {
    Testing::JointTree arm;
    std::vector<std::shared_ptr<IKEffector>> nodes;
    SolutionLayers layers;

    explicit ArmProblem(int joints) : arm(BuildArm(joints)) {}

    void AddPosition(int joint, const Math::Vec3& goal, int priority = 0)
    {
        nodes.push_back(MakeEffectorNode(arm.joints[joint], EffectorType::Translation, priority));
        nodes.back()->SetPositionGoal(goal);
    }
    void AddBoth(int joint, const Math::Vec3& goal, const Math::Mat3x3& rotation, int priority = 0)
    {
        nodes.push_back(MakeEffectorNode(arm.joints[joint], EffectorType::Both, priority));
        nodes.back()->SetPositionGoal(goal);
        nodes.back()->SetOrientationGoal(rotation);
    }
    SolutionLayers& Build()
    {
        layers = {std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks(nodes), -1.0)};
        Testing::SetLayerStartVectors(layers);
        return layers;
    }
    // Position and orientation error over all effector tasks, measured in the live skeleton.
    std::pair<double, double> Errors() const
    {
        double p = 0.0, o = 0.0;
        for (const auto& n : nodes) {
            if (auto e = n->GetActivePositionEffector())
                p += e->GetGoal().Subtract(e->GetCurrentPosition()).LengthSquared();
            if (auto e = n->GetActiveOrientationEffector())
                o += OrientationEffector::RotationError(e->GetCurrentRotation(), e->GetGoal()).LengthSquared();
        }
        return {std::sqrt(p), std::sqrt(o)};
    }
};

void SolveOn(IKBase& solver, SolutionLayers& layers, int iterations)
{
    solver.SetReferencePoint(kEye);
    solver.SetSolutionLayers(&layers);
    solver.SetMaxIterations(iterations);
    testing::internal::CaptureStdout();
    solver.Solve();
    testing::internal::GetCapturedStdout();
}

TEST(OpenCLIKSolve, ArmMeetsAPositionGoalLikeTheSequentialSolver)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    const Math::Vec3 goal(1.2, 1.6, 0.7);
    ArmProblem device(4), host(4);
    device.AddPosition(3, goal);
    host.AddPosition(3, goal);
    SolveOn(*cl, device.Build(), 100);
    ASSERT_FALSE(cl->LastSolveFailed());
    Testing::WriteChainVectorsToSkeletons(device.layers);
    SeqIK seq;
    SolveOn(seq, host.Build(), 100);
    const double tolerance = cl->GetPositionTolerances()[0];
    EXPECT_LT(device.Errors().first, tolerance);
    EXPECT_LT(host.Errors().first, tolerance);
}

// A goal the arm can reach: the tip's world point (and rotation) in a random pose, after
// which the arm goes back to its rest pose.
struct ReachableGoal {
    Math::Vec3 position;
    Math::Mat3x3 rotation;
};
ReachableGoal GoalFromRandomPose(ArmProblem& problem, int joint, unsigned seed)
{
    std::mt19937 random(seed);
    const Math::MatMxN rest = problem.arm.skel->GetDOFVector();
    Testing::RandomPose(*problem.arm.skel, random, 0.9, 0.3);
    ReachableGoal goal{problem.arm.joints[joint]->GetWorldTransform().GetTranslation(),
                       problem.arm.joints[joint]->GetWorldTransform().ToMat3x3()};
    problem.arm.skel->SetPosture(rest);
    problem.arm.skel->UpdateWorldTransforms();
    return goal;
}

TEST(OpenCLIKSolve, PositionAndOrientationGoalsAreMetWithinTolerance)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    for (const unsigned seed : {3u, 11u}) {
        ArmProblem device(5);
        const ReachableGoal goal = GoalFromRandomPose(device, 4, seed);
        device.AddBoth(4, goal.position, goal.rotation);
        SolveOn(*cl, device.Build(), 200);
        ASSERT_FALSE(cl->LastSolveFailed());
        Testing::WriteChainVectorsToSkeletons(device.layers);
        const auto [p, o] = device.Errors();
        EXPECT_LT(p, cl->GetPositionTolerances()[0]) << "seed " << seed;
        EXPECT_LT(o, cl->GetOrientationTolerances()[0]) << "seed " << seed;
        // The solver's own account of the errors agrees with the skeleton's.
        EXPECT_NEAR(cl->GetPositionErrors()[0], p, 1e-3);
    }
}

// A six-DOF root with a position and an orientation goal on itself: six values, six task
// rows, one answer. Both roads must land on the same pose.
TEST(OpenCLIKSolve, NonRedundantSixDOFRootLandsOnTheSequentialPose)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    const Math::Vec3 position(0.4, -0.3, 0.6);
    const Math::Mat3x3 rotation = Math::Vec3(0.3, -0.5, 0.2).ToQuaternion().ToMat3x3();
    ArmProblem device(3), host(3);
    for (ArmProblem* p : {&device, &host}) {
        p->arm.joints[0]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::SixDOF));
        p->arm.skel->UpdateWorldTransforms();
        p->AddBoth(0, position, rotation);
    }
    SolveOn(*cl, device.Build(), 100);
    ASSERT_FALSE(cl->LastSolveFailed());
    Testing::WriteChainVectorsToSkeletons(device.layers);
    SeqIK seq;
    SolveOn(seq, host.Build(), 100);
    const Math::MatMxN a = device.arm.skel->GetDOFVector();
    const Math::MatMxN b = host.arm.skel->GetDOFVector();
    ASSERT_EQ(a.rows, b.rows);
    for (uint32_t i = 0; i < a.rows; ++i)
        EXPECT_NEAR(a.Row(i)[0], b.Row(i)[0], 2e-3) << "DOF " << i;
}

// The skeleton hangs below a moved, rotated and scaled transform; goals are world values.
TEST(OpenCLIKSolve, SkeletonUnderAMovedRotatedScaledParentMeetsWorldGoals)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    const Math::Mat4x4 parent = Math::Mat4x4::ComposeSRT(Math::Vec3(1.5, 1.5, 1.5), Math::Vec3(0.4, 0.7, -0.2).ToQuaternion().ToMat4x4(),
                                                         Math::Vec3(2.0, -1.0, 3.0));
    ArmProblem device(5), host(5);
    for (ArmProblem* p : {&device, &host}) {
        p->arm.skel->SetParentWorldTransform(parent);
        p->arm.skel->UpdateWorldTransforms();
    }
    const ReachableGoal goal = GoalFromRandomPose(device, 4, 5);
    ASSERT_GT(goal.position.Subtract(Math::Vec3(2.0, -1.0, 3.0)).Length(), 1.0) << "the goal is a world point away from the parent";
    device.AddPosition(4, goal.position);
    host.AddPosition(4, goal.position);
    SolveOn(*cl, device.Build(), 200);
    ASSERT_FALSE(cl->LastSolveFailed());
    Testing::WriteChainVectorsToSkeletons(device.layers);
    SeqIK seq;
    SolveOn(seq, host.Build(), 200);
    EXPECT_LT(device.Errors().first, cl->GetPositionTolerances()[0]);
    EXPECT_LT(host.Errors().first, seq.GetPositionTolerances()[0]);
}

// Two layers of different joint, leaf and effector counts in one solve: the smaller one's
// padding must not disturb either.
TEST(OpenCLIKSolve, LayersOfDifferentSizesAreSolvedTogether)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    ArmProblem small(3), large(7);
    const ReachableGoal a = GoalFromRandomPose(small, 2, 21);
    const ReachableGoal b = GoalFromRandomPose(large, 6, 22);
    const ReachableGoal c = GoalFromRandomPose(large, 3, 23);
    small.AddPosition(2, a.position);
    large.AddBoth(6, b.position, b.rotation, 1);
    large.AddPosition(3, c.position, 0);
    SolutionLayers layers = {small.Build()[0], large.Build()[0]};
    SolveOn(*cl, layers, 300);
    ASSERT_FALSE(cl->LastSolveFailed());
    Testing::WriteChainVectorsToSkeletons(layers);
    EXPECT_LT(small.Errors().first, cl->GetPositionTolerances()[0]);
    // The high-priority tip is met; the low-priority middle joint gets as close as it may.
    EXPECT_LT(large.nodes[0]->GetActivePositionEffector()->GetGoal().Subtract(
                  large.nodes[0]->GetActivePositionEffector()->GetCurrentPosition()).Length(),
              0.01);
}

// An effector whose joint belongs to another skeleton is an empty slot: it adds no error,
// moves nothing and the layer's own effector is still met.
TEST(OpenCLIKSolve, EffectorOnAJointOutsideTheSkeletonIsAnEmptySlot)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    ArmProblem device(4);
    Testing::JointTree other = BuildArm(3);
    const ReachableGoal goal = GoalFromRandomPose(device, 3, 8);
    device.AddPosition(3, goal.position);
    auto foreign = MakeEffectorNode(other.joints[2], EffectorType::Translation, 0);
    foreign->SetPositionGoal(Math::Vec3(5.0, 5.0, 5.0));
    SolutionLayers layers = {std::make_shared<SolutionLayer>(
        device.arm.skel, std::vector<std::shared_ptr<Effector>>{device.nodes[0]->GetActivePositionEffector(), foreign->GetActivePositionEffector()},
        -1.0)};
    Testing::SetLayerStartVectors(layers);
    SolveOn(*cl, layers, 200);
    ASSERT_FALSE(cl->LastSolveFailed());
    Testing::WriteChainVectorsToSkeletons(layers);
    EXPECT_LT(device.Errors().first, cl->GetPositionTolerances()[0]);
}

TEST(OpenCLIKSolve, UnchangedProblemIsNotSolvedAgain)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    ArmProblem device(4);
    device.AddPosition(3, Math::Vec3(1.0, 2.0, 0.5));
    SolveOn(*cl, device.Build(), 100);
    Testing::WriteChainVectorsToSkeletons(device.layers);
    const Math::MatMxN solved = device.arm.skel->GetDOFVector();
    device.Build();
    cl->SetSolutionLayers(&device.layers);
    testing::internal::CaptureStdout();
    cl->Solve();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(solved.NotEquals(device.layers[0]->GetSkelDOFVector()));
}

} // namespace
} // namespace TAVO::IKSolver
