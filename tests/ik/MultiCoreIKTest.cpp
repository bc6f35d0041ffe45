// The multi-core solver: the candidate rows and choice rules, the IK problem set solved
// as SeqIK solves it (also for a skeleton under a moved parent transform), the same bits
// for any thread count, layers solved at once, and the solve protocol (Init, SingleStep).
#include "IKFixtures.h"

#include "ik/solvers/CandidateRows.h"
#include "ik/solvers/LayerErrors.h"
#include "ik/solvers/MultiCoreIK.h"
#include "ik/solvers/SeqIK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

// Sets up small skeletons with goals, runs the solver on them and checks the pose that results,
// the errors it reports or the text it prints. Data runs one way: effectors are added to an arm,
// Build gathers them into a layer, and the solver gets the address of the layer list, so effectors
// must exist before Build and the list must outlive the solve. The pose stays in the skeleton
// between solves, so runs that are compared put the start posture back first. The thread pools are
// shared between tests. This constant is the reference point handed to the solvers.
const Math::Vec3 kEye(0.0, 1.5, 10.0);

// Any count other than 1 and 4 gets the sixteen-thread pool, so a new thread count needs its own
// pool here.
Tasks::TaskPool& PoolOf(int threads)
{
    // The pools are built together on the first call and live until the program ends, so the
    // returned reference stays valid for a solver in any test.
    static Tasks::TaskPool one(1), four(4), sixteen(16);
    return threads == 1 ? one : threads == 4 ? four : sixteen;
}

// One arm with effectors; solved by Solver.
struct ArmProblem {
    Testing::JointTree arm;
    // Every effector added so far; Build passes the whole list on, in the order of adding.
    std::vector<std::shared_ptr<IKEffector>> nodes;
    SolutionLayers layers;
    // What the last Solve printed. The next Solve overwrites it, so a test must check it before
    // solving again.
    std::string output;

    explicit ArmProblem(int joints, const Math::Mat4x4& parentWorld = Math::Mat4x4()) : arm(BuildArm(joints))
    {
        // The parent transform alone does not refresh the joints' world transforms; the update
        // after it makes goals and errors refer to the moved arm.
        arm.skel->SetParentWorldTransform(parentWorld);
        arm.skel->UpdateWorldTransforms();
    }
    // Leaves the goal unset; the caller sets a position goal, an orientation goal or both on the
    // returned node.
    std::shared_ptr<IKEffector> AddNode(int joint, EffectorType type, int priority = 0)
    {
        nodes.push_back(MakeEffectorNode(arm.joints[joint], type, priority));
        return nodes.back();
    }
    // Returns the position part of the effector, so that a test can pass it to Distance after the
    // solve.
    std::shared_ptr<PositionEffector> AddPositionGoal(int joint, const Math::Vec3& goal, int priority = 0)
    {
        auto node = AddNode(joint, EffectorType::Translation, priority);
        node->SetPositionGoal(goal);
        return node->GetPositionEffector();
    }
    // Replaces the layer list with one fresh layer for frame 0. An effector added later is not
    // solved until Build runs again, and a reference from an earlier Build should not be kept.
    SolutionLayer& Build()
    {
        layers = {std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks(nodes), 0.0)};
        return *layers[0];
    }
    // The solver receives a pointer to the layers member, so this object must stay in place while
    // the solver uses it.
    void Solve(IKBase& solver, int iterations)
    {
        solver.SetReferencePoint(kEye);
        solver.SetSolutionLayers(&layers);
        solver.SetMaxIterations(iterations);
        // Only one stdout capture can be open at a time in gtest, so a caller must not hold one of
        // its own around this method.
        testing::internal::CaptureStdout();
        solver.Solve();
        output = testing::internal::GetCapturedStdout();
    }
};

// Measured from the effector itself, so it checks the pose independently of the error lists the
// solver reports.
double Distance(const std::shared_ptr<PositionEffector>& e)
{
    return e->GetGoal().Subtract(e->GetCurrentPosition()).Length();
}

