#include "importexport/assimp/AssimpAnimations.h"
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/tasks/TaskPool.h"
#include "core/utils/Geometry.h"

#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace TAVO::ImportExport {

namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
namespace AnimIO = SG::AnimIO;

constexpr double FallbackTicksPerSecond = 25.0;

// The converted keys (all axes) up to which an animation's channels are converted on the loader
// thread instead of on the task pool.
constexpr std::size_t SerialKeyBytes = std::size_t{1} << 20;

void ConvertVectorKeys(ChannelKeys& record, const aiVectorKey* keys, unsigned count, double framesPerTick, double factor)
{
    if (!keys)
        return;
    const auto timeAt = [&](std::size_t k) { return keys[k].mTime * framesPerTick; };
    for (unsigned axis = 0; axis < 3; ++axis) {
        AppendBezierKeys(record.axes[axis], count,
                         [&](std::size_t k) { return static_cast<double>(keys[k].mValue[axis]) * factor; }, timeAt);
    }
}

void ConvertRotationKeys(ChannelKeys& record, const aiQuatKey* keys, unsigned count, double framesPerTick)
{
    if (!keys)
        return;
    // Each key's angles are found once; each axis is unwrapped against its own previous key.
    std::vector<std::array<double, 3>> angles(count);
    std::array<double, 3> previous{};
    for (unsigned k = 0; k < count; ++k) {
        const aiQuaternion& q = keys[k].mValue;
        Math::Quaternion rotation(q.x, q.y, q.z, q.w);
        const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
        if (length != 0.0)
            rotation = Math::Quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
        const Math::Vec3 euler = rotation.ToEuler(Math::EulerRotationSequence::zyx);
        for (int axis = 0; axis < 3; ++axis) {
            double& last = previous[static_cast<std::size_t>(axis)];
            last += Common::AngleDifferenceDegrees(euler.At(axis), last);
            angles[k][static_cast<std::size_t>(axis)] = last;
        }
    }
    const auto timeAt = [&](std::size_t k) { return keys[k].mTime * framesPerTick; };
    for (std::size_t axis = 0; axis < 3; ++axis)
        AppendBezierKeys(record.axes[axis], count, [&](std::size_t k) { return angles[k][axis]; }, timeAt);
}

// The keys of one kind the channel holds (0 when its list is missing).
std::size_t KeyCount(const aiNodeAnim& channel, ChannelKind kind)
{
    switch (kind) {
    case ChannelKind::Translation: return channel.mPositionKeys ? channel.mNumPositionKeys : 0;
    case ChannelKind::Scale: return channel.mScalingKeys ? channel.mNumScalingKeys : 0;
    case ChannelKind::Rotation: return channel.mRotationKeys ? channel.mNumRotationKeys : 0;
    }
    return 0;
}

bool HasKeys(const aiNodeAnim& channel, ChannelKind kind)
{
    return KeyCount(channel, kind) > 0;
}

PreparedAnimation PrepareAnimation(const aiAnimation& animation, double fps,
                                   const std::map<std::string, std::shared_ptr<Base::BaseNode>>& candidates,
                                   double unitScale)
{
    const double framesPerTick = FramesPerTick(fps, animation.mTicksPerSecond);
    // Channel by object; a later channel of the same object replaces the earlier one.
    std::map<std::shared_ptr<Base::BaseNode>, const aiNodeAnim*> channels;
    for (unsigned c = 0; animation.mChannels && c < animation.mNumChannels; ++c) {
        const aiNodeAnim* channel = animation.mChannels[c];
        if (!channel)
            continue;
        const auto candidate = candidates.find(channel->mNodeName.C_Str());
        if (candidate != candidates.end())
            channels[candidate->second] = channel;
    }
    PreparedAnimation prepared{animation.mName.C_Str(), {}};
    prepared.records.reserve(3 * channels.size()); // grown once, not moved at each doubling
    for (ChannelKind kind : {ChannelKind::Rotation, ChannelKind::Translation, ChannelKind::Scale}) {
        for (const auto& [object, channel] : channels) {
            if (HasKeys(*channel, kind))
                prepared.records.push_back({object, channel, kind, {}});
        }
    }
    // Keys that fit in one core's cache are converted here: this thread reads them right back to
    // make the curves, and fetching them from the cores of pool threads (and waiting for a thread
    // that was descheduled meanwhile) took longer than converting them.
    std::size_t keys = 0;
    for (const ChannelKeys& record : prepared.records)
        keys += KeyCount(*record.channel, record.kind);
    if (keys * 3 * sizeof(Math::ControlPoint<double>) <= SerialKeyBytes) {
        for (ChannelKeys& record : prepared.records)
            ConvertChannelKeys(record, framesPerTick, unitScale);
    } else {
        Tasks::RunInBatches(static_cast<int>(prepared.records.size()), [&](int i) {
            ConvertChannelKeys(prepared.records[static_cast<std::size_t>(i)], framesPerTick, unitScale);
        });
    }
    return prepared;
}

