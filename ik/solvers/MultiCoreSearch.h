#pragma once
// What the two multi-core solvers share: the prioritised step of a solution layer found by
// searching rows of candidates instead of taking one fixed value.
//  - per priority layer, a row of damping scales; the candidate after the one with the
//    smallest layer error is used (one damping step more);
//  - per reference posture, a row of gains; the largest gain that keeps the layer within
//    its position tolerance is used;
//  - per solution layer, a row of step scales; the best scale stretches the whole step.
// Each candidate is measured by the complete error of its posture (LayerPostureModel).
// The null space of a step is kept factored (FactoredProjector), so projecting a Jacobian
// costs N x rows x directions instead of N x N x rows, and narrowing it costs nothing.
//
// Tasks go to one pool of T threads (per-layer work as one batch of tasks that take layer
// after layer); the choice depends only on the candidates' errors, which are computed the same
// way whatever thread runs them, so a solve gives the same bits for any T. Layers are solved
// d = T / (largest candidate count) at a time when d >= 2 (the trajectory solver may choose
// more, MultiCorePFIK.h); each layer task launches its own candidate tasks (the pool runs a
// waiter's own tasks, so this never deadlocks). A candidate costs about a microsecond: rows
// shorter than kMinCandidatesPerTask per task run on the calling thread, where handing
// them over would cost more than it saves. There, four candidates are measured at a time in
// vector lanes, and a candidate stops being measured once it cannot be chosen: the same
// choices as measuring each in full (EvaluateCandidates).
//
// Candidate results (damped values, step, errors) are kept per concurrent layer and per
// candidate, trial postures and world matrices per thread, all reused from step to step.
#include "core/tasks/TaskPool.h"
#include "ik/solvers/FactoredProjector.h"
#include "ik/solvers/IKBase.h"
#include "ik/solvers/LayerErrors.h"
#include "ik/solvers/LayerPostureModel.h"
#include "ik/solvers/PrioritizedStep.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace TAVO::IKSolver {

// The pull towards one reference posture (a whole-skeleton DOF vector), over the joint map:
// for every chain joint of the effectors the wrapped difference of rotation vectors,
// reference minus posture; six-DOF translation rows 0; no gain. diff is sized N x 1.
void RefPostureDifference(Math::MatMxN& diff, const std::vector<std::shared_ptr<Effector>>& effectors,
                          const Math::MatMxN& posture, const Math::MatMxN& reference);

class MultiCoreSearch : public IKBase {
public:
    // Tasks run on pool (the process-wide one by default); T is its thread count.
    explicit MultiCoreSearch(Tasks::TaskPool& pool);
    ~MultiCoreSearch() override;

    int GetThreadCount() const { return pool.ThreadCount(); }
    // Whether a search may measure a row's candidates together and stop measuring one once it
    // cannot be chosen (on by default); the choices and so the results are the same either way.
    void SetCutLosingCandidates(bool on) { cutLosingCandidates = on; }
    // The number of layers solved at once: T / the largest candidate count (counts taken
    // unsigned, so a negative count gives 0).
    int LayersAtOnce() const;

protected:
    // Per layer: its posture model and its current joint values over the joint map.
    struct LayerWork {
        LayerPostureModel model;
        Math::MatMxN base;
        Math::MatMxN trial;               // base + delta, for Apply and Commit
        std::vector<Math::Mat4x4> worlds; // for Apply and Commit
        FactoredProjector projector;      // the step's null space
        // The errors of base + delta as the step-scale search measured them for the chosen
        // scale: the same posture, model and arithmetic as Apply's measurement, so Apply
        // takes them instead of measuring again. Valid until the postures change.
        bool stepMeasured = false;
        LayerErrors stepErrors;
        // Since the model's last refresh only this solver's commit wrote the skeleton, and
        // only its joint-map joints: the next refresh need read no more.
        bool onlyJointMapCommitted = false;
        // base is the skeleton's joint-map vector as it stands (no write since the refresh).
        bool baseCurrent = false;
        // How often the model was built: what was kept of its slots stands while this does.
        unsigned builds = 0;
        // The model and base have moved on by this solver's own steps and the skeleton has not
        // been written since: they, not the skeleton, hold the layer's posture.
        bool skeletonBehind = false;
    };
    // Forgets every layer's measured step and that only its own commit wrote the skeleton
    // since the last refresh (the postures or the layers may have changed).
    void ForgetStepState();
    // The layer's base posture and model as they stand now (called at the start of every pass).
    virtual void RefreshLayer(size_t i) = 0;
    // Whether the models read goals at the layers' frames.
    virtual bool GoalsAtFrame() const = 0;
    // How many layers a step solves at once: LayersAtOnce() unless a solver says otherwise.
    virtual int ConcurrentLayers() const { return LayersAtOnce(); }
    // The largest candidate count of the three searches (0 when every search is off).
    int LargestCandidateCount() const;

