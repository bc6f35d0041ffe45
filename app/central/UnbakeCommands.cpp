// Key reduction of the key editor's active curves: the controller's entry points, the curve and
// pose jobs, and their end callback.
#include "app/central/UnbakeCommands.h"

#include "app/central/TAVOCentral.h"
#include "app/central/TimedSceneHold.h"
#include "ik/unbake/UnbakeKeys.h"

#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/curves/KeyReduction.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/tasks/TaskPool.h"
#include "core/utils/HighResTimer.h"
#include "ik/opencl/CLLibrary.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

namespace TAVO::Central {

namespace Unbake {

namespace {

using Curve = Animation::InterpBezierAC<double>;
using CurveNode = SG::SGInterpBezierAC<double>;
namespace AnimIO = SG::AnimIO;

// Cleared when OpenCL fails a key choice: later pose jobs of the process go to the processor.
std::atomic<bool> openclUsableForUnbake{true};

// The longest hold of GlobalSceneMutex by the current (last) job, for its benchmark.
std::atomic<std::int64_t> longestHoldNanos{0};

// GlobalSceneMutex for one slice of a job, timed.
struct SceneHold : TimedSceneHold {
    SceneHold() : TimedSceneHold(longestHoldNanos) {}
};

// A curve a job works on: found again by UUID under the lock, and only while the node still wraps
// the same curve object (a new scene or an undo replaces it).
struct HeldCurve {
    std::string uuid;
    // Shared ownership keeps the object alive for the whole job, so its address can't be reused by
    // a new curve and comparing pointers is a reliable test for "still the same curve".
    std::shared_ptr<Curve> object;
};

// Returns null when the UUID is gone, belongs to another node type or now wraps a different curve.
// The pointer is meant for use under the current hold; after releasing the lock, look the curve up
// again.
CurveNode* FindHeldCurveLocked(const HeldCurve& held)
{
    auto* node = dynamic_cast<CurveNode*>(SG::SceneGraph::GetInstance()->GetSGNode(held.uuid));
    if (!node || node->GetCurve() != held.object)
        return nullptr;
    return node;
}

// UUIDs without a matching node or without a curve are dropped, so the result can be shorter than
// the input and its indices need not match. Order is kept and duplicates are not filtered.
std::vector<HeldCurve> HoldCurvesLocked(const std::vector<std::string>& uuids)
{
    std::vector<HeldCurve> held;
    for (const std::string& uuid : uuids)
        if (auto* node = dynamic_cast<CurveNode*>(SG::SceneGraph::GetInstance()->GetSGNode(uuid)))
            if (std::shared_ptr<Curve> curve = node->GetCurve())
                held.push_back({uuid, std::move(curve)});
    return held;
}

// Hands the keys out by value, which lets the jobs go on calculating after they have released the
// lock.
Math::CPs<double> KeysLocked(const CurveNode& node)
{
    return AnimIO::Read<Math::CPs<double>>(node, "ControlPoints");
}

// Replaces the keys of [first, last] by replacement and lets the curve push its new value.
void WriteReducedKeysLocked(CurveNode& node, double first, double last,
                            const std::vector<Math::ControlPoint<double>>& replacement)
{
    // Reads the keys afresh instead of using the job's earlier copy, so that edits made meanwhile
    // outside the range are kept. Reading and writing happen under the caller's one hold, with no
    // gap for another change between them.
    AnimIO::Write(node, "ControlPoints", Animation::ReplaceKeysInRange(KeysLocked(node), first, last, replacement));
    if (SG::SGBaseAttribute* written = node.GetAttribute("ControlPoints"))
        written->MarkDirty();
    // The flag is set before ForceUpdate is read; that read is made for its effect, and its value
    // is discarded.
    AnimIO::Write(node, "ForceUpdateOutput", true);
    (void)AnimIO::Read<bool>(node, "ForceUpdate");
}

// Works in three phases: copy the keys under a short hold, reduce them with no lock held, then
// lock again to write. The slow part thus doesn't block other users of the scene.
void ReduceCurveTask(const HeldCurve& held, float start, float end, float quality)
{
    Math::CPs<double> keys;
    {
        SceneHold hold;
        const CurveNode* node = FindHeldCurveLocked(held);
        if (!node)
            return;
        keys = KeysLocked(*node);
    }
    const std::vector<Math::ControlPoint<double>> reduced = Animation::ReduceKeysInRange(keys, start, end, quality);
    // An empty result means no replacement, so the curve keeps its keys; writing it would clear
    // the range instead.
    if (reduced.empty())
        return;
    // The curve has to be found a second time, because the scene was unlocked during the reduction
    // and the node may have been removed or given another curve.
    SceneHold hold;
    if (CurveNode* node = FindHeldCurveLocked(held))
        WriteReducedKeysLocked(*node, start, end, reduced);
    else
        spdlog::warn("Unbake: curve {} went away during the job; skipped", held.uuid);
}

// Follows the same copy, calculate and write phases as ReduceCurveTask, but takes its key times
// from outside so that the curves of one pose job get keys at the same times. keyTimes must not be
// empty and must be ascending, since its first and last entries bound the replaced range.
void RebuildPoseCurveTask(const HeldCurve& held, const std::vector<double>& keyTimes)
{
    Curve snapshot(held.object->GetName());
    {
        SceneHold hold;
        const CurveNode* node = FindHeldCurveLocked(held);
        if (!node)
            return;
        snapshot.SetCPs(KeysLocked(*node));
    }
    std::vector<Math::ControlPoint<double>> rebuilt;
    // Caught inside the task, so that a curve that can't be rebuilt is left as it was while the
    // job's other curves carry on.
    try {
        rebuilt = Animation::RebuildKeysAtTimes(snapshot, keyTimes);
    } catch (const std::exception& e) {
        spdlog::critical("UnBakePoseTF had an error : {}", e.what());
        return;
    }
    if (rebuilt.empty())
        return;
    SceneHold hold;
    if (CurveNode* node = FindHeldCurveLocked(held))
        WriteReducedKeysLocked(*node, keyTimes.front(), keyTimes.back(), rebuilt);
    else
        spdlog::warn("Unbake: curve {} went away during the job; skipped", held.uuid);
}

// One active curve of the pose job as the sampling reads it.
struct SampledCurve {
    HeldCurve held;
    // A private copy of the curve with the keys as read under the lock; sampling evaluates this
    // copy and not the scene's object.
    std::shared_ptr<Curve> snapshot;
    double inVal = 0.0;
    double weight = 1.0;
    int layerType = 2;
    // Enters the sampled table alone. The new keys are rebuilt from the curve's own unscaled keys,
    // so the factor doesn't have to be divided out again.
    double scale = 1.0;
};

// The node's output rule for a curve value v.
double CombineLikeTheNode(const SampledCurve& c, double v)
{
    switch (c.layerType) {
    case 2:
        return c.inVal + c.weight * v;
    case 3:
        return c.weight * v;
    default:
        return c.inVal;
    }
}

// Whether adding step to a single-precision time anywhere between start and end moves it.
bool StepAdvances(float start, float end, float step)
{
    if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(end))
        return false;
    const float widest = std::max(std::abs(start), std::abs(end));
    return widest + step != widest && -widest + step != -widest;
}

// Nothing ends the job silently, while StepTooSmall and TooManyFrames are reported to the user.
// The output arguments may be partly filled in these cases and count only with Done.
enum class Sampling { Done, Nothing, StepTooSmall, TooManyFrames };

// Steps 1-4 of the pose job, under the lock: the curves, the knot set, the frame table.
Sampling SamplePosesLocked(const std::vector<std::string>& uuids, float quality, std::vector<SampledCurve>& curves,
                           Common::Utils::FrameTable& frames, std::vector<double>& times)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    if (!settings)
        return Sampling::Nothing;
    // Merges the key times of the curves, counting shared ones once: keys at 0 and 10 on one curve
    // and 0 and 20 on another give three knots.
    std::set<double> knots;
    for (HeldCurve& held : HoldCurvesLocked(uuids)) {
        // Dereferenced without a test because the curve was collected under this same hold, so the
        // lookup can't have changed since.
        const CurveNode& node = *FindHeldCurveLocked(held);
        SampledCurve c{held, std::make_shared<Curve>(held.object->GetName())};
        c.snapshot->SetCPs(KeysLocked(node));
        for (const Math::ControlPoint<double>& key : c.snapshot->GetKeysRef().cps)
            knots.insert(key.knot);
        c.inVal = AnimIO::Read<double>(node, "InVal");
        c.weight = AnimIO::Read<double>(node, "Weight");
        c.layerType = static_cast<int>(AnimIO::Read<Animation::AnimationLayerType>(node, "AnimationLayerType"));
        const std::string name = held.object->GetName();
        // Translations are in metres beside rotations in degrees: weigh them up in the choice only.
        c.scale = name == "TransX" || name == "TransY" || name == "TransZ" ? 1000.0 : 1.0;
        curves.push_back(std::move(c));
    }
    // With two distinct key times or fewer there is nothing between the ends to leave out.
    if (knots.size() <= 2)
        return Sampling::Nothing;
    const SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    const double step = timeline ? AnimIO::Read<double>(*timeline, "Snapping") : AnimIO::Read<double>(*settings, "GhostSnap");
    double start = AnimIO::Read<double>(*settings, "GhostStart");
    double end = AnimIO::Read<double>(*settings, "GhostEnd");
    // Narrows the range to where keys exist: with knots from 5 to 80, a ghost range of 0 to 100 is
    // sampled from 5 to 80.
    if (start < *knots.begin())
        start = *knots.begin();
    if (end >= *knots.rbegin())
        end = *knots.rbegin();
    // Converted before the check because the loop below counts in single precision; the check has
    // to see the same rounded numbers.
    const float fstep = static_cast<float>(step);
    const float fstart = static_cast<float>(start);
    const float fend = static_cast<float>(end);
    if (!StepAdvances(fstart, fend, fstep))
        return Sampling::StepTooSmall;
    // Rounding can make a step advance by up to twice its size or by as little as half of it.
    const double rows = std::max(0.0, (double(fend) - double(fstart)) / double(fstep)) * 2.0 + 2.0;
    // An upper bound with room for rounding: 0 to 100 in steps of 1 gives 100 * 2 + 2 = 202, while
    // the loop makes 100 rows. The cap at 1e12 keeps the conversion to an integer in range.
    const auto maxRows = static_cast<std::size_t>(std::min(rows, 1e12));
    // A quality that isn't finite counts as a full share here, which makes the size estimate the
    // largest one.
    const double keyShare = std::isfinite(quality) ? std::clamp(double(quality), 0.0, 1.0) : 1.0;
    // Tested before the first row is allocated, with half the bound as the expected frame count:
    // 101 frames in the example above, and 25 keys at a quality of 0.25.
    if (!Common::Utils::UnbakeTablesFit(maxRows / 2, static_cast<std::size_t>(double(maxRows / 2) * keyShare)))
        return Sampling::TooManyFrames;
    // Makes one row per time and one column per curve, in the order of curves. The end time itself
    // gets no row. times grows together with frames, so that a row index can be turned back into a
    // time later.
    for (float t = fstart; t < fend; t += fstep) {
        if (frames.size() >= maxRows)
            return Sampling::TooManyFrames;
        std::vector<double> row;
        row.reserve(curves.size());
        for (const SampledCurve& c : curves)
            row.push_back(CombineLikeTheNode(c, c.snapshot->Evaluate(double(t), Math::InterpolationType::Bezier, true)) * c.scale);
        frames.push_back(std::move(row));
        times.push_back(t);
    }
    return Sampling::Done;
}

// Samples under a single hold, so that the rows describe one state of the scene, then chooses keys
// without the lock and rebuilds the curves as separate tasks. Exceptions from here are caught in
// ReducePoses.
void ReducePosesUnguarded(const std::vector<std::string>& uuids, float quality, bool useOpenCL)
{
    std::vector<SampledCurve> curves;
    Common::Utils::FrameTable frames;
    std::vector<double> times;
    Sampling sampled = Sampling::Nothing;
    {
        SceneHold hold;
        sampled = SamplePosesLocked(uuids, quality, curves, frames, times);
    }
    if (sampled == Sampling::StepTooSmall || sampled == Sampling::TooManyFrames) {
        LogToGUI(sampled == Sampling::StepTooSmall ? StepTooSmallMessage : TooManyFramesMessage, true);
        return;
    }
    if (sampled != Sampling::Done)
        return;

    const int n = static_cast<int>(frames.size());
    const float share = static_cast<float>(n) * quality;
    // Rounds down: 200 frames at 0.25 keep 50, and 7 at 0.5 keep 3. NaN, negative and too large
    // products become 0, because converting them to int would be undefined.
    const int m = std::isfinite(share) && share > 0.0f && share < float(std::numeric_limits<int>::max()) ? static_cast<int>(share) : 0;
    Common::HighResTimer timer;
    timer.Start();
    std::vector<int> keys;
    try {
        // A null library asks for the choice without OpenCL. The flag is passed along so that a
        // failure in this job is remembered for later ones.
        keys = Common::Utils::ChooseUnbakeKeys(useOpenCL ? IKSolver::CL::Library() : nullptr, openclUsableForUnbake,
                                               frames, m);
    } catch (const std::exception& e) {
        spdlog::critical("FindUnBakeKeys had an error : {}", e.what());
        LogToGUI(KeyChoiceErrorMessage, true);
        return;
    }
    // An empty choice is never a selection, even where m came out as 0.
    if (static_cast<int>(keys.size()) != m || keys.empty()) {
        spdlog::critical("keyindices.size() ({0}) != m ({1}) ", keys.size(), m);
        LogToGUI(KeyCountMessage, true);
        return;
    }
    timer.Stop();
    spdlog::info("Time taken to FindUnbakeKeys : {}", timer.Elapsed(3));

    std::vector<double> keyTimes;
    keyTimes.reserve(keys.size());
    for (int index : keys)
        keyTimes.push_back(times[index]);
    // The task captures curves and keyTimes by reference, so these locals must outlive the whole
    // batch; the closing message relies on the batch being finished too.
    Tasks::TaskPool::Instance().RunInBatches(static_cast<int>(curves.size()),
                                             [&](int i) { RebuildPoseCurveTask(curves[i].held, keyTimes); });
    LogToGUI("<br><span style='color:gray'>Selected Poses UnBaked " + std::to_string(n) + " -> "
                 + std::to_string(keyTimes.size()) + " poses.</span>",
             false);
}

} // namespace

