#include "ik/solvers/MultiCoreSearch.h"

#include "ik/solvers/CandidateRows.h"
#include "ik/solvers/LayerErrors.h"
#include "ik/solvers/PrioritizedStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace TAVO::IKSolver {

namespace {

// Resizes only when the shape differs, so a buffer of the right shape is reused.
void EnsureSize(Math::MatMxN& m, uint32_t rows, uint32_t cols)
{
    if (m.rows != rows || m.cols != cols)
        m.Allocate(rows, cols);
}

// out = a + scale x b (element-wise, single precision), into out's own array.
void AddScaled(Math::MatMxN& out, const Math::MatMxN& a, const Math::MatMxN& b, float scale = 1.0f)
{
    EnsureSize(out, a.rows, a.cols);
    if (b.rows != a.rows || b.cols != a.cols) {
        std::copy_n(a.data, a.ElementCount(), out.data);
        return;
    }
    for (uint64_t k = 0; k < a.ElementCount(); ++k)
        out.data[k] = a.data[k] + scale * b.data[k];
}

void CopyInto(Math::MatMxN& out, const Math::MatMxN& a)
{
    EnsureSize(out, a.rows, a.cols);
    std::copy_n(a.data, a.ElementCount(), out.data);
}

// A candidate's trial posture and world matrices, per thread rather than per candidate: a
// candidate runs on whichever thread claims it, and buffers that stay with a thread stay in
// its core's cache instead of moving between cores from row to row. Candidate tasks never
// run inside one another, so one set per thread suffices.
struct TrialScratch {
    Math::MatMxN posture;
    std::vector<Math::Mat4x4> worlds;
    Math::MatMxN lanes[LayerPostureModel::kLanes]; // a batch's postures
    LayerPostureModel::LaneScratch laneScratch;
};
TrialScratch& ThreadTrialScratch()
{
    thread_local TrialScratch scratch;
    return scratch;
}

int Positive(int count)
{
    return std::max(count, 0);
}

} // namespace

void RefPostureDifference(Math::MatMxN& diff, const std::vector<std::shared_ptr<Effector>>& effectors,
                          const Math::MatMxN& posture, const Math::MatMxN& reference)
{
    EnsureSize(diff, posture.rows, 1);
    diff.SetZero();
    const int dofs = static_cast<int>(posture.rows);
    for (const auto& e : effectors)
        for (const auto& joint : e->GetJointChain()) {
            const auto constraint = joint ? joint->GetAnatomicalJoint() : nullptr;
            if (!constraint)
                continue;
            const int c = joint->GetChainDOFIndex();
            const int s = joint->GetSkelDOFIndex();
            if (c < 0 || c + constraint->GetDOFCount() > dofs || s < 0 || s + 3 > static_cast<int>(reference.rows)
                || reference.cols < 1 || posture.cols < 1)
                continue;
            const Math::Vec3 target(reference.Row(s)[0], reference.Row(s + 1)[0], reference.Row(s + 2)[0]);
            const Math::Vec3 current(posture.Row(c)[0], posture.Row(c + 1)[0], posture.Row(c + 2)[0]);
            const Math::Vec3 v = target.Subtract(current).WrapRotationVector();
            for (int k = 0; k < 3; ++k)
                diff.Row(c + k)[0] = static_cast<float>(v.At(k));
            // The translation rows of a six-DOF joint stay 0.
        }
}

MultiCoreSearch::MultiCoreSearch(Tasks::TaskPool& pool_) : pool(pool_) {}

MultiCoreSearch::~MultiCoreSearch() = default;

int MultiCoreSearch::LargestCandidateCount() const
{
    return std::max({Positive(dampingSteps), Positive(refGainSteps), Positive(stepScaleSteps)});
}

