// SGSkel: ghost poses. The pose of the skeleton is sampled from the curves of the first layer of
// its animation stack at a run of frames: what the frames need is read from the graph once, the
// joints without curves are computed once, and the frames are sampled on the pool's threads in
// runs of neighbouring frames; the default IK handler may then solve the trajectories over those
// frames. The whole update runs under GlobalSceneMutex (the read evaluates joint nodes, and the
// trajectory solve shares the handler's effectors and layers with the interactive solve); the
// frame tasks touch only the record read.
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
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <string_view>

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

// Writes the entries (keyAt(i), valueAt(i)) for i in order (keys ascending and unique) as the
// whole content of map: in place when map holds exactly those keys, else rebuilt.
template <class Value, class KeyAt, class ValueAt>
void AssignInKeyOrder(std::map<std::string, Value>& map, const std::vector<size_t>& order, KeyAt&& keyAt, ValueAt&& valueAt)
{
    if (map.size() == order.size()) {
        auto entry = map.begin();
        size_t k = 0;
        for (; k < order.size() && std::string_view(entry->first) == keyAt(order[k]); ++k, ++entry)
            entry->second = valueAt(order[k]);
        if (k == order.size())
            return;
    }
    map.clear();
    for (const size_t i : order)
        map.emplace_hint(map.end(), std::string(keyAt(i)), valueAt(i));
}

// Per joint of the skeleton, what its frames are made from: the curves of its nine channels, its
// node's UUID, the values a channel without a curve keeps and where its DOFs go.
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

// Runs frame(i) for i = 0 … count - 1 on the pool, each once. The frames are cut into one run of
// neighbours per task; a task takes the frames of its own run one by one, then those left in the
// others' runs. Frames of one run stay on one thread (the writes to its postures' memory stay in
// one cache, where frames handed round singly would have the threads take cache lines from each
// other), while a thread that starts late or is held up leaves its frames to the others: it
// keeps at most the frame it is in.
template <class Frame>
void ForEachFrameNearby(Tasks::TaskPool& pool, int count, Frame&& frame)
{
    const int runs = std::max(1, std::min(pool.ThreadCount(), count / SGSkel::MinGhostFramesPerTask));
    struct alignas(64) Run {
        std::atomic<int> next{0};
        int end = 0;
    };
    std::vector<Run> cut(static_cast<size_t>(runs));
    for (int r = 0; r < runs; ++r) {
        cut[static_cast<size_t>(r)].next = static_cast<int>(static_cast<long>(count) * r / runs);
        cut[static_cast<size_t>(r)].end = static_cast<int>(static_cast<long>(count) * (r + 1) / runs);
    }
    pool.ForEachIndex(runs, [&](int own, int) {
        for (int k = 0; k < runs; ++k) {
            Run& run = cut[static_cast<size_t>((own + k) % runs)];
            for (int i = run.next.fetch_add(1, std::memory_order_relaxed); i < run.end; i = run.next.fetch_add(1, std::memory_order_relaxed))
                frame(i);
        }
    });
}

// Whether two joints without curves have the same frame: the same values, bit for bit, and the
// same DOF slots.
bool SameFixedValues(const GhostJointSample& a, const GhostJointSample& b)
{
    const auto same = [](const Vec3& x, const Vec3& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return !a.animated && !b.animated && same(a.translation, b.translation) && same(a.angles, b.angles) && same(a.scale, b.scale)
           && a.dofIndex == b.dofIndex && a.dofCount == b.dofCount;
}

// One frame's animated joints and worlds, per thread and reused from frame to frame.
struct FrameScratch {
    std::vector<JointFrame> joints;
    std::vector<Mat4x4> worlds;
};
FrameScratch& ThreadFrameScratch()
{
    thread_local FrameScratch scratch;
    return scratch;
}
} // namespace

// What the frame tasks read, gathered once under the lock: per joint of the skeleton (in its
// joint list's order) its sample, and its frame when it has no curve; the joints reachable from
// the root, parents first; the root's parent world matrix. The tasks touch neither the graph nor the joint objects, so
// frames on different threads share nothing but this read-only record.
struct SGSkel::GhostSampling {
    using JointSample = GhostJointSample;
    std::vector<JointSample> joints;
    std::string uuidText; // the joints' node UUIDs one after the other
    std::string_view UuidOf(size_t j) const { return std::string_view(uuidText).substr(joints[j].uuidAt, joints[j].uuidLength); }
    std::vector<size_t> animated; // the joints with curves, in joint order
    // Per joint: its frame when it has no curve (the same at every time, so computed once per
    // update); unused for an animated joint.
    std::vector<JointFrame> fixed;
    std::vector<size_t> walk;      // joint indices, root first, each parent before its children
    std::vector<int> walkParent;   // per walk entry: the walk position of its parent, -1 for the root
    std::set<double> keyTimes;
    Mat4x4 rootParent;
    std::string skelUUID;
    uint32_t dofCount = 0;
    // The key order of a posture's maps: joint indices (for rotations, scales, translations) and
    // walk positions (for matrices) sorted by node UUID, one per UUID. Where joints share a UUID
    // (joints without a node) the last one's value is the map's, as writing in order leaves it.
    std::vector<size_t> jointsByUuid;
    std::vector<size_t> walkByUuid;
};

