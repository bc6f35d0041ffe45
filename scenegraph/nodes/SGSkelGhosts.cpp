// SGSkel: ghost poses. The pose of the skeleton is sampled from the curves of the first layer of
// its animation stack at a run of frames, one task per frame in batches of HardwareThreadCount;
// the default IK handler may then solve the trajectories over those frames. The whole update runs
// under GlobalSceneMutex: the ghost frames evaluate joint nodes, and the trajectory solve shares
// the handler's effectors and layers with the interactive solve.
#include "scenegraph/nodes/SGSkel.h"

#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/MatMxN.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/JointWorldMatrices.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/IKHooks.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <iostream>
#include <mutex>
#include <set>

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

const Curve* CurveOfNode(const std::string& uuid)
{
    const SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid);
    return node ? dynamic_cast<const Curve*>(node->GetObject().get()) : nullptr;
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
} // namespace

struct SGSkel::GhostFrameTask {
    const std::vector<CurveSlots>* curves;
    Mat4x4 rootParent;
    size_t index;
    double time;
    std::shared_ptr<Skeleton::Skel> skel;
    std::string skelUUID;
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
    if (!skel || !root)
        return 0;
    if (mode != 0 && mode != 1) {
        spdlog::warn("SGSkel::UpdateGhosts: unknown ghost mode {}; ghosts left as they were", mode);
        return 0;
    }
    if (mode == 0 && !(snap > 0.0)) {
        spdlog::warn("SGSkel::UpdateGhosts: ghost step {} is not positive; ghosts left as they were", snap);
        return 0;
    }
    skel->SetRootAndRefresh(root);

