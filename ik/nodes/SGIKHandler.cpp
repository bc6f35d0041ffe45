/*
 * Runs one interactive solve on request. ReadInputs caches the settings and notes whether a run
 * was asked for; Compute then gathers the connected effectors, hands over reference postures,
 * builds the layers, loads joints and goals from the graph, solves, and writes the joints back.
 * The handler's effectors and layers live only for that one run: they are filled step by step and
 * cleared at the end. The graph is the source of truth before the solve and receives the result
 * after it, so the order of the steps in Compute matters.
 */
#include "ik/nodes/SGIKHandler.h"

#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/handler/IKHandler.h"
#include "ik/nodes/JointSync.h"
#include "ik/nodes/LayerGoals.h"
#include "ik/nodes/SkeletonPostures.h"
#include "ik/nodes/WrappedObject.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace TAVO::SG {

using namespace NodeInputs;
using IKSolver::IKEffector;
using IKSolver::IKHandler;
using IKSolver::IKSolverType;

namespace {
// How far a knot may lie from the current frame and still count as on it: 12.0000005 matches frame
// 12, 12.001 does not.
constexpr double KnotTolerance = 1e-6;

std::shared_ptr<IKHandler> AsHandler(const std::shared_ptr<Base::BaseNode>& object)
{
    return WrappedObjectOrNew<IKHandler>(object, "SGIKHandler", "IKHandler",
                                         [](const std::string& name) { return std::make_shared<IKHandler>(name); });
}

// The named attribute of the node with that UUID; fallback when the node or attribute is missing.
template <class T>
T ValueOfNode(const std::string& uuid, const char* name, const T& fallback)
{
    const SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid);
    // An empty or stale UUID is no special case for callers: they get the fallback they chose.
    return node ? node->ValueOf<T>(name, fallback) : fallback;
}

// Writes the attribute when it differs beyond 1e-6 (a NaN on either side differs).
void WriteIfDiffers(SGBaseNode& node, const char* name, double value)
{
    auto* attribute = node.GetAttributeAs<double>(name);
    if (!attribute)
        return;
    const double stored = attribute->GetValue();
    if (std::isnan(stored) || std::isnan(value) || std::abs(stored - value) > 1e-6)
        attribute->SetValue(value);
}
} // namespace

SGIKHandler::SGIKHandler(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsHandler(object))
    , Handler(std::static_pointer_cast<IKHandler>(Object))
{
    AddIKSolverTypeAttribute("IKSolverType", Input, FromInputs, true, static_cast<int>(IKSolverType::MultiCore));
    AddIKSolverTypeAttribute("PFIKSolverType", Input, FromInputs, true, static_cast<int>(IKSolverType::MultiCore));
    AddBoolAttribute("UseRefPos", Input, FromInputs, true, UseRefPos);
    AddBoolAttribute("UseStartPos", Input, FromInputs, true, UseStartPos);
    AddBoolAttribute("UseJointWeights", Input, FromInputs, true, UseJointWeights);
    AddBoolAttribute("SetCurrentAsStart", Input, FromInputs, true, false);
    AddIntAttribute("MaxIterations", Input, FromInputs, true, MaxIterations);
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddVec3Attribute("CamEye", Input, FromInputs, true, Math::Vec3());
    AddBoolAttribute("AllowIKRun", Input, FromInputs, false, false);
    AddIntAttribute("TimelineInterpolationType", Input, FromInputs, true, 1);
}

SGIKHandler::~SGIKHandler() = default;

int SGIKHandler::GetType()
{
    return Handler->GetType();
}

void SGIKHandler::ReadInputs()
{
    Handler->SetIKSolverType(static_cast<int>(Read<IKSolverType>(*this, "IKSolverType")));
    Handler->SetPFIKSolverType(static_cast<int>(Read<IKSolverType>(*this, "PFIKSolverType")));
    Handler->SetCamEye(Read<Math::Vec3>(*this, "CamEye"));
    // These settings are only cached here; Compute passes them to the handler once it is certain
    // that a run takes place.
    UseRefPos = Read<bool>(*this, "UseRefPos");
    UseStartPos = Read<bool>(*this, "UseStartPos");
    UseJointWeights = Read<bool>(*this, "UseJointWeights");
    MaxIterations = Read<int>(*this, "MaxIterations");
    // One request, one run: the read cleans the flag.
    AllowIKRun = false;
    // The dirty test must come before GetValue. Setting the attribute to true starts a run; at the
    // next evaluation it is still true but no longer dirty, so AllowIKRun stays false and nothing
    // is solved again.
    if (auto* allow = GetAttributeAs<bool>("AllowIKRun"); allow && allow->IsDirty())
        AllowIKRun = allow->GetValue();
}