double LongestSceneHoldMs()
{
    return longestHoldNanos.load() / 1e6;
}

void ReduceCurves(const std::vector<std::string>& uuids, float quality)
{
    // Reset at the start of the job, so that LongestSceneHoldMs describes this job and not an
    // earlier one.
    longestHoldNanos = 0;
    std::vector<HeldCurve> held;
    float start = 0.0f;
    float end = 0.0f;
    {
        SceneHold hold;
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        if (!settings)
            return;
        // Read once for the whole job, so a change of the ghost range while tasks are running
        // doesn't split the curves between two ranges.
        start = static_cast<float>(AnimIO::Read<double>(*settings, "GhostStart"));
        end = static_cast<float>(AnimIO::Read<double>(*settings, "GhostEnd"));
        held = HoldCurvesLocked(uuids);
    }
    // Each curve is reduced on its own here and may end up with key times that differ from its
    // neighbours', unlike in ReducePoses, where one choice of times serves the whole set.
    Tasks::TaskPool::Instance().RunInBatches(static_cast<int>(held.size()),
                                             [&](int i) { ReduceCurveTask(held[i], start, end, quality); });
}

void ReducePoses(const std::vector<std::string>& uuids, float quality, bool useOpenCL)
{
    longestHoldNanos = 0;
    try {
        ReducePosesUnguarded(uuids, quality, useOpenCL);
    } catch (const std::exception& e) {
        spdlog::critical("processUnBakePose error : {}", e.what());
        LogToGUI(PoseJobErrorMessage, true);
    }
}

} // namespace Unbake

