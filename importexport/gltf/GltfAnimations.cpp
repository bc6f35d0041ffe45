// The animation step: which stacks become glTF animations (switching the current stack and its
// curves for each), the keyed channels of joints and transforms, and the per-frame IK bake of the
// joints that effectors recruit. All of it runs under one hold of GlobalSceneMutex.
#include "importexport/gltf/GLTFJsonExporter.h"
#include "importexport/common/AnimStackSwitch.h"

#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <algorithm>
#include <array>
#include <map>

namespace TAVO::ImportExport {

namespace {

using Curve = Animation::InterpBezierAC<double>;

// One channel's source: a curve (keys and interpolation), or the attribute's static value.
struct ChannelSource {
    // Null means the channel isn't animated; At then answers staticValue at every frame.
    std::shared_ptr<Curve> curve;
    Math::InterpolationType interpolation = Math::InterpolationType::Bezier;
    double staticValue = 0.0;

    double At(double frame) const { return curve ? curve->Evaluate(frame, interpolation, true) : staticValue; }
};

// Reads the static value first, then replaces it in effect by a curve when the UUID leads to a
// node that has "ControlPoints". With a null owner and no curve the channel is a constant 0. The
// control points are set on a new Curve object, so later At calls evaluate that object and not the
// graph node.
ChannelSource SourceOf(SG::SceneGraph& graph, const std::string& curveUUID, SG::SGBaseNode* owner, const char* channel)
{
    ChannelSource source;
    if (owner)
        source.staticValue = owner->ValueOf<double>(channel);
    SG::SGBaseNode* node = curveUUID.empty() ? nullptr : graph.GetSGNode(curveUUID);
    if (node && node->GetAttributeAs<Math::CPs<double>>("ControlPoints")) {
        source.curve = std::make_shared<Curve>();
        source.curve->SetCPs(node->ValueOf<Math::CPs<double>>("ControlPoints"));
        source.interpolation = node->ValueOf<Math::InterpolationType>("InterpolationType");
    }
    return source;
}

} // namespace

void GLTFJsonExporter::ExportAnimationStacks()
{
    SetProgress("Exporting Animations", 0.0, true);
    const auto started = std::chrono::steady_clock::now();
    {
        // The single hold covers all stacks: AddAnimationsLocked reads whichever stack is current,
        // so nothing else may change the scene between switching a stack and reading its curves.
        std::lock_guard lock(GlobalSceneMutex);
        ForEachStackToExportLocked(ExportAllAnimations, "GLTF_Anim0",
                                   "Multiple merged scenes, exporting selected animations only",
                                   [this](const std::string& name) { AddAnimationsLocked(name); });
    }
    LastAnimationHoldMs = MsSince(started);
}

void GLTFJsonExporter::AddChannel(int node, const char* path, const std::vector<float>& frames,
                                  const std::vector<float>& values, int components, double fps, QJsonArray& samplers,
                                  QJsonArray& channels)
{
    // A channel without times leaves no trace: no accessor, sampler or channel is added.
    if (frames.empty())
        return;
    // Values are stored flat, so 10 frames of a translation need 30 floats and 10 frames of a
    // rotation need 40. The check also keeps the slicing by i * components below inside the
    // vector.
    if (frames.size() * static_cast<std::size_t>(components) != values.size()) {
        spdlog::critical("{} -> {} output is not the same size as input {} != {}/{}", node, path, frames.size(),
                         values.size(), components);
        return;
    }
    // Seconds must rise strictly; frames that single precision cannot tell apart in seconds merge.
    std::vector<float> seconds;
    // Holds the values of the frames that survive the merge, so that the input and output
    // accessors end up with the same number of elements.
    std::vector<float> kept;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The division runs in double and is narrowed only at the end; frame 12 at 24 fps gives
        // 0.5 s.
        const auto s = static_cast<float>(static_cast<double>(frames[i]) / fps);
        // The first frame of a merged group wins, and its values with it. Writing the test as a
        // negated "greater" also drops a NaN that follows a valid time.
        if (!seconds.empty() && !(s > seconds.back()))
            continue;
        seconds.push_back(s);
        kept.insert(kept.end(), values.begin() + static_cast<std::ptrdiff_t>(i * components),
                    values.begin() + static_cast<std::ptrdiff_t>((i + 1) * components));
    }
    const int input = AppendFloatAccessor(seconds, 1, "SCALAR", 0);
    const int output = AppendFloatAccessor(kept, components, components == 4 ? "VEC4" : "VEC3", 0);
    samplers.append(QJsonObject{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    // The sampler index is taken from the array's size, so the sampler has to be appended first.
    // The arrays belong to one animation, which makes the index local to that animation.
    channels.append(QJsonObject{{"sampler", samplers.size() - 1}, {"target", QJsonObject{{"node", node}, {"path", path}}}});
}

// Builds one glTF animation from the stack that is current at the time of the call; name only
// labels it. The frame range is found first, then keyed channels are written for ordinary nodes,
// then sampled ones for the recruited joints, all into the same two arrays. Nodes, NodeUUIDs and
// UUID2Node must already be filled, because channels point at node indices.
void GLTFJsonExporter::AddAnimationsLocked(const std::string& name)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    if (!timeline)
        return;
    double step = timeline->ValueOf<double>("Snapping");
    // The sampling loops advance by step, so a zero or negative one would never reach their end.
    // The negated comparison catches NaN as well.
    if (!(step > 0.0) || !std::isfinite(step))
        step = 1.0;
    double fps = timeline->ValueOf<double>("FPS");
    // fps is the divisor that turns frames into seconds, so it has to be finite and above 0.
    if (!(fps > 0.0) || !std::isfinite(fps))
        fps = 24.0;

    // The two start values double as markers: if they are unchanged after the loop, no curve had a
    // key and no animation is written.
    double earliest = 1000000.0;
    double latest = -1000000.0;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC))) {
        SG::SGBaseNode* curve = graph.GetSGNode(uuid);
        if (!curve || !curve->GetAttributeAs<Math::CPs<double>>("ControlPoints"))
            continue;
        const auto keys = curve->ValueOf<Math::CPs<double>>("ControlPoints");
        if (keys.cps.empty())
            continue;
        // Looking only at the first and last key relies on the keys being ordered by knot.
        earliest = std::min(earliest, keys.cps.front().knot);
        latest = std::max(latest, keys.cps.back().knot);
    }
    if (earliest == 1000000.0 || latest == -1000000.0)
        return;
    // Widens the range outwards to whole frames, then cuts it at 0. Keys from 2.5 to 10.2 give 2
    // to 11; a first key at -0.5 gives -1, which becomes 0.
    double start = std::trunc(earliest) - (earliest != std::trunc(earliest) ? 1.0 : 0.0);
    double end = std::trunc(latest) + (latest != std::trunc(latest) ? 1.0 : 0.0);
    start = std::max(start, 0.0);
    end = std::max(end, 0.0);
    if (start > end) {
        spdlog::critical("Timeline is messed up OverallStart({})>OverallEnd({}), cannot export animation returning!!!", start, end);
        return;
    }
    const double savedFrame = timeline->ValueOf<double>("CurrentFrame");

    // Joints moved by IK can't be described by their own curves alone, so the loop below passes
    // over them and BakedRecruitedLocked samples their solved pose instead.
    const std::set<std::string> recruited = RecruitedJointsLocked();

    QJsonArray samplers;
    QJsonArray channels;
    // Nodes and NodeUUIDs run in parallel, so index serves both as the lookup position and as the
    // node number in the channel's target.
    for (std::size_t index = 0; index < Nodes.size(); ++index) {
        const std::string& uuid = NodeUUIDs[index];
        SG::SGBaseNode* node = uuid.empty() ? nullptr : graph.GetSGNode(uuid);
        if (!node || recruited.contains(uuid) ||
            (node->GetType() != ToInt(NodeType::Joint) && node->GetType() != ToInt(NodeType::Transform)))
            continue;
        if (!graph.HasAnimationCurves(uuid))
            continue;
        const std::string stack = graph.GetCurrentAnimStackFor(uuid);
        // Curves are looked up in layer 0 of the stack only.
        const std::string layer = graph.GetAnimLayerAt(stack, 0);
        // Rotation curves are attached to a separate Euler node connected to the node's
        // "Rotation", not to the node itself; that node becomes the owner of RotX, RotY and RotZ.
        const std::vector<std::string> eulers = graph.GetConnectedNodes(uuid, "Rotation", "Quat");
        SG::SGBaseNode* euler = eulers.empty() ? nullptr : graph.GetSGNode(eulers.front());

        struct Path {
            const char* path;
            std::array<const char*, 3> channels;
            SG::SGBaseNode* owner;
        };
        const Path paths[] = {{"translation", {"TransX", "TransY", "TransZ"}, node},
                              {"scale", {"ScaleX", "ScaleY", "ScaleZ"}, node},
                              {"rotation", {"RotX", "RotY", "RotZ"}, euler}};
        for (const Path& path : paths) {
            const bool rotation = path.channels[0][0] == 'R';
            std::array<ChannelSource, 3> sources;
            // Joins the key times of the three components, sorted and without duplicates, since
            // glTF stores all of them under one time list. X keys at 0 and 10 with Y keys at 5 and
            // 10 give 0, 5 and 10; a component without a key at one of these times is evaluated
            // there.
            std::set<float> times;
            for (int c = 0; c < 3; ++c) {
                const std::string curve = path.owner && !layer.empty()
                                              ? graph.GetAnimCurveInLayer(path.owner->GetUUID(), path.channels[c], layer)
                                              : std::string();
                sources[c] = SourceOf(graph, curve, path.owner, path.channels[c]);
                if (!sources[c].curve)
                    continue;
                for (const auto& key : sources[c].curve->GetKeysRef().cps) {
                    if (key.knot < 0.0)
                        spdlog::warn("GLTF/GLB does not allow negative time values, animations below 0 time will be truncated");
                    else
                        times.insert(static_cast<float>(key.knot));
                }
            }
            // Tested before baking replaces the times, so a path without keys at 0 or later gets
            // no channel in either mode.
            if (times.empty())
                continue;
            if (BakeAnimations) {
                times.clear();
                // The bound is end + step so that end itself is sampled. With start 0, end 10 and
                // step 1 the samples are 0 to 10; with step 4 they are 0, 4, 8 and 12, the last
                // one past the end.
                for (double t = start; t < end + step; t += step)
                    times.insert(static_cast<float>(t));
            }
            // A rotation without an Euler node keeps the node's own rotation at every time.
            const Math::Quaternion fixed = node->ValueOf<Math::Quaternion>("Rotation");
            std::vector<float> frames(times.begin(), times.end());
            std::vector<float> values;
            values.reserve(frames.size() * (rotation ? 4 : 3));
            for (float t : frames) {
                double v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = sources[c].At(t);
                if (rotation) {
                    // The Euler angles are evaluated as curves in degrees and only then turned
                    // into a quaternion, so each time gets the orientation of its three angles.
                    Math::Quaternion q = euler ? Math::Quaternion::FromEulerDegrees(v[0], v[1], v[2]) : fixed;
                    q.Normalize();
                    values.insert(values.end(), {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                                                 static_cast<float>(q.w)});
                } else {
                    // Only "translation" starts with 't'. Lengths follow the export scale, while
                    // scale factors are ratios and stay as they are: a TransX of 100 at a factor
                    // of 0.01 is written as 1.
                    const double scale = path.path[0] == 't' ? ScaleFactor : 1.0;
                    for (double value : v)
                        values.push_back(static_cast<float>(value * scale));
                }
            }
            AddChannel(static_cast<int>(index), path.path, frames, values, rotation ? 4 : 3, fps, samplers, channels);
        }
    }
    BakedRecruitedLocked(recruited, start, end, step, fps, samplers, channels);
    // glTF asks for at least one channel per animation, so a stack that yields none is left out.
    if (!channels.isEmpty())
        Animations.push_back(QJsonObject{{"name", QString::fromStdString(name)}, {"channels", channels}, {"samplers", samplers}});
    timeline->SetValueOf<double>("CurrentFrame", savedFrame);
    (void)timeline->ValueOf<bool>("ForceUpdate");
}