// The channels whose nodes are made in one go, with the lock let go, right before they are
// registered and wired. Made for the whole import ahead of the lock, the nodes had left the cache by
// the time the hold reached them, and registering and wiring them waited on memory; a few channels'
// nodes stay in the cache.
constexpr std::size_t ChannelsMadeAtOnce = 8;

// One animation's stack and curves; the hold lets go between batches of channels, after which the
// layer and the nodes are looked up again.
void AddAnimationInSlices(SlicedSceneHold& hold, PreparedAnimation& animation, bool first, const std::string& sceneUUID)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::string stack = CreateStackWithLayerLocked(graph, animation.name, sceneUUID, first).first;
    if (stack.empty())
        return;
    const std::string firstLayer = graph.GetAnimLayerAt(stack, 0);
    SG::CurveRun run;
    std::vector<ChannelNodesMadeAhead> made(ChannelsMadeAtOnce);
    std::vector<ChannelWrite> writes;
    for (std::size_t r = 0; r < animation.records.size(); r += ChannelsMadeAtOnce) {
        const std::size_t end = std::min(r + ChannelsMadeAtOnce, animation.records.size());
        hold.WhileLetGo([&] {
            for (std::size_t k = r; k < end; ++k) {
                const ChannelKeys& record = animation.records[k];
                made[k - r] = MakeChannelNodesAhead(record.object->GetName(), record.kind, record.axes);
            }
        });
        if (!graph.GetSGNode(firstLayer))
            return; // the layer went away while the lock was let go
        writes.clear();
        for (std::size_t k = r; k < end; ++k) {
            ChannelKeys& record = animation.records[k];
            if (const SGBaseNode* node = graph.GetSGNodeForBaseNode(record.object))
                writes.push_back({&node->GetUUIDText(), record.kind, &record.axes, &made[k - r]});
        }
        WriteChannelsCurvesLocked(graph, writes, firstLayer, first, &run);
    }
}

} // namespace

double FramesPerTick(double fps, double ticksPerSecond)
{
    if (!(ticksPerSecond > 0.0) || !std::isfinite(ticksPerSecond)) {
        spdlog::warn("Animation states {} ticks per second: using {}", ticksPerSecond, FallbackTicksPerSecond);
        ticksPerSecond = FallbackTicksPerSecond;
    }
    return fps / ticksPerSecond;
}

void ConvertChannelKeys(ChannelKeys& record, double framesPerTick, double unitScale)
{
    const aiNodeAnim* channel = record.channel;
    if (!channel)
        return;
    switch (record.kind) {
    case ChannelKind::Translation:
        ConvertVectorKeys(record, channel->mPositionKeys, channel->mNumPositionKeys, framesPerTick, unitScale);
        break;
    case ChannelKind::Scale:
        ConvertVectorKeys(record, channel->mScalingKeys, channel->mNumScalingKeys, framesPerTick, 1.0);
        break;
    case ChannelKind::Rotation:
        ConvertRotationKeys(record, channel->mRotationKeys, channel->mNumRotationKeys, framesPerTick);
        break;
    }
}

PreparedAnimations PrepareAnimations(const aiScene& scene, const std::set<std::shared_ptr<Base::BaseNode>>& importedObjects,
                                     double fps, double unitScale)
{
    PreparedAnimations prepared;
    prepared.any = scene.HasAnimations();
    if (!prepared.any)
        return prepared;
    // The joints and transforms of the import by object name, the first of a name in the set's order.
    std::map<std::string, std::shared_ptr<Base::BaseNode>> candidates;
    for (const auto& object : importedObjects) {
        if (object && (object->GetType() == ToInt(NodeType::Joint) || object->GetType() == ToInt(NodeType::Transform)))
            candidates.emplace(object->GetName(), object);
    }
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        if (scene.mAnimations[a])
            prepared.animations.push_back(PrepareAnimation(*scene.mAnimations[a], fps, candidates, unitScale));
    }
    return prepared;
}

double AddAnimationsInSlices(PreparedAnimations& prepared, const std::string& sceneUUID, double sliceMs)
{
    SlicedSceneHold hold(sliceMs);
    SceneGraph& graph = *SceneGraph::GetInstance();
    if (!prepared.any) {
        if (graph.GetSGNode(sceneUUID))
            graph.CreateAnimStackWithBaseLayer("", sceneUUID);
        return hold.End();
    }
    for (std::size_t a = 0; a < prepared.animations.size(); ++a) {
        hold.Pause();
        if (!graph.GetSGNode(sceneUUID))
            break; // the imported scene went away while the lock was let go
        AddAnimationInSlices(hold, prepared.animations[a], a == 0, sceneUUID);
    }
    return hold.End();
}

} // namespace TAVO::ImportExport
