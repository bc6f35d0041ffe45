// The sequential solver reaching goals: tolerance, stalling, priorities, reference
// postures, the change test of Init and the iteration limit.
#include "IKFixtures.h"

#include "ik/solvers/PrioritizedStep.h"
#include "ik/solvers/SeqIK.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

const Math::Vec3 kEye(0.0, 1.5, 10.0);

// Drives one solver over one arm. Goals come first, then Build, then Solve, because Build collects
// the tasks from the nodes present at that moment. The solver is given the address of the layers
// member, so an instance must stay where it is while its solver is in use.
struct ArmSolve {
    Testing::JointTree arm;
    std::vector<std::shared_ptr<IKEffector>> nodes;
    SolutionLayers layers;
    SeqIK solver;

    explicit ArmSolve(int joints) : arm(BuildArm(joints)) {}

    // The returned effector is what a test later hands to Distance. A larger priority number takes
    // precedence: the tests below find priority 1 in the first priority layer.
    std::shared_ptr<PositionEffector> AddPositionGoal(int joint, const Math::Vec3& goal, int priority = 0)
    {
        nodes.push_back(MakeEffectorNode(arm.joints[joint], EffectorType::Translation, priority));
        nodes.back()->SetPositionGoal(goal);
        return nodes.back()->GetPositionEffector();
    }
    // Replaces the layer of any earlier call, so a reference returned before is no longer valid.
    // Postures set on a layer are lost with it and must be set again.
    SolutionLayer& Build()
    {
        layers = {std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks(nodes), 0.0)};
        solver.SetReferencePoint(kEye);
        solver.SetSolutionLayers(&layers);
        return *layers[0];
    }
    // Only the solve itself is captured, and output is overwritten by each call, so it holds the
    // text of the latest solve alone.
    void Solve(int iterations)
    {
        solver.SetMaxIterations(iterations);
        testing::internal::CaptureStdout();
        solver.Solve();
        output = testing::internal::GetCapturedStdout();
    }
    // Measures from the effector's current position rather than the error the solver stored, which
    // gives the tests an independent check.
    double Distance(const std::shared_ptr<PositionEffector>& e) const { return e->GetGoal().Subtract(e->GetCurrentPosition()).Length(); }
    std::string output;
};

bool AllFinite(const Skeleton::Skel& skel)
{
    const Math::MatMxN dofs = skel.GetDOFVector();
    for (uint64_t i = 0; i < dofs.ElementCount(); ++i)
        if (!std::isfinite(dofs.data[i]))
            return false;
    return true;
}

TEST(SeqIK, ThreeJointArmReachesAReachableGoal)
{
    ArmSolve s(4); // joints 0..3: three bones of length 1
    auto tip = s.AddPositionGoal(3, Math::Vec3(1.2, 1.6, 0.7));
    s.Build();
    s.Solve(100);
    EXPECT_LT(s.Distance(tip), s.solver.GetPositionTolerances()[0]);
    // A count below the limit shows that the solve ended by itself and was not cut off.
    EXPECT_LT(s.solver.GetLastIterationCount(), 100u);
    EXPECT_NE(s.output.find("Sequential IK Solver Total Time Taken: "), std::string::npos);
    EXPECT_NE(s.output.find(" Ms over "), std::string::npos);
}

TEST(SeqIK, UnreachableGoalStallsAtTheClosestPoseWithoutNaN)
{
    ArmSolve s(4);
    auto tip = s.AddPositionGoal(3, Math::Vec3(8.0, 2.0, 1.0));
    s.Build();
    s.Solve(500);
    ASSERT_TRUE(AllFinite(*s.arm.skel));
    // Stretched toward the goal: the tip lies on the line from the root to the goal.
    const Math::Vec3 toGoal = tip->GetGoal();
    // The root is at the origin, so the goal's length is its distance from the root: sqrt(64 + 4 +
    // 1) = 8.307. Three unit bones cover 3 of it, leaving about 5.307.
    EXPECT_NEAR(s.Distance(tip), toGoal.Length() - 3.0, 0.02);
    EXPECT_LT(s.solver.GetLastIterationCount(), 500u) << "the 1 % rule should end the solve";
    // The error the solver reports must belong to the pose it leaves behind, not to the one before
    // its last step.
    const double change = std::abs(s.solver.GetPositionErrors()[0] - tip->GetGoal().Subtract(tip->GetCurrentPosition()).Length());
    EXPECT_LT(change, 1e-9);
}

