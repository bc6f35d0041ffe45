// Priority and solution layers: grouping, ordering, joint maps and the weighting rule.
#include "IKFixtures.h"

#include "ik/solvers/LayerErrors.h"
#include "tests/support/SkeletonFixtures.h"

#include <gtest/gtest.h>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

// Reads the priorities in the order the layer stores them, without sorting, so comparing the
// result with a literal list checks the ordering as well as the grouping.
std::vector<int> Priorities(const SolutionLayer& layer)
{
    std::vector<int> out;
    for (const auto& p : layer.GetPriorityLayers())
        out.push_back(p->GetPriority());
    return out;
}

// Two effectors of priority 0 share one layer and the one of priority 2 gets its own, stored
// first. The ASSERT on the list also guards the indexing of layers 0 and 1 that follows.
TEST(SolutionLayer, PrioritiesZeroZeroTwoGiveTwoLayersHighestFirst)
{
    auto arm = BuildArm(4);
    auto a = MakeEffectorNode(arm.joints[3], EffectorType::Translation, 0);
    auto b = MakeEffectorNode(arm.joints[2], EffectorType::Translation, 0);
    auto c = MakeEffectorNode(arm.joints[1], EffectorType::Translation, 2);
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({a, b, c}), 0.0);
    ASSERT_EQ(Priorities(layer), (std::vector<int>{2, 0}));
    // A translation effector takes 3 rows, so the priority 2 layer has 3 and the shared priority 0
    // layer has 2 x 3 = 6.
    EXPECT_EQ(layer.GetPriorityLayers()[0]->GetRows(), 3);
    EXPECT_EQ(layer.GetPriorityLayers()[1]->GetRows(), 6);
    // Row offsets are counted within a priority layer: b follows a at row 3, while c starts again
    // at 0 in its own layer.
    EXPECT_EQ(a->GetPositionEffector()->GetRowOffset(), 0);
    EXPECT_EQ(b->GetPositionEffector()->GetRowOffset(), 3);
    EXPECT_EQ(c->GetPositionEffector()->GetRowOffset(), 0);
    // The chains overlap: every joint counted once, 3 DOFs each.
    EXPECT_EQ(layer.GetJointMap().size(), 4u);
    EXPECT_EQ(layer.GetDofCount(), 12);
    EXPECT_EQ(layer.GetDelta().rows, 12u);
    for (const auto& p : layer.GetPriorityLayers()) {
        // The Jacobian is stored transposed, with a row per DOF and a column per task row. Each
        // priority layer spans all 12 DOFs of the solution layer, not just the joints its own
        // effectors reach.
        EXPECT_EQ(p->GetJacobian().rows, 12u);
        EXPECT_EQ(p->GetJacobian().cols, static_cast<uint32_t>(p->GetRows()));
        EXPECT_DOUBLE_EQ(p->GetChainLength(), 3.0); // longest root-to-effector path of any group
    }
}

// The input order is neither ascending nor descending, so the expected 5, 0, -1 can only come from
// sorting. A negative value is an ordinary priority that ranks below 0.
TEST(SolutionLayer, NegativePrioritiesAreSolvedLast)
{
    auto arm = BuildArm(3);
    auto low = MakeEffectorNode(arm.joints[2], EffectorType::Translation, -1);
    auto high = MakeEffectorNode(arm.joints[1], EffectorType::Translation, 5);
    auto middle = MakeEffectorNode(arm.joints[0], EffectorType::Translation, 0);
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({low, high, middle}), 0.0);
    EXPECT_EQ(Priorities(layer), (std::vector<int>{5, 0, -1}));
}

TEST(SolutionLayer, EmptyAndNullProblems)
{
    auto arm = BuildArm(3);
    SolutionLayer empty(arm.skel, {}, 0.0);
    EXPECT_TRUE(empty.GetPriorityLayers().empty());
    EXPECT_EQ(empty.GetDofCount(), 0);
    // The task list is not empty here, so the missing skeleton alone has to produce the empty
    // layer.
    SolutionLayer noSkeleton(nullptr, Testing::ActiveTasks({MakeEffectorNode(arm.joints[2])}), 0.0);
    EXPECT_TRUE(noSkeleton.GetPriorityLayers().empty());
    EXPECT_EQ(noSkeleton.GetDofCount(), 0);
}