    // Assigns each layer's chain DOF indices (in order, on this thread) and builds the
    // models that are missing or stale; rebuild forces all. While a LayoutHold stands, a
    // preparation without rebuild after the first does nothing. With deferred given, where the
    // models would be built as tasks (all stale layers sharing the first one's layout), they are
    // listed there instead, the first too, for BuildDeferredModel to build each on any thread
    // (while other layers' models are in use) before its layer is used.
    void PrepareLayers(bool rebuild, std::vector<size_t>* deferred = nullptr);
    void BuildDeferredModel(size_t i);
    // For the length of a run in which only this solver lays out the layers' joints and the
    // layers do not change (a solve's iterations): their preparation is done once.
    class LayoutHold {
    public:
        explicit LayoutHold(MultiCoreSearch& solver);
        ~LayoutHold();
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        MultiCoreSearch& solver;
    };
    // While set, each layer's Jacobians and tasks are written from its posture model in its base
    // posture (right after the layer's refresh) instead of from the live skeleton or the posture
    // tables. A solver sets it only while the models serve the effectors (PrepareEffectorRows):
    // MultiCoreIK only when every layer's model serves all its effectors; for frame layers a
    // layer whose model does not is computed from its tables.
    bool stepsFromModels = false;
    // The common step: projectors and steps reset, Jacobians and tasks of all priority
    // layers in batches (forFrame: from the posture tables), then the layers solved.
    // afterLayer(i), when given, runs right after layer i's step in the same task: for layers
    // that share nothing, their measure and commit need no pass of their own.
    void ComputeAllSteps(bool forFrame, const std::function<void(size_t)>& afterLayer = nullptr);
    // Layer i's priority layers from its model and base posture, weighted (stepsFromModels); an
    // effector the model cannot serve is written from the live skeleton (frame layers: the
    // whole layer from its tables unless the model serves all its effectors).
    void ComputePrioritiesFromModel(size_t i);
    // Tolerances, then every layer's errors for base + delta (as tasks).
    void MeasureSteppedErrors();
    // Its two halves: the tolerances and error vectors (on this thread), and one layer's errors.
    void PrepareMeasures();
    void MeasureLayer(size_t i);
    // Runs fn(i) for every layer on the pool's threads.
    template <class Fn>
    void ForEachLayerTask(Fn&& fn)
    {
        ForEachOnLanes(static_cast<int>(LayerCount()), pool.ThreadCount(), [&fn](int i, int) { fn(static_cast<size_t>(i)); });
    }
    // The pool's ForEachIndex: fn(i, lane) for i = 0 … count - 1 on at most lanes tasks, each
    // taking the next index as it finishes one. Every index is computed by the same code
    // whichever task takes it.
    template <class Fn>
    void ForEachOnLanes(int count, int lanes, Fn&& fn)
    {
        pool.ForEachIndex(count, std::forward<Fn>(fn), std::max(lanes, 1));
    }
    // Wakes up to threads sleeping pool threads at once (TaskPool::WakeAhead), for a pass that
    // needs them after some serial work.
    void WakeThreadsAhead(int threads)
    {
        if (threads > 0 && pool.ThreadCount() > 1)
            pool.WakeAhead(threads);
    }
    // The pool's RunInBatches. Batches of one task (a single task, or a pool of one thread)
    // run on this thread in order: the pool would run them here too, after waking a thread
    // for nothing.
    template <class Fn>
    auto RunInBatches(int count, Fn&& fn)
    {
        using R = std::invoke_result_t<Fn&, int>;
        if (count > 1 && pool.ThreadCount() > 1)
            return pool.RunInBatches(count, std::forward<Fn>(fn));
        if constexpr (std::is_void_v<R>) {
            for (int i = 0; i < count; ++i)
                fn(i);
        } else {
            std::vector<R> results;
            results.reserve(static_cast<size_t>(std::max(count, 0)));
            for (int i = 0; i < count; ++i)
                results.push_back(fn(i));
            return results;
        }
    }