// Shapes are compared first, which keeps memcmp inside both buffers. A byte comparison is stricter
// than ==: 0.0f and -0.0f count as different.
bool SameBits(const Math::MatMxN& a, const Math::MatMxN& b)
{
    return a.rows == b.rows && a.cols == b.cols && std::memcmp(a.data, b.data, a.ElementCount() * sizeof(float)) == 0;
}

TEST(MultiCoreCandidateRows, DefaultAndTrajectoryRows)
{
    // One row of candidates: value is called as value(min, max, k, n) for k from 0 to n - 1, and
    // expected holds one entry per k.
    struct Row {
        double (*value)(double, double, int, int);
        double min, max;
        int n;
        std::vector<double> expected;
    };
    // Open rows divide by n and stop one step short of max: 18 / 8 = 2.25, so the last of eight is
    // 15.75. Closed rows divide by n - 1 and end on max: 0.08 / 4 = 0.02, so the last of five is
    // 0.1.
    const std::vector<Row> rows = {
        {OpenRowValue, 0.0, 18.0, 8, {0, 2.25, 4.5, 6.75, 9, 11.25, 13.5, 15.75}},
        {OpenRowValue, 1.0, 1.8, 8, {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7}},
        {ClosedRowValue, 0.02, 0.1, 8, {0.02, 0.02 + 0.08 / 7, 0.02 + 0.16 / 7, 0.02 + 0.24 / 7, 0.02 + 0.32 / 7, 0.02 + 0.4 / 7, 0.02 + 0.48 / 7, 0.1}},
        {OpenRowValue, 0.0, 20.0, 5, {0, 4, 8, 12, 16}},
        {ClosedRowValue, 0.02, 0.1, 5, {0.02, 0.04, 0.06, 0.08, 0.1}},
        {OpenRowValue, 1.0, 10.0, 5, {1.0, 2.8, 4.6, 6.4, 8.2}},
    };
    for (const Row& row : rows)
        for (int k = 0; k < row.n; ++k)
            EXPECT_NEAR(row.value(row.min, row.max, k, row.n), row.expected[k], 1e-12) << "k " << k << " of " << row.n;
    // With n = 1 the closed row's divisor n - 1 would be 0; the expected result is min, compared
    // exactly.
    EXPECT_EQ(ClosedRowValue(0.02, 0.1, 0, 1), 0.02) << "a row of one must not divide by zero";
}

TEST(MultiCoreCandidateRows, ChoiceRules)
{
    // Eight errors of 5.0 with 1.0 at index best. A nonzero tie makes the next entry lower still
    // by that amount, so best must then be at most 6.
    auto errorsWithBestAt = [](int best, double tie = 0.0) {
        std::vector<double> e(8, 5.0);
        e[best] = 1.0;
        if (tie != 0.0)
            e[best + 1] = 1.0 - tie;
        return e;
    };
    // Damping 0 .. 15.75: a best at 4.5 (k 2) uses 6.75 (k 3); a best at 15.75 (k 7) uses itself.
    EXPECT_EQ(DampingCandidateUsed(errorsWithBestAt(2)), 3);
    // The index is turned back into a damping value: 0 + 18 * 3 / 8 = 6.75.
    EXPECT_EQ(OpenRowValue(0.0, 18.0, DampingCandidateUsed(errorsWithBestAt(2)), 8), 6.75);
    EXPECT_EQ(DampingCandidateUsed(errorsWithBestAt(7)), 7);
    EXPECT_EQ(OpenRowValue(0.0, 18.0, DampingCandidateUsed(errorsWithBestAt(7)), 8), 15.75);
    // Near-ties within 1e-6 go to the earlier candidate; a clear win to the later one.
    EXPECT_EQ(BestCandidate(errorsWithBestAt(2, 5e-7)), 2);
    // Index 3 holds 1 - 5e-6, which beats index 2 by more than the 1e-6 margin, so the later
    // candidate wins.
    EXPECT_EQ(BestCandidate(errorsWithBestAt(2, 5e-6)), 3);
    // Nothing beats 1000000: the best is 0 and the damping search uses 1.
    EXPECT_EQ(DampingCandidateUsed(std::vector<double>(8, UnsetError)), 1);
    EXPECT_EQ(BestCandidate(std::vector<double>(8, 2.0)), 0) << "equal step-scale errors keep scale 1.0";
    // The gain search: the last candidate below the tolerance, else 0.
    EXPECT_EQ(LastCandidateBelow({0.1, 0.2, 0.5, 0.3}, 0.35), 3);
    // No entry is below 0.35, so the fallback 0 is returned. In the row before, indices 0, 1 and 3
    // are below it and 2 is not: the answer 3 shows that a gap does not end the search.
    EXPECT_EQ(LastCandidateBelow({0.4, 0.5}, 0.35), 0);
}