// The curve job takes a quality, so the threshold is turned round for it: 0.2 arrives as 0.8. The
// pose job uses the number directly as the share of frames to keep, so 0.2 keeps about a fifth.
void TAVOCentral::UnBakeAnimations(float thres, bool case1)
{
    if (case1)
        UnBakeCurves(static_cast<float>(1.0 - double(thres)));
    else
        UnBakePoses(thres);
}

void TAVOCentral::UnBakeCurves(float thres)
{
    // The job gets its quality with it: a refused second call must not change what a running job reads.
    const float quality = thres;
    // The first function is the job and the second its end callback. unbakeQuality is updated only
    // if the start was accepted, so it doesn't take the value of a refused call.
    if (startThreadFunc([quality](CentralWorker*, TAVOCentral* central) { central->UnBakeCurvesWorker(quality); },
                        [](CentralWorker*, TAVOCentral* central) { central->UnBakeFinished(); },
                        QStringLiteral("UnBaking Curves...")))
        unbakeQuality = quality;
}

void TAVOCentral::UnBakePoses(float thres)
{
    const float quality = thres;
    if (startThreadFunc(
            [quality](CentralWorker*, TAVOCentral* central) { central->UnBakePosesWorker(quality); },
            [](CentralWorker*, TAVOCentral* central) { central->UnBakeFinished(); }, QStringLiteral("UnBaking Poses...")))
        unbakeQuality = quality;
}

void TAVOCentral::UnBakeCurvesWorker(float quality)
{
    try {
        Unbake::ReduceCurves(Unbake::ActiveCurveUUIDs(), quality);
    } catch (const std::exception& e) {
        spdlog::critical("processUnBakeCurves error : {}", e.what());
    }
}

void TAVOCentral::UnBakePosesWorker(float quality)
{
    Unbake::ReducePoses(Unbake::ActiveCurveUUIDs(), quality, GetOpenCLdllPresent());
}

// End callback of both jobs. Storing the point here, after the tasks have written their curves,
// puts the whole reduction into one step instead of one per curve, and the signals follow once the
// point is requested.
void TAVOCentral::UnBakeFinished()
{
    CreateStorePoint(); // none while playback runs
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    emit graph.UpdateACsSignal(true);
    emit graph.UpdateGUISignal(false);
}

} // namespace TAVO::Central
