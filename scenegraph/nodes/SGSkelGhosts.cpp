// SGSkel: ghost poses. The pose of the skeleton is sampled from the curves of the first layer of
// its animation stack at a run of frames. What the wiring gives (the joint hierarchy, the curves
// of each joint, the joints' UUIDs and their key orders) is read once and kept while the graph's
// connection generation, the root, the layer and the curves' layer values stay; at every update
// only the joints' values and the curves' keys are read. The joints without curves are computed
// once, and the frames are sampled on the pool's threads in runs of neighbouring frames; the
// default IK handler may then solve the trajectories over those frames. The whole update runs
// under GlobalSceneMutex (the read evaluates joint nodes, and the trajectory solve shares the
// handler's effectors and layers with the interactive solve); the frame tasks touch only the
// record read.
#include "scenegraph/nodes/SGSkel.h"

#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/MatMxN.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/IKHooks.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>
#include <type_traits>

namespace TAVO::SG {

using namespace NodeInputs;
using Curve = Animation::InterpBezierAC<double>;
using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

namespace {
constexpr double NoKeyLow = 1000000.0;
constexpr double NoKeyHigh = -1000000.0;

// Translation X, Y, Z; rotation X, Y, Z (Euler degrees); scale X, Y, Z.
using CurveSlots = std::array<const Curve*, 9>;

const Curve* CurveOf(const SGBaseNode* node)
{
    return node ? dynamic_cast<const Curve*>(node->GetObjectRef().get()) : nullptr;
}

// The Euler-to-quaternion node feeding the joint's "Rotation" through its "Quat", or null.
SGBaseNode* EulerNodeOf(const SGBaseNode& jointNode)
{
    SGBaseAttribute* rotation = jointNode.GetAttribute("Rotation");
    SGBaseAttribute* source = rotation ? rotation->GetSourcePointer() : nullptr;
    return source && source->GetName() == "Quat" ? source->GetOwnerNode() : nullptr;
}

// Walks "Parent" links from the node's parent upwards; visit(node) returns true to stop. The walk
// also stops at a missing node and after as many steps as the graph has nodes (a loop).
template <class Visit>
void WalkUp(const SGBaseNode& from, Visit&& visit)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(Read<std::string>(from, "Parent"));
    for (size_t steps = graph->GetSGNodeMap().size(); node && steps > 0; --steps) {
        if (visit(*node))
            return;
        node = graph->GetSGNode(Read<std::string>(*node, "Parent"));
    }
}

// Indices 0 … count - 1 sorted by uuidOf(index), keeping the last index of each UUID.
template <class UuidOf>
std::vector<size_t> ByUuid(size_t count, UuidOf&& uuidOf)
{
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return uuidOf(a) < uuidOf(b); });
    std::vector<size_t> unique;
    unique.reserve(count);
    for (size_t k = 0; k < order.size(); ++k)
        if (k + 1 == order.size() || uuidOf(order[k + 1]) != uuidOf(order[k]))
            unique.push_back(order[k]);
    return unique;
}

// Whether a and b hold the same bytes. Values a whole number of words long are compared a word
// at a time in line: a call to memcmp per value cost a frame more than the writes it saves.
template <class T>
bool SameBits(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    if constexpr (sizeof(T) % sizeof(std::uint64_t) == 0) {
        std::uint64_t differ = 0;
        for (size_t at = 0; at < sizeof(T); at += sizeof(std::uint64_t)) {
            std::uint64_t u = 0, v = 0;
            std::memcpy(&u, x + at, sizeof u);
            std::memcpy(&v, y + at, sizeof v);
            differ |= u ^ v;
        }
        return differ == 0;
    } else {
        return std::memcmp(x, y, sizeof(T)) == 0;
    }
}

// Writes value over target only where their bits differ. A frame sampled again to the values it
// holds (most frames of a repeated update) then leaves its cache lines clean, so that the thread
// that samples it next, often another one, reads them from a shared cache instead of taking
// each line over from the core that wrote it last (which made a frame cost a pool thread about
// twice what it cost the launcher).
template <class T>
void StoreIfChanged(T& target, const T& value)
{
    if (!SameBits(target, value))
        target = value;
}

