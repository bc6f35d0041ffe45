// The animation step: which stacks become FBX animation stacks (switching the current stack and its
// curves for each), the keyed or baked channels of joints and transforms, and the per-frame IK bake of
// the joints that effectors recruit. All of it runs under one hold of GlobalSceneMutex, except the
// sampling of the export's own copies of the curves, which follows the hold on the task pool while
// the export goes on (the kit scene's writer waits for it).
#include "importexport/common/AnimStackSwitch.h"
#include "importexport/fbx/FBXExporter.h"

#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/tasks/TaskPool.h"
#include "core/utils/Geometry.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace TAVO::ImportExport {

namespace {

using Curve = Animation::InterpBezierAC<double>;

// The curve of one channel in the node's current stack's first layer, or none.
struct ChannelCurve {
    std::shared_ptr<Curve> curve;
    Math::InterpolationType interpolation = Math::InterpolationType::Bezier;
};

ChannelCurve CurveOf(SG::SceneGraph& graph, const std::string& ownerUUID, const char* channel, const std::string& layer)
{
    ChannelCurve found;
    if (ownerUUID.empty() || layer.empty())
        return found;
    const std::string uuid = graph.GetAnimCurveInLayer(ownerUUID, channel, layer);
    SG::SGBaseNode* node = uuid.empty() ? nullptr : graph.GetSGNode(uuid);
    if (!node || !node->GetAttributeAs<Math::CPs<double>>("ControlPoints"))
        return found;
    found.curve = std::make_shared<Curve>();
    found.curve->SetCPs(node->ValueOf<Math::CPs<double>>("ControlPoints"));
    found.interpolation = node->ValueOf<Math::InterpolationType>("InterpolationType");
    return found;
}

// The nine channels of a node: translation, rotation, scaling, each X, Y, Z.
struct NodeChannels {
    std::array<std::array<ChannelCurve, 3>, 3> curves;
    double divisor = 0.0; // scene scale factor × export scale inverse
};

constexpr std::array<FbxKit::TransformProperty, 3> Properties{
    FbxKit::TransformProperty::Translation, FbxKit::TransformProperty::Rotation, FbxKit::TransformProperty::Scaling};

NodeChannels ChannelsOf(SG::SceneGraph& graph, const std::string& uuid)
{
    NodeChannels channels;
    const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(uuid), 0);
    const std::vector<std::string> eulers = graph.GetConnectedNodes(uuid, "Rotation", "Quat");
    const std::string euler = eulers.empty() ? std::string() : eulers.front();
    static const char* const Names[3][3] = {
        {"TransX", "TransY", "TransZ"}, {"RotX", "RotY", "RotZ"}, {"ScaleX", "ScaleY", "ScaleZ"}};
    for (int p = 0; p < 3; ++p) {
        for (int c = 0; c < 3; ++c)
            channels.curves[p][c] = CurveOf(graph, p == 1 ? euler : uuid, Names[p][c], layer);
    }
    return channels;
}

// A translation value as it leaves the program; a zero divisor leaves it as it is.
double Translation(double value, double divisor)
{
    return divisor != 0.0 ? value / divisor : value;
}

} // namespace

void FBXExporter::ExportAnimation()
{
    SetProgress("Exporting Animations...", 0.1, true);
    const auto started = std::chrono::steady_clock::now();
    // What each stack's channels still need once the lock is released: their sampling.
    std::vector<std::function<void()>> sampling;
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
        FramesPerSecond = timeline ? timeline->ValueOf<double>("FPS") : 24.0;
        if (!(FramesPerSecond > 0.0) || !std::isfinite(FramesPerSecond))
            FramesPerSecond = 24.0;
        const auto addStack = [this, &sampling](const std::string& name) {
            auto stack = std::make_shared<FbxKit::AnimStack>();
            stack->name = name;
            auto layer = std::make_shared<FbxKit::AnimLayer>("FBXAnimLayer_0");
            stack->layers.push_back(layer);
            Scene->scene.animStacks.push_back(stack);
            Scene->scene.SetCurrentAnimationStack(stack.get());
            if (auto sample = AddAnimationsLocked(*layer))
                sampling.push_back(std::move(sample));
        };
        ForEachStackToExportLocked(ExportAllAnimStacks, "FBXAnimStack_0",
                                   "Multiple scenes, exporting selected animations only", addStack);
    }
    LastAnimationHoldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // The sampling, and what follows from the keys, run on the pool while the export goes on: the
    // writer waits for them before it reads the animation.
    Scene->FillAnimationAhead([this, sampling = std::move(sampling)] {
        for (const auto& sample : sampling)
            sample();
        SetStackRangesToKeys();
    });
}