int MultiCoreSearch::LayersAtOnce() const
{
    const unsigned largest = std::max({static_cast<unsigned>(dampingSteps), static_cast<unsigned>(refGainSteps),
                                       static_cast<unsigned>(stepScaleSteps)});
    return largest == 0 ? pool.ThreadCount() : static_cast<int>(static_cast<unsigned>(pool.ThreadCount()) / largest);
}

void MultiCoreSearch::PrepareLayers(bool rebuild, std::vector<size_t>* deferred)
{
    if (deferred)
        deferred->clear();
    const size_t count = LayerCount();
    // Within a run that holds the layouts, layers, models and chain DOF indices stay as the last
    // preparation left them: nothing else lays out joints meanwhile.
    if (!rebuild && holdLayouts && layoutsPrepared && work.size() == count)
        return;
    work.resize(count);
    const auto build = [this](size_t i, const LayerPostureModel* like) { BuildModel(i, like); };
    std::vector<size_t> stale;
    for (size_t i = 0; i < count; ++i) {
        SolutionLayer& layer = *Layer(i);
        if (const auto skel = layer.GetSkeleton())
            skel->AssignChainDOFIndices(layer.GetJointMap());
        if (rebuild || !work[i].model.IsBuiltFor(layer))
            stale.push_back(i);
    }
    // A model takes its joints' chain DOF indices as they stand. When the layout the last layer
    // left is every stale layer's own (the frames of one trajectory share their joint map), the
    // models are built as tasks; otherwise each right after its own layout, on this thread.
    const auto laidOut = [](const SolutionLayer& layer) {
        int sum = 0;
        for (const auto& joint : layer.GetJointMap()) {
            if (joint->GetChainDOFIndex() != sum)
                return false;
            sum += joint->GetDOFCount();
        }
        return true;
    };
    if (!stale.empty() && std::all_of(stale.begin(), stale.end(), [&](size_t i) { return laidOut(*Layer(i)); })) {
        if (deferred) {
            // Every one copies the layout of a model of the first that no layer uses: the layers'
            // own models may be refreshed while others are still being built.
            layoutModel.Build(*Layer(stale.front()), GoalsAtFrame());
            deferred->assign(stale.begin(), stale.end());
        } else {
            // The first is built here; the others, in tasks, copy its layout where they share it.
            build(stale.front(), nullptr);
            const LayerPostureModel& first = work[stale.front()].model;
            ForEachOnLanes(static_cast<int>(stale.size()) - 1, pool.ThreadCount(),
                           [&](int k, int) { build(stale[static_cast<size_t>(k) + 1], &first); });
        }
    } else {
        for (const size_t i : stale) {
            if (const auto skel = Layer(i)->GetSkeleton())
                skel->AssignChainDOFIndices(Layer(i)->GetJointMap());
            build(i, nullptr);
        }
        // The layout of the last layer, as the loop above left it.
        if (count > 0)
            if (const auto skel = Layer(count - 1)->GetSkeleton())
                skel->AssignChainDOFIndices(Layer(count - 1)->GetJointMap());
    }
    lanes.resize(static_cast<size_t>(std::max(1, ConcurrentLayers())));
    const int candidates = LargestCandidateCount();
    for (Lane& lane : lanes)
        lane.candidates.resize(static_cast<size_t>(candidates));
    layoutsPrepared = true;
}

void MultiCoreSearch::BuildModel(size_t i, const LayerPostureModel* like)
{
    // A model whose layer shares skeleton and joint map with like's copies like's layout.
    if (like && like->SharesLayoutWith(*Layer(i)))
        work[i].model.BuildLike(*like, *Layer(i), GoalsAtFrame());
    else
        work[i].model.Build(*Layer(i), GoalsAtFrame());
    ++work[i].builds;
    work[i].stepMeasured = false;
    work[i].onlyJointMapCommitted = false;
    work[i].baseCurrent = false;
}

void MultiCoreSearch::BuildDeferredModel(size_t i)
{
    BuildModel(i, &layoutModel);
}