// A layer made like another at another frame is the layer the constructor builds there: the
// same joint map, DOF layout, groups (highest first), rows and chain length, its own priority
// layers at its own frame and a zero delta; nothing else of the other layer is taken.
TEST(SolutionLayer, ALayerMadeLikeAnotherEqualsOneBuiltAtItsFrame)
{
    auto arm = BuildArm(5);
    auto a = MakeEffectorNode(arm.joints[4], EffectorType::Both, 0);
    auto b = MakeEffectorNode(arm.joints[2], EffectorType::Translation, 3);
    auto c = MakeEffectorNode(arm.joints[3], EffectorType::Orientation, -1);
    const auto tasks = Testing::ActiveTasks({a, b, c});
    SolutionLayer first(arm.skel, tasks, 1.0);
    // The source layer gets a set flag and a non-zero delta, so that state carried over to the new
    // layer would show up in the checks below.
    first.SetUseRefPos(true);
    first.GetDelta().Row(0)[0] = 5.0f;
    const SolutionLayer built(arm.skel, tasks, 7.0);
    SolutionLayer like(first, 7.0);
    EXPECT_EQ(like.GetSkeleton(), built.GetSkeleton());
    EXPECT_EQ(like.GetFrame(), 7.0);
    EXPECT_EQ(like.GetEffectors(), built.GetEffectors());
    EXPECT_EQ(like.GetJointMap(), built.GetJointMap());
    EXPECT_EQ(like.GetDofCount(), built.GetDofCount());
    EXPECT_FALSE(like.GetUseRefPos());
    ASSERT_EQ(like.GetDelta().rows, static_cast<uint32_t>(built.GetDofCount()));
    for (uint32_t r = 0; r < like.GetDelta().rows; ++r)
        EXPECT_EQ(like.GetDelta().Row(r)[0], 0.0f);
    ASSERT_EQ(Priorities(like), Priorities(built));
    ASSERT_EQ(Priorities(like), (std::vector<int>{3, 0, -1}));
    for (size_t k = 0; k < built.GetPriorityLayers().size(); ++k) {
        const PriorityLayer& mine = *like.GetPriorityLayers()[k];
        const PriorityLayer& theirs = *built.GetPriorityLayers()[k];
        // Each priority layer must be a new object, not one shared with the source layer.
        EXPECT_NE(&mine, first.GetPriorityLayers()[k].get());
        EXPECT_EQ(mine.GetRows(), theirs.GetRows());
        EXPECT_EQ(mine.GetDofCount(), theirs.GetDofCount());
        EXPECT_EQ(mine.GetFrame(), 7.0);
        EXPECT_EQ(mine.GetChainLength(), theirs.GetChainLength());
        EXPECT_EQ(mine.GetEffectors(), theirs.GetEffectors());
    }
    // Rules out that the chain lengths above matched merely because both were zero.
    EXPECT_GT(like.GetPriorityLayers()[0]->GetChainLength(), 0.0);

    SolutionLayer noSkeleton(nullptr, tasks, 0.0);
    const SolutionLayer likeNoSkeleton(noSkeleton, 2.0);
    EXPECT_TRUE(likeNoSkeleton.GetPriorityLayers().empty());
    EXPECT_EQ(likeNoSkeleton.GetDofCount(), 0);
}

// Only position effectors contribute to the chain length, so an orientation effector at the end of
// the arm leaves it at 0. The position error is then exactly 0 too.
TEST(SolutionLayer, LayerWithoutPositionEffectorsHasChainLengthZeroAndWideTolerance)
{
    auto arm = BuildArm(3);
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({MakeEffectorNode(arm.joints[2], EffectorType::Orientation)}), 0.0);
    EXPECT_DOUBLE_EQ(layer.GetPriorityLayers()[0]->GetChainLength(), 0.0);
    EXPECT_NEAR(PositionTolerance(layer, Math::Vec3(0, 0, 10)), 174.5329, 1e-4);
    EXPECT_EQ(MeasureLayerErrors(layer).position, 0.0);
}