TEST(MultiCoreIK, PostureErrorAgreesWithTheLiveErrorsUnderAMovedParent)
{
    Math::Mat4x4 parent = Math::Mat4x4::FromQuaternionScaleTranslation(Math::Quaternion::FromEulerDegrees(30, -50, 20),
                                                                       Math::Vec3(1, 1, 1), Math::Vec3(3.0, -2.0, 5.0));
    ArmProblem p(5, parent);
    // A fixed seed gives the same pose on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Testing::RandomPose(*p.arm.skel, random);
    p.AddPositionGoal(4, Math::Vec3(2.0, 1.0, 6.0));
    auto both = p.AddNode(2, EffectorType::Both);
    both->SetPositionGoal(Math::Vec3(3.0, 0.0, 5.0));
    both->SetOrientationGoal(Math::Quaternion::FromEulerDegrees(10, 20, 30).ToMat3x3());
    SolutionLayer& layer = p.Build();
    const LayerErrors live = MeasureLayerErrors(layer);
    // Both errors must be clearly above zero, or the comparisons below would also hold for a
    // function that returns nothing but zeros.
    ASSERT_GT(live.position, 0.1);
    ASSERT_GT(live.orientation, 0.1);
    double position = 0.0, orientation = 0.0;
    // PostureError takes the DOFs in the layout of the layer's joint map, not the full vector that
    // GetDOFVector returns.
    const Math::MatMxN current = p.arm.skel->GetDOFVectorForJointMap(layer.GetJointMap());
    const double total = MultiCoreIK::PostureError(layer, current, position, orientation);
    EXPECT_NEAR(position, live.position, 1e-9);
    EXPECT_NEAR(orientation, live.orientation, 1e-9);
    // The returned total is the root of the summed squares of the two parts, which come back
    // through the reference arguments.
    EXPECT_NEAR(total, std::sqrt(live.position * live.position + live.orientation * live.orientation), 1e-9);
}

// The IK core's problem set, each solved by SeqIK and by MultiCoreIK from the same start.
struct Problem {
    const char* name;
    Math::Mat4x4 parent;
    // A plain function pointer, so the lambdas below cannot capture and must build what they need
    // themselves. Only goals put in the second argument have their distance checked.
    void (*setUp)(ArmProblem&, std::vector<std::shared_ptr<PositionEffector>>&);
};

// Rotation and translation with unit scale keep distances, so a goal within the arm's reach is
// still within reach after the move.
Math::Mat4x4 MovedParent()
{
    return Math::Mat4x4::FromQuaternionScaleTranslation(Math::Quaternion::FromEulerDegrees(-40, 25, 70), Math::Vec3(1, 1, 1),
                                                        Math::Vec3(-4.0, 2.5, 1.0));
}