MultiCoreSearch::LayoutHold::LayoutHold(MultiCoreSearch& solver_) : solver(solver_)
{
    solver.holdLayouts = true;
    solver.layoutsPrepared = false;
}

MultiCoreSearch::LayoutHold::~LayoutHold()
{
    solver.holdLayouts = false;
    solver.layoutsPrepared = false;
}

void MultiCoreSearch::ComputeAllSteps(bool forFrame, const std::function<void(size_t)>& afterLayer)
{
    PrepareLayers(false);
    // Each layer's null space lives in its FactoredProjector, reset per step.
    const size_t count = std::min(LayerCount(), deltas.size());
    for (size_t i = 0; i < count; ++i)
        deltas[i].SetZero();

    // Every Jacobian and task of this step comes from the postures as they stand now.
    // Weighting reads only the priority layer's own effectors and matrices, so each task
    // weights the layer it has just computed: one pass instead of two.
    const auto computePriority = [forFrame](PriorityLayer& priority) {
        if (forFrame)
            priority.ComputeJacobianAndTaskForFrame();
        else
            priority.ComputeJacobianAndTask();
        priority.WeightJacobianAndTask();
    };
    // From the models, each layer's priority layers are computed right after its refresh.
    const bool live = !stepsFromModels;
    const int d = ConcurrentLayers();
    if (d > 1 && count > 1) {
        // Layers at once: each task computes its layer's own priority layers and then solves
        // it (a layer's step reads no other layer's matrices), one wait for the whole pass.
        ForEachOnLanes(static_cast<int>(count), d, [&](int i, int lane) {
            if (live)
                for (const auto& priority : Layer(static_cast<size_t>(i))->GetPriorityLayers())
                    computePriority(*priority);
            SolveSolutionLayer(static_cast<size_t>(i), static_cast<size_t>(lane));
            if (afterLayer)
                afterLayer(static_cast<size_t>(i));
        });
        return;
    }
    std::vector<PriorityLayer*> priorities;
    for (size_t i = 0; i < count && live; ++i)
        for (const auto& priority : Layer(i)->GetPriorityLayers())
            priorities.push_back(priority.get());
    RunInBlocks(static_cast<int>(priorities.size()), kMinPrioritiesPerTask,
                [&](int j) { computePriority(*priorities[static_cast<size_t>(j)]); });
    for (size_t i = 0; i < count; ++i) {
        SolveSolutionLayer(i, 0);
        if (afterLayer)
            afterLayer(i);
    }
}

void MultiCoreSearch::MeasureSteppedErrors()
{
    PrepareLayers(false);
    PrepareMeasures();
    // The step-scale search has usually measured every layer already: then there is nothing
    // worth a task.
    const bool allMeasured = std::all_of(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(std::min(work.size(), LayerCount())),
                                         [](const LayerWork& w) { return w.stepMeasured; });
    if (allMeasured && work.size() >= LayerCount()) {
        for (size_t i = 0; i < LayerCount(); ++i)
            MeasureLayer(i);
        return;
    }
    ForEachLayerTask([this](size_t i) { MeasureLayer(i); });
}

void MultiCoreSearch::PrepareMeasures()
{
    orientationTolerances.clear();
    positionTolerances.clear();
    for (size_t i = 0; i < LayerCount(); ++i) {
        orientationTolerances.push_back(OrientationTolerance);
        // A skeleton behind its model still shows the posture before this solver's steps.
        const bool behind = i < work.size() && work[i].skeletonBehind;
        positionTolerances.push_back(behind ? PositionToleranceAt(work[i].model.NearestPositionEffector(referencePoint))
                                            : PositionTolerance(*Layer(i), referencePoint));
    }
    for (auto* errors : {&orientationErrors, &positionErrors, &prevOrientationErrors, &prevPositionErrors})
        if (errors->size() != LayerCount())
            errors->assign(LayerCount(), UnsetError);
}