int SGSkel::UpdateGhosts(double start, double end, double snap, int mode, bool useIK)
{
    std::lock_guard<std::mutex> lock(GlobalSceneMutex);
    return UpdateGhostsLocked(start, end, snap, mode, useIK);
}

int SGSkel::UpdateGhostsLocked(double start, double end, double snap, int mode, bool useIK, Tasks::TaskPool* pool)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(Object);
    const SGBaseNode* rootNode = graph->GetSGNode(Read<std::string>(*this, "Root"));
    auto root = rootNode ? std::dynamic_pointer_cast<Skeleton::Joint>(rootNode->GetObject()) : nullptr;
    if (!skel || !root || !IsValidGhostRequest(snap, mode))
        return 0;
    // The frames are sampled on every pool thread once the graph is read: the threads wake
    // while it is.
    Tasks::TaskPool& frameTasks = pool ? *pool : Tasks::TaskPool::Instance();
    frameTasks.WakeAhead(frameTasks.ThreadCount() - 1);
    skel->SetRootAndRefresh(root);

    std::shared_ptr<GhostSampling> read = std::make_shared<GhostSampling>(ReadGhostSampling(*skel, *rootNode));
    const GhostSampling& sampling = *read;
    const double kmin = sampling.keyTimes.empty() ? NoKeyLow : *sampling.keyTimes.begin();
    const double kmax = sampling.keyTimes.empty() ? NoKeyHigh : *sampling.keyTimes.rbegin();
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
        Ghosts.start = *sampling.keyTimes.begin();
        Ghosts.end = *sampling.keyTimes.rbegin();
    }
    SampleGhostFrames(sampling, times, frameTasks);
    Ghosts.meshes = MeshBindings;

    LastGhostSampling = std::move(read);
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

SGSkel::GhostSampling SGSkel::ReadGhostSampling(const Skeleton::Skel& skel, const SGBaseNode& rootNode)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    GhostSampling sampling;
    // The curves of the first layer of the scene's current animation stack, nine slots per joint.
    const SGBaseNode* sceneNode = graph->GetSGNode(Read<std::string>(*this, "Parent"));
    const std::string stack = sceneNode ? Read<std::string>(*sceneNode, "CurrentAnimStackOut") : std::string();
    const std::string layer = graph->GetAnimLayerAt(stack, 0);
    const std::vector<std::shared_ptr<Skeleton::Joint>> joints = skel.GetJoints();
    static constexpr const char* JointChannels[6] = {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"};
    static constexpr const char* RotationChannels[3] = {"RotX", "RotY", "RotZ"};
    sampling.dofCount = static_cast<uint32_t>(skel.GetDOFCount());
    sampling.joints.resize(joints.size());
    std::vector<const std::string*> nodeUUIDs(joints.size(), nullptr);
    std::map<const Skeleton::Joint*, size_t> indexOf;
    for (size_t j = 0; j < joints.size(); ++j) {
        GhostSampling::JointSample& sample = sampling.joints[j];
        indexOf.emplace(joints[j].get(), j);
        if (SGBaseNode* jointNode = graph->GetSGNodeForBaseNode(joints[j])) {
            SGBaseNode* eulerNode = EulerNodeOf(*jointNode);
            (void)Read<Mat4x4>(*jointNode, "WorldTransform");
            for (int k = 0; k < 3; ++k) {
                sample.curves[k] = CurveOf(graph->GetAnimCurveNodeInLayer(jointNode, JointChannels[k], layer));
                sample.curves[6 + k] = CurveOf(graph->GetAnimCurveNodeInLayer(jointNode, JointChannels[3 + k], layer));
                if (eulerNode)
                    sample.curves[3 + k] = CurveOf(graph->GetAnimCurveNodeInLayer(eulerNode, RotationChannels[k], layer));
            }
            nodeUUIDs[j] = &jointNode->GetUUIDText();
        }
        for (const Curve* curve : sample.curves)
            if (curve) {
                sample.animated = true;
                for (const auto& key : curve->GetCPs().cps)
                    sampling.keyTimes.insert(key.knot);
            }
        if (sample.animated)
            sampling.animated.push_back(j);
    }
    // The joints' own values, read after their nodes were evaluated above.
    for (size_t j = 0; j < joints.size(); ++j) {
        const auto& joint = joints[j];
        GhostSampling::JointSample& sample = sampling.joints[j];
        sample.translation = joint->GetTranslation();
        sample.scale = joint->GetScale();
        sample.angles = joint->GetRotation().ToEuler(Math::EulerRotationSequence::zyx);
        const int d = joint->GetSkelDOFIndex();
        const int n = joint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF) ? 6 : 3;
        if (joint->GetAnatomicalJoint() && d >= 0 && d + n <= static_cast<int>(sampling.dofCount)) {
            sample.dofIndex = d;
            sample.dofCount = n;
        }
    }
    // The node UUIDs copied into one text, so that the frame tasks read no node.
    for (const std::string* uuid : nodeUUIDs)
        sampling.uuidText += uuid ? *uuid : std::string();
    for (size_t j = 0, at = 0; j < joints.size(); ++j) {
        const size_t length = nodeUUIDs[j] ? nodeUUIDs[j]->size() : 0;
        sampling.joints[j].uuidAt = at;
        sampling.joints[j].uuidLength = length;
        at += length;
    }
    // A joint without curves whose values the last update read too keeps the frame it had.
    sampling.fixed.resize(joints.size());
    const GhostSampling* last = LastGhostSampling.get();
    for (size_t j = 0; j < joints.size(); ++j) {
        const GhostSampling::JointSample& sample = sampling.joints[j];
        if (sample.animated)
            continue;
        if (last && j < last->joints.size() && SameFixedValues(last->joints[j], sample))
            sampling.fixed[j] = last->fixed[j];
        else
            ComputeJointFrame(sample, 0.0, false, sampling.fixed[j]);
    }
    WalkJointTree(skel.GetRoot(), -1, indexOf, sampling);
    sampling.jointsByUuid = ByUuid(sampling.joints.size(), [&](size_t j) { return sampling.UuidOf(j); });
    sampling.walkByUuid = ByUuid(sampling.walk.size(),
                                 [&](size_t w) { return sampling.UuidOf(sampling.walk[w]); });

    if (const SGBaseNode* above = graph->GetSGNode(Read<std::string>(rootNode, "Parent")); above && above->HasAttribute("WorldTransform"))
        sampling.rootParent = Read<Mat4x4>(*above, "WorldTransform");
    sampling.skelUUID = graph->GetSGNodeUUIDForBaseNode(Object);
    return sampling;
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

