// The IK handler object on its own: solver choice, layers per skeleton, start and reference
// postures handed to the layers, chain start columns.
#include "IKFixtures.h"

#include "ik/handler/IKHandler.h"

#include <gtest/gtest.h>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

// Code that creates a handler without setting anything gets these values. The trajectory choice is
// read as a plain number, and 3 is the OpenCL choice.
TEST(IKHandler, ANewHandlerUsesTheMultiCoreChoiceTenIterationsAndTheOpenCLTrajectoryChoice)
{
    IKHandler handler("DefaultIKHandler");
    EXPECT_EQ(handler.GetType(), 5);
    EXPECT_EQ(handler.GetIKSolverType(), IKSolverType::MultiCore);
    EXPECT_EQ(handler.GetMaxIterations(), 10);
    EXPECT_EQ(handler.GetPFIKSolverType(), 3);
    EXPECT_FALSE(handler.GetUseRefPos());
    EXPECT_FALSE(handler.GetUseStartPos());
}

TEST(IKHandler, SolverChoiceKeepsTheCurrentSolverForUnknownNumbers)
{
    IKHandler handler("H");
    ASSERT_TRUE(handler.SetIKSolverType(1));
    IKBase* sequential = handler.GetCurrentSolver();
    EXPECT_EQ(handler.GetIKSolverType(), IKSolverType::Sequential);
    // The valid choices are 1 to 3. These values lie outside that range on both sides, and a
    // refusal must return false and leave the very same solver object in use.
    for (int other : {0, 4, -1}) {
        EXPECT_FALSE(handler.SetIKSolverType(other));
        EXPECT_EQ(handler.GetCurrentSolver(), sequential);
    }
    EXPECT_TRUE(handler.SetIKSolverType(2));
    EXPECT_NE(handler.GetCurrentSolver(), nullptr);
    // Without an initialised OpenCL solver the OpenCL choice is served by the multi-core solver.
    IKBase* multiCore = handler.GetCurrentSolver();
    EXPECT_TRUE(handler.SetIKSolverType(3));
    EXPECT_EQ(handler.GetIKSolverType(), IKSolverType::OpenCL);
    // Written as an equality so that it holds on machines with and without OpenCL: the solver must
    // be the multi-core one exactly when OpenCL is not present. The reported type is OpenCL either
    // way.
    EXPECT_EQ(handler.GetCurrentSolver() == multiCore, !handler.IsOpenCLPresent());
}

// A position task that tries to switch its handler's solver while the handler solves.
class SwitchingEffector : public PositionEffector {
public:
    // The solver calls this in the middle of Solve, which gives the test a point from which to
    // call back into the handler without a second thread.
    void ComputeJacobian(Math::MatMxN& jacobian) override
    {
        // The solver may ask for the Jacobian many times in one solve; the flag limits the attempt
        // to the first call, so a later one cannot overwrite the result.
        if (handler && !attempted) {
            attempted = true;
            accepted = handler->SetIKSolverType(2);
        }
        // The real Jacobian still has to be filled in, or the rest of the solve would work on
        // whatever the matrix held before.
        PositionEffector::ComputeJacobian(jacobian);
    }
    // Not owned. The test sets it after creating the handler and before solving; while it is null
    // the task acts like a plain position task.
    IKHandler* handler = nullptr;
    bool attempted = false;
    // Starts as true so that only a real refusal can turn it false.
    bool accepted = true;
};

TEST(IKHandler, SolverSwitchIsRefusedWhileSolving)
{
    auto arm = BuildArm(3);
    auto task = std::make_shared<SwitchingEffector>();
    task->SetJoint(arm.joints[2]);
    task->SetGoal(Math::Vec3(0.5, 1.5, 0.0));
    // The node has no orientation task at all, which type Translation allows.
    auto node = std::make_shared<IKEffector>("E", EffectorType::Translation, task, nullptr);
    task->SetIKEffector(node);
    IKHandler handler("H");
    // The solve runs on solver 1 and the task asks for solver 2, so an accepted switch would
    // change the current solver.
    handler.SetIKSolverType(1);
    IKBase* sequential = handler.GetCurrentSolver();
    task->handler = &handler;
    handler.AddEffector(node);
    handler.CreateLayersFromEffectors();
    handler.Solve();
    ASSERT_TRUE(task->attempted);
    EXPECT_FALSE(task->accepted);
    EXPECT_EQ(handler.GetCurrentSolver(), sequential);
    EXPECT_FALSE(handler.IsSolving());
    EXPECT_TRUE(handler.SetIKSolverType(2)) << "accepted again once the solve is over";
}