void MultiCoreSearch::MeasureLayer(size_t i)
{
    LayerWork& w = work[i];
    if (w.stepMeasured) {
        RecordErrors(i, w.stepErrors.position, w.stepErrors.orientation);
        return;
    }
    RefreshLayer(i);
    AddScaled(w.trial, w.base, Layer(i)->GetDelta());
    LayerErrors parts;
    PostureError(i, w.trial, w.worlds, &parts);
    RecordErrors(i, parts.position, parts.orientation);
}

double MultiCoreSearch::PostureError(size_t i, const Math::MatMxN& posture, std::vector<Math::Mat4x4>& worlds, LayerErrors* parts) const
{
    return work[i].model.Error(posture, worlds, parts);
}

bool MultiCoreSearch::SolveSolutionLayer(size_t i, size_t lane)
{
    SolutionLayer& layer = *Layer(i);
    work[i].stepMeasured = false;
    RefreshLayer(i);
    if (stepsFromModels)
        ComputePrioritiesFromModel(i);
    Math::MatMxN& step = deltas[i];
    FactoredProjector& projector = work[i].projector;
    projector.Reset(step.rows);
    if (work[i].base.rows != step.rows || step.cols != 1) {
        layer.GetDelta().SetZero();
        return true;
    }
    for (const auto& priority : layer.GetPriorityLayers())
        SolvePriorityLayerDampingSearch(i, lane, *priority, step, projector);
    RefPostureSearch(i, lane, step, projector);
    StepScaleSearch(i, lane, step);
    layer.GetDelta().Assign(step);
    return true;
}

void MultiCoreSearch::ComputePrioritiesFromModel(size_t i)
{
    LayerWork& w = work[i];
    const bool atFrame = GoalsAtFrame();
    for (const auto& priority : Layer(i)->GetPriorityLayers()) {
        if (atFrame && !w.model.ServesEffectorRows()) {
            priority->ComputeJacobianAndTaskForFrame();
            priority->WeightJacobianAndTask();
            continue;
        }
        priority->ComputeJacobianAndTaskWith(
            [&w](Effector& e, Math::MatMxN& jacobian, Math::MatMxN& task, const EffectorGoal& goal) {
                double norm = 0.0;
                if (w.model.WriteEffectorRows(e, goal, w.base, jacobian, task, norm))
                    return norm;
                e.ComputeJacobian(jacobian);
                return e.ComputeTaskErrorToward(task, goal);
            },
            atFrame);
        priority->WeightJacobianAndTask();
    }
}

template <class Prepare, class PartsOf>
std::vector<double> MultiCoreSearch::EvaluateCandidates(size_t i, const LayerPostureModel::SharedRow& row, int count, RowChoice choice,
                                                        double tolerance, Prepare&& prepare, PartsOf&& partsOf)
{
    constexpr double none = std::numeric_limits<double>::infinity();
    constexpr int lanes = LayerPostureModel::kLanes;
    std::vector<double> errors(static_cast<size_t>(std::max(count, 0)), none);
    const LayerPostureModel& model = work[i].model;
    if (!cutLosingCandidates || BlockCount(count, kMinCandidatesPerTask) > 1) {
        RunInBlocks(count, kMinCandidatesPerTask, [&](int k) {
            TrialScratch& trial = ThreadTrialScratch();
            if (prepare(k, trial.posture))
                errors[static_cast<size_t>(k)] = model.Error(trial.posture, row, trial.worlds, partsOf(k));
        });
        return errors;
    }
    TrialScratch& trial = ThreadTrialScratch();
    // Measures candidates first … end - 1 together against bound; true when one is below it.
    const auto batch = [&](int first, int end, double bound) {
        const Math::MatMxN* postures[lanes];
        LayerErrors* parts[lanes];
        int index[lanes];
        int n = 0;
        for (int k = first; k < end; ++k)
            if (prepare(k, trial.lanes[n])) {
                postures[n] = &trial.lanes[n];
                parts[n] = partsOf(k);
                index[n++] = k;
            }
        double results[lanes];
        model.Errors(postures, n, row, bound, trial.laneScratch, results, parts);
        bool below = false;
        for (int m = 0; m < n; ++m) {
            errors[static_cast<size_t>(index[m])] = results[m];
            below = below || results[m] < bound;
        }
        return below;
    };
    if (choice == RowChoice::LastBelow) {
        for (int end = count; end > 0; end -= lanes)
            if (batch(std::max(0, end - lanes), end, tolerance))
                break;
        return errors;
    }
    double best = UnsetError;
    bool found = false;
    for (int first = 0; first < count; first += lanes) {
        const int end = std::min(count, first + lanes);
        batch(first, end, found ? best - 1e-6 : none);
        for (int k = first; k < end; ++k)
            if (errors[static_cast<size_t>(k)] < best - 1e-6) {
                best = errors[static_cast<size_t>(k)];
                found = true;
            }
    }
    return errors;
}

