#include "ik/nodes/GhostProblemReader.h"

#include "core/animation/Trajectory.h"
#include "core/objectmodel/NodeType.h"
#include "ik/handler/IKHandler.h"
#include "ik/nodes/LayerGoals.h"
#include "ik/nodes/SGIKHandler.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <tuple>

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

// An effector found in the graph and what places it among the others: its place in the handler's
// connections (none: after them all), then its node's UUID.
struct FoundEffector {
    size_t connectedAt = 0;
    std::string uuid;
    std::shared_ptr<IKEffector> effector;
};

// Appends the effectors to out in an order of the scene's own. The graph lists the nodes of a type
// in the order of their objects' addresses, which differ from one run of the program to the next
// (a skeleton's joint list, filled by an import in that order too, cannot order them either), and
// the solve's sums run over the effectors in the order they come: the solved ghosts would differ
// in their last bits from run to run.
void AppendInSceneOrder(std::vector<FoundEffector>& found, std::vector<std::shared_ptr<IKEffector>>& out)
{
    std::sort(found.begin(), found.end(), [](const FoundEffector& a, const FoundEffector& b) {
        return std::tie(a.connectedAt, a.uuid) < std::tie(b.connectedAt, b.uuid);
    });
    for (FoundEffector& entry : found)
        out.push_back(std::move(entry.effector));
}

// The effectors of the skeleton's effector nodes: those connected to the handler node first, in
// the order of its connections (the interactive solve's order), then the others by UUID.
void AddEffectorsOfSkeleton(const SkelPtr& skeleton, const SG::SGBaseNode* handlerNode, std::vector<std::shared_ptr<IKEffector>>& out)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::vector<std::string> connected;
    // Reading the connections resolves them (a cache of the attribute), hence the cast.
    if (auto* handler = dynamic_cast<SG::SGIKHandler*>(const_cast<SG::SGBaseNode*>(handlerNode)))
        connected = handler->ConnectedEffectors();
    const std::string skelUUID = graph->GetSGNodeUUIDForBaseNode(skeleton);
    std::vector<FoundEffector> found;
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::IKEffector))) {
        const SG::SGBaseNode* node = graph->GetSGNode(uuid);
        const SG::SGBaseNode* jointNode = node ? graph->GetSGNode(Read<std::string>(*node, "Joint")) : nullptr;
        if (!jointNode || Read<std::string>(*jointNode, "Skeleton") != skelUUID)
            continue;
        if (auto effector = std::dynamic_pointer_cast<IKEffector>(node->GetObject()))
            found.push_back({static_cast<size_t>(std::find(connected.begin(), connected.end(), uuid) - connected.begin()), uuid,
                             std::move(effector)});
    }
    AppendInSceneOrder(found, out);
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
    std::vector<FoundEffector> found;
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
        found.push_back({0, uuid, std::move(effector)});
    }
    AppendInSceneOrder(found, out);
}

GhostProblem ReadGhostProblem(const std::vector<ghosts*>& records, const SG::SGBaseNode* handlerNode)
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
    AddEffectorsOfSkeleton(problem.skeleton, handlerNode, problem.effectors);
    ReadJointUUIDs(record, problem);
    ReadGhostGoals(record, problem);
    return problem;
}

void SolveGhostTrajectories(IKHandler& handler, const SG::SGBaseNode* handlerNode, const std::vector<ghosts*>& records, Tasks::TaskPool* pool)
{
    handler.SolveTrajectories(ReadGhostProblem(records, handlerNode), records, pool);
}

} // namespace TAVO::IKSolver