bool SGSkel::GhostTimes(double s, double e, double snap, int mode, const std::set<double>& keyTimes, std::vector<double>& times)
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

void SGSkel::SampleGhostFrames(const GhostSampling& sampling, const std::vector<double>& times, Tasks::TaskPool& pool)
{
    // The frame lists are sized before the tasks start; each frame is written by one task only.
    // The postures of the last update stay where they are, so their maps are filled again in
    // place; a scale map the last trajectory solve took out goes back into its posture.
    Ghosts.postures.resize(times.size());
    Ghosts.emptiedScales.resize(times.size());
    ForEachFrameNearby(pool, static_cast<int>(times.size()), [&](int i) {
        auto& [time, pose] = Ghosts.postures[static_cast<size_t>(i)];
        if (pose.scales.empty())
            pose.scales.swap(Ghosts.emptiedScales[static_cast<size_t>(i)]);
        time = times[static_cast<size_t>(i)];
        SampleGhostPosture(sampling, time, pose);
    });
}

void SGSkel::SampleGhostPosture(const GhostSampling& sampling, double time, IKSolver::posture& pose)
{
    const size_t jointCount = sampling.joints.size();
    if (pose.dofVector.rows != sampling.dofCount || pose.dofVector.cols != 1u)
        pose.dofVector.Allocate(sampling.dofCount, 1u);
    else
        pose.dofVector.SetZero();
    Math::MatMxN& dofs = pose.dofVector;
    FrameScratch& scratch = ThreadFrameScratch();
    // Only the animated joints are computed; the others' frames were computed once for the update.
    scratch.joints.resize(jointCount);
    const auto frameOf = [&](size_t j) -> const JointFrame& {
        return sampling.joints[j].animated ? scratch.joints[j] : sampling.fixed[j];
    };
    for (const size_t j : sampling.animated)
        ComputeJointFrame(sampling.joints[j], time, true, scratch.joints[j]);
    for (size_t j = 0; j < jointCount; ++j) {
        const GhostSampling::JointSample& sample = sampling.joints[j];
        const JointFrame& frame = frameOf(j);
        for (int k = 0; k < sample.dofCount; ++k)
            dofs.Row(static_cast<uint32_t>(sample.dofIndex + k))[0] = frame.dofs[static_cast<size_t>(k)];
    }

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
    pose.name = sampling.skelUUID;
    pose.transform = sampling.rootParent;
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
    if (MeshBindingCount == static_cast<int>(MeshBindings.size()))
        return;
    std::cout << "COMING INTO UPDATEMESHES prev size: ( " << MeshBindingCount << ", " << MeshBindings.size() << " ) \n";
    MeshBindings.clear();
    SceneGraph* graph = SceneGraph::GetInstance();
    const std::string self = GetUUID();
    auto ofThisSkeleton = [&](const std::string& uuid) {
        const SGBaseNode* node = graph->GetSGNode(uuid);
        return node && node->HasAttribute("Skeleton") && Read<std::string>(*node, "Skeleton") == self;
    };
    for (const std::string& meshUUID : graph->GetUUIDsOfType(ToInt(NodeType::Mesh))) {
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
        MeshBindingCount = static_cast<int>(MeshBindings.size());
    }
}

} // namespace TAVO::SG
