// The IK solvers on a 65-joint character.
// - The sequential solver: 2, 4 and 6 effectors in 1 to 3 priorities, 10 iterations per
//   solve from the same start pose: time per solve and per iteration, residual reached.
// - One Eigen JacobiSVD of the whole stacked Jacobian of the start pose, so a solve reads
//   as a multiple of one SVD.
// - SeqIK against the multi-core solver on 4 effectors in 2 priorities, 10 iterations, the
//   multi-core one with 1, 2, 4, 8 and all hardware threads: time per solve (only the
//   Solve call is timed), time per iteration and the speed-up over SeqIK solves run in turn
//   with the multi-core ones; and the multi-core solver stopped at the residual SeqIK reaches in
//   10 iterations, against those 10.
// - The multi-core solve on one thread against the same solve measuring every candidate in
//   full, one at a time (no lanes, no early stops), both solved in turn.
// - The floor of a multi-core iteration on one thread: the step's work both solvers share plus
//   the search's 24 posture evaluations, each timed alone (and four at a time in lanes),
//   against SeqIK's iteration.
// - The trajectory solver over 50, 200 and 1000 frames with the handler's settings
//   (counts 5, ranges 0..20, 0.02..0.1, 1..10) and 2 effectors per frame, against threads,
//   and its speed-up at 8 threads over one, both solved in turn.
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/layers/SolutionLayer.h"
#include "core/Globals.h"
#include "ik/solvers/MultiCoreIK.h"
#include "ik/solvers/MultiCorePFIK.h"
#include "ik/solvers/PrioritizedStep.h"
#include "ik/solvers/LayerPostureModel.h"
#include "ik/solvers/FactoredProjector.h"
#include "ik/solvers/SeqIK.h"
#include "tests/support/SkeletonFixtures.h"

#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <limits>
#include <map>
#include <thread>
#include <streambuf>
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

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

// Solves the 4-effector, 2-priority character from the same start pose with solver, at most
// maxIterations iterations, timing only the Solve call; returns the seconds taken.
template <class Solver>
double TimedSolve(Character& character, Solver& solver, unsigned& iterations, int maxIterations = 10)
{
    character.Restart();
    IKSolver::SolutionLayers layers = character.Layers();
    solver.SetReferencePoint(Math::Vec3(0.0, 1.0, 10.0));
    solver.SetSolutionLayers(&layers);
    solver.SetMaxIterations(maxIterations);
    const auto start = std::chrono::steady_clock::now();
    solver.Solve();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    iterations += solver.GetLastIterationCount();
    return elapsed.count();
}

void SeqIKSolve4Effectors2Priorities(benchmark::State& state)
{
    Character character(4, 2);
    IKSolver::SeqIK solver;
    SilenceStdout quiet;
    unsigned iterations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double solve = TimedSolve(character, solver, iterations);
        state.SetIterationTime(solve);
        seconds += solve;
    }
    state.counters["iterations/solve"] = iterations / static_cast<double>(state.iterations());
    state.counters["ms/iteration"] = iterations > 0 ? 1e3 * seconds / iterations : 0.0;
    state.counters["residual"] = character.Residual();
}
BENCHMARK(SeqIKSolve4Effectors2Priorities)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The multi-core solver against SeqIK on the same problem. Every benchmark iteration runs
// one SeqIK solve and one multi-core solve in turn, so the speed-up compares solves made
// under the same machine load (a virtual machine's speed drifts from second to second).
// The reported time is the multi-core solve's.
// The two interactive solvers side by side, each with its own copy of the 4-effector,
// 2-priority character; the multi-core one on a pool of the given thread count.
struct SolverPair {
    Tasks::TaskPool pool;
    IKSolver::MultiCoreIK solver{pool};
    IKSolver::SeqIK sequential;
    Character character{4, 2};
    Character sequentialCharacter{4, 2};
    SilenceStdout quiet;

    explicit SolverPair(int threads) : pool(threads) {}
};

