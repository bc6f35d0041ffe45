// The sequential IK solver on a 65-joint character: 2, 4 and 6 effectors in 1 to 3
// priorities, 10 iterations per solve from the same start pose. Reports the time per
// solve and per iteration and the position residual reached; beside it, one Eigen
// JacobiSVD of the whole stacked Jacobian of the start pose, so a solve reads as a
// multiple of one SVD.
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/layers/SolutionLayer.h"
#include "ik/solvers/SeqIK.h"
#include "tests/support/SkeletonFixtures.h"

#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>

namespace {

using namespace TAVO;

constexpr int kJoints = 65;
// Limb tips deep in the tree, one per effector.
constexpr int kEffectorJoints[] = {64, 59, 54, 49, 44, 39};

struct Character {
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJoints);
    std::vector<std::shared_ptr<IKSolver::IKEffector>> nodes;
    Math::MatMxN startPose;

    Character(int effectors, int priorities)
    {
        for (int k = 0; k < effectors; ++k) {
            const auto& joint = tree.joints[kEffectorJoints[k]];
            joint->SetRecruitmentLevel(7);
            auto position = std::make_shared<IKSolver::PositionEffector>();
            position->SetJoint(joint);
            position->SetPriority(k % priorities);
            position->SetGoal(position->GetCurrentPosition().Add(Math::Vec3(0.25, -0.2, 0.3)));
            auto node = std::make_shared<IKSolver::IKEffector>("Effector", IKSolver::EffectorType::Translation, position, nullptr);
            position->SetIKEffector(node);
            nodes.push_back(node);
        }
        startPose = tree.skel->GetDOFVector();
    }

    IKSolver::SolutionLayers Layers() const
    {
        std::vector<std::shared_ptr<IKSolver::Effector>> tasks;
        for (const auto& node : nodes)
            tasks.push_back(node->GetActivePositionEffector());
        return {std::make_shared<IKSolver::SolutionLayer>(tree.skel, tasks, 0.0)};
    }
    void Restart()
    {
        tree.skel->SetPosture(startPose);
        tree.skel->UpdateWorldTransforms();
    }
    double Residual() const
    {
        double sum = 0.0;
        for (const auto& node : nodes) {
            const auto p = node->GetActivePositionEffector();
            sum += p->GetGoal().Subtract(p->GetCurrentPosition()).Length();
        }
        return sum / static_cast<double>(nodes.size());
    }
};

// The solvers print a timing line per solve; keep the table readable.
class SilenceStdout {
public:
    SilenceStdout() : saved(std::cout.rdbuf(nullptr)) {}
    ~SilenceStdout() { std::cout.rdbuf(saved); }

private:
    std::streambuf* saved;
};

void SeqIKSolve(benchmark::State& state)
{
    Character character(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    IKSolver::SeqIK solver;
    solver.SetReferencePoint(Math::Vec3(0.0, 1.0, 10.0));
    unsigned iterations = 0;
    SilenceStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        character.Restart();
        IKSolver::SolutionLayers layers = character.Layers();
        state.ResumeTiming();
        solver.SetSolutionLayers(&layers);
        solver.SetMaxIterations(10);
        solver.Solve();
        iterations += solver.GetLastIterationCount();
    }
    state.counters["dofs"] = character.Layers()[0]->GetDofCount();
    state.counters["iterations/solve"] = benchmark::Counter(iterations, benchmark::Counter::kAvgIterations);
    state.counters["time/iteration"] = benchmark::Counter(iterations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["residual"] = character.Residual();
    state.counters["start residual"] = [&] { character.Restart(); return character.Residual(); }();
}
BENCHMARK(SeqIKSolve)->ArgNames({"effectors", "priorities"})->Args({2, 1})->Args({4, 2})->Args({6, 3})->Args({6, 1})->Unit(benchmark::kMicrosecond);

// One JacobiSVD of the stacked transposed Jacobian (DOFs x task rows) of the start pose.
void EigenJacobiSVDOfFullJacobian(benchmark::State& state)
{
    Character character(static_cast<int>(state.range(0)), 1);
    IKSolver::SolutionLayers layers = character.Layers();
    auto& priority = *layers[0]->GetPriorityLayers()[0];
    priority.ComputeJacobianAndTask();
    const Math::MatMxN& jt = priority.GetJacobian();
    const Eigen::MatrixXf matrix = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(jt.data, jt.rows, jt.cols);
    for (auto _ : state) {
        Eigen::JacobiSVD<Eigen::MatrixXf> svd(matrix, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
    state.counters["dofs"] = jt.rows;
    state.counters["rows"] = jt.cols;
}
BENCHMARK(EigenJacobiSVDOfFullJacobian)->ArgNames({"effectors"})->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
