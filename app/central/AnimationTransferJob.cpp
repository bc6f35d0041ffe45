// The animation transfer: on the worker road, the target is posed from the source at the start of
// the range (five settling passes, keyed) and then at every key time of the scene up to its end; the
// target's local values are collected in memory and written into its curves once, at the end, with
// linear tangents. Each step holds the scene mutex on its own, so the viewport draws between frames.
#include "app/central/AnimationTransferJob.h"

#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/central/TimedSceneHold.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/utils/Geometry.h"
#include "core/values/retarget/RetargetMap.h"
#include "renderer/core/TAVORenderer.h"
#include "retarget/nodes/SGRetargeter.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>

namespace TAVO::Central {

namespace {

using Math::CPs;
using SG::SceneGraph;
using SG::SGBaseNode;
using StringList = std::vector<std::string>;
using ChannelKeys = std::array<CPs<double>, 3>;
using JointKeys = std::map<std::string, ChannelKeys>;

constexpr const char* RotationChannels[] = {"RotX", "RotY", "RotZ"};
constexpr const char* TranslationChannels[] = {"TransX", "TransY", "TransZ"};
constexpr int LinearTangents = 1;

// The longest hold of GlobalSceneMutex by the current (last) job, for its benchmark.
std::atomic<std::int64_t> longestHoldNanos{0};

struct SceneHold : TimedSceneHold {
    SceneHold() : TimedSceneHold(longestHoldNanos) {}
};

SG::SGRetargeter* DefaultRetargeterLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    return dynamic_cast<SG::SGRetargeter*>(graph.GetSGNode(graph.GetDefaultRetargeter()));
}

// The scene node above the node (climbing "Parent"), empty when there is none.
std::string SceneOfNodeLocked(std::string uuid)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    for (std::size_t steps = 0; steps <= graph.GetSGNodeMap().size(); ++steps) {
        SGBaseNode* node = graph.GetSGNode(uuid);
        if (!node)
            return {};
        if (node->GetType() == ToInt(NodeType::Scene))
            return uuid;
        uuid = node->StoredValueOf<std::string>("Parent");
    }
    return {};
}

Math::ControlPoint<double> KeyAt(double value, double frame)
{
    Math::ControlPoint<double> key;
    key.value = key.tanIn = key.tanOut = value;
    key.knot = frame;
    key.knotTanIn = frame - 1.0;
    key.knotTanOut = frame + 1.0;
    return key;
}

// Keeps the list in time order (after keys of the same time). The frames come in ascending order, so
// the key lands at the end without sorting the list again at every frame.
void Append(CPs<double>& list, double value, double frame)
{
    const Math::ControlPoint<double> key = KeyAt(value, frame);
    list.cps.insert(std::upper_bound(list.cps.begin(), list.cps.end(), key, Math::KnotLess<double>), key);
}

// Every joint of every skeleton that holds a mapped target joint, in UUID order.
StringList TargetJointsLocked(const Retarget::RetargetMap& map)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::set<std::string> skeletons;
    for (const auto& [source, target] : map)
        if (const SGBaseNode* node = graph.GetSGNode(target.Name))
            skeletons.insert(node->ValueOf<std::string>("Skeleton"));
    std::set<std::string> joints;
    for (const std::string& joint : graph.GetUUIDsOfType(ToInt(NodeType::Joint)))
        if (skeletons.count(graph.GetSGNode(joint)->ValueOf<std::string>("Skeleton")))
            joints.insert(joint);
    return {joints.begin(), joints.end()};
}