void MultiCoreSearch::SolvePriorityLayerDampingSearch(size_t i, size_t lane, PriorityLayer& priority, Math::MatMxN& dq, FactoredProjector& p)
{
    const SolutionLayer& layer = *Layer(i);
    const Math::MatMxN& jt = priority.GetJacobian();
    const uint32_t dofs = jt.rows;
    const uint32_t rows = jt.cols;
    const int count = Positive(dampingSteps);
    // Without a search, or with sizes that do not fit, the projector is not narrowed.
    if (count == 0 || dofs == 0 || rows == 0 || p.Size() != dofs || dq.rows != dofs || dq.cols != 1 || priority.GetTask().rows != rows)
        return;

    // What the layers before left of this task, and the projected Jacobian's decomposition.
    Lane& buffers = lanes[lane];
    p.ApplyToColumns(jt, buffers.projectedJacobian);
    ProjectedLayer& projected = buffers.decomposition;
    DecomposeProjection(buffers.projectedJacobian, projected);
    Math::MatMxN& r = buffers.residual;
    ComputeResidual(priority, dq, r);
    const Math::MatMxN& dofSide = projected.DofSide();
    const Math::MatMxN& taskSide = projected.TaskSide();
    const uint32_t n = projected.s.rows;
    const std::vector<double>& values = projected.values;
    const double smin = projected.smin;
    const bool weighted = layer.GetUseJointWeights();
    if (weighted)
        std::fputs("Using Joint Weights in IK solution\n", stdout);
    const double threshold = std::max(static_cast<double>(r.FrobeniusNorm()), 0.03 * priority.GetChainLength());

    // The candidates share the projected residual w = (task-side vectors)ᵀ r, so a candidate's
    // step is Σ_j (dof-side column j) x damped_j x w_j: N x n multiply-adds over contiguous
    // columns (the dof side transposed once per row). The joint weights scale the rows of
    // the pseudo-inverse, which is scaling the rows of its product with r.
    std::vector<double> w(n, 0.0);
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t t = 0; t < rows; ++t)
            w[j] += static_cast<double>(taskSide.Row(t)[j]) * r.Row(t)[0];
    EnsureSize(buffers.dofSideColumns, n, dofs);
    // A candidate's step is 0 at the DOFs where every dof-side vector is (the joints no chain of
    // this priority reaches, when the layers before left them alone): the candidates share them.
    // The DOFs from firstDof to endDof hold every element that is not 0: outside them a finite
    // factor adds only zeros to a candidate's step.
    buffers.varies.assign(dofs, 0);
    bool share = !weighted && std::all_of(w.begin(), w.end(), [](double x) { return std::isfinite(x); });
    uint32_t firstDof = dofs, endDof = 0;
    for (uint32_t d = 0; d < dofs; ++d)
        for (uint32_t j = 0; j < n; ++j) {
            const float value = dofSide.Row(d)[j];
            buffers.dofSideColumns.Row(j)[d] = value;
            if (!(value == 0.0f)) {
                buffers.varies[d] = 1;
                firstDof = std::min(firstDof, d);
                endDof = d + 1;
            }
            share = share && std::isfinite(value);
        }
    AddScaled(buffers.current, work[i].base, dq);
    ShareCandidateRow(i, buffers, buffers.current, share);
    // Candidates of the same damping factor (every factor of a threshold at or below smin is 0)
    // take the same step: only the first of them is measured, the others take its error, the
    // very bits they would measure.
    std::vector<double> lambdas(static_cast<size_t>(count));
    std::vector<int> firstAlike(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        lambdas[static_cast<size_t>(k)] = DampingFactor(smin, OpenRowValue(dampingMin, dampingMax, k, count) * threshold);
        const auto alike = std::find(lambdas.begin(), lambdas.begin() + k, lambdas[static_cast<size_t>(k)]);
        firstAlike[static_cast<size_t>(k)] = alike == lambdas.begin() + k ? k : static_cast<int>(alike - lambdas.begin());
    }
    const auto prepare = [&](int k, Math::MatMxN& posture) {
        CandidateSlot& slot = Slot(lane, k);
        const double lambda = lambdas[static_cast<size_t>(k)];
        slot.damped.assign(n, 0.0);
        for (uint32_t j = 0; j < n; ++j) {
            const double d = static_cast<float>(values[j] * values[j]) + lambda * lambda;
            if (d > 0.0)
                slot.damped[j] = static_cast<float>(values[j] / d);
        }
        EnsureSize(slot.step, dofs, 1);
        float* step = slot.step.data;
        std::fill_n(step, dofs, 0.0f);
        for (uint32_t j = 0; j < n; ++j) {
            const float factor = static_cast<float>(slot.damped[j] * w[j]);
            if (factor == 0.0f)
                continue;
            const float* column = buffers.dofSideColumns.Row(j);
            const bool finite = std::isfinite(factor);
            for (uint32_t d = finite ? firstDof : 0, end = finite ? endDof : dofs; d < end; ++d)
                step[d] += column[d] * factor;
        }
        if (weighted)
            priority.ApplyJointWeights(slot.step);
        // Taken from the first alike below (it is never chosen: it ties an earlier one).
        if (firstAlike[static_cast<size_t>(k)] != k)
            return false;
        AddScaled(posture, buffers.current, slot.step);
        return true;
    };
    std::vector<double> errors = EvaluateCandidates(i, buffers.sharedRow, count, RowChoice::Best, 0.0, prepare, [](int) { return nullptr; });
    for (int k = 0; k < count; ++k)
        errors[static_cast<size_t>(k)] = errors[static_cast<size_t>(firstAlike[static_cast<size_t>(k)])];
    const CandidateSlot& used = Slot(lane, DampingCandidateUsed(errors));
    dq.AddInPlace(used.step);

    // The directions the used candidate kept leave the null space (unweighted, undamped vectors).
    p.NarrowByColumns(dofSide, used.damped);
}