TEST(SeqIK, SecondSolveWithUnchangedGoalsDoesNothing)
{
    ArmSolve s(4);
    s.AddPositionGoal(3, Math::Vec3(1.0, 2.0, 0.5));
    s.Build();
    s.Solve(100);
    const Math::MatMxN solved = s.arm.skel->GetDOFVector();
    // The handler builds fresh layers for every solve.
    s.Build();
    s.Solve(100);
    // Not even the timing line appears, unlike a solve with an iteration limit of zero, which
    // still prints it.
    EXPECT_EQ(s.output, "");
    EXPECT_EQ(s.solver.GetLastIterationCount(), 0u);
    EXPECT_FALSE(solved.NotEquals(s.arm.skel->GetDOFVector()));
}

TEST(SeqIK, IterationLimitZeroAndNegativeTakeNoStep)
{
    for (const int limit : {0, -5}) {
        // A fresh arm and solver for each limit, as a second solve with unchanged goals would be
        // skipped and print nothing.
        ArmSolve s(4);
        s.AddPositionGoal(3, Math::Vec3(1.0, 2.0, 0.5));
        s.Build();
        const Math::MatMxN before = s.arm.skel->GetDOFVector();
        s.Solve(limit);
        // Negative limits are clamped, so -5 reads back as 0.
        EXPECT_EQ(s.solver.GetMaxIterations(), 0);
        EXPECT_FALSE(before.NotEquals(s.arm.skel->GetDOFVector()));
        EXPECT_NE(s.output.find(" Ms over 0 iterations. Avg Time: 0\n"), std::string::npos) << s.output;
    }
}

TEST(SeqIK, TimingLineAveragesOverTheIterations)
{
    EXPECT_EQ(IKBase::TimingLine("P: ", 8.0, 4), "P: 8 Ms over 4 iterations. Avg Time: 2\n");
    // Zero iterations must give an average of 0 instead of a division by zero.
    EXPECT_EQ(IKBase::TimingLine("P: ", 8.0, 0), "P: 8 Ms over 0 iterations. Avg Time: 0\n");
}

TEST(SeqIK, NoLayersConvergesAtOnce)
{
    SeqIK solver;
    SolutionLayers none;
    solver.SetSolutionLayers(&none);
    testing::internal::CaptureStdout();
    solver.Solve();
    const std::string out = testing::internal::GetCapturedStdout();
    // An empty list still counts one iteration, so the default limit, left untouched here, has to
    // allow at least one.
    EXPECT_EQ(solver.GetLastIterationCount(), 1u);
    EXPECT_NE(out.find(" Ms over 1 iterations."), std::string::npos);
}

// A 5-joint arm: the tip (priority 1) has a reachable goal; the middle joint (priority 0)
// is pulled somewhere the tip goal does not allow.
TEST(SeqIKPriorities, HighPriorityGoalIsMetWithOrWithoutAConflictingLowOne)
{
    const Math::Vec3 highGoal(1.5, 2.5, 0.5);
    // The middle joint could reach this alone: it is 1.87 from the root and two bones span 2. The
    // goals are 3.9 apart, though, and the two bones from the middle joint to the tip also span
    // only 2, so both cannot be met.
    const Math::Vec3 lowGoal(-1.5, 0.5, -1.0);
    // Indexed by withLow: [0] is the run without the low goal, [1] the run with it.
    double middleToLowGoal[2] = {0.0, 0.0};
    for (const bool withLow : {false, true}) {
        ArmSolve s(5);
        auto high = s.AddPositionGoal(4, highGoal, 1);
        if (withLow)
            s.AddPositionGoal(2, lowGoal, 0);
        s.Build();
        s.Solve(200);
        ASSERT_TRUE(AllFinite(*s.arm.skel));
        EXPECT_LT(s.Distance(high), 0.01) << (withLow ? "with" : "without") << " the low-priority effector";
        // Read from the joint itself, because the run without the low goal has no effector there
        // to ask.
        middleToLowGoal[withLow] = lowGoal.Subtract(s.arm.joints[2]->GetWorldTransform().GetTranslation()).Length();
    }
    // The low-priority task still bends the arm its way inside the freedom left.
    EXPECT_LT(middleToLowGoal[1], middleToLowGoal[0] - 0.1);
}

