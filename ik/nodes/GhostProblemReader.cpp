#include "ik/nodes/GhostProblemReader.h"

#include "core/animation/Trajectory.h"
#include "core/objectmodel/NodeType.h"
#include "ik/handler/IKHandler.h"
#include "ik/nodes/LayerGoals.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace TAVO::IKSolver {

using SG::NodeInputs::Read;

namespace {

template <class T>
std::shared_ptr<T> ObjectOfNode(const std::string& uuid)
{
    return std::dynamic_pointer_cast<T>(SG::NodeInputs::ObjectOfNode(uuid));
}

// The joint, then as many ancestors as its recruitment level reaches, up to the root.
std::vector<JointPtr> TrajectoryChain(const JointPtr& joint, const Skeleton::Skel& skel)
{
    std::vector<JointPtr> chain{joint};
    JointPtr current = joint;
    for (int step = 0; step < joint->GetRecruitmentLevel() && current != skel.GetRoot(); ++step) {
        current = std::dynamic_pointer_cast<Skeleton::Joint>(current->GetParent());
        if (!current || current->GetType() != ToInt(NodeType::Joint))
            break;
        chain.push_back(current);
    }
    return chain;
}

// The effectors of the skeleton's effector nodes.
void AddEffectorsOfSkeleton(const SkelPtr& skeleton, std::vector<std::shared_ptr<IKEffector>>& out)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const std::string skelUUID = graph->GetSGNodeUUIDForBaseNode(skeleton);
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::IKEffector))) {
        const SG::SGBaseNode* node = graph->GetSGNode(uuid);
        const SG::SGBaseNode* jointNode = node ? graph->GetSGNode(Read<std::string>(*node, "Joint")) : nullptr;
        if (!jointNode || Read<std::string>(*jointNode, "Skeleton") != skelUUID)
            continue;
        if (auto effector = std::dynamic_pointer_cast<IKEffector>(node->GetObject()))
            out.push_back(effector);
    }
}

template <class Map>
bool SameKeys(const Map& a, const Map& b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first; });
}

// The joints behind every UUID of the postures, and the node UUID of every joint of the skeleton.
// Sampled postures name the same joints at every frame: a posture whose keys are those of the one
// read before it adds nothing, and is passed over without hashing its UUIDs.
void ReadJointUUIDs(const ghosts& record, GhostProblem& problem)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const posture* read = nullptr;
    for (const auto& [frame, pose] : record.postures) {
        if (read && SameKeys(read->matrices, pose.matrices))
            continue;
        read = &pose;
        for (const auto& [uuid, world] : pose.matrices) {
            if (problem.joints.count(uuid))
                continue;
            const SG::SGBaseNode* node = graph->GetSGNode(uuid);
            auto joint = node ? std::dynamic_pointer_cast<Skeleton::Joint>(node->GetObject()) : nullptr;
            problem.joints.emplace(uuid, joint);
            if (joint)
                problem.uuids.emplace(joint.get(), uuid);
        }
    }
    for (const auto& joint : problem.skeleton->GetJoints())
        if (!problem.uuids.count(joint.get()))
            problem.uuids.emplace(joint.get(), graph->GetSGNodeUUIDForBaseNode(joint));
}

// Every active part's goal at every ghost frame.
void ReadGhostGoals(const ghosts& record, GhostProblem& problem)
{
    std::vector<std::shared_ptr<Effector>> parts;
    for (const auto& effector : problem.effectors) {
        if (auto position = effector->GetActivePositionEffector())
            parts.push_back(position);
        if (auto orientation = effector->GetActiveOrientationEffector())
            parts.push_back(orientation);
    }
    std::vector<double> frames;
    for (const auto& [frame, pose] : record.postures)
        frames.push_back(frame);
    problem.goals = GoalsAtGhostFrames(parts, frames);
}

} // namespace

void CreateTrajEffectors(std::vector<std::shared_ptr<IKEffector>>& out)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::Trajectory))) {
        const SG::SGBaseNode* trajectory = graph->GetSGNode(uuid);
        const SG::SGBaseNode* jointNode = trajectory ? graph->GetSGNode(Read<std::string>(*trajectory, "Parent")) : nullptr;
        auto joint = jointNode ? std::dynamic_pointer_cast<Skeleton::Joint>(jointNode->GetObject()) : nullptr;
        auto skel = joint ? ObjectOfNode<Skeleton::Skel>(Read<std::string>(*jointNode, "Skeleton")) : nullptr;
        if (!skel) {
            spdlog::warn("IKHandler: trajectory '{}' has no joint of a skeleton; skipped", uuid);
            continue;
        }
        skel->RefreshFromSceneGraph();
        skel->UpdateWorldTransforms();

        const auto type = Read<EffectorType>(*trajectory, "TrajEffType");
        const bool position = type == EffectorType::Translation || type == EffectorType::Both;
        const bool orientation = type == EffectorType::Orientation || type == EffectorType::Both;
        auto positionPart = position ? std::make_shared<PositionEffector>() : nullptr;
        auto orientationPart = orientation ? std::make_shared<OrientationEffector>() : nullptr;
        auto effector = std::make_shared<IKEffector>("TrajEffector", type, positionPart, orientationPart);
        if (positionPart)
            positionPart->SetIKEffector(effector);
        if (orientationPart)
            orientationPart->SetIKEffector(effector);
        effector->SetJoint(joint);
        effector->SetTrajectoryEffector(true);
        effector->SetTrajectoryUUID(uuid);
        effector->SetGoalTrajectory(std::dynamic_pointer_cast<Animation::Trajectory>(trajectory->GetObject()));

        const std::vector<JointPtr> chain = TrajectoryChain(joint, *skel);
        if (positionPart)
            positionPart->SetJointChain(chain);
        if (orientationPart)
            orientationPart->SetJointChain(chain);
        out.push_back(effector);
    }
}

GhostProblem ReadGhostProblem(const std::vector<ghosts*>& records)
{
    GhostProblem problem;
    if (records.empty() || !records.front() || records.front()->postures.empty())
        return problem;
    const ghosts& record = *records.front();
    const std::string& uuid = record.postures.front().second.name;
    problem.skeleton = ObjectOfNode<Skeleton::Skel>(uuid);
    if (!problem.skeleton) {
        spdlog::warn("IKHandler: ghost postures name no skeleton node ('{}'); nothing solved", uuid);
        return problem;
    }
    CreateTrajEffectors(problem.effectors);
    AddEffectorsOfSkeleton(problem.skeleton, problem.effectors);
    ReadJointUUIDs(record, problem);
    ReadGhostGoals(record, problem);
    return problem;
}

void SolveGhostTrajectories(IKHandler& handler, const std::vector<ghosts*>& records, Tasks::TaskPool* pool)
{
    handler.SolveTrajectories(ReadGhostProblem(records), records, pool);
}

} // namespace TAVO::IKSolver