void MultiCoreSearch::ShareCandidateRow(size_t i, Lane& lane, const Math::MatMxN& start, bool share)
{
    if (!share) {
        lane.sharedRow.usable = false;
        return;
    }
    // A candidate's value at a shared DOF is start's plus a zero step, as AddScaled adds it.
    EnsureSize(lane.rowPosture, start.rows, start.cols);
    for (uint64_t k = 0; k < start.ElementCount(); ++k)
        lane.rowPosture.data[k] = start.data[k] + 0.0f;
    work[i].model.ShareRow(lane.rowPosture, lane.varies, lane.sharedRow);
}

void MultiCoreSearch::RefPostureSearch(size_t i, size_t lane, Math::MatMxN& dq, FactoredProjector& p)
{
    const SolutionLayer& layer = *Layer(i);
    const auto* references = layer.GetRefPostures();
    const int count = Positive(refGainSteps);
    if (!layer.GetUseRefPos() || !references || count == 0 || p.Size() != dq.rows)
        return;
    const double tolerance = i < positionTolerances.size() ? positionTolerances[i] : UnsetError;
    Lane& buffers = lanes[lane];
    for (size_t h = 0; h < references->size(); ++h) {
        AddScaled(buffers.current, work[i].base, dq);
        RefPostureDifference(buffers.pull, layer.GetEffectors(), buffers.current, (*references)[h]);
        const double length = Norm(buffers.pull);
        if (length == 0.0)
            continue;
        // Every DOF may vary: the row shares nothing, but its candidates may stop early.
        buffers.varies.assign(buffers.current.rows, 1);
        ShareCandidateRow(i, buffers, buffers.current, cutLosingCandidates);
        const auto prepare = [&](int k, Math::MatMxN& posture) {
            CandidateSlot& slot = Slot(lane, k);
            p.Apply(buffers.pull, ClosedRowValue(refGainMin, refGainMax, k, count), slot.step);
            if (Norm(slot.step) > 1e-5)
                AddScaled(posture, buffers.current, slot.step);
            else
                CopyInto(posture, buffers.current);
            return true;
        };
        const std::vector<double> errors =
            EvaluateCandidates(i, buffers.sharedRow, count, RowChoice::LastBelow, tolerance, prepare, [](int) { return nullptr; });
        const CandidateSlot& used = Slot(lane, LastCandidateBelow(errors, tolerance));
        if (Norm(used.step) > 1e-5)
            dq.AddInPlace(used.step);
        if (h + 1 == references->size())
            continue;
        // The next posture pulls only in directions this one left free.
        p.Apply(buffers.pull, 1.0 / length, buffers.projectedPull);
        const double uLength = Norm(buffers.projectedPull);
        if (uLength == 0.0)
            continue;
        p.NarrowByScaledVector(buffers.projectedPull, uLength);
    }
}

