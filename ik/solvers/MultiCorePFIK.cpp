#include "ik/solvers/MultiCorePFIK.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/solvers/IndependentRounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

namespace TAVO::IKSolver {

namespace {

// Creates table[frame] when missing (on the calling thread only).
template <class Table>
void EnsureFrame(Table* table, double frame)
{
    if (table)
        (*table)[frame];
}

// Creates table[frame][joint] with fallback for every joint missing and passes each slot's entry
// to take(slot, entry) (null without a table); table[frame] exists. When the frame's map holds
// exactly the joints (as the tables a trajectory solve is given do), it is walked in its key
// order beside the slots sorted by joint instead of searched per joint. Tasks may enter joints at
// the same time only into different frames.
template <class Table, class Value, class Take>
void EnsureFrameEntries(Table* table, double frame, const std::vector<JointPtr>& joints, const std::vector<int>& slotsByJoint,
                        const Value& fallback, Take&& take)
{
    if (!table) {
        for (size_t slot = 0; slot < joints.size(); ++slot)
            take(slot, static_cast<Value*>(nullptr));
        return;
    }
    auto& map = table->find(frame)->second;
    if (map.size() == slotsByJoint.size() && slotsByJoint.size() == joints.size()) {
        auto entry = map.begin();
        size_t k = 0;
        for (; k < slotsByJoint.size() && entry->first == joints[static_cast<size_t>(slotsByJoint[k])]; ++k, ++entry)
            take(static_cast<size_t>(slotsByJoint[k]), &entry->second);
        if (k == slotsByJoint.size())
            return;
    }
    for (size_t slot = 0; slot < joints.size(); ++slot)
        take(slot, &map.try_emplace(joints[slot], fallback).first->second);
}

} // namespace

MultiCorePFIK::MultiCorePFIK(Tasks::TaskPool& pool_) : MultiCoreSearch(pool_) {}

MultiCorePFIK::~MultiCorePFIK() = default;

void MultiCorePFIK::SetSearchSampleCounts(int dampingSteps_, int refGainSteps_, int stepScaleSteps_)
{
    dampingSteps = dampingSteps_;
    refGainSteps = refGainSteps_;
    stepScaleSteps = stepScaleSteps_;
}

void MultiCorePFIK::SetSearchRanges(double dampingMin_, double dampingMax_, double refGainMin_, double refGainMax_,
                                    double stepScaleMin_, double stepScaleMax_)
{
    dampingMin = dampingMin_;
    dampingMax = dampingMax_;
    refGainMin = refGainMin_;
    refGainMax = refGainMax_;
    stepScaleMin = stepScaleMin_;
    stepScaleMax = stepScaleMax_;
}

void MultiCorePFIK::SolveFrames(const std::function<void(size_t)>& afterSolve)
{
    if (SolveFramesInOnePass(afterSolve))
        return;
    SolveFramesInPasses();
    if (afterSolve)
        ForEachLayerTask([&afterSolve](size_t i) { afterSolve(i); });
}

void MultiCorePFIK::SolveFramesInPasses()
{
    if (!Init()) {
        lastIterations = 0;
        return;
    }
    Reset();
    // The iterations change neither the layers nor their joints' layout.
    const LayoutHold hold(*this);
    // Init has just read every layer's model and base from the tables, and nothing writes them
    // before the first commit: the first step need not read them again.
    const IterationRun run(*this);
    // What every iteration's passes would prepare, once: the layers' layouts hold, the entries once
    // made stay, and the tolerances are taken from the skeletons, which the solve leaves alone.
    PrepareLayers(false);
    PrepareCommits();
    PrepareMeasures();
    lastIterations = static_cast<unsigned>(IterateFrames());
}

bool MultiCorePFIK::SolveFramesInOnePass(const std::function<void(size_t)>& afterSolve)
{
    const size_t count = LayerCount();
    if (maxIterations == 0 || count == 0 || !FramesEnteredApart())
        return false;
    // The pass needs every lane's thread; the preparation below takes longer than their wake.
    const int lanes = std::max(1, std::min(ConcurrentLayers(), static_cast<int>(count)));
    WakeThreadsAhead(lanes - 1);
    // Init's and Reset's work that is not per frame, on this thread.
    entriesEnsured = false;
    cache.clear();
    refreshed.clear();
    std::vector<size_t> deferred;
    PrepareLayers(true, &deferred);
    tablesReadBy.assign(count, 0);
    std::vector<char> buildHere(count, 0);
    for (const size_t i : deferred)
        buildHere[i] = 1;
    SizeErrorsForChangeTest(savedOrientationErrors, savedPositionErrors);
    savedOrientationErrors = orientationErrors;
    savedPositionErrors = positionErrors;
    PrepareMeasures();
    nullProjectors.clear();
    deltas.resize(count);
    cache.assign(count, {});
    refreshed.assign(count, 0);

    const LayoutHold hold(*this);
    // Until a frame's first commit its tables hold what its Init measure read.
    const IterationRun run(*this);
    // Round 1 is Init's measure of the frame (settled: its errors did not change since the last
    // solve, so the solve stops there when no frame's did); round k + 1 is iteration k, the first
    // preceded by the frame's part of Reset and of the first commit's preparation.
    IndependentRounds rounds(static_cast<int>(count), maxIterations + 1);
    const auto round = [&, this](int frame, int k, int lane) {
        const auto i = static_cast<size_t>(frame);
        if (k == 1) {
            if (buildHere[i])
                BuildDeferredModel(i);
            MeasureLayer(i);
            return !(std::abs(orientationErrors[i] - savedOrientationErrors[i]) > kChangeLimit
                     || std::abs(positionErrors[i] - savedPositionErrors[i]) > kChangeLimit);
        }
        if (k == 2)
            ResetFrame(i);
        return IterateFrame(i, static_cast<size_t>(lane));
    };
    const auto finish = [&afterSolve](int frame, int) {
        if (afterSolve)
            afterSolve(static_cast<size_t>(frame));
    };
    ForEachOnLanes(lanes, lanes, [&](int, int lane) { rounds.Work(lane, round, finish); });
    rounds.RethrowFirstError();
    const int taken = rounds.Rounds();
    if (taken <= 1) {
        // Nothing changed: as after Init answered so, no entries made and nothing cached.
        cache.clear();
        refreshed.clear();
        lastIterations = 0;
        return true;
    }
    entriesEnsured = true;
    lastIterations = static_cast<unsigned>(taken - 1);
    return true;
}

void MultiCorePFIK::ResetFrame(size_t i)
{
    SolutionLayer& layer = *Layer(i);
    LayerWork& w = work[i];
    w.stepMeasured = false;
    w.onlyJointMapCommitted = false;
    w.baseCurrent = false;
    w.skeletonBehind = false;
    deltas[i] = Math::MatMxN(static_cast<uint32_t>(layer.GetDofCount()), 1);
    orientationErrors[i] = positionErrors[i] = prevOrientationErrors[i] = prevPositionErrors[i] = UnsetError;
    layer.GetDelta().SetZero();
    EnterFrameJoints(i);
    refreshed[i] = 0;
}

bool MultiCorePFIK::IterateFrame(size_t i, size_t lane)
{
    if (!work[i].model.ServesEffectorRows())
        work[i].model.PrepareEffectorRows();
    if (i < deltas.size())
        deltas[i].SetZero();
    SolveSolutionLayer(i, lane);
    MeasureLayer(i);
    CommitLayer(i);
    return LayerConverged(i, kStallFactor);
}

int MultiCorePFIK::IterateFrames()
{
    // Frames share nothing: each frame steps, measures and commits its own frame, iteration after
    // iteration, and answers whether it has converged; the stop rule over all frames is the
    // conjunction of theirs, so IndependentRounds gives each frame the iterations the lockstep
    // loop gives it without waiting for the other frames between iterations.
    IndependentRounds rounds(static_cast<int>(std::min(LayerCount(), work.size())), maxIterations);
    const auto iterate = [this](int frame, int, int lane) { return IterateFrame(static_cast<size_t>(frame), static_cast<size_t>(lane)); };
    const int lanes = std::max(1, std::min(ConcurrentLayers(), static_cast<int>(LayerCount())));
    ForEachOnLanes(lanes, lanes, [&](int, int lane) { rounds.Work(lane, iterate); });
    rounds.RethrowFirstError();
    return rounds.Rounds();
}

MultiCorePFIK::IterationRun::IterationRun(MultiCorePFIK& solver_) : solver(solver_)
{
    solver.stepsFromModels = true;
    solver.initReadStands = true;
}

MultiCorePFIK::IterationRun::~IterationRun()
{
    solver.stepsFromModels = false;
    solver.initReadStands = false;
}

int MultiCorePFIK::ConcurrentLayers() const
{
    return LargestCandidateCount() < kMinCandidatesPerTask ? GetThreadCount() : LayersAtOnce();
}

bool MultiCorePFIK::Init()
{
    entriesEnsured = false;
    cache.clear();
    refreshed.clear();
    PrepareLayers(true);
    tablesReadBy.assign(LayerCount(), 0);
    return ErrorsChangedSinceLastSolve(savedOrientationErrors, savedPositionErrors, [this] { ApplyFrameStep(); });
}

void MultiCorePFIK::Reset()
{
    entriesEnsured = false;
    cache.clear();
    refreshed.clear();
    ForgetStepState();
    ResetLayerBookkeeping();
    PrepareLayers(false);
}

void MultiCorePFIK::ComputeFrameStep()
{
    ComputeAllSteps(true);
}

void MultiCorePFIK::ApplyFrameStep()
{
    MeasureSteppedErrors();
}

void MultiCorePFIK::CommitSteps()
{
    ForgetStepState();
    PrepareLayers(false);
    PrepareCommits();
    ForEachLayerTask([this](size_t i) { CommitLayer(i); });
}

void MultiCorePFIK::PrepareCommits()
{
    // A model built anew since the entries were found has other slots: they are found again.
    const bool rebuilt = cache.size() != LayerCount()
                         || !std::equal(cache.begin(), cache.end(), work.begin(), [](const FrameCache& c, const LayerWork& w) { return c.builds == w.builds; });
    if (!entriesEnsured || rebuilt)
        EnsureEntries();
    entriesEnsured = true;
    refreshed.resize(LayerCount(), false);
}

void MultiCorePFIK::CommitLayer(size_t i)
{
    SolutionLayer& layer = *Layer(i);
    LayerWork& w = work[i];
    w.stepMeasured = false;
    // Only commits write the tables: the model and base of this step's refresh still stand.
    if (!refreshed[i])
        RefreshLayer(i);
    w.trial.Assign(w.base);
    if (layer.GetDelta().rows == w.trial.rows && layer.GetDelta().cols == w.trial.cols)
        w.trial.AddInPlace(layer.GetDelta());
    // The values written are kept as the tables' lookups give them (a missing table gives the
    // neutral value), so that the next refresh need not look them up.
    FrameCache& values = cache[i];
    const size_t count = w.model.JointCount();
    values.decomposed.resize(count);
    values.worldChanged.resize(count);
    const double guard = w.model.Locals(w.trial, values.locals);
    // After this solve's first commit of the frame, its entries hold what that commit wrote (only
    // commits write them): a joint whose local and parent world stand keeps its entries as they are.
    const bool written = values.valid;
    for (size_t slot = 0; slot < count; ++slot) {
        // Row decomposition: the inverse of the ComposeSRT the tables are read with. A local
        // the last commit decomposed already (a joint the step does not move) keeps its parts.
        FrameCache::Decomposed& parts = values.decomposed[slot];
        const Math::Mat4x4& local = values.locals[slot];
        const bool localChanged = !parts.valid || std::memcmp(&local, &parts.local, sizeof local) != 0;
        if (localChanged) {
            local.DecomposeRows(parts.rotation, parts.scale, parts.translation);
            parts.local = local;
            parts.valid = true;
        }
        // The same local under the same parent world: the same products, the same world.
        const int parent = w.model.ParentSlot(slot);
        values.worldChanged[slot] = !written || localChanged || (parent >= 0 && values.worldChanged[static_cast<size_t>(parent)]);
        const FrameCache::Entries& entry = values.entries[slot];
        if (!written || localChanged) {
            values.rotations[slot] = entry.rotation ? (*entry.rotation = parts.rotation) : Math::Quaternion();
            values.translations[slot] = entry.translation ? (*entry.translation = parts.translation) : Math::Vec3();
            values.scales[slot] = entry.scale ? (*entry.scale = parts.scale) : Math::Vec3(1.0, 1.0, 1.0);
        }
    }
    // Only the changed worlds are computed, from the kept ones of the last commit, when that
    // commit's worlds all came from the affine products; else all of them as Worlds gives them.
    if (!(written && values.affineWorlds))
        std::fill(values.worldChanged.begin(), values.worldChanged.end(), 1);
    values.affineWorlds = w.model.WorldsFromLocals(values.locals, guard, values.worldChanged, values.worlds);
    if (!values.affineWorlds)
        w.model.Worlds(w.trial, values.worlds);
    for (size_t slot = 0; slot < count; ++slot)
        if (Math::Mat4x4* world = values.entries[slot].world; world && values.worldChanged[slot])
            *world = values.worlds[slot];
    values.valid = true;
    refreshed[i] = false;
    if (i < tablesReadBy.size())
        tablesReadBy[i] = 0;
}

void MultiCorePFIK::EnsureEntries()
{
    // The frames are entered here; then each layer enters its joints into its own frame's maps
    // as a task, unless two layers share a frame (and so maps): then all is done here.
    std::set<std::tuple<const void*, double>> frames;
    bool shared = false;
    for (size_t i = 0; i < LayerCount(); ++i) {
        SolutionLayer& layer = *Layer(i);
        const double frame = layer.GetFrame();
        for (const void* table : {static_cast<const void*>(layer.GetFrameRotations()), static_cast<const void*>(layer.GetFrameTranslations()),
                                  static_cast<const void*>(layer.GetFrameScales()), static_cast<const void*>(layer.GetFrameWorldTransforms())})
            shared = shared || (table && !frames.emplace(table, frame).second);
        EnsureFrame(layer.GetFrameRotations(), frame);
        EnsureFrame(layer.GetFrameTranslations(), frame);
        EnsureFrame(layer.GetFrameScales(), frame);
        EnsureFrame(layer.GetFrameWorldTransforms(), frame);
    }
    // Entries are never removed while the solve runs, so their addresses are kept for the commits.
    cache.assign(LayerCount(), {});
    if (shared) {
        for (size_t i = 0; i < LayerCount(); ++i)
            EnterFrameJoints(i);
    } else {
        ForEachLayerTask([this](size_t i) { EnterFrameJoints(i); });
    }
}

bool MultiCorePFIK::FramesEnteredApart() const
{
    std::set<std::tuple<const void*, double>> frames;
    for (size_t i = 0; i < LayerCount(); ++i) {
        const SolutionLayer& layer = *Layer(i);
        const double frame = layer.GetFrame();
        const auto apart = [&](const auto* table) { return !table || (table->count(frame) != 0 && frames.emplace(table, frame).second); };
        if (!apart(layer.GetFrameRotations()) || !apart(layer.GetFrameTranslations()) || !apart(layer.GetFrameScales())
            || !apart(layer.GetFrameWorldTransforms()))
            return false;
    }
    return true;
}

void MultiCorePFIK::EnterFrameJoints(size_t i)
{
    SolutionLayer& layer = *Layer(i);
    const double frame = layer.GetFrame();
    FrameCache& values = cache[i];
    const auto& joints = work[i].model.Joints();
    values.builds = work[i].builds;
    values.entries.resize(joints.size());
    const auto& slotsByJoint = work[i].model.SlotsByJoint();
    EnsureFrameEntries(layer.GetFrameRotations(), frame, joints, slotsByJoint, Math::Quaternion(),
                       [&](size_t slot, Math::Quaternion* entry) { values.entries[slot].rotation = entry; });
    EnsureFrameEntries(layer.GetFrameTranslations(), frame, joints, slotsByJoint, Math::Vec3(),
                       [&](size_t slot, Math::Vec3* entry) { values.entries[slot].translation = entry; });
    EnsureFrameEntries(layer.GetFrameScales(), frame, joints, slotsByJoint, Math::Vec3(1.0, 1.0, 1.0),
                       [&](size_t slot, Math::Vec3* entry) { values.entries[slot].scale = entry; });
    EnsureFrameEntries(layer.GetFrameWorldTransforms(), frame, joints, slotsByJoint, Math::Mat4x4(),
                       [&](size_t slot, Math::Mat4x4* entry) { values.entries[slot].world = entry; });
    values.rotations.resize(joints.size());
    values.translations.resize(joints.size());
    values.scales.resize(joints.size());
    // Where each joint-map joint sits among the model's joints (none: outside the model).
    values.mappedSlots.clear();
    for (const auto& joint : layer.GetJointMap()) {
        const auto at = std::find(joints.begin(), joints.end(), joint);
        values.mappedSlots.push_back(at == joints.end() ? FrameCache::kNoSlot : static_cast<size_t>(at - joints.begin()));
    }
}

bool MultiCorePFIK::FramesConverged(int) const
{
    return ConvergedByTolerance(kStallFactor);
}

void MultiCorePFIK::RefreshLayer(size_t i)
{
    const SolutionLayer& layer = *Layer(i);
    if (i < refreshed.size())
        refreshed[i] = true;
    if (i >= cache.size() || !cache[i].valid || cache[i].builds != work[i].builds) {
        const bool read = i < tablesReadBy.size() && tablesReadBy[i] == work[i].builds;
        if (read && initReadStands)
            return;
        work[i].model.RefreshFromTables(layer);
        work[i].base = FramePosture(layer);
        if (i < tablesReadBy.size())
            tablesReadBy[i] = work[i].builds;
        return;
    }
    // Since this solver's last commit nothing wrote the layer's entries: its own values stand.
    const FrameCache& values = cache[i];
    work[i].model.RefreshFromValues(layer.GetParentWorld(), values.rotations, values.translations, values.scales);
    const double frame = layer.GetFrame();
    work[i].base = FramePostureFrom(
        layer,
        [&](const JointPtr& joint, size_t k) {
            const size_t slot = values.mappedSlots[k];
            return slot == FrameCache::kNoSlot ? LookupAtFrame(layer.GetFrameRotations(), frame, joint, Math::Quaternion())
                                               : values.rotations[slot];
        },
        [&](const JointPtr& joint, size_t k) {
            const size_t slot = values.mappedSlots[k];
            return slot == FrameCache::kNoSlot ? LookupAtFrame(layer.GetFrameTranslations(), frame, joint, Math::Vec3())
                                               : values.translations[slot];
        });
}

Math::MatMxN MultiCorePFIK::FramePosture(const SolutionLayer& layer)
{
    // The frame's maps are found once, then each joint in them (LookupAtFrame, split in two).
    const JointRotationMap* rotations = MapsAtFrame(layer.GetFrameRotations(), layer.GetFrame());
    const JointVectorMap* translations = MapsAtFrame(layer.GetFrameTranslations(), layer.GetFrame());
    return FramePostureFrom(
        layer, [&](const JointPtr& joint, size_t) { return LookupOr(rotations, joint, Math::Quaternion()); },
        [&](const JointPtr& joint, size_t) { return LookupOr(translations, joint, Math::Vec3()); });
}

template <class RotationOf, class TranslationOf>
Math::MatMxN MultiCorePFIK::FramePostureFrom(const SolutionLayer& layer, RotationOf&& rotationOf, TranslationOf&& translationOf)
{
    const auto& jointMap = layer.GetJointMap();
    const int n = Skeleton::Skel::GetDOFCountForJointMap(jointMap);
    Math::MatMxN values(static_cast<uint32_t>(n), 1);
    size_t k = 0;
    for (const auto& joint : jointMap) {
        const size_t position = k++;
        const auto constraint = joint->GetAnatomicalJoint();
        const int c = joint->GetChainDOFIndex();
        if (!constraint || c < 0 || c + constraint->GetDOFCount() > n)
            continue;
        const Math::Mat3x3 axesT = constraint->GetLocalAxisOfRotation().Transpose();
        const Math::Quaternion q = rotationOf(joint, position);
        Math::Quaternion p = constraint->GetOrientMatrix().Transpose().Multiply(q.ToMat4x4()).ToQuaternion().TransformAxis(axesT);
        if (p.w < 0.0)
            p.Negate();
        const Math::Vec3 v = p.ToRotationVector();
        for (int d = 0; d < 3; ++d)
            values.Row(c + d)[0] = static_cast<float>(v.At(d));
        if (constraint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF)) {
            const Math::Vec3 t = translationOf(joint, position).MultiplyMat3x3(axesT);
            for (int d = 0; d < 3; ++d)
                values.Row(c + 3 + d)[0] = static_cast<float>(t.At(d));
        }
    }
    return values;
}

void MultiCorePFIK::FrameLocalTransforms(JointMatrixMap& out, const Math::MatMxN& posture, const SolutionLayer& layer)
{
    LayerPostureModel model;
    model.Build(layer, false);
    model.RefreshFromTables(layer);
    for (size_t slot = 0; slot < model.JointCount(); ++slot)
        out[model.Joints()[slot]] = model.Local(slot, posture);
}

} // namespace TAVO::IKSolver