// Writes the entries (keyAt(i), valueAt(i)) for i in order (keys ascending and unique) as the
// whole content of map: in place (values whose bits changed only) when map holds exactly those
// keys, else rebuilt.
template <class Value, class KeyAt, class ValueAt>
void AssignInKeyOrder(std::map<std::string, Value>& map, const std::vector<size_t>& order, KeyAt&& keyAt, ValueAt&& valueAt)
{
    if (map.size() == order.size()) {
        auto entry = map.begin();
        size_t k = 0;
        for (; k < order.size() && std::string_view(entry->first) == keyAt(order[k]); ++k, ++entry)
            StoreIfChanged(entry->second, valueAt(order[k]));
        if (k == order.size())
            return;
    }
    map.clear();
    for (const size_t i : order)
        map.emplace_hint(map.end(), std::string(keyAt(i)), valueAt(i));
}

// Per joint of the skeleton, what its frames are made from: the curves of its nine channels, its
// node's UUID (from the wiring), the values a channel without a curve keeps and where its DOFs go
// (read at every update).
struct GhostJointSample {
    CurveSlots curves{};
    bool animated = false; // some channel has a curve
    size_t uuidAt = 0, uuidLength = 0; // the node's UUID in GhostSampling::uuidText; empty without a node
    Vec3 translation;
    Vec3 angles; // Euler degrees, zyx
    Vec3 scale;
    int dofIndex = -1;
    int dofCount = 0; // 0: the joint writes no DOFs (no constraint, or outside the vector)
};

// What one joint contributes to one frame: its local matrix, the local's decomposition and its
// DOF values.
struct JointFrame {
    Mat4x4 local;
    Quaternion rotation;
    Vec3 scale;
    Vec3 translation;
    std::array<float, 6> dofs{};
};

// The joint's frame at time: its own values, those of channels with a curve taken from the curve
// (with evaluate; without, the values the joint holds without its curves). The same steps for an
// animated joint at every frame and for a joint without curves once, so both give what sampling
// every joint at every frame gave.
void ComputeJointFrame(const GhostJointSample& sample, double time, bool evaluate, JointFrame& out)
{
    Vec3 translation = sample.translation;
    Vec3 scale = sample.scale;
    Vec3 angles = sample.angles;
    double* channels[9] = {&translation.x, &translation.y, &translation.z, &angles.x, &angles.y,
                           &angles.z,      &scale.x,       &scale.y,       &scale.z};
    if (evaluate)
        for (int k = 0; k < 9; ++k)
            if (sample.curves[static_cast<size_t>(k)])
                *channels[k] = sample.curves[static_cast<size_t>(k)]->Evaluate(time, Math::InterpolationType::Bezier, true);
    const Quaternion rotation = Quaternion::FromEulerDegrees(angles.x, angles.y, angles.z);
    out.local = Mat4x4::ComposeSRT(scale, rotation.ToMat4x4(), translation);
    if (sample.dofCount > 0) {
        const Vec3 v = out.local.ToQuaternion().ToRotationVector();
        const Vec3 p = out.local.GetTranslation();
        const double values[6] = {v.x, v.y, v.z, p.x, p.y, p.z};
        for (int k = 0; k < sample.dofCount; ++k)
            out.dofs[static_cast<size_t>(k)] = static_cast<float>(values[k]);
    }
    out.local.Decompose(out.rotation, out.scale, out.translation);
}

// One frame's animated joints, worlds and DOF values, per thread and reused from frame to frame.
struct FrameScratch {
    std::vector<JointFrame> joints;
    std::vector<Mat4x4> worlds;
    std::vector<float> dofs;
};
FrameScratch& ThreadFrameScratch()
{
    thread_local FrameScratch scratch;
    return scratch;
}

// An "AnimLayer" input that a curve look-up read, and its value version then: the look-up's
// answer holds while the input is clean and still has that version.
struct LayerInputRead {
    const SGBaseAttribute* input = nullptr;
    std::uint64_t version = 0;
};
} // namespace

// What the frame tasks read, gathered under the lock. The rig part comes from the wiring and is
// kept across updates while GhostRigHolds: per joint of the skeleton (in its joint list's order)
// its curves, node UUID and "WorldTransform"; the joints reachable from the root, parents first;
// the key orders of a posture's maps. The values part is read at every update: per joint its
// values, and its frame when it has no curve; the key times; the root's parent world matrix.
// The tasks touch neither the graph nor the joint objects, so frames on different threads share
// nothing but this read-only record.
struct SGSkel::GhostSampling {
    using JointSample = GhostJointSample;