const Problem kProblems[] = {
    {"reachable goal", Math::Mat4x4(),
     [](ArmProblem& p, auto& goals) { goals.push_back(p.AddPositionGoal(3, Math::Vec3(1.2, 1.6, 0.7))); }},
    {"two priorities in conflict", Math::Mat4x4(),
     [](ArmProblem& p, auto& goals) {
         // Only this goal, with priority 1, is handed back for checking. The priority 0 goal on
         // joint 2 pulls the other way and may stay unmet.
         goals.push_back(p.AddPositionGoal(4, Math::Vec3(1.5, 2.5, 0.5), 1));
         p.AddPositionGoal(2, Math::Vec3(-1.5, 0.5, -1.0), 0);
     }},
    {"position and orientation on one joint", Math::Mat4x4(),
     [](ArmProblem& p, auto& goals) {
         auto node = p.AddNode(4, EffectorType::Both);
         node->SetPositionGoal(Math::Vec3(1.0, 2.8, 0.8));
         node->SetOrientationGoal(Math::Quaternion::FromEulerDegrees(0, 0, -20).ToMat3x3());
         goals.push_back(node->GetPositionEffector());
     }},
    {"moved parent transform", MovedParent(),
     [](ArmProblem& p, auto& goals) {
         // Goals in world space, near the moved arm.
         const Math::Vec3 local(1.2, 1.6, 0.7);
         // The same joint and local goal as in the first problem, carried into world space by the
         // parent, so a solver that ignored the parent would miss it.
         goals.push_back(p.AddPositionGoal(3, local.MultiplyMat4x4(MovedParent())));
     }},
};

TEST(MultiCoreIK, SolvesTheProblemSetToTheTolerancesSeqIKReaches)
{
    for (const Problem& problem : kProblems) {
        SCOPED_TRACE(problem.name);
        // Each solver gets its own arm and its own effectors, so neither starts from the pose the
        // other left behind.
        ArmProblem seq(5, problem.parent), multi(5, problem.parent);
        std::vector<std::shared_ptr<PositionEffector>> seqGoals, multiGoals;
        problem.setUp(seq, seqGoals);
        problem.setUp(multi, multiGoals);
        seq.Build();
        SolutionLayer& layer = multi.Build();
        SeqIK seqSolver;
        MultiCoreIK multiSolver(PoolOf(4));
        seq.Solve(seqSolver, 200);
        multi.Solve(multiSolver, 200);
        EXPECT_NE(multi.output.find("Total Time Taken by Multi Core IK: "), std::string::npos);
        const double tolerance = multiSolver.GetPositionTolerances()[0];
        for (size_t g = 0; g < multiGoals.size(); ++g) {
            // SeqIK must reach the goal first. If it does not, the test stops here, since the
            // problem would say nothing about the multi-core solver.
            ASSERT_LT(Distance(seqGoals[g]), seqSolver.GetPositionTolerances()[0]) << "SeqIK itself";
            EXPECT_LT(Distance(multiGoals[g]), tolerance);
        }
        // The orientation tolerance is demanded only where SeqIK meets it too.
        if (seqSolver.GetOrientationErrors()[0] < OrientationTolerance) {
            EXPECT_LT(MeasureLayerErrors(layer).orientation, OrientationTolerance);
        }
        // The errors the solver measured are those of the committed skeleton.
        EXPECT_NEAR(multiSolver.GetPositionErrors()[0], MeasureLayerErrors(layer).position, 1e-6);
        // Fewer iterations than the cap of 200 means the solver stopped by its own rule and did
        // not just run out.
        EXPECT_LT(multiSolver.GetLastIterationCount(), 200u);
    }
}

