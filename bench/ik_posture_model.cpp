// The posture model the multi-core solver measures its candidates with, on the 65-joint
// character with 4 position effectors in 2 priorities (the solver benchmark's problem):
// time per Error call (only the joints an effector needs) and per Worlds call (all joints),
// over 25 candidate postures near the start pose, as one solver iteration tries them.
// "orients" 1 gives every joint a rotated orient matrix and rotated DOF axes, as a character
// read from a file has, so the general rotation path is timed as well as the plain one.
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/layers/SolutionLayer.h"
#include "ik/solvers/LayerPostureModel.h"
#include "tests/support/SkeletonFixtures.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace TAVO;

constexpr int kJoints = 65;
constexpr int kEffectorJoints[] = {64, 59, 54, 49};
constexpr int kCandidates = 25;

struct PostureProblem {
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJoints);
    std::vector<std::shared_ptr<IKSolver::IKEffector>> nodes;
    std::shared_ptr<IKSolver::SolutionLayer> layer;
    IKSolver::LayerPostureModel model;
    std::vector<Math::MatMxN> candidates;

    explicit PostureProblem(bool rotatedOrients)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> angle(-40.0, 40.0);
        for (const auto& joint : tree.joints) {
            if (!rotatedOrients || !joint->GetAnatomicalJoint())
                continue;
            auto& constraint = *joint->GetAnatomicalJoint();
            constraint.SetOrientMatrix(Math::Quaternion::FromEulerDegrees(angle(random), angle(random), angle(random)).ToMat4x4());
            constraint.SetLocalAxisOfRotation(Math::Quaternion::FromEulerDegrees(angle(random), angle(random), angle(random)).ToMat3x3());
        }
        tree.skel->SetPosture(tree.skel->GetDOFVector()); // locals rebuilt with the new orients
        tree.skel->UpdateWorldTransforms();
        std::vector<std::shared_ptr<IKSolver::Effector>> tasks;
        for (size_t k = 0; k < std::size(kEffectorJoints); ++k) {
            const auto& joint = tree.joints[kEffectorJoints[k]];
            joint->SetRecruitmentLevel(7);
            auto position = std::make_shared<IKSolver::PositionEffector>();
            position->SetJoint(joint);
            position->SetPriority(static_cast<int>(k % 2));
            position->SetGoal(position->GetCurrentPosition().Add(Math::Vec3(0.25, -0.2, 0.3)));
            auto node = std::make_shared<IKSolver::IKEffector>("Effector", IKSolver::EffectorType::Translation, position, nullptr);
            position->SetIKEffector(node);
            nodes.push_back(node);
            tasks.push_back(position);
        }
        layer = std::make_shared<IKSolver::SolutionLayer>(tree.skel, tasks, 0.0);
        model.Build(*layer, false);
        model.RefreshFromSkeleton();
        const Math::MatMxN start = tree.skel->GetDOFVectorForJointMap(layer->GetJointMap());
        std::uniform_real_distribution<double> step(-0.05, 0.05);
        for (int k = 0; k < kCandidates; ++k) {
            Math::MatMxN posture(start.rows, 1);
            for (uint32_t r = 0; r < start.rows; ++r)
                posture.Row(r)[0] = start.Row(r)[0] + static_cast<float>(step(random));
            candidates.push_back(std::move(posture));
        }
    }
};

void PostureModelError(benchmark::State& state)
{
    PostureProblem problem(state.range(0) != 0);
    std::vector<Math::Mat4x4> worlds;
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(problem.model.Error(problem.candidates[k], worlds));
        k = k + 1 == problem.candidates.size() ? 0 : k + 1;
    }
    state.counters["dofs"] = problem.candidates.front().rows;
}
BENCHMARK(PostureModelError)->ArgName("orients")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void PostureModelWorlds(benchmark::State& state)
{
    PostureProblem problem(state.range(0) != 0);
    std::vector<Math::Mat4x4> worlds;
    size_t k = 0;
    for (auto _ : state) {
        problem.model.Worlds(problem.candidates[k], worlds);
        benchmark::DoNotOptimize(worlds.data());
        k = k + 1 == problem.candidates.size() ? 0 : k + 1;
    }
}
BENCHMARK(PostureModelWorlds)->ArgName("orients")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