    // --- The rig ---
    std::uint64_t generation = 0; // the connection generation it was read in (0: not read)
    const SGBaseNode* rootNode = nullptr;
    std::string layer;
    std::vector<const Skeleton::Joint*> jointList; // the skeleton's joint list it was read for
    std::vector<LayerInputRead> layerInputs;       // every layer input the curve look-ups read
    std::vector<SGAttribute<Mat4x4>*> worlds;      // per joint: its node's "WorldTransform", or null
    std::vector<JointSample> joints;
    std::string uuidText; // the joints' node UUIDs one after the other
    std::string_view UuidOf(size_t j) const { return std::string_view(uuidText).substr(joints[j].uuidAt, joints[j].uuidLength); }
    std::vector<size_t> animated; // the joints with curves, in joint order
    std::vector<size_t> walk;     // joint indices, root first, each parent before its children
    std::vector<int> walkParent;  // per walk entry: the walk position of its parent, -1 for the root
    std::string skelUUID;
    // The key order of a posture's maps: joint indices (for rotations, scales, translations) and
    // walk positions (for matrices) sorted by node UUID, one per UUID. Where joints share a UUID
    // (joints without a node) the last one's value is the map's, as writing in order leaves it.
    std::vector<size_t> jointsByUuid;
    std::vector<size_t> walkByUuid;

    // --- The values ---
    bool valuesRead = false;
    std::vector<Quaternion> rotations; // per joint: the rotation its sample's angles came from
    // Per joint: its frame when it has no curve (the same at every time, so computed only when
    // its values change); unused for an animated joint.
    std::vector<JointFrame> fixed;
    std::vector<double> keyTimes; // ascending, each once
    Mat4x4 rootParent;
    uint32_t dofCount = 0;
};

int SGSkel::UpdateGhosts(double start, double end, double snap, int mode, bool useIK)
{
    std::lock_guard<std::mutex> lock(GlobalSceneMutex);
    return UpdateGhostsLocked(start, end, snap, mode, useIK);
}

void SGSkel::ForgetGhostReads()
{
    Sampling.reset();
}

int SGSkel::UpdateGhostsLocked(double start, double end, double snap, int mode, bool useIK, Tasks::TaskPool* pool)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    auto* skel = dynamic_cast<Skeleton::Skel*>(Object.get());
    const SGBaseNode* rootNode = graph->GetSGNode(Read<std::string>(*this, "Root"));
    auto root = rootNode ? std::dynamic_pointer_cast<Skeleton::Joint>(rootNode->GetObject()) : nullptr;
    if (!skel || !root || !IsValidGhostRequest(snap, mode))
        return 0;
    Tasks::TaskPool& frameTasks = pool ? *pool : Tasks::TaskPool::Instance();

    if (!Sampling)
        Sampling = std::make_shared<GhostSampling>();
    GhostSampling& sampling = *Sampling;
    const std::string layer = CurrentGhostLayer();
    if (GhostRigHolds(sampling, *skel, *rootNode, root, layer)) {
        // What the refresh below would do beyond rebuilding the unchanged hierarchy.
        skel->AssignSkelDOFIndices();
        if (auto* parentWorld = rootNode->GetAttributeAs<Mat4x4>("ParentWorldTransform"))
            skel->SetParentWorldTransform(parentWorld->GetValue());
    } else {
        skel->SetRootAndRefresh(root);
        sampling = GhostSampling();
        ReadGhostRig(*skel, *rootNode, layer, sampling);
    }
    ReadGhostValues(*skel, *rootNode, sampling);

    const double kmin = sampling.keyTimes.empty() ? NoKeyLow : sampling.keyTimes.front();
    const double kmax = sampling.keyTimes.empty() ? NoKeyHigh : sampling.keyTimes.back();
    const double s = std::max(start, kmin);
    const double e = std::min(end, kmax);
    std::vector<double> times;
    if (!GhostTimes(s, e, snap, mode, sampling.keyTimes, times))
        return 0;

    // The frames' postures are overwritten in place by the sampling (their maps are reused).
    Ghosts.meshes.clear();
    UpdateMeshes();
    Ghosts.start = s;
    Ghosts.end = e;
    Ghosts.step = snap;
    Ghosts.mode = mode;
    Ghosts.jointCount = static_cast<int>(sampling.joints.size());
    if (mode == 1 && !sampling.keyTimes.empty()) {
        Ghosts.start = sampling.keyTimes.front();
        Ghosts.end = sampling.keyTimes.back();
    }
    SampleGhostFrames(sampling, times, frameTasks);
    Ghosts.meshes = MeshBindings;

    if (useIK)
        SolveGhostTrajectories(pool);
    return static_cast<int>(Ghosts.postures.size());
}