// Repeats the solver's layer-by-layer step by hand, so the low layer's share can be separated and
// tested against the high layer's Jacobian.
TEST(SeqIKPriorities, LowPriorityStepLiesInTheNullSpaceOfTheHighOne)
{
    ArmSolve s(5);
    s.AddPositionGoal(4, Math::Vec3(1.5, 2.5, 0.5), 1);
    s.AddPositionGoal(2, Math::Vec3(-1.5, 0.5, -1.0), 0);
    SolutionLayer& layer = s.Build();
    const int n = layer.GetDofCount();
    for (int step = 0; step < 5; ++step) {
        FactoredProjector p;
        p.Reset(static_cast<uint32_t>(n));
        Math::MatMxN dq(n, 1);
        auto& highLayer = *layer.GetPriorityLayers()[0];
        auto& lowLayer = *layer.GetPriorityLayers()[1];
        // Both layers are evaluated at the same pose, before either step is added.
        for (auto* priority : {&highLayer, &lowLayer}) {
            priority->ComputeJacobianAndTask();
            priority->WeightJacobianAndTask();
        }
        // The high layer must go first: p carries the directions it has used on to the low layer's
        // call, which has to stay out of them.
        AddPriorityLayerStep(highLayer, layer, p, dq);
        const Math::MatMxN afterHigh = dq;
        AddPriorityLayerStep(lowLayer, layer, p, dq);
        // dq accumulates over the layers, so the difference is what the low layer added.
        const Math::MatMxN lowStep = dq.Subtract(afterHigh);
        // The Jacobian is stored with one row per DOF, hence the transpose before it can multiply
        // the n x 1 step.
        const Math::MatMxN jHigh = highLayer.GetJacobian().Transpose();
        const Math::MatMxN leak = jHigh.Multiply(lowStep);
        // Without this a low step of zero would pass the leak check trivially.
        EXPECT_GT(lowStep.FrobeniusNorm(), 1e-3);
        // The bound scales with the size of the factors but never drops below 1e-4, which leaves
        // room for float rounding: a product of norms of 5 allows 5e-4.
        EXPECT_LT(leak.FrobeniusNorm(), 1e-4 * std::max(1.0f, jHigh.FrobeniusNorm() * lowStep.FrobeniusNorm()));
        layer.GetDelta().Assign(dq);
        s.solver.SetMaxIterations(1);
        s.solver.SingleStep(step == 0);
    }
}

TEST(SeqIK, ReferencePosturePullsTheElbowWhileTheTipStaysOnItsGoal)
{
    ArmSolve s(4);
    auto tip = s.AddPositionGoal(3, Math::Vec3(0.8, 2.2, 0.6));
    SolutionLayer& layer = s.Build();
    s.Solve(100);
    ASSERT_LT(s.Distance(tip), s.solver.GetPositionTolerances()[0]);

    // The reference: the current pose with the elbow (joint 1) turned about the tip-root axis.
    const auto& elbow = s.arm.joints[1];
    Math::MatMxN reference = s.arm.skel->GetDOFVector();
    const int f = elbow->GetSkelDOFIndex();
    const Math::Vec3 current = elbow->GetConstraintRotationVector();
    // The turn is made by adding 0.6 to the y component of the rotation vector, so the elbow
    // starts exactly that far from its reference.
    const Math::Vec3 turned = current.Add(Math::Vec3(0.0, 0.6, 0.0));
    for (int k = 0; k < 3; ++k)
        reference.Row(f + k)[0] = static_cast<float>(turned.At(k));
    // The layer receives the address of this vector, so it has to outlive the steps below.
    std::vector<Math::MatMxN> references{reference};
    layer.SetRefPostures(&references);
    layer.SetUseRefPos(true);

    auto distanceToReference = [&] { return turned.Subtract(elbow->GetConstraintRotationVector()).Length(); };
    const double before = distanceToReference();
    s.solver.SingleStep(true);
    // Stepping by hand runs a fixed 31 steps, so a tip already on its goal cannot end the run
    // early. The elbow's distance must fall from 0.6 to below 0.54.
    for (int i = 0; i < 30; ++i)
        s.solver.SingleStep(false);
    EXPECT_LT(distanceToReference(), before * 0.9);
    EXPECT_LT(s.Distance(tip), s.solver.GetPositionTolerances()[0]);
}