    // The number of blocks RunInBlocks cuts count indices into.
    int BlockCount(int count, int minPerTask) const
    {
        return std::max(1, std::min(pool.ThreadCount(), std::max(count, 0) / std::max(minPerTask, 1)));
    }
    // Runs fn(0) … fn(count - 1) as at most T tasks, each a contiguous block of at least
    // minPerTask indices; fewer than two blocks run on this thread. For work items that cost
    // less than handing a task to a pool thread.
    template <class Fn>
    void RunInBlocks(int count, int minPerTask, Fn&& fn)
    {
        const int blocks = BlockCount(count, minPerTask);
        const auto runBlock = [&](int b) {
            for (int k = count * b / blocks; k < count * (b + 1) / blocks; ++k)
                fn(k);
        };
        if (blocks == 1)
            runBlock(0);
        else
            RunInBatches(blocks, runBlock);
    }
    // How a row's errors are read: BestCandidate (Best), or LastCandidateBelow a tolerance.
    enum class RowChoice { Best, LastBelow };
    // The errors of one candidate row of layer i, in candidate order: prepare(k, posture) puts
    // candidate k's posture into posture (false: k is not measured, its error is infinity),
    // partsOf(k) says where its error parts go (or null). Every candidate is computed by the
    // same code into its own slot whatever task runs it. Where the row runs in order on this
    // thread, its candidates are measured kLanes at a time (LayerPostureModel::Errors), each
    // batch with the bound a candidate must beat to be chosen: Best, the best error of the
    // batches before less 1e-6 once a candidate has beaten UnsetError (the first batch stays
    // exact; candidate 0 is the choice when none does); LastBelow, the tolerance, batches from
    // the last back to the first that holds one below it (those before are not measured:
    // infinity). A candidate cut short has a value that the choice rejects just as it rejects
    // its error, so the choice is the same; only the chosen candidate's error is exact for
    // certain. Bounds come only from batches already done.
    template <class Prepare, class PartsOf>
    std::vector<double> EvaluateCandidates(size_t i, const LayerPostureModel::SharedRow& row, int count, RowChoice choice, double tolerance,
                                           Prepare&& prepare, PartsOf&& partsOf);
    // Off: every candidate is measured alone and in full (the reference the lanes must match).
    bool cutLosingCandidates = true;
    // Measured on an 8-core virtual machine: handing a task over, and the cache lines its
    // data then moves in, cost more than 4 candidates or 2 Jacobians take.
    static constexpr int kMinCandidatesPerTask = 16;
    static constexpr int kMinPrioritiesPerTask = 4;

    // The per-layer work of a step: damping search per priority layer, reference search,
    // step-scale search, then the step is copied into the layer's delta. lane picks the
    // candidate buffers (one set per layer solved at once). Returns true.
    bool SolveSolutionLayer(size_t i, size_t lane);
    void SolvePriorityLayerDampingSearch(size_t i, size_t lane, PriorityLayer& priority, Math::MatMxN& step, FactoredProjector& projector);
    void RefPostureSearch(size_t i, size_t lane, Math::MatMxN& step, FactoredProjector& projector);
    void StepScaleSearch(size_t i, size_t lane, Math::MatMxN& step);
    // The complete error of a posture of layer i (evaluated into buffer worlds).
    double PostureError(size_t i, const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts = nullptr) const;

    int dampingSteps = 8;
    int refGainSteps = 8;
    int stepScaleSteps = 8;
    double dampingMin = 0.0;
    double dampingMax = 18.0;
    double refGainMin = 0.02;
    double refGainMax = 0.1;
    double stepScaleMin = 1.0;
    double stepScaleMax = 1.8;
    std::vector<double> savedOrientationErrors;
    std::vector<double> savedPositionErrors;

    std::vector<LayerWork> work;

private:
    // What a row's choice needs of each candidate afterwards.
    struct CandidateSlot {
        std::vector<double> damped; // the damped singular values
        Math::MatMxN step;          // the candidate's own step
        LayerErrors errors;         // of a step-scale candidate
    };
    struct Lane {
        std::vector<CandidateSlot> candidates;
        Math::MatMxN current; // base + step so far
        Math::MatMxN pull;    // reference pull e
        Math::MatMxN projectedPull;
        Math::MatMxN projectedJacobian; // P Jᵀ of the priority layer being solved
        Math::MatMxN residual;
        ProjectedLayer decomposition;   // of that priority layer
        Math::MatMxN dofSideColumns;    // its dof-side singular vectors, one per row
        // What the candidates of the row being searched share (ShareCandidateRow).
        std::vector<char> varies;
        Math::MatMxN rowPosture;
        LayerPostureModel::SharedRow sharedRow;
    };
    // Prepares lane's shared row for candidates start + (a step that is 0 wherever varies is 0):
    // their common values are start's plus 0. With share false, nothing is shared.
    void ShareCandidateRow(size_t i, Lane& lane, const Math::MatMxN& start, bool share);
    CandidateSlot& Slot(size_t lane, int k) { return lanes[lane].candidates[static_cast<size_t>(k)]; }
    // Builds layer i's model, copying like's layout when the layer shares it.
    void BuildModel(size_t i, const LayerPostureModel* like);

    Tasks::TaskPool& pool;
    std::vector<Lane> lanes;
    bool holdLayouts = false;     // a LayoutHold stands
    bool layoutsPrepared = false; // PrepareLayers ran since it was taken
    LayerPostureModel layoutModel; // the layout the deferred models copy
};

} // namespace TAVO::IKSolver