bool SGSkel::IsValidGhostRequest(double snap, int mode)
{
    if (mode != 0 && mode != 1) {
        spdlog::warn("SGSkel::UpdateGhosts: unknown ghost mode {}; ghosts left as they were", mode);
        return false;
    }
    if (mode == 0 && !(snap > 0.0)) {
        spdlog::warn("SGSkel::UpdateGhosts: ghost step {} is not positive; ghosts left as they were", snap);
        return false;
    }
    return true;
}

std::string SGSkel::CurrentGhostLayer()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const SGBaseNode* sceneNode = graph->GetSGNode(Read<std::string>(*this, "Parent"));
    const std::string stack = sceneNode ? Read<std::string>(*sceneNode, "CurrentAnimStackOut") : std::string();
    return graph->GetAnimLayerAt(stack, 0);
}

bool SGSkel::GhostRigHolds(const GhostSampling& rig, const Skeleton::Skel& skel, const SGBaseNode& rootNode,
                           const std::shared_ptr<Skeleton::Joint>& root, const std::string& layer)
{
    if (rig.generation != SceneGraph::GetInstance()->GetConnectionGeneration() || rig.rootNode != &rootNode
        || skel.GetRoot() != root || rig.layer != layer)
        return false;
    // The joint list too, in case the object hierarchy was changed past the graph.
    const auto& joints = skel.GetJoints();
    if (joints.size() != rig.jointList.size())
        return false;
    for (size_t j = 0; j < joints.size(); ++j)
        if (joints[j].get() != rig.jointList[j])
            return false;
    for (const LayerInputRead& read : rig.layerInputs)
        if (read.input->IsDirty() || read.input->GetValueVersion() != read.version)
            return false;
    return true;
}

void SGSkel::ReadGhostRig(const Skeleton::Skel& skel, const SGBaseNode& rootNode, const std::string& layer, GhostSampling& rig)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    rig.generation = graph->GetConnectionGeneration();
    rig.rootNode = &rootNode;
    rig.layer = layer;
    const std::vector<std::shared_ptr<Skeleton::Joint>>& joints = skel.GetJoints();
    static constexpr const char* JointChannels[6] = {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"};
    static constexpr const char* RotationChannels[3] = {"RotX", "RotY", "RotZ"};
    rig.joints.resize(joints.size());
    rig.worlds.assign(joints.size(), nullptr);
    std::vector<const SGBaseAttribute*> layerInputs;
    std::vector<const std::string*> nodeUUIDs(joints.size(), nullptr);
    std::map<const Skeleton::Joint*, size_t> indexOf;
    for (size_t j = 0; j < joints.size(); ++j) {
        GhostSampling::JointSample& sample = rig.joints[j];
        rig.jointList.push_back(joints[j].get());
        indexOf.emplace(joints[j].get(), j);
        if (SGBaseNode* jointNode = graph->GetSGNodeForBaseNode(joints[j])) {
            SGBaseNode* eulerNode = EulerNodeOf(*jointNode);
            rig.worlds[j] = jointNode->GetAttributeAs<Mat4x4>("WorldTransform");
            for (int k = 0; k < 3; ++k) {
                sample.curves[k] = CurveOf(graph->GetAnimCurveNodeInLayer(jointNode, JointChannels[k], layer, layerInputs));
                sample.curves[6 + k] = CurveOf(graph->GetAnimCurveNodeInLayer(jointNode, JointChannels[3 + k], layer, layerInputs));
                if (eulerNode)
                    sample.curves[3 + k] = CurveOf(graph->GetAnimCurveNodeInLayer(eulerNode, RotationChannels[k], layer, layerInputs));
            }
            nodeUUIDs[j] = &jointNode->GetUUIDText();
        }
        sample.animated = std::any_of(sample.curves.begin(), sample.curves.end(), [](const Curve* curve) { return curve != nullptr; });
        if (sample.animated)
            rig.animated.push_back(j);
    }
    for (const SGBaseAttribute* input : layerInputs)
        rig.layerInputs.push_back({input, input->GetValueVersion()});
    // The node UUIDs copied into one text, so that the frame tasks read no node.
    for (size_t j = 0; j < joints.size(); ++j) {
        const std::string* uuid = nodeUUIDs[j];
        rig.joints[j].uuidAt = rig.uuidText.size();
        rig.joints[j].uuidLength = uuid ? uuid->size() : 0;
        if (uuid)
            rig.uuidText += *uuid;
    }
    WalkJointTree(skel.GetRoot(), -1, indexOf, rig);
    rig.jointsByUuid = ByUuid(rig.joints.size(), [&](size_t j) { return rig.UuidOf(j); });
    rig.walkByUuid = ByUuid(rig.walk.size(), [&](size_t w) { return rig.UuidOf(rig.walk[w]); });
    rig.skelUUID = graph->GetSGNodeUUIDForBaseNode(Object);
}