// Samples the recruited joints by solving the scene at each frame and reading back the resulting
// transforms, then writes three channels per joint. The same frame bounds as in the caller's
// baking apply, whatever BakeAnimations says.
void GLTFJsonExporter::BakedRecruitedLocked(const std::set<std::string>& recruited, double start, double end,
                                            double step, double fps, QJsonArray& samplers, QJsonArray& channels)
{
    if (recruited.empty()) {
        spdlog::warn("Baked Recruited, no Recruited Joints Found");
        return;
    }
    SetProgress("Exporting IK effected Joint Animations", 0.0, true);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
    if (!timeline)
        return;
    // SolveFrameLocked moves the timeline, so the frame is kept here and put back after the last
    // sample.
    const double savedFrame = timeline->ValueOf<double>("CurrentFrame");

    // One joint's samples: for n frames, 3n floats of translation and of scale and 4n of rotation,
    // the sizes AddChannel checks for.
    struct Samples {
        std::vector<float> frames, translation, scale, rotation;
    };
    std::map<std::string, Samples> samples;
    // Frames form the outer loop so that one solve serves all joints, rather than solving the
    // scene again for each joint.
    for (double f = start; f < end + step; f += step) {
        SolveFrameLocked(f);
        for (const std::string& uuid : recruited) {
            SG::SGBaseNode* joint = graph.GetSGNode(uuid);
            if (!joint)
                continue;
            Samples& s = samples[uuid];
            s.frames.push_back(static_cast<float>(f));
            for (const char* c : {"TransX", "TransY", "TransZ"})
                s.translation.push_back(static_cast<float>(joint->ValueOf<double>(c) * ScaleFactor));
            for (const char* c : {"ScaleX", "ScaleY", "ScaleZ"})
                s.scale.push_back(static_cast<float>(joint->ValueOf<double>(c)));
            // Read as the solved quaternion and not through the Euler curves, which don't hold the
            // IK result.
            Math::Quaternion q = joint->ValueOf<Math::Quaternion>("Rotation");
            q.Normalize();
            s.rotation.insert(s.rotation.end(), {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                                                 static_cast<float>(q.w)});
        }
    }
    for (const auto& [uuid, s] : samples) {
        auto found = UUID2Node.find(uuid);
        // A recruited joint may lie outside the exported nodes; without a node index there is no
        // target for its channels.
        if (found == UUID2Node.end()) {
            spdlog::critical("BakedRecruited: Could not find uuid in _UUID2Obj");
            continue;
        }
        const int node = found->second;
        AddChannel(node, "translation", s.frames, s.translation, 3, fps, samplers, channels);
        AddChannel(node, "scale", s.frames, s.scale, 3, fps, samplers, channels);
        AddChannel(node, "rotation", s.frames, s.rotation, 4, fps, samplers, channels);
    }
    timeline->SetValueOf<double>("CurrentFrame", savedFrame);
    (void)timeline->ValueOf<bool>("ForceUpdate");
}

} // namespace TAVO::ImportExport