// The target's local values at the frame, rotations unwrapped against the previous key.
void CreateKeysForTransferLocked(const StringList& joints, double frame, JointKeys& rotations, JointKeys& translations)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    for (const std::string& joint : joints) {
        const SGBaseNode* node = graph.GetSGNode(joint);
        if (!node)
            continue;
        const Math::Vec3 euler = node->ValueOf<Math::Quaternion>("Rotation").ToEuler(Math::EulerRotationSequence::zyx);
        ChannelKeys& rotation = rotations[joint];
        ChannelKeys& translation = translations[joint];
        for (int c = 0; c < 3; ++c) {
            const double previous = rotation[c].cps.empty() ? 0.0 : rotation[c].cps.back().value;
            Append(rotation[c], previous + Common::ShortestAngleDifference(euler.At(c), previous), frame);
        }
        const auto type = node->ValueOf<Skeleton::AnatomicalType>("AnatomicalType");
        if (type == Skeleton::AnatomicalType(1) || type == Skeleton::AnatomicalType(2))
            for (int c = 0; c < 3; ++c)
                Append(translation[c], node->ValueOf<double>(TranslationChannels[c]), frame);
    }
}

// (first key time, last key time, distinct key times) over every curve of the scene; n = 0 without keys.
// Every key time of the scene's curves, ascending, each once.
std::vector<double> SceneKeyTimesLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<double> knots;
    for (const std::string& curve : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)))
        for (const auto& key : graph.GetSGNode(curve)->ValueOf<CPs<double>>("ControlPoints").cps)
            knots.push_back(key.knot);
    std::sort(knots.begin(), knots.end());
    knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
    return knots;
}

void KeyFrameRangeLocked(double& first, double& last, int& count)
{
    const std::vector<double> knots = SceneKeyTimesLocked();
    count = static_cast<int>(knots.size());
    first = knots.empty() ? 0.0 : knots.front();
    last = knots.empty() ? 0.0 : knots.back();
}

// The timeline's next key time after the frame, as the timeline's next-key step finds it (1e6 when
// there is none), from the key times taken once.
double NextKeyTime(const std::vector<double>& knots, double frame)
{
    const auto later = std::upper_bound(knots.begin(), knots.end(), frame + 1e-6);
    return later == knots.end() ? 1e6 : *later;
}

void SetCurveKeysLocked(const std::string& curve, CPs<double> keys)
{
    // Linear tangents, as the transferred motion is sampled at the keys.
    for (std::size_t k = 0; k < keys.cps.size(); ++k)
        keys.SetTangentType(static_cast<int>(k), LinearTangents);
    if (SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(curve))
        node->SetValueOf("ControlPoints", keys);
}

void WriteBackLocked(const JointKeys& rotations, const JointKeys& translations)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    for (const auto& [joint, channels] : rotations) {
        const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(joint), 0);
        const StringList euler = graph.GetConnectedNodes(joint, "Rotation", "Quat");
        if (euler.empty())
            continue;
        for (int c = 0; c < 3; ++c)
            SetCurveKeysLocked(graph.GetAnimCurveInLayer(euler.front(), RotationChannels[c], layer), channels[c]);
    }
    for (const auto& [joint, channels] : translations) {
        const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(joint), 0);
        for (int c = 0; c < 3; ++c) {
            std::string curve = graph.GetAnimCurveInLayer(joint, TranslationChannels[c], layer);
            if (curve.empty())
                curve = SG::CreateACForAttribute(joint, TranslationChannels[c], layer, true);
            SetCurveKeysLocked(curve, channels[c]);
        }
    }
}

