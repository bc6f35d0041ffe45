// The OpenCL solver against the sequential solver on the same problems: effector errors
// after a solve, poses on a non-redundant problem, a skeleton under a moved, rotated and
// scaled parent, layers of different sizes.
#include "OpenCLFixtures.h"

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

} // namespace
} // namespace TAVO::IKSolver