    // The curves of the first layer of the scene's current animation stack, nine slots per joint.
    const SGBaseNode* sceneNode = graph->GetSGNode(Read<std::string>(*this, "Parent"));
    const std::string stack = sceneNode ? Read<std::string>(*sceneNode, "CurrentAnimStackOut") : std::string();
    const std::string layer = graph->GetAnimLayerAt(stack, 0);
    const std::vector<std::shared_ptr<Skeleton::Joint>> joints = skel->GetJoints();
    std::vector<CurveSlots> curves(joints.size(), CurveSlots{});
    static constexpr const char* JointChannels[6] = {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"};
    static constexpr const char* RotationChannels[3] = {"RotX", "RotY", "RotZ"};
    for (size_t j = 0; j < joints.size(); ++j) {
        SGBaseNode* jointNode = graph->GetSGNodeForBaseNode(joints[j]);
        if (!jointNode)
            continue;
        const std::string uuid = jointNode->GetUUID();
        const auto eulerNodes = graph->GetConnectedNodes(uuid, "Rotation", "Quat");
        (void)Read<Mat4x4>(*jointNode, "WorldTransform");
        for (int k = 0; k < 3; ++k) {
            curves[j][k] = CurveOfNode(graph->GetAnimCurveInLayer(uuid, JointChannels[k], layer));
            curves[j][6 + k] = CurveOfNode(graph->GetAnimCurveInLayer(uuid, JointChannels[3 + k], layer));
            if (!eulerNodes.empty())
                curves[j][3 + k] = CurveOfNode(graph->GetAnimCurveInLayer(eulerNodes.front(), RotationChannels[k], layer));
        }
    }

    std::set<double> keyTimes;
    for (const CurveSlots& channelCurves : curves)
        for (const Curve* curve : channelCurves)
            if (curve)
                for (const auto& key : curve->GetCPs().cps)
                    keyTimes.insert(key.knot);
    const double kmin = keyTimes.empty() ? NoKeyLow : *keyTimes.begin();
    const double kmax = keyTimes.empty() ? NoKeyHigh : *keyTimes.rbegin();

    Mat4x4 rootParent;
    if (const SGBaseNode* above = rootNode ? graph->GetSGNode(Read<std::string>(*rootNode, "Parent")) : nullptr;
        above && above->HasAttribute("WorldTransform"))
        rootParent = Read<Mat4x4>(*above, "WorldTransform");

    const double s = std::max(start, kmin);
    const double e = std::min(end, kmax);
    size_t count = 0;
    std::vector<double> times;
    if (mode == 0) {
        count = 1;
        for (double t = s; t < e && count <= static_cast<size_t>(MaxGhostFrames); t += snap)
            ++count;
        if (count > static_cast<size_t>(MaxGhostFrames)) {
            spdlog::warn("SGSkel::UpdateGhosts: more than {} ghost frames asked for; ghosts left as they were", MaxGhostFrames);
            return 0;
        }
        double t = s;
        for (size_t i = 0; i < count; ++i) {
            times.push_back(t);
            t = t < e - snap ? t + snap : e;
        }
    } else {
        times.assign(keyTimes.begin(), keyTimes.end());
        count = times.size();
    }

    Ghosts.postures.clear();
    Ghosts.meshes.clear();
    UpdateMeshes();
    Ghosts.start = s;
    Ghosts.end = e;
    Ghosts.step = snap;
    Ghosts.mode = mode;
    Ghosts.jointCount = static_cast<int>(joints.size());
    if (mode == 1 && !keyTimes.empty()) {
        Ghosts.start = *keyTimes.begin();
        Ghosts.end = *keyTimes.rbegin();
    }
    Ghosts.postures.assign(count, {});

    // The frame list is sized before the tasks start; each task writes only its own frame.
    const std::string skelUUID = graph->GetSGNodeUUIDForBaseNode(skel);
    Tasks::TaskPool& frames = pool ? *pool : Tasks::TaskPool::Instance();
    frames.RunInBatches(static_cast<int>(count), [&](int i) {
        return ComputeGhostFrame({&curves, rootParent, static_cast<size_t>(i), times[static_cast<size_t>(i)], skel, skelUUID});
    });
    Ghosts.meshes = MeshBindings;

    if (useIK) {
        const auto started = std::chrono::steady_clock::now();
        if (IKHooks::SolveGhostTrajectories(graph->GetSGNode(graph->GetDefaultIKHandler()), Ghosts)) {
            std::cout << "PFIK Time : "
                      << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() << "\n";
        } else {
            spdlog::warn("SGSkel::UpdateGhosts: no default IK handler; ghosts not solved");
        }
    }
    return static_cast<int>(Ghosts.postures.size());
}

bool SGSkel::ComputeGhostFrame(const GhostFrameTask& task)
{
    const auto& joints = task.skel->GetJoints();
    Math::MatMxN dofs(static_cast<uint32_t>(task.skel->GetDOFCount()), 1u);
    Common::JointMatrixMap locals;
    for (size_t j = 0; j < joints.size() && j < task.curves->size(); ++j) {
        const auto& joint = joints[j];
        const CurveSlots& channelCurves = (*task.curves)[j];
        Vec3 translation = joint->GetTranslation();
        Vec3 scale = joint->GetScale();
        Vec3 angles = joint->GetRotation().ToEuler(Math::EulerRotationSequence::zyx);
        double* channels[9] = {&translation.x, &translation.y, &translation.z, &angles.x, &angles.y,
                               &angles.z,      &scale.x,       &scale.y,       &scale.z};
        for (int k = 0; k < 9; ++k)
            if (channelCurves[static_cast<size_t>(k)])
                *channels[k] = channelCurves[static_cast<size_t>(k)]->Evaluate(task.time, Math::InterpolationType::Bezier, true);
        const Quaternion rotation = Quaternion::FromEulerDegrees(angles.x, angles.y, angles.z);
        const Mat4x4 local = Mat4x4::ComposeSRT(scale, rotation.ToMat4x4(), translation);
        locals[joint] = local;
        const int d = joint->GetSkelDOFIndex();
        const int n = joint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF) ? 6 : 3;
        if (!joint->GetAnatomicalJoint() || d < 0 || d + n > static_cast<int>(dofs.rows))
            continue;
        const Vec3 v = local.ToQuaternion().ToRotationVector();
        const Vec3 p = local.GetTranslation();
        const double values[6] = {v.x, v.y, v.z, p.x, p.y, p.z};
        for (int k = 0; k < n; ++k)
            dofs.Row(static_cast<uint32_t>(d + k))[0] = static_cast<float>(values[k]);
    }
    Common::JointMatrixMap worlds;
    if (task.skel->GetRoot())
        Common::ComputeJointWorldMatrices(worlds, task.skel->GetRoot(), locals, task.rootParent);

    IKSolver::posture pose;
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const auto& [joint, world] : worlds)
        pose.matrices[graph->GetSGNodeUUIDForBaseNode(joint)] = world;
    for (const auto& [joint, local] : locals) {
        const std::string uuid = graph->GetSGNodeUUIDForBaseNode(joint);
        Quaternion rotation;
        Vec3 scale;
        Vec3 translation;
        local.Decompose(rotation, scale, translation);
        pose.rotations[uuid] = rotation;
        pose.scales[uuid] = scale;
        pose.translations[uuid] = translation;
    }
    pose.name = task.skelUUID;
    pose.transform = task.rootParent;
    pose.dofVector = std::move(dofs);
    Ghosts.postures[task.index] = {task.time, std::move(pose)};
    return true;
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