TEST(SeqIK, SwappedJacobianIsAnnounced)
{
    // One ball-and-socket joint (3 DOFs) carrying a position and an orientation task (6 rows).
    auto arm = BuildArm(2);
    // Takes joint 1 out of the solve, leaving the 3 DOFs of joint 0, as the assertion on the DOF
    // count confirms.
    arm.joints[1]->SetRecruitmentLevel(0);
    auto node = MakeEffectorNode(arm.joints[1], EffectorType::Both);
    node->GetPositionEffector()->SetOffset(Math::Vec3(0.0, 1.0, 0.0));
    node->SetPositionGoal(Math::Vec3(0.5, 1.8, 0.0));
    SolutionLayers layers{std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks({node}), 0.0)};
    ASSERT_EQ(layers[0]->GetDofCount(), 3);
    SeqIK solver;
    solver.SetSolutionLayers(&layers);
    testing::internal::CaptureStdout();
    solver.SingleStep(true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("JACOBIAN IS SWAPPED\n"), std::string::npos);

    // Translation alone gives 3 rows for 3 DOFs. Equal counts are not a swap; only more rows than
    // DOFs is announced.
    node->SetEffectorType(EffectorType::Translation);
    // Assigned into the vector the solver already points to, so it needs no second
    // SetSolutionLayers.
    layers = {std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks({node}), 0.0)};
    testing::internal::CaptureStdout();
    solver.SingleStep(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("JACOBIAN IS SWAPPED"), std::string::npos);
}

TEST(DampingFactor, FollowsTheThreeRanges)
{
    // With r = 2 the inputs 2, 1.2 and 0.8 give 0, sqrt(0.8 * 1.2) = 0.98 and 1. The middle value
    // fits sqrt(s * (r - s)), which peaks at r / 2 for s = r / 2 and so meets the constant range
    // without a jump.
    const double r = 2.0;
    EXPECT_EQ(DampingFactor(r, r), 0.0);
    EXPECT_DOUBLE_EQ(DampingFactor(0.6 * r, r), std::sqrt(0.4 * r * 0.6 * r));
    EXPECT_DOUBLE_EQ(DampingFactor(0.4 * r, r), r / 2.0);
}

} // namespace
} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {
namespace {

TEST(SeqIK, StartPostureIsTakenBeforeTheFirstStep)
{
    ArmSolve s(4);
    s.AddPositionGoal(3, Math::Vec3(1.0, 2.0, 0.5));
    SolutionLayer& layer = s.Build();
    auto start = std::make_shared<Math::MatMxN>(s.arm.skel->GetDOFVector());
    start->Row(3)[0] = 0.4f; // joint 1 bent about x
    layer.SetStartPosture(start);
    layer.SetUseStartPos(true);
    // With no iterations allowed, the start posture is the only thing that can change the pose, so
    // the final DOFs must match it.
    s.Solve(0);
    EXPECT_NE(s.output.find("Starting from the Start Posture\n"), std::string::npos);
    EXPECT_FALSE(s.arm.skel->GetDOFVector().NotEquals(*start));
}

} // namespace
} // namespace TAVO::IKSolver