void SGIKHandler::Compute()
{
    if (!AllowIKRun)
        return;
    // The UUID list is kept for the whole run, because the effectors left out of the solve are
    // needed again when loose goals are reset.
    const std::vector<std::string> effectors = ConnectedEffectors();
    if (effectors.empty())
        return;
    GatherEffectors(effectors);
    Handler->SetUseRefPos(UseRefPos);
    Handler->SetUseStartPos(UseStartPos);
    Handler->SetMaxIterations(MaxIterations);
    // The returned UUIDs name skeletons whose postures were converted. Which of them need
    // restoring is known only once the layers exist, so the list is held until then.
    const std::vector<std::string> posed = HandOverReferencePostures();
    // Needs the effectors gathered above; the steps below loop over the layers made here.
    Handler->CreateLayersFromEffectors();
    Handler->SetUseJointWeights(UseJointWeights);
    RestoreSkeletonsWithoutLayer(posed);
    // Comes after the posture conversion and right before the solve, so that the solve starts from
    // the pose stored in the nodes.
    ReadLayerSkeletons();
    for (const auto& layer : Handler->GetSolutionLayers())
        IKSolver::ReadInteractiveGoals(*layer);
    Handler->Solve();
    // The joints to write are found through the layers, so this must run before
    // ClearSolutionLayers.
    WriteChainJointsToNodes();
    // Follows the write-back so that the goals are taken from the joints' solved positions, not
    // from those before the solve.
    ResetGoalsOfLooseEffectors(effectors);
    Handler->ClearSolutionLayers();
    // GatherEffectors only adds, so without this the next run would also hold this run's
    // effectors, even ones disabled since.
    Handler->ClearEffectors();
}

std::vector<std::string> SGIKHandler::ConnectedEffectors()
{
    std::vector<std::string> uuids;
    SGBaseAttribute* self = GetAttribute("Self");
    if (!self)
        return uuids;
    // "Self" may feed other attributes as well; only a destination called "IKHandler" marks an
    // effector. The list keeps the order of the connections.
    for (const auto& destination : self->GetDestinations())
        if (destination && destination->GetName() == "IKHandler")
            uuids.push_back(destination->GetAttachedNodeUUID());
    return uuids;
}

void SGIKHandler::GatherEffectors(const std::vector<std::string>& effectors)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& uuid : effectors) {
        SGBaseNode* node = graph->GetSGNode(uuid);
        // A connection can name a node that the graph does not return; it is skipped and the
        // others still solve.
        if (!node)
            continue;
        (void)Read<bool>(*node, "ForceUpdate");
        const bool enabled = Read<bool>(*node, "Enabled");
        const bool nonSticky = Read<bool>(*node, "NonSticky");
        const bool moving = Read<bool>(*node, "MovingUsingGizmo");
        auto effector = std::dynamic_pointer_cast<IKEffector>(node->GetObject());
        // A non-sticky effector counts only while it is dragged: enabled and sticky takes part,
        // enabled and non-sticky takes part only with "MovingUsingGizmo" set, and disabled stays
        // out in both cases.
        if (!effector || !enabled || (nonSticky && !moving))
            continue;
        // The chain is rebuilt for each run before the effector is handed over, as BindJoint does
        // so only when the joint's UUID changes.
        effector->UpdateJointChain();
        Handler->AddEffector(effector);
    }
}

std::string SGIKHandler::ChooseRefPosNode(const std::string& currentRefPos, double currentFrame)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // The node named in the settings wins if it exists, even when its knot lies on another frame.
    if (!currentRefPos.empty() && graph->GetSGNode(currentRefPos))
        return currentRefPos;
    // NAN as fallback makes the comparison false, so a node without "KnotValue" cannot match; an
    // unknown current frame, also passed as NAN, matches nothing either. Of several nodes on the
    // frame, the first in the list is taken.
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::RefPos)))
        if (std::abs(ValueOfNode<double>(uuid, "KnotValue", NAN) - currentFrame) < KnotTolerance)
            return uuid;
    return {};
}

IKSolver::RefPostures SGIKHandler::ReferencePosturesOf(const std::string& refPosUUID, std::vector<std::string>& posedSkeletons)
{
    IKSolver::RefPostures value;
    // A missing node or attribute reads as None too, so each of these cases gives an empty result
    // and leaves posedSkeletons unchanged.
    if (refPosUUID.empty() || ValueOfNode(refPosUUID, "RefPosType", IKSolver::RefPosType::None) == IKSolver::RefPosType::None)
        return value;
    const auto stored = ValueOfNode(refPosUUID, "SkelRefPos", IKSolver::SkelRefPos{});
    for (const auto& [skelUUID, postures] : stored.postures) {
        // One entry per skeleton, with one column per stored posture in stored order; a skeleton
        // with no postures still gets an empty entry.
        auto& columns = value.postures[skelUUID];
        for (const IKSolver::posture& pose : postures) {
            Math::MatMxN column;
            IKSolver::ApplyPostureMapsToSkeleton(pose, column, skelUUID);
            columns.push_back(std::move(column));
        }
        // Recorded by UUID even if the skeleton turns out to have no node;
        // RestoreSkeletonsWithoutLayer skips such entries.
        posedSkeletons.push_back(skelUUID);
    }
    return value;
}