void SGSkel::ReadGhostValues(const Skeleton::Skel& skel, const SGBaseNode& rootNode, GhostSampling& sampling)
{
    // The joint nodes are evaluated first, so that the joints' values and the curves' keys are
    // those of the current time.
    for (SGAttribute<Mat4x4>* world : sampling.worlds)
        if (world)
            world->Evaluate();
    sampling.keyTimes.clear();
    for (const size_t j : sampling.animated)
        for (const Curve* curve : sampling.joints[j].curves)
            if (curve)
                for (const auto& key : curve->GetCPs().cps)
                    if (!std::isnan(key.knot))
                        sampling.keyTimes.push_back(key.knot);
    std::sort(sampling.keyTimes.begin(), sampling.keyTimes.end());
    sampling.keyTimes.erase(std::unique(sampling.keyTimes.begin(), sampling.keyTimes.end()), sampling.keyTimes.end());

    // The joints' own values. A joint's Euler angles are computed again only when its rotation
    // changed, and the frame of a joint without curves only when its values did.
    sampling.dofCount = static_cast<uint32_t>(skel.GetDOFCount());
    const size_t count = sampling.jointList.size();
    const bool known = sampling.valuesRead;
    sampling.rotations.resize(count);
    sampling.fixed.resize(count);
    for (size_t j = 0; j < count; ++j) {
        const Skeleton::Joint& joint = *sampling.jointList[j];
        GhostSampling::JointSample& sample = sampling.joints[j];
        const Vec3 translation = joint.GetTranslation();
        const Vec3 scale = joint.GetScale();
        const Quaternion rotation = joint.GetRotation();
        const int d = joint.GetSkelDOFIndex();
        const int n = joint.GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF) ? 6 : 3;
        const bool writesDOFs = joint.GetAnatomicalJointRef() && d >= 0 && d + n <= static_cast<int>(sampling.dofCount);
        const int dofIndex = writesDOFs ? d : -1;
        const int dofCount = writesDOFs ? n : 0;
        const bool sameRotation = known && SameBits(rotation, sampling.rotations[j]);
        if (known && sameRotation && SameBits(translation, sample.translation) && SameBits(scale, sample.scale)
            && dofIndex == sample.dofIndex && dofCount == sample.dofCount)
            continue;
        sample.translation = translation;
        sample.scale = scale;
        if (!sameRotation)
            sample.angles = rotation.ToEuler(Math::EulerRotationSequence::zyx);
        sampling.rotations[j] = rotation;
        sample.dofIndex = dofIndex;
        sample.dofCount = dofCount;
        if (!sample.animated)
            ComputeJointFrame(sample, 0.0, false, sampling.fixed[j]);
    }
    sampling.valuesRead = true;

    sampling.rootParent = Mat4x4();
    if (const SGBaseNode* above = SceneGraph::GetInstance()->GetSGNode(Read<std::string>(rootNode, "Parent"));
        above && above->HasAttribute("WorldTransform"))
        sampling.rootParent = Read<Mat4x4>(*above, "WorldTransform");
}

void SGSkel::WalkJointTree(const std::shared_ptr<Skeleton::Joint>& joint, int parent, const std::map<const Skeleton::Joint*, size_t>& indexOf,
                           GhostSampling& sampling)
{
    // Children in child-list order, joints only; a joint outside the joint list ends the walk below it.
    const auto found = joint ? indexOf.find(joint.get()) : indexOf.end();
    if (found == indexOf.end())
        return;
    const int here = static_cast<int>(sampling.walk.size());
    sampling.walk.push_back(found->second);
    sampling.walkParent.push_back(parent);
    for (const auto& child : joint->GetChildren())
        if (child->GetType() == ToInt(NodeType::Joint))
            WalkJointTree(std::dynamic_pointer_cast<Skeleton::Joint>(child), here, indexOf, sampling);
}