TEST(MultiCoreIK, UnreachableGoalStretchesTheArmWithoutNaN)
{
    ArmProblem p(4);
    auto tip = p.AddPositionGoal(3, Math::Vec3(8.0, 2.0, 1.0));
    p.Build();
    MultiCoreIK solver(PoolOf(4));
    p.Solve(solver, 500);
    // The four-joint arm reaches 3 units. The goal lies sqrt(64 + 4 + 1) = 8.307 away, so a
    // straight arm leaves about 5.307. A NaN distance would fail this comparison as well.
    EXPECT_NEAR(Distance(tip), tip->GetGoal().Length() - 3.0, 0.02);
    EXPECT_LT(solver.GetLastIterationCount(), 500u);
}

// A 2-priority problem with joint weights and two reference postures, so every search runs.
struct SearchEverything : ArmProblem {
    // The layer is given the address of this vector, so it must live and stay in place as long as
    // the layer is solved.
    std::vector<Math::MatMxN> references;
    Math::MatMxN start;

    // Without joint weights the damping rows share what their candidates do not move.
    explicit SearchEverything(bool jointWeights = true) : ArmProblem(6)
    {
        AddPositionGoal(5, Math::Vec3(1.5, 3.0, 1.0), 1);
        AddPositionGoal(3, Math::Vec3(-1.0, 2.0, 0.5), 0);
        SolutionLayer& layer = Build();
        arm.joints[2]->SetIKRotWeight(0.5);
        layer.SetUseJointWeights(jointWeights);
        start = arm.skel->GetDOFVector();
        Math::MatMxN reference = start;
        // The first reference differs from the start in one entry only, the second DOF of joint 1;
        // the second reference is the start itself.
        reference.Row(arm.joints[1]->GetSkelDOFIndex() + 1)[0] = 0.7f;
        references = {reference, start};
        layer.SetRefPostures(&references);
        layer.SetUseRefPos(true);
    }
    // From the same start each time (the joint map's DOF layout follows joint addresses,
    // so the runs compared share one problem).
    Math::MatMxN SolveWithThreads(int threads, bool cutLosingCandidates = true)
    {
        // Puts back the pose that the previous run changed; the world transforms must follow
        // before the solver measures anything.
        arm.skel->SetPosture(start);
        arm.skel->UpdateWorldTransforms();
        // A new solver for each run: one that has already solved these goals can skip an unchanged
        // problem, as the second-solve test below shows, and the comparison would then be empty.
        MultiCoreIK solver(PoolOf(threads));
        solver.SetCutLosingCandidates(cutLosingCandidates);
        Solve(solver, 12);
        return arm.skel->GetDOFVector();
    }
};

TEST(MultiCoreIK, ResultsAreBitIdenticalForOneFourAndSixteenThreads)
{
    SearchEverything problem;
    const Math::MatMxN one = problem.SolveWithThreads(1);
    // Checked before the next run, which replaces the captured text.
    EXPECT_NE(problem.output.find("Using Joint Weights in IK solution\n"), std::string::npos);
    // Shows that the solve moved the arm; otherwise equal bits would prove nothing.
    EXPECT_TRUE(one.NotEquals(problem.start));
    EXPECT_TRUE(SameBits(one, problem.SolveWithThreads(4)));
    EXPECT_TRUE(SameBits(one, problem.SolveWithThreads(16)));
}