void MultiCoreIKSolve4Effectors2Priorities(benchmark::State& state)
{
    SolverPair pair(static_cast<int>(state.range(0)));
    auto& [pool, solver, sequential, character, sequentialCharacter, quiet] = pair;
    unsigned iterations = 0;
    unsigned sequentialIterations = 0;
    double seconds = 0.0;
    double sequentialSeconds = 0.0;
    for (auto _ : state) {
        sequentialSeconds += TimedSolve(sequentialCharacter, sequential, sequentialIterations);
        const double solve = TimedSolve(character, solver, iterations);
        state.SetIterationTime(solve);
        seconds += solve;
    }
    const double solves = static_cast<double>(state.iterations());
    state.counters["iterations/solve"] = iterations / solves;
    state.counters["ms/iteration"] = iterations > 0 ? 1e3 * seconds / iterations : 0.0;
    state.counters["residual"] = character.Residual();
    state.counters["SeqIK us/solve"] = 1e6 * sequentialSeconds / solves;
    if (seconds > 0.0)
        state.counters["speed-up over SeqIK"] = sequentialSeconds / seconds;
}
BENCHMARK(MultiCoreIKSolve4Effectors2Priorities)
    ->ArgName("threads")
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The multi-core solve on one thread against the same solve that measures every candidate in
// full, one at a time (SetCutLosingCandidates(false)), solved in turn: what measuring candidates
// in lanes and stopping losing ones early saves. Both reach the same bits.
void MultiCoreIKCandidateLanes(benchmark::State& state)
{
    Tasks::TaskPool pool(1);
    IKSolver::MultiCoreIK solver{pool};
    IKSolver::MultiCoreIK full{pool};
    full.SetCutLosingCandidates(false);
    Character character{4, 2};
    Character fullCharacter{4, 2};
    SilenceStdout quiet;
    unsigned iterations = 0, fullIterations = 0;
    double seconds = 0.0, fullSeconds = 0.0;
    for (auto _ : state) {
        fullSeconds += TimedSolve(fullCharacter, full, fullIterations);
        const double solve = TimedSolve(character, solver, iterations);
        state.SetIterationTime(solve);
        seconds += solve;
    }
    state.counters["us/iteration"] = 1e6 * seconds / std::max(iterations, 1u);
    state.counters["in full us/iteration"] = 1e6 * fullSeconds / std::max(fullIterations, 1u);
    if (seconds > 0.0)
        state.counters["speed-up over in full"] = fullSeconds / seconds;
}
BENCHMARK(MultiCoreIKCandidateLanes)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The fair comparison of the two interactive solvers: the same residual, not the same number of
// iterations. The multi-core solver's search makes each of its iterations dearer, but it gets much
// closer in 10 than SeqIK does; here it runs only as many iterations as it needs to reach the
// residual SeqIK reaches in 10 (found once, before timing), and both solves are timed in turn.
void MultiCoreIKToSequentialResidual(benchmark::State& state)
{
    SolverPair pair(static_cast<int>(state.range(0)));
    auto& [pool, solver, sequential, character, sequentialCharacter, quiet] = pair;
    unsigned unused = 0;
    TimedSolve(sequentialCharacter, sequential, unused);
    const double target = sequentialCharacter.Residual();
    int needed = 10;
    for (int k = 1; k <= 10; ++k) {
        TimedSolve(character, solver, unused, k);
        if (character.Residual() <= target) {
            needed = k;
            break;
        }
    }
    double seconds = 0.0;
    double sequentialSeconds = 0.0;
    for (auto _ : state) {
        sequentialSeconds += TimedSolve(sequentialCharacter, sequential, unused);
        const double solve = TimedSolve(character, solver, unused, needed);
        state.SetIterationTime(solve);
        seconds += solve;
    }
    const double solves = static_cast<double>(state.iterations());
    state.counters["multi-core iterations"] = needed;
    state.counters["residual"] = character.Residual();
    state.counters["SeqIK residual (10 it.)"] = target;
    state.counters["SeqIK us/solve"] = 1e6 * sequentialSeconds / solves;
    if (seconds > 0.0)
        state.counters["speed-up over SeqIK"] = sequentialSeconds / seconds;
}
BENCHMARK(MultiCoreIKToSequentialResidual)
    ->ArgName("threads")
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// What one multi-core iteration cannot do without, against one SeqIK iteration, in the same run
// (pools of one thread, the 4-effector, 2-priority character from its start pose):
// - "evaluation us": one candidate posture measured as the search measures it (LayerPostureModel
//   error on the row's shared values), averaged over one iteration's rows: 8 damping candidates
//   per priority (the chains of that priority move) and 8 step scales (every chain moves);
//   "evaluation in lanes us": the same candidates measured four at a time (LayerPostureModel::Errors);
// - "core us/iteration": the step's work both solvers share, the Jacobians and tasks of both
//   priorities (from the model, as the multi-core solver writes them), the projection, the
//   decomposition, the residual and the narrowing of the null space;
// - "floor us/iteration" = core + 24 evaluations: what a multi-core iteration costs at the
//   least on one thread with no other work at all; "floor / SeqIK" above 1 means that no
//   saving outside these parts brings a one-thread iteration down to SeqIK's.
// The reported time is the multi-core solve's.
struct IterationParts {
    Character character{4, 2};
    IKSolver::SolutionLayers layers = character.Layers();
    IKSolver::SolutionLayer& layer = *layers.front();
    IKSolver::LayerPostureModel model;
    Math::MatMxN start;
    std::vector<std::vector<char>> rows; // per row of candidates, the DOFs that vary
    std::vector<Math::MatMxN> candidates; // 8 per row
    IKSolver::FactoredProjector projector;
    Math::MatMxN step, projected, residual;
    IKSolver::ProjectedLayer decomposition;

