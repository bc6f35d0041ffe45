// The OpenCL IK solver on PoCL against the multi-core solver, over a growing number of
// frames (one solution layer per frame, each on its own copy of a 40-joint character with
// four position effectors), 10 iterations per solve from the same start pose.
// OpenCLSolve and MultiCoreSolve give the time per solve; their ratio over the frame counts
// shows from how many frames the device road is the faster one. OpenCLProfile splits one
// OpenCL iteration into device time, transfer time and host SVD time (profiling waits after
// every launch and transfer, so its total is above the plain solve's).
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/layers/SolutionLayer.h"
#include "ik/opencl/OpenCLIK.h"
#include "ik/solvers/MultiCoreIK.h"
#include "tests/support/SkeletonFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

namespace {

using namespace TAVO;

constexpr int kJoints = 40;
constexpr int kEffectorJoints[] = {39, 34, 29, 24};
constexpr int kIterations = 10;

struct Frame {
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJoints);
    std::vector<std::shared_ptr<IKSolver::Effector>> tasks;
    std::vector<std::shared_ptr<IKSolver::IKEffector>> nodes;
    Math::MatMxN startPose;

    explicit Frame(int index)
    {
        for (const int j : kEffectorJoints) {
            const auto& joint = tree.joints[j];
            joint->SetRecruitmentLevel(6);
            auto position = std::make_shared<IKSolver::PositionEffector>();
            position->SetJoint(joint);
            const double shift = 0.05 * (index % 7);
            position->SetGoal(position->GetCurrentPosition().Add(Math::Vec3(0.25 + shift, -0.2, 0.3 - shift)));
            auto node = std::make_shared<IKSolver::IKEffector>("Effector", IKSolver::EffectorType::Translation, position, nullptr);
            position->SetIKEffector(node);
            nodes.push_back(node);
            tasks.push_back(position);
        }
        startPose = tree.skel->GetDOFVector();
    }
};

struct Problem {
    std::vector<std::unique_ptr<Frame>> frames;
    IKSolver::SolutionLayers layers;

    explicit Problem(int count)
    {
        for (int i = 0; i < count; ++i)
            frames.push_back(std::make_unique<Frame>(i));
    }
    // Fresh layers from the start pose (as the handler makes them for every solve).
    IKSolver::SolutionLayers& Restart()
    {
        layers.clear();
        for (const auto& f : frames) {
            f->tree.skel->SetPosture(f->startPose);
            f->tree.skel->UpdateWorldTransforms();
            auto layer = std::make_shared<IKSolver::SolutionLayer>(f->tree.skel, f->tasks, -1.0);
            layer->SetSkelDOFVector(f->startPose);
            layer->SetChainDOFVector(f->tree.skel->GetDOFVectorForJointMap(layer->GetJointMap()));
            layers.push_back(layer);
        }
        return layers;
    }
};

IKSolver::OpenCLIK* Device()
{
    static std::unique_ptr<IKSolver::OpenCLIK> solver = [] {
        auto s = std::make_unique<IKSolver::OpenCLIK>();
        s->InitOpenCL();
        return s;
    }();
    return solver->IsInitialised() ? solver.get() : nullptr;
}

void Run(IKSolver::IKBase& solver, IKSolver::SolutionLayers& layers)
{
    solver.SetReferencePoint(Math::Vec3(0.0, 1.5, 10.0));
    solver.SetSolutionLayers(&layers);
    solver.SetMaxIterations(kIterations);
    solver.Solve();
}

// Times solves of range(0) frames, each from the start pose.
void TimeSolves(benchmark::State& state, IKSolver::IKBase& solver)
{
    SilenceStdout quiet;
    Problem problem(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto& layers = problem.Restart();
        state.ResumeTiming();
        Run(solver, layers);
    }
    state.counters["frames"] = static_cast<double>(state.range(0));
}

void OpenCLSolve(benchmark::State& state)
{
    IKSolver::OpenCLIK* cl = Device();
    if (!cl) {
        state.SkipWithError("no OpenCL platform or device found");
        return;
    }
    TimeSolves(state, *cl);
}
BENCHMARK(OpenCLSolve)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void MultiCoreSolve(benchmark::State& state)
{
    IKSolver::MultiCoreIK solver;
    TimeSolves(state, solver);
}
BENCHMARK(MultiCoreSolve)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void OpenCLProfile(benchmark::State& state)
{
    IKSolver::OpenCLIK* cl = Device();
    if (!cl) {
        state.SkipWithError("no OpenCL platform or device found");
        return;
    }
    cl->SetProfiling(true);
    TimeSolves(state, *cl);
    const auto& p = cl->GetProfile();
    const double perIteration = p.iterations > 0 ? 1.0 / p.iterations : 0.0;
    state.counters["device_ms_per_it"] = p.deviceMs * perIteration;
    state.counters["transfer_ms_per_it"] = p.transferMs * perIteration;
    state.counters["svd_ms_per_it"] = p.decompositionMs * perIteration;
    cl->SetProfiling(false);
}
BENCHMARK(OpenCLProfile)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