TEST(IKHandler, LayersGroupEachPartWithTheSkeletonOfItsOwnJoint)
{
    auto a = BuildArm(3);
    auto b = BuildArm(3);
    auto onA = MakeEffectorNode(a.joints[2], EffectorType::Translation);
    auto onB = MakeEffectorNode(b.joints[1], EffectorType::Translation);
    // Position part on A, orientation part on B: only A counts when skeletons are collected.
    auto split = MakeEffectorNode(a.joints[1], EffectorType::Both);
    // The orientation task moves to the other skeleton after the node was built, so the two parts
    // of one effector now belong to different layers.
    split->GetOrientationEffector()->SetJoint(b.joints[2]);
    auto orientationOnly = MakeEffectorNode(b.joints[2], EffectorType::Orientation);

    IKHandler handler("H");
    handler.AddEffector(split);
    handler.AddEffector(orientationOnly);
    handler.CreateLayersFromEffectors();
    // The split effector alone would give only A, since its position part decides. B needs an
    // effector whose deciding part is on B, and with type Orientation that is the orientation
    // part.
    ASSERT_EQ(handler.GetSolutionLayers().size(), 2u) << "the orientation-only effector brings B";

    handler.ClearEffectors();
    for (const auto& e : {onA, onB, split})
        handler.AddEffector(e);
    handler.SetUseRefPos(true);
    handler.CreateLayersFromEffectors();
    ASSERT_EQ(handler.GetSolutionLayers().size(), 2u);
    for (const auto& layer : handler.GetSolutionLayers()) {
        EXPECT_TRUE(layer->GetUseRefPos());
        EXPECT_EQ(layer->GetFrame(), -1.0);
        const bool isA = layer->GetSkeleton() == a.skel;
        std::vector<std::shared_ptr<Effector>> expected;
        // The expected order is the order in which the effectors were added, so onA comes before
        // split. On B the split effector still contributes its orientation task, because onB has
        // already brought that skeleton in.
        if (isA)
            expected = {onA->GetActivePositionEffector(), split->GetActivePositionEffector()};
        else
            expected = {onB->GetActivePositionEffector(), split->GetActiveOrientationEffector()};
        EXPECT_EQ(layer->GetEffectors(), expected) << (isA ? "A" : "B");
    }

    // An effector with no active part adds no skeleton.
    handler.ClearEffectors();
    handler.AddEffector(MakeEffectorNode(a.joints[2], EffectorType::None));
    handler.CreateLayersFromEffectors();
    EXPECT_TRUE(handler.GetSolutionLayers().empty());
}

TEST(IKHandler, StartPostureOfAnotherShapeEmptiesEverySlot)
{
    auto a = BuildArm(3);
    auto idle = BuildArm(2); // has a slot, but no layer
    IKHandler handler("H");
    handler.AddEffector(MakeEffectorNode(a.joints[2]));
    // A reference to the handler's own map, so what CreateLayersFromEffectors does to the slots is
    // visible here without fetching them again.
    auto& slots = handler.GetStartPostures();
    slots[idle.skel] = std::make_shared<Math::MatMxN>(idle.skel->GetDOFVector());
    // Three ball joints have 9 degrees of freedom, so this posture has 12 rows and cannot fit. The
    // idle skeleton's posture has the right shape but has to go as well.
    slots[a.skel] = std::make_shared<Math::MatMxN>(static_cast<uint32_t>(a.skel->GetDOFCount() + 3), 1u);
    handler.CreateLayersFromEffectors();
    ASSERT_EQ(slots.size(), 1u) << "every slot emptied, then the layer's own slot made anew";
    // The key is counted before it is indexed below: operator[] would insert a missing slot with a
    // null value, and the null check would then pass for the wrong reason.
    EXPECT_EQ(slots.count(a.skel), 1u);
    EXPECT_EQ(slots[a.skel], nullptr);
    EXPECT_EQ(handler.GetSolutionLayers()[0]->GetStartPosture(), nullptr);

    // A slot of the right shape is handed to its layer as it is.
    slots[a.skel] = std::make_shared<Math::MatMxN>(a.skel->GetDOFVector());
    handler.CreateLayersFromEffectors();
    // Compares pointers: layer and handler share one matrix, so a change made through the slot is
    // also seen by the layer.
    EXPECT_EQ(handler.GetSolutionLayers()[0]->GetStartPosture(), slots[a.skel]);
}

TEST(IKHandler, ChainColumnTakesThreeValuesPerBallJointAndSixPerSixDOFJoint)
{
    auto arm = BuildArm(3);
    arm.joints[1]->SetAnatomicalType(2);
    // Runs after the type change: j1 grows from 3 to 6 values, which moves the place of the joints
    // behind it in the skeleton vector.
    arm.skel->SetJointsFromRoot(arm.joints[0]);
    IKHandler handler("H");
    handler.AddEffector(MakeEffectorNode(arm.joints[2]));
    handler.CreateLayersFromEffectors();
    ASSERT_EQ(handler.GetSolutionLayers().size(), 1u);
    const auto layer = handler.GetSolutionLayers()[0];
    // Two ball joints and one six-DOF joint: 3 + 6 + 3 = 12.
    ASSERT_EQ(layer->GetDofCount(), 12);

    Math::MatMxN skel(static_cast<uint32_t>(arm.skel->GetDOFCount()), 1u);
    // Each row holds its own number plus one, so all values differ and none is zero. A value taken
    // from the wrong row, or never written, cannot pass the comparison below.
    for (uint32_t r = 0; r < skel.rows; ++r)
        skel.Row(r)[0] = static_cast<float>(r + 1);
    const Math::MatMxN chain = handler.BuildLayerStartVector(layer, skel);
    ASSERT_EQ(chain.rows, 12u);
    // Each joint has two start positions, one in the chain vector and one in the skeleton vector.
    // Only the values have to agree, so the test does not depend on the order of the joints in the
    // layer.
    for (const auto& joint : layer->GetJointMap()) {
        const int n = joint->GetAnatomicalType() == 2 ? 6 : 3;
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(chain.Row(joint->GetChainDOFIndex() + k)[0], skel.Row(joint->GetSkelDOFIndex() + k)[0]) << joint->GetName();
    }
}

} // namespace
} // namespace TAVO::IKSolver