// Candidates whose measure stops once they cannot be chosen leave every choice as it was: the
// same bits as solves that measure every candidate in full, with and without joint weights
// (rows that share nothing and rows that do), gains searched against two references.
TEST(MultiCoreIK, CuttingLosingCandidatesShortKeepsTheBits)
{
    for (const bool jointWeights : {true, false}) {
        SCOPED_TRACE(jointWeights ? "joint weights" : "no joint weights");
        SearchEverything problem(jointWeights);
        // The reference result: one thread, with every candidate measured in full. The runs below
        // use the default, which cuts.
        const Math::MatMxN full = problem.SolveWithThreads(1, false);
        EXPECT_TRUE(full.NotEquals(problem.start));
        for (const int threads : {1, 4, 16})
            EXPECT_TRUE(SameBits(full, problem.SolveWithThreads(threads))) << threads << " threads";
    }
    // Four limb tips deep in a branching tree, in two priorities whose chains meet: rows whose
    // candidates move some goals and share others, near-ties, a best inside the row.
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(65);
    std::vector<std::shared_ptr<IKEffector>> nodes;
    for (const int tip : {64, 59, 54, 49}) {
        tree.joints[tip]->SetRecruitmentLevel(7);
        // The priority comes from the list size before the push: tips 64 and 54 get 0, tips 59 and
        // 49 get 1.
        nodes.push_back(MakeEffectorNode(tree.joints[tip], EffectorType::Translation, static_cast<int>(nodes.size()) % 2));
        // Each goal is an offset from the tip's own position, about 0.44 long, so it stays near
        // the tip wherever the tree places it.
        nodes.back()->SetPositionGoal(nodes.back()->GetPositionEffector()->GetCurrentPosition().Add(Math::Vec3(0.25, -0.2, 0.3)));
    }
    const Math::MatMxN start = tree.skel->GetDOFVector();
    // Each call restores the pose and builds new layers and a new solver, so the cut flag is the
    // only difference between two calls. The layers are declared before the solver that points to
    // them and so outlive it.
    const auto solve = [&](bool cut) {
        tree.skel->SetPosture(start);
        tree.skel->UpdateWorldTransforms();
        SolutionLayers layers = {std::make_shared<SolutionLayer>(tree.skel, Testing::ActiveTasks(nodes), 0.0)};
        MultiCoreIK solver(PoolOf(1));
        solver.SetCutLosingCandidates(cut);
        solver.SetReferencePoint(kEye);
        solver.SetSolutionLayers(&layers);
        solver.SetMaxIterations(10);
        testing::internal::CaptureStdout();
        solver.Solve();
        testing::internal::GetCapturedStdout();
        return tree.skel->GetDOFVector();
    };
    const Math::MatMxN full = solve(false);
    EXPECT_TRUE(full.NotEquals(start));
    EXPECT_TRUE(SameBits(full, solve(true)));
}

// A solve steps the layers' posture models and writes each skeleton once, at the end; taking the
// same steps through the skeleton (SingleStep, then CommitSteps, each time) ends at the same
// posture, up to the float rounding of the values the skeleton keeps.
TEST(MultiCoreIK, ASolveEndsWhereCommittingEveryStepEnds)
{
    SearchEverything solved, stepped;
    MultiCoreIK solver(PoolOf(4));
    solved.Solve(solver, 6);
    const unsigned steps = solver.GetLastIterationCount();
    // With only one or two steps the two ways of stepping would hardly have a chance to drift
    // apart.
    ASSERT_GT(steps, 2u);
    MultiCoreIK stepper(PoolOf(4));
    stepper.SetReferencePoint(kEye);
    stepper.SetSolutionLayers(&stepped.layers);
    testing::internal::CaptureStdout();
    for (unsigned k = 0; k < steps; ++k) {
        // The flag is true for the first step only. The commit after each step writes it into the
        // skeleton, and the next step starts from there.
        stepper.SingleStep(k == 0);
        stepper.CommitSteps();
    }
    testing::internal::GetCapturedStdout();
    const Math::MatMxN a = solved.arm.skel->GetDOFVector();
    const Math::MatMxN b = stepped.arm.skel->GetDOFVector();
    EXPECT_TRUE(a.NotEquals(solved.start));
    // Equal row counts are required before the loop below indexes both vectors by the rows of one.
    ASSERT_EQ(a.rows, b.rows);
    for (uint32_t row = 0; row < a.rows; ++row)
        EXPECT_NEAR(a.Row(row)[0], b.Row(row)[0], 1e-5) << "DOF " << row;
    EXPECT_NEAR(solver.GetPositionErrors()[0], stepper.GetPositionErrors()[0], 1e-6);
}