void MultiCoreSearch::StepScaleSearch(size_t i, size_t lane, Math::MatMxN& dq)
{
    const int count = Positive(stepScaleSteps);
    if (count == 0)
        return;
    // The DOFs no step moved keep their base values in every candidate (a -0 step keeps a -0
    // base, which the shared base + 0 would not).
    Lane& buffers = lanes[lane];
    buffers.varies.assign(dq.rows, 0);
    bool share = dq.cols == 1 && dq.rows == work[i].base.rows;
    for (uint32_t d = 0; d < dq.rows && share; ++d) {
        buffers.varies[d] = dq.data[d] != 0.0f || std::signbit(dq.data[d]);
        share = std::isfinite(dq.data[d]);
    }
    ShareCandidateRow(i, buffers, work[i].base, share);
    // Only the chosen candidate's parts are kept: those of one cut short are never read.
    const auto prepare = [&](int k, Math::MatMxN& posture) {
        AddScaled(posture, work[i].base, dq, static_cast<float>(OpenRowValue(stepScaleMin, stepScaleMax, k, count)));
        return true;
    };
    const std::vector<double> errors = EvaluateCandidates(i, buffers.sharedRow, count, RowChoice::Best, 0.0, prepare,
                                                          [&](int k) { return &Slot(lane, k).errors; });
    const int best = BestCandidate(errors);
    // Scaling in place gives the same floats as the candidate's base + scale x dq.
    dq.ScaleInPlace(static_cast<float>(OpenRowValue(stepScaleMin, stepScaleMax, best, count)));
    work[i].stepErrors = Slot(lane, best).errors;
    work[i].stepMeasured = true;
}

void MultiCoreSearch::ForgetStepState()
{
    for (LayerWork& w : work) {
        w.stepMeasured = false;
        w.onlyJointMapCommitted = false;
        w.baseCurrent = false;
        w.skeletonBehind = false;
    }
}

} // namespace TAVO::IKSolver