// One weighting case: the error and weight to set up, and the factors by which the task and the
// Jacobian are expected to change.
struct WeightCase {
    const char* name;
    double errorInUnitsOfA; // error norm / (0.14 x chainLength); 0 = at the goal
    double weight;
    double expectedTaskScale;
    double expectedJacobianScale;
};

class PriorityLayerWeighting : public ::testing::TestWithParam<WeightCase> {};

TEST_P(PriorityLayerWeighting, ScalesTaskRowsAndJacobianColumns)
{
    const WeightCase& param = GetParam();
    auto arm = BuildArm(3); // chain length 2: a = 0.28
    auto node = MakeEffectorNode(arm.joints[2]);
    auto effector = node->GetPositionEffector();
    effector->SetWeight(param.weight);
    const Math::Vec3 tip = effector->GetCurrentPosition();
    // Moves the goal along x only, so the first task entry carries the whole error. For
    // WithinReach the offset is 0.5 x 0.14 x 2 = 0.14.
    effector->SetGoal(tip.Add(Math::Vec3(param.errorInUnitsOfA * 0.14 * 2.0, 0.0, 0.0)));
    SolutionLayer layer(arm.skel, {effector}, 0.0);
    auto& priority = *layer.GetPriorityLayers()[0];
    priority.ComputeJacobianAndTask();
    // Kept by value as the state before weighting, because WeightJacobianAndTask changes the
    // layer's own matrices.
    const Math::MatMxN jacobian = priority.GetJacobian();
    const Math::MatMxN task = priority.GetTask();
    priority.WeightJacobianAndTask();
    EXPECT_NEAR(priority.GetTask().Row(0)[0], task.Row(0)[0] * param.expectedTaskScale, 1e-5);
    for (uint32_t d = 0; d < jacobian.rows; ++d)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(priority.GetJacobian().Row(d)[c], jacobian.Row(d)[c] * param.expectedJacobianScale, 1e-5);
}

// With a = 0.14 x chain length, the task factor is the smaller of 0.7 and a / error: 0.5 gives
// 0.7, 1.2 gives 1 / 1.2 and 10 gives 0.1. The weight enters as its square root, on both task and
// Jacobian, so weight 4 doubles each; the distance factor leaves the Jacobian alone.
INSTANTIATE_TEST_SUITE_P(Cases, PriorityLayerWeighting,
                         ::testing::Values(WeightCase{"WithinReach", 0.5, 1.0, 0.7, 1.0},
                                           WeightCase{"SlightlyOut", 1.2, 1.0, 1.0 / 1.2, 1.0},
                                           WeightCase{"FarOut", 10.0, 1.0, 0.1, 1.0},
                                           WeightCase{"WeightFour", 0.5, 4.0, 2.0 * 0.7, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest error decides the factor for the whole list. With chain length 10, a is 1.4: errors
// 0.1 and 0.2 both stay at the 0.7 cap, while 14 gives 1.4 / 14 = 0.1 and overrides its
// neighbour's 0.7. Without errors there is nothing to scale down, and the factor is 1 rather than
// the cap.
TEST(PriorityLayer, ResizeFactorTakesTheSmallestFactor)
{
    EXPECT_DOUBLE_EQ(PriorityLayer::ResizeFactor({0.1, 0.2}, 10.0), 0.7);
    EXPECT_DOUBLE_EQ(PriorityLayer::ResizeFactor({0.1, 14.0}, 10.0), 0.1);
    EXPECT_DOUBLE_EQ(PriorityLayer::ResizeFactor({}, 10.0), 1.0);
    // A zero chain length with a zero error would give 0: taken as 1.
    EXPECT_DOUBLE_EQ(PriorityLayer::ResizeFactor({1.0}, 0.0), 1.0);
}

} // namespace
} // namespace TAVO::IKSolver