TEST(MultiCoreIK, SixteenThreadsSolveTwoLayersAtOnce)
{
    ArmProblem a(5), b(5);
    auto goalA = a.AddPositionGoal(4, Math::Vec3(1.0, 3.0, 0.5));
    auto goalB = b.AddPositionGoal(4, Math::Vec3(-1.5, 2.5, 1.0));
    // Build runs in each condition before layers[0] is read, so the element exists by then. The
    // list ends up with arm a's layer at 0 and arm b's at 1.
    SolutionLayers layers{a.Build().GetSkeleton() ? a.layers[0] : nullptr, b.Build().GetSkeleton() ? b.layers[0] : nullptr};
    MultiCoreIK solver(PoolOf(16));
    // The expected values agree with whole rows of eight candidates per pool: 16 / 8 = 2, and 4 /
    // 8 = 0.
    EXPECT_EQ(solver.LayersAtOnce(), 2);
    EXPECT_EQ(MultiCoreIK(PoolOf(4)).LayersAtOnce(), 0);
    // From here a holds both layers, so its one Solve call moves both arms; b is never solved by
    // itself.
    a.layers = layers;
    a.Solve(solver, 200);
    EXPECT_LT(Distance(goalA), solver.GetPositionTolerances()[0]);
    EXPECT_LT(Distance(goalB), solver.GetPositionTolerances()[1]);
}

TEST(MultiCoreIK, NoLayersRunsOneEmptyIteration)
{
    MultiCoreIK solver(PoolOf(4));
    SolutionLayers none;
    solver.SetSolutionLayers(&none);
    testing::internal::CaptureStdout();
    solver.Solve();
    // An empty list is a valid input: the iteration is still counted and reported, and the solver
    // then counts as converged.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" Ms over 1 iterations."), std::string::npos);
    EXPECT_TRUE(solver.Converged());
}

TEST(MultiCoreIK, SecondSolveOnFreshLayersWithUnchangedGoalsDoesNothing)
{
    ArmProblem p(4);
    p.AddPositionGoal(3, Math::Vec3(1.0, 2.0, 0.5));
    p.Build();
    MultiCoreIK solver(PoolOf(4));
    p.Solve(solver, 100);
    const Math::MatMxN solved = p.arm.skel->GetDOFVector();
    // A fresh layer from the same effectors carries no result of the first solve, so what makes
    // the second one stop must be kept elsewhere.
    p.Build();
    p.Solve(solver, 100);
    // Not even the timing line is printed when the solve is skipped.
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(solver.GetLastIterationCount(), 0u);
    EXPECT_TRUE(SameBits(solved, p.arm.skel->GetDOFVector()));
}

TEST(MultiCoreIK, SingleStepLeavesTheStepInTheDeltaOnly)
{
    ArmProblem p(4);
    p.AddPositionGoal(3, Math::Vec3(1.0, 2.0, 0.5));
    SolutionLayer& layer = p.Build();
    MultiCoreIK solver(PoolOf(4));
    solver.SetReferencePoint(kEye);
    solver.SetSolutionLayers(&p.layers);
    const Math::MatMxN before = p.arm.skel->GetDOFVector();
    // Measured before the step, as the reference that the stepped error must beat.
    const double startError = MeasureLayerErrors(layer).position;
    solver.SingleStep(true);
    // The skeleton must be untouched, bit for bit, while the delta checked next is clearly
    // nonzero: the step exists but is not yet written.
    EXPECT_TRUE(SameBits(before, p.arm.skel->GetDOFVector()));
    EXPECT_GT(layer.GetDelta().FrobeniusNorm(), 1e-3f);
    EXPECT_LT(solver.GetPositionErrors()[0], startError) << "Apply measures the stepped posture";
    solver.CommitSteps();
    // The test does not update the world transforms itself, so the live errors match only if
    // CommitSteps leaves them current.
    EXPECT_NEAR(MeasureLayerErrors(layer).position, solver.GetPositionErrors()[0], 1e-6);
}