void TransferAnimationWorkerCallback(CentralWorker* worker, TAVOCentral* central)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    longestHoldNanos = 0;
    double start = 0.0;
    double end = 0.0;
    int count = 0;
    double savedFrame = 0.0;
    StringList joints;
    {
        SceneHold hold;
        const SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
        SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
        if (!settings || !timeline || !retargeter)
            return;
        savedFrame = timeline->ValueOf<double>("CurrentFrameOut");
        const auto map = retargeter->ValueOf<Retarget::RetargetMap>("MappingIn");
        if (map.empty())
            return;
        joints = TargetJointsLocked(map);
        start = settings->ValueOf<double>("GhostStart");
        end = settings->ValueOf<double>("GhostEnd");
        count = static_cast<int>(end - start);
        if (central->GetFullTransfer())
            KeyFrameRangeLocked(start, end, count);
    }
    // Settling at the first frame: the scale and the target root's place are taken here.
    for (int pass = 0; pass < 5; ++pass) {
        SceneHold hold;
        central->setCurrentFrame(start, false);
        SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
        if (!retargeter || !retargeter->TransferPosture(true, pass == 0))
            break;
        central->CreateKeyFor(joints, false, true);
    }
    JointKeys rotations;
    JointKeys translations;
    // The frames' keys are collected, not written, so the scene's key times stay what they are now.
    std::vector<double> knots;
    {
        SceneHold hold;
        knots = SceneKeyTimesLocked();
    }
    const double step = 100.0 / std::max(count, 1);
    double previous = -1000000.0;
    double sum = 0.0;
    bool posed = true;
    for (double t = start; !worker->stopRequested && t != previous && t <= end;) {
        double next = 1e6;
        {
            SceneHold hold;
            central->setCurrentFrame(t, false);
            if (const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline()))
                next = NextKeyTime(knots, timeline->ValueOf<double>("CurrentFrameOut"));
            SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
            // A failed posing would leave the unposed target on its curves: nothing is written then.
            if (!retargeter || !retargeter->TransferPosture(false, false)) {
                posed = false;
                break;
            }
            CreateKeysForTransferLocked(joints, t, rotations, translations);
        }
        emit central->updateAnimationTransferProgress(sum / 100.0);
        previous = t;
        sum += step;
        t = next;
    }
    {
        SceneHold hold;
        if (posed)
            WriteBackLocked(rotations, translations);
        TAVOCentral::UpdateGhostsLocked(false, 0.0, 0.0, 1.0, 0, true, false);
        central->setCurrentFrame(savedFrame, false);
    }
}

void TransferAnimationEndCallback(CentralWorker*, TAVOCentral*)
{
    Application::GlobalRenderer().FlagStructureChanged();
    Application::GlobalRenderer().FlagEffectorsChanged();
    std::scoped_lock lock(GlobalSceneMutex);
    StorePointUnlessPlayingLocked();
}

} // namespace

void TAVOCentral::TransferAnimation()
{
    spdlog::info("Starting Animation Transfer");
    SceneGraph& graph = *SceneGraph::GetInstance();
    QString scene;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGRetargeter* retargeter = DefaultRetargeterLocked();
        const auto map = retargeter ? retargeter->ValueOf<Retarget::RetargetMap>("Mapping") : Retarget::RetargetMap();
        if (map.empty()) {
            spdlog::warn("Starting TransferAnimation : No map found");
            Show("orange", "Map not found could not transfer animation", true);
            return;
        }
        for (const auto& [source, target] : map) {
            if (!graph.GetSGNode(source.Name) || !graph.GetSGNode(target.Name)) {
                Show("orange", "Source/target does not exist, recompute the mapping", true);
                return;
            }
        }
        if (FullTransfer) {
            double first = 0.0;
            double last = 0.0;
            int count = 0;
            KeyFrameRangeLocked(first, last, count);
            if (count == 0) {
                Show("orange", "No keys to transfer, key the source motion first", true);
                return;
            }
        }
        const std::string firstTarget = map.begin()->second.Name;
        if (graph.GetCurrentAnimStackFor(firstTarget).empty())
            scene = QString::fromStdString(SceneOfNodeLocked(firstTarget));
    }
    if (!scene.isEmpty())
        CreateNewAnimationStack(scene, "AnimationStack0");
    startThreadFunc(TransferAnimationWorkerCallback, TransferAnimationEndCallback, "Retargetting ...");
}

double Transfer::LongestSceneHoldMs()
{
    return longestHoldNanos.load() / 1e6;
}

void TAVOCentral::StopAnimationTransfer()
{
    if (centralworker)
        centralworker->stopRequested = true;
}

} // namespace TAVO::Central