bool SGSkel::GhostTimes(double s, double e, double snap, int mode, const std::vector<double>& keyTimes, std::vector<double>& times)
{
    if (mode == 1) {
        times.assign(keyTimes.begin(), keyTimes.end());
        return true;
    }
    size_t count = 1;
    for (double t = s; t < e && count <= static_cast<size_t>(MaxGhostFrames); t += snap)
        ++count;
    if (count > static_cast<size_t>(MaxGhostFrames)) {
        spdlog::warn("SGSkel::UpdateGhosts: more than {} ghost frames asked for; ghosts left as they were", MaxGhostFrames);
        return false;
    }
    double t = s;
    for (size_t i = 0; i < count; ++i) {
        times.push_back(t);
        t = t < e - snap ? t + snap : e;
    }
    return true;
}

int SGSkel::GhostSamplingRuns(int threads, int frames, std::int64_t frameNanos)
{
    const int most = std::max(1, std::min(threads, frames / MinGhostFramesPerTask));
    if (frameNanos < 0)
        return most;
    const double work = static_cast<double>(frames) * static_cast<double>(frameNanos);
    return std::clamp(static_cast<int>(std::sqrt(work / static_cast<double>(GhostWakeNanos))), 1, most);
}

void SGSkel::SampleGhostFrames(const GhostSampling& sampling, const std::vector<double>& times, Tasks::TaskPool& pool)
{
    // The frame lists are sized before the tasks start; each frame is written by one task only.
    // The postures of the last update stay where they are, so their maps are filled again in
    // place; a scale map the last trajectory solve took out goes back into its posture.
    Ghosts.postures.resize(times.size());
    Ghosts.emptiedScales.resize(times.size());
    // As many tasks as the frames are worth at what a frame took the calling thread last time.
    // The caller samples frames as soon as it has woken the helpers (one system call) and waits
    // only for the frames they have started: a helper that a loaded machine holds up leaves its
    // frames to the caller and the others instead of holding up the update.
    const int frames = static_cast<int>(times.size());
    const int runs = GhostSamplingRuns(pool.ThreadCount(), frames, GhostFrameNanos);
    const std::int64_t frameNanos = pool.ForEachIndexNearby(frames, runs, [&](int i) {
        auto& [time, pose] = Ghosts.postures[static_cast<size_t>(i)];
        if (pose.scales.empty())
            pose.scales.swap(Ghosts.emptiedScales[static_cast<size_t>(i)]);
        StoreIfChanged(time, times[static_cast<size_t>(i)]);
        SampleGhostPosture(sampling, time, pose);
    });
    if (frameNanos >= 0)
        GhostFrameNanos = frameNanos;
}

void SGSkel::SampleGhostPosture(const GhostSampling& sampling, double time, IKSolver::posture& pose)
{
    const size_t jointCount = sampling.joints.size();
    FrameScratch& scratch = ThreadFrameScratch();
    // Only the animated joints are computed; the others' frames were computed once for the update.
    scratch.joints.resize(jointCount);
    const auto frameOf = [&](size_t j) -> const JointFrame& {
        return sampling.joints[j].animated ? scratch.joints[j] : sampling.fixed[j];
    };
    for (const size_t j : sampling.animated)
        ComputeJointFrame(sampling.joints[j], time, true, scratch.joints[j]);
    // The DOF values are gathered apart, so that the posture's vector is written only when they changed.
    std::vector<float>& dofs = scratch.dofs;
    dofs.assign(sampling.dofCount, 0.0f);
    for (size_t j = 0; j < jointCount; ++j) {
        const GhostSampling::JointSample& sample = sampling.joints[j];
        const JointFrame& frame = frameOf(j);
        for (int k = 0; k < sample.dofCount; ++k)
            dofs[static_cast<size_t>(sample.dofIndex + k)] = frame.dofs[static_cast<size_t>(k)];
    }
    if (pose.dofVector.rows != sampling.dofCount || pose.dofVector.cols != 1u)
        pose.dofVector.Allocate(sampling.dofCount, 1u);
    if (!dofs.empty() && std::memcmp(pose.dofVector.data, dofs.data(), dofs.size() * sizeof(float)) != 0)
        std::copy(dofs.begin(), dofs.end(), pose.dofVector.data);

    std::vector<Mat4x4>& worlds = scratch.worlds;
    worlds.resize(sampling.walk.size());
    for (size_t w = 0; w < sampling.walk.size(); ++w) {
        const int parent = sampling.walkParent[w];
        worlds[w] = frameOf(sampling.walk[w]).local.Multiply(parent < 0 ? sampling.rootParent : worlds[static_cast<size_t>(parent)]);
    }
    const auto uuidOfJoint = [&](size_t j) { return sampling.UuidOf(j); };
    const auto uuidOfWalk = [&](size_t w) { return sampling.UuidOf(sampling.walk[w]); };
    AssignInKeyOrder(pose.matrices, sampling.walkByUuid, uuidOfWalk, [&](size_t w) { return worlds[w]; });
    AssignInKeyOrder(pose.rotations, sampling.jointsByUuid, uuidOfJoint, [&](size_t j) { return frameOf(j).rotation; });
    AssignInKeyOrder(pose.scales, sampling.jointsByUuid, uuidOfJoint, [&](size_t j) { return frameOf(j).scale; });
    AssignInKeyOrder(pose.translations, sampling.jointsByUuid, uuidOfJoint, [&](size_t j) { return frameOf(j).translation; });
    if (pose.name != sampling.skelUUID)
        pose.name = sampling.skelUUID;
    StoreIfChanged(pose.transform, sampling.rootParent);
}