void FBXExporter::SetStackRangesToKeys()
{
    // Each stack's range is its keys' range, and the scene's span covers every stack, so a reader
    // that trusts them plays the whole clip.
    FbxKit::GlobalSettings& settings = Scene->scene.GetGlobalSettings();
    settings.framesPerSecond = FramesPerSecond;
    bool anyKey = false;
    for (const auto& stack : Scene->scene.animStacks) {
        double first = 0.0;
        double last = 0.0;
        bool keyed = false;
        for (const auto& layer : stack->layers) {
            layer->ForEachCurve([&](const FbxKit::AnimCurve& curve) {
                if (curve.keys.empty())
                    return;
                first = keyed ? std::min(first, curve.keys.front().seconds) : curve.keys.front().seconds;
                last = keyed ? std::max(last, curve.keys.back().seconds) : curve.keys.back().seconds;
                keyed = true;
            });
        }
        stack->localStart = first;
        stack->localStop = last;
        if (keyed) {
            settings.timeSpanStart = anyKey ? std::min(settings.timeSpanStart, first) : first;
            settings.timeSpanStop = anyKey ? std::max(settings.timeSpanStop, last) : last;
            anyKey = true;
        }
    }
}

void FBXExporter::WritePropertyKeys(FbxKit::AnimLayer& layer, const FbxKit::Node& node, FbxKit::TransformProperty property,
                                    const std::array<std::vector<Sample>, 3>& samples)
{
    if (samples[0].empty() && samples[1].empty() && samples[2].empty())
        return;
    // All three curves exist once the property is animated, even those without keys.
    std::array<FbxKit::AnimCurve*, 3> curves{};
    for (int c = 0; c < 3; ++c)
        curves[static_cast<std::size_t>(c)] = &layer.CreateCurve(&node, property, c);
    for (std::size_t c = 0; c < 3; ++c)
        SetCurveKeys(*curves[c], samples[c]);
}

std::function<void()> FBXExporter::AddAnimationsLocked(FbxKit::AnimLayer& layer)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    if (!timeline)
        return {};
    const double savedFrame = timeline->ValueOf<double>("CurrentFrameOut");

    const std::set<std::string> recruited = RecruitedJointsLocked();
    std::vector<std::string> nodes = graph.GetUUIDsOfType(ToInt(NodeType::Joint));
    for (const std::string& transform : graph.GetUUIDsOfType(ToInt(NodeType::Transform)))
        nodes.push_back(transform);
    double step = timeline->ValueOf<double>("Snapping");
    if (!(step > 0.0) || !std::isfinite(step))
        step = 1.0;

    std::vector<NodeChannels> channels;
    channels.reserve(nodes.size());
    double earliest = 1000000.0;
    double latest = -1000000.0;
    for (const std::string& uuid : nodes) {
        channels.push_back(ChannelsOf(graph, uuid));
        channels.back().divisor = LengthUnit * ExportScaleInverse;
        for (const auto& property : channels.back().curves) {
            for (const ChannelCurve& channel : property) {
                if (!channel.curve || channel.curve->GetKeysRef().cps.empty())
                    continue;
                earliest = std::min(earliest, channel.curve->GetKeysRef().cps.front().knot);
                latest = std::max(latest, channel.curve->GetKeysRef().cps.back().knot);
            }
        }
    }
    if (earliest == 1000000.0 || latest == -1000000.0)
        return {};
    const double start = std::trunc(earliest) - (earliest != std::trunc(earliest) ? 1.0 : 0.0);
    const double end = std::trunc(latest) + (latest != std::trunc(latest) ? 1.0 : 0.0);

    // The curves are the export's own copies: they are sampled after the lock is released, one
    // channel at a time on the task pool (a thousand frames of every channel take long enough to
    // share out, and no thread then waits for a node with more curves than the others).
    struct Channel {
        std::size_t node;
        std::size_t property;
        std::size_t axis;
    };
    std::vector<const FbxKit::Node*> written(nodes.size(), nullptr);
    std::vector<Channel> sampled;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const auto fbxNode = UUID2FbxNode.find(nodes[n]);
        if (recruited.contains(nodes[n]) || fbxNode == UUID2FbxNode.end())
            continue;
        written[n] = fbxNode->second;
        for (std::size_t p = 0; p < 3; ++p) {
            for (std::size_t c = 0; c < 3; ++c) {
                if (channels[n].curves[p][c].curve)
                    sampled.push_back({n, p, c});
            }
        }
    }
    auto sample = [this, &layer, written = std::move(written), sampled = std::move(sampled), channels = std::move(channels), start, end,
                   step, bake = BakeAnimations] {
        // Every property with keys gets its three curves first (as WritePropertyKeys makes them);
        // each sampled channel's keys then go straight into its own curve on the pool. Written
        // nodes are distinct, so no two channels fill one curve.
        const bool framesToBake = start < end + step;
        const auto keyed = [&](const ChannelCurve& channel) {
            return channel.curve && (bake ? framesToBake : !channel.curve->GetKeysRef().cps.empty());
        };
        std::vector<std::array<std::array<FbxKit::AnimCurve*, 3>, 3>> curves(written.size());
        for (std::size_t n = 0; n < written.size(); ++n) {
            for (std::size_t p = 0; p < 3 && written[n]; ++p) {
                const auto& property = channels[n].curves[p];
                if (!std::any_of(property.begin(), property.end(), keyed))
                    continue;
                Scene->timeProtocol = 1;
                for (int c = 0; c < 3; ++c)
                    curves[n][p][static_cast<std::size_t>(c)] = &layer.CreateCurve(written[n], Properties[p], c);
            }
        }
        Tasks::ForEachIndex(static_cast<int>(sampled.size()), [&](int i, int) {
            const auto [n, p, c] = sampled[static_cast<std::size_t>(i)];
            const NodeChannels& node = channels[n];
            const ChannelCurve& channel = node.curves[p][c];
            FbxKit::AnimCurve* curve = curves[n][p][c];
            if (!curve)
                return;
            const auto key = [&](double frame, double v) {
                curve->keys.push_back({frame / FramesPerSecond, static_cast<float>(p == 0 ? Translation(v, node.divisor) : v)});
            };
            if (!bake) {
                curve->keys.reserve(curve->keys.size() + channel.curve->GetKeysRef().cps.size());
                for (const auto& k : channel.curve->GetKeysRef().cps)
                    key(k.knot, k.value);
            } else {
                curve->keys.reserve(curve->keys.size() + static_cast<std::size_t>((end - start) / step) + 2);
                std::size_t span = 0;
                for (double t = start; t < end + step; t += step)
                    key(t, channel.curve->EvaluateInOrder(t, channel.interpolation, true, span));
            }
        });
    };
    BakedRecruitedLocked(layer, recruited, start, end);
    timeline->SetValueOf<double>("CurrentFrame", savedFrame);
    (void)timeline->ValueOf<bool>("ForceUpdate");
    return sample;
}