std::vector<std::string> SGIKHandler::HandOverReferencePostures()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const std::string current = ValueOfNode<std::string>(graph->GetDefaultAllSettingsNode(), "CurrentRefPos", std::string());
    const double frame = ValueOfNode<double>(graph->GetDefaultTimeline(), "CurrentFrameOut", NAN);
    std::vector<std::string> posed;
    std::map<std::shared_ptr<Skeleton::Skel>, std::vector<Math::MatMxN>> postures;
    // The loop binds to a member of the returned value, which keeps that value alive until the
    // loop ends, so its columns can be moved out.
    for (auto& [skelUUID, columns] : ReferencePosturesOf(ChooseRefPosNode(current, frame), posed).postures) {
        const SGBaseNode* node = graph->GetSGNode(skelUUID);
        // The stored postures name skeletons by UUID while the handler wants the objects; a UUID
        // that does not lead to a skeleton is dropped.
        if (auto skel = node ? std::dynamic_pointer_cast<Skeleton::Skel>(node->GetObject()) : nullptr)
            postures[skel] = std::move(columns);
    }
    // Called with an empty map as well, so a run without reference postures does not go on with
    // those of an earlier run.
    Handler->SetReferencePostures(std::move(postures));
    return posed;
}

// Reloads from the graph the skeletons that went through posture conversion but are not part of
// the solve.
void SGIKHandler::RestoreSkeletonsWithoutLayer(const std::vector<std::string>& posedSkeletons)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::set<std::shared_ptr<Skeleton::Skel>> withLayer;
    for (const auto& layer : Handler->GetSolutionLayers())
        withLayer.insert(layer->GetSkeleton());
    for (const std::string& uuid : posedSkeletons) {
        const SGBaseNode* node = graph->GetSGNode(uuid);
        auto skel = node ? std::dynamic_pointer_cast<Skeleton::Skel>(node->GetObject()) : nullptr;
        // Skeletons with a layer are left to ReadLayerSkeletons, which reloads them anyway; doing
        // it here would read their joints twice.
        if (!skel || withLayer.count(skel))
            continue;
        IKSolver::RefreshSkeletonJointsInBatches(*skel);
        // World transforms build on the local ones, so they are updated only after all the joints
        // have been read.
        skel->UpdateWorldTransforms();
    }
}

void SGIKHandler::ReadLayerSkeletons()
{
    for (const auto& layer : Handler->GetSolutionLayers()) {
        const auto& skel = layer->GetSkeleton();
        if (!skel)
            continue;
        // The skeleton itself is refreshed before its joints, since the batch read goes through
        // the joint list the skeleton holds at that moment.
        skel->RefreshFromSceneGraph();
        IKSolver::RefreshSkeletonJointsInBatches(*skel);
        skel->UpdateWorldTransforms();
    }
}

void SGIKHandler::WriteChainJointsToNodes()
{
    // Only joints in a layer's joint map are written; other joints of the skeleton keep their node
    // values.
    for (const auto& layer : Handler->GetSolutionLayers())
        for (const auto& joint : layer->GetJointMap())
            IKSolver::WriteJointToNode(joint);
}

// Moves the goals of disabled and non-sticky effectors onto their joints, so that they do not pull
// towards an old place when they next take part.
void SGIKHandler::ResetGoalsOfLooseEffectors(const std::vector<std::string>& effectors)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& uuid : effectors) {
        SGBaseNode* node = graph->GetSGNode(uuid);
        if (!node)
            continue;
        const bool enabled = Read<bool>(*node, "Enabled");
        const bool nonSticky = Read<bool>(*node, "NonSticky");
        // Enabled sticky effectors keep their goal even when the solve could not reach it. A
        // non-sticky one is reset even if it was just dragged: with a goal of (5, 0, 0) and its
        // joint stopped at (4, 0, 0), the goal becomes (4, 0, 0).
        if (enabled && !nonSticky)
            continue;
        const SGBaseNode* jointNode = graph->GetSGNode(Read<std::string>(*node, "Joint"));
        auto* jointWorld = jointNode ? jointNode->GetAttributeAs<Math::Mat4x4>("WorldTransform") : nullptr;
        // Without a joint node or its world matrix there is nothing to follow, so the goal stays.
        if (!jointWorld)
            continue;
        const Math::Mat4x4 world = jointWorld->GetValue();
        // Scale is removed first because the goal is a pure rotation. Unlike the position channels
        // below, it is set without comparing it with the stored value.
        node->SetValueOf("RotGoal", world.RotationWithoutScale());
        const Math::Vec3 position = world.GetTranslation();
        WriteIfDiffers(*node, "TransGoalX", position.x);
        WriteIfDiffers(*node, "TransGoalY", position.y);
        WriteIfDiffers(*node, "TransGoalZ", position.z);
        (void)Read<bool>(*node, "ForceUpdate");
    }
}

} // namespace TAVO::SG