void SGSkel::SolveGhostTrajectories(Tasks::TaskPool* pool)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto started = std::chrono::steady_clock::now();
    if (!IKHooks::SolveGhostTrajectories(graph->GetSGNode(graph->GetDefaultIKHandler()), Ghosts, pool)) {
        spdlog::warn("SGSkel::UpdateGhosts: no default IK handler; ghosts not solved");
        return;
    }
    std::cout << "PFIK Time : " << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() << "\n";
}

void SGSkel::UpdateMeshes()
{
    // Bound again whenever the scene's meshes change, so a deleted mesh leaves the ghosts and a new
    // one joins them.
    SceneGraph* graph = SceneGraph::GetInstance();
    std::vector<std::string> meshes = graph->GetUUIDsOfType(ToInt(NodeType::Mesh));
    if (MeshBindingCount >= 0 && meshes == MeshNodesAtBinding)
        return;
    std::cout << "COMING INTO UPDATEMESHES prev size: ( " << MeshBindingCount << ", " << MeshBindings.size() << " ) \n";
    MeshBindings.clear();
    const std::string self = GetUUID();
    auto ofThisSkeleton = [&](const std::string& uuid) {
        const SGBaseNode* node = graph->GetSGNode(uuid);
        return node && node->HasAttribute("Skeleton") && Read<std::string>(*node, "Skeleton") == self;
    };
    for (const std::string& meshUUID : meshes) {
        const SGBaseNode* mesh = graph->GetSGNode(meshUUID);
        if (!mesh)
            continue;
        const SceneObj::bindMatrices binds = Read<SceneObj::bindMatrices>(*mesh, "BindMatrices");
        bool belongs = false;
        WalkUp(*mesh, [&](SGBaseNode& node) {
            if (node.GetType() == ToInt(NodeType::Joint) && ofThisSkeleton(node.GetUUID())) {
                belongs = true;
                return true;
            }
            if (node.GetType() == ToInt(NodeType::Node)) {
                for (const auto& entry : binds.entries)
                    belongs = belongs || ofThisSkeleton(entry.jointUUID);
                return true;
            }
            return false;
        });
        if (belongs) {
            IKSolver::MeshBinding binding;
            WalkUp(*mesh, [&](SGBaseNode& node) {
                if (node.GetType() == ToInt(NodeType::Transform)) {
                    if (auto transform = std::dynamic_pointer_cast<Base::Transform>(node.GetObject()))
                        binding.bindingMatrix.MultiplyInPlace(transform->GetLocalTransform());
                    return false;
                }
                if (node.GetType() == ToInt(NodeType::Joint)) {
                    binding.jointUUID = node.GetUUID();
                    return true;
                }
                return node.GetType() == ToInt(NodeType::Node);
            });
            MeshBindings.emplace(meshUUID, binding);
        }
    }
    MeshBindingCount = static_cast<int>(MeshBindings.size());
    MeshNodesAtBinding = std::move(meshes);
}

} // namespace TAVO::SG