    IterationParts()
    {
        layer.GetSkeleton()->AssignChainDOFIndices(layer.GetJointMap());
        model.Build(layer, false);
        model.RefreshFromSkeleton();
        model.PrepareEffectorRows();
        start = layer.GetSkeleton()->GetDOFVectorForJointMap(layer.GetJointMap());
        step.Allocate(start.rows, 1);
        // One row per priority (the DOFs of its effectors' chains), then the step-scale row.
        for (const auto& priority : layer.GetPriorityLayers()) {
            std::vector<char> varies(start.rows, 0);
            for (const auto& e : priority->GetEffectors())
                for (const auto& joint : e->GetJointChain())
                    for (int d = 0; d < joint->GetDOFCount(); ++d)
                        varies[static_cast<size_t>(joint->GetChainDOFIndex() + d)] = 1;
            rows.push_back(varies);
        }
        rows.emplace_back(start.rows, 1);
        for (const auto& varies : rows)
            for (int k = 0; k < 8; ++k) {
                Math::MatMxN posture = start;
                for (uint32_t d = 0; d < start.rows; ++d)
                    posture.Row(d)[0] += varies[d] ? 0.01f * static_cast<float>(k + 1) * ((d % 3) - 1.0f) : 0.0f;
                candidates.push_back(posture);
            }
    }
    // Seconds for every candidate of one iteration's rows.
    double Evaluations(std::vector<Math::Mat4x4>& worlds)
    {
        IKSolver::LayerPostureModel::SharedRow row;
        double sum = 0.0;
        const auto begin = std::chrono::steady_clock::now();
        for (size_t r = 0; r < rows.size(); ++r) {
            model.ShareRow(start, rows[r], row);
            for (size_t k = 0; k < 8; ++k)
                sum += model.Error(candidates[8 * r + k], row, worlds);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        benchmark::DoNotOptimize(sum);
        return elapsed.count();
    }
    // The same, four candidates at a time in lanes (no bound: every candidate in full).
    double LaneEvaluations(IKSolver::LayerPostureModel::LaneScratch& scratch)
    {
        IKSolver::LayerPostureModel::SharedRow row;
        double sum = 0.0;
        const auto begin = std::chrono::steady_clock::now();
        for (size_t r = 0; r < rows.size(); ++r) {
            model.ShareRow(start, rows[r], row);
            for (size_t k = 0; k < 8; k += IKSolver::LayerPostureModel::kLanes) {
                const Math::MatMxN* postures[] = {&candidates[8 * r + k], &candidates[8 * r + k + 1], &candidates[8 * r + k + 2],
                                                  &candidates[8 * r + k + 3]};
                IKSolver::LayerErrors* parts[] = {nullptr, nullptr, nullptr, nullptr};
                double errors[4];
                model.Errors(postures, 4, row, std::numeric_limits<double>::infinity(), scratch, errors, parts);
                sum += errors[0] + errors[1] + errors[2] + errors[3];
            }
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        benchmark::DoNotOptimize(sum);
        return elapsed.count();
    }
    // Seconds for the shared work of one iteration's step.
    double Core()
    {
        const auto begin = std::chrono::steady_clock::now();
        projector.Reset(start.rows);
        step.SetZero();
        for (const auto& priority : layer.GetPriorityLayers()) {
            priority->ComputeJacobianAndTaskWith([this](IKSolver::Effector& e, Math::MatMxN& jacobian, Math::MatMxN& task, const IKSolver::EffectorGoal& goal) {
                double norm = 0.0;
                model.WriteEffectorRows(e, goal, start, jacobian, task, norm);
                return norm;
            });
            priority->WeightJacobianAndTask();
            projector.ApplyToColumns(priority->GetJacobian(), projected);
            IKSolver::DecomposeProjection(projected, decomposition);
            IKSolver::ComputeResidual(*priority, step, residual);
            projector.NarrowByColumns(decomposition.DofSide(), decomposition.values);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        return elapsed.count();
    }
};

void MultiCoreIKIterationFloor(benchmark::State& state)
{
    SolverPair pair(1);
    auto& [pool, solver, sequential, character, sequentialCharacter, quiet] = pair;
    IterationParts parts;
    std::vector<Math::Mat4x4> worlds;
    unsigned iterations = 0, sequentialIterations = 0;
    IKSolver::LayerPostureModel::LaneScratch laneScratch;
    double seconds = 0.0, sequentialSeconds = 0.0, evaluationSeconds = 0.0, laneSeconds = 0.0, coreSeconds = 0.0;
    for (auto _ : state) {
        sequentialSeconds += TimedSolve(sequentialCharacter, sequential, sequentialIterations);
        const double solve = TimedSolve(character, solver, iterations);
        seconds += solve;
        evaluationSeconds += parts.Evaluations(worlds);
        laneSeconds += parts.LaneEvaluations(laneScratch);
        coreSeconds += parts.Core();
        state.SetIterationTime(solve);
    }
    const double solves = static_cast<double>(state.iterations());
    const double evaluations = static_cast<double>(parts.candidates.size());
    const double sequentialIteration = 1e6 * sequentialSeconds / std::max(sequentialIterations, 1u);
    const double evaluation = 1e6 * evaluationSeconds / (solves * evaluations);
    const double core = 1e6 * coreSeconds / solves;
    const double floor = core + evaluations * evaluation;
    state.counters["SeqIK us/iteration"] = sequentialIteration;
    state.counters["multi-core us/iteration"] = 1e6 * seconds / std::max(iterations, 1u);
    state.counters["evaluation us"] = evaluation;
    state.counters["evaluation in lanes us"] = 1e6 * laneSeconds / (solves * evaluations);
    state.counters["evaluations/iteration"] = evaluations;
    state.counters["core us/iteration"] = core;
    state.counters["floor us/iteration"] = floor;
    state.counters["floor / SeqIK"] = sequentialIteration > 0.0 ? floor / sequentialIteration : 0.0;
}
BENCHMARK(MultiCoreIKIterationFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same character posed over many frames: tables filled from the start pose, one layer
// per frame with its own two effectors, whose goals move a little from frame to frame.
struct FrameCharacter {
    Character character{2, 1};
    IKSolver::FrameRotations rotations;
    IKSolver::FrameTranslations translations;
    IKSolver::FrameScales scales;
    IKSolver::FrameWorldTransforms worlds;
    IKSolver::FrameRotations startRotations;
    IKSolver::FrameWorldTransforms startWorlds;
    std::vector<std::shared_ptr<IKSolver::IKEffector>> nodes;
    IKSolver::SolutionLayers layers;

    explicit FrameCharacter(int frames)
    {
        const auto& joints = character.tree.joints;
        for (int f = 0; f < frames; ++f) {
            const double t = f;
            Common::JointMatrixMap locals;
            for (const auto& joint : joints) {
                rotations[t][joint] = joint->GetRotation();
                translations[t][joint] = joint->GetTranslation();
                scales[t][joint] = joint->GetScale();
                locals[joint] = joint->GetLocalTransform();
            }
            Common::ComputeJointWorldMatrices(worlds[t], character.tree.skel->GetRoot(), locals, Math::Mat4x4());
            std::vector<std::shared_ptr<IKSolver::Effector>> tasks;
            for (int k = 0; k < 2; ++k) {
                const auto& joint = joints[kEffectorJoints[k]];
                auto position = std::make_shared<IKSolver::PositionEffector>();
                position->SetJoint(joint);
                const double phase = 6.283 * f / frames;
                position->SetGoal(position->GetCurrentPosition().Add(Math::Vec3(0.3 * std::cos(phase), 0.2 * std::sin(phase), 0.15)));
                auto node = std::make_shared<IKSolver::IKEffector>("Effector", IKSolver::EffectorType::Translation, position, nullptr);
                position->SetIKEffector(node);
                nodes.push_back(node);
                tasks.push_back(position);
            }
            layers.push_back(std::make_shared<IKSolver::SolutionLayer>(character.tree.skel, tasks, t));
            layers.back()->SetPostureTables(&worlds, &rotations, &translations, &scales, Math::Mat4x4());
        }
        startRotations = rotations;
        startWorlds = worlds;
    }
    void Restart()
    {
        rotations = startRotations;
        worlds = startWorlds;
        for (auto& [t, joints] : scales)
            for (auto& [joint, scale] : joints)
                scale = Math::Vec3(1.0, 1.0, 1.0);
    }
};

// Solves the frames from their start pose with a fresh solver on pool (so Init always finds
// work), timing only SolveFrames; returns the seconds taken.
double TimedFrameSolve(FrameCharacter& frames, Tasks::TaskPool& pool, unsigned& iterations)
{
    frames.Restart();
    IKSolver::MultiCorePFIK solver(pool);
    solver.SetReferencePoint(Math::Vec3(0.0, 1.0, 10.0));
    solver.SetSolutionLayers(&frames.layers);
    solver.SetMaxIterations(100);
    solver.SetSearchSampleCounts(5, 5, 5);
    solver.SetSearchRanges(0, 20, 0.02, 0.1, 1.0, 10.0);
    const auto start = std::chrono::steady_clock::now();
    solver.SolveFrames();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    iterations += solver.GetLastIterationCount();
    return elapsed.count();
}

void MultiCorePFIKSolveFrames(benchmark::State& state)
{
    FrameCharacter frames(static_cast<int>(state.range(0)));
    Tasks::TaskPool pool(static_cast<int>(state.range(1)));
    unsigned iterations = 0;
    for (auto _ : state)
        state.SetIterationTime(TimedFrameSolve(frames, pool, iterations));
    state.counters["iterations/solve"] = iterations / static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(MultiCorePFIKSolveFrames)
    ->ArgNames({"frames", "threads"})
    ->ArgsProduct({{50, 200, 1000}, {1, 2, 4, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same solve on one thread and on state.range(1) threads in turn, each iteration both, so
// the speed-up compares solves made under the same machine load. The reported time is the
// many-thread solve's.
void MultiCorePFIKSpeedup(benchmark::State& state)
{
    FrameCharacter frames(static_cast<int>(state.range(0)));
    Tasks::TaskPool one(1);
    Tasks::TaskPool many(static_cast<int>(state.range(1)));
    unsigned iterations = 0;
    double oneSeconds = 0.0, manySeconds = 0.0;
    for (auto _ : state) {
        oneSeconds += TimedFrameSolve(frames, one, iterations);
        const double solve = TimedFrameSolve(frames, many, iterations);
        manySeconds += solve;
        state.SetIterationTime(solve);
    }
    const double solves = static_cast<double>(state.iterations());
    state.counters["1 thread ms"] = 1e3 * oneSeconds / solves;
    state.counters["threads ms"] = 1e3 * manySeconds / solves;
    state.counters["speed-up"] = manySeconds > 0.0 ? oneSeconds / manySeconds : 0.0;
}
BENCHMARK(MultiCorePFIKSpeedup)->ArgNames({"frames", "threads"})->Args({200, 8})->Args({1000, 8})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