void FBXExporter::BakedRecruitedLocked(FbxKit::AnimLayer& layer, const std::set<std::string>& recruited, double start,
                                       double end)
{
    if (recruited.empty())
        return;
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    if (!timeline)
        return;
    double step = timeline->ValueOf<double>("Snapping");
    if (!(step > 0.0) || !std::isfinite(step))
        step = 1.0;

    struct JointSamples {
        std::array<std::array<std::vector<Sample>, 3>, 3> lists; // translation, rotation, scaling
        Math::Vec3 previous;
    };
    std::map<std::string, JointSamples> joints;
    for (double f = start; f < end + step; f += step) {
        SolveFrameLocked(f);
        for (const std::string& uuid : recruited) {
            SG::SGBaseNode* joint = graph.GetSGNode(uuid);
            if (!joint)
                continue;
            JointSamples& s = joints[uuid];
            const double d = LengthUnit * ExportScaleInverse;
            const char* const translation[3] = {"TransX", "TransY", "TransZ"};
            const char* const scaling[3] = {"ScaleX", "ScaleY", "ScaleZ"};
            Math::Vec3 angles = joint->ValueOf<Math::Quaternion>("Rotation").ToEuler(Math::EulerRotationSequence::zyx);
            for (int i = 0; i < 3; ++i) {
                // Consecutive keys never jump by more than half a turn.
                if (f > start)
                    angles.At(i) = s.previous.At(i) + Common::AngleDifferenceDegrees(angles.At(i), s.previous.At(i));
                const auto c = static_cast<std::size_t>(i);
                s.lists[0][c].push_back({f, Translation(joint->ValueOf<double>(translation[i]), d)});
                s.lists[1][c].push_back({f, angles.At(i)});
                s.lists[2][c].push_back({f, joint->ValueOf<double>(scaling[i])});
            }
            s.previous = angles;
        }
    }
    for (const auto& [uuid, s] : joints) {
        const auto fbxNode = UUID2FbxNode.find(uuid);
        if (fbxNode == UUID2FbxNode.end())
            continue;
        for (std::size_t p = 0; p < 3; ++p)
            WritePropertyKeys(layer, *fbxNode->second, Properties[p], s.lists[p]);
    }
}

} // namespace TAVO::ImportExport