// Apply takes the errors the step-scale search measured for the chosen step instead of
// measuring again: they must be exactly those of a fresh measurement, and a skeleton posed
// after a SingleStep is measured anew.
TEST(MultiCoreIK, ApplyErrorsEqualAFreshMeasurementOfTheStep)
{
    ArmProblem p(5);
    p.AddPositionGoal(4, Math::Vec3(1.5, 2.0, 0.5));
    p.AddNode(2, EffectorType::Orientation, 1)->SetOrientationGoal(Math::Vec3(0.3, -0.2, 0.4).ToQuaternion().ToMat3x3());
    SolutionLayer& layer = p.Build();
    MultiCoreIK solver(PoolOf(4));
    solver.SetReferencePoint(kEye);
    solver.SetSolutionLayers(&p.layers);
    // Adds the layer's delta to the current DOFs, both in joint map layout, and measures that
    // posture. Captured by reference, it sees the skeleton and delta as they are at each call.
    const auto freshErrors = [&] {
        Math::MatMxN posture = p.arm.skel->GetDOFVectorForJointMap(layer.GetJointMap());
        posture.AddInPlace(layer.GetDelta());
        LayerErrors parts;
        MultiCoreIK::PostureError(layer, posture, parts.position, parts.orientation);
        return parts;
    };
    testing::internal::CaptureStdout();
    solver.SingleStep(true);
    const LayerErrors afterStep = freshErrors();
    // Compared without a tolerance: reused errors must equal a new measurement exactly.
    EXPECT_EQ(solver.GetPositionErrors()[0], afterStep.position);
    EXPECT_EQ(solver.GetOrientationErrors()[0], afterStep.orientation);

    // Shifts every DOF in the joint map by 0.3 without committing the step, so the delta is now
    // applied on top of a different pose.
    Math::MatMxN posed = p.arm.skel->GetDOFVectorForJointMap(layer.GetJointMap());
    for (uint32_t row = 0; row < posed.rows; ++row)
        posed.Row(row)[0] += 0.3f;
    p.arm.skel->SetDOFVectorForJointMap(posed, layer.GetJointMap());
    p.arm.skel->UpdateWorldTransforms();
    solver.Apply();
    testing::internal::GetCapturedStdout();
    const LayerErrors afterPosing = freshErrors();
    // The shift must change the error, or the next check could not tell a new measurement from the
    // old value.
    EXPECT_NE(afterPosing.position, afterStep.position);
    EXPECT_EQ(solver.GetPositionErrors()[0], afterPosing.position);
    EXPECT_EQ(solver.GetOrientationErrors()[0], afterPosing.orientation);
}

TEST(MultiCoreIK, StartPostureIsTakenBeforeTheFirstStep)
{
    ArmProblem p(4);
    p.AddPositionGoal(3, Math::Vec3(1.0, 2.0, 0.5));
    SolutionLayer& layer = p.Build();
    // A start posture is a full skeleton DOF vector, unlike the joint map vectors used above.
    auto start = std::make_shared<Math::MatMxN>(p.arm.skel->GetDOFVector());
    start->Row(3)[0] = 0.4f;
    layer.SetStartPosture(start);
    layer.SetUseStartPos(true);
    MultiCoreIK solver(PoolOf(1));
    // A cap of zero iterations leaves the start posture as the only thing that can change the arm.
    p.Solve(solver, 0);
    EXPECT_NE(p.output.find("Starting from the Start Posture\n"), std::string::npos);
    // With no iterations the average is printed as 0, so the time must not be divided by the
    // count.
    EXPECT_NE(p.output.find(" Ms over 0 iterations. Avg Time: 0\n"), std::string::npos);
    EXPECT_TRUE(SameBits(*start, p.arm.skel->GetDOFVector()));
}

} // namespace
} // namespace TAVO::IKSolver
