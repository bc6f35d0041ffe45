/*
 * Builds a short-lived IK effector on a joint. The joint is checked before anything is created,
 * then the two nodes name each other by UUID, the goals are copied from the joint's
 * WorldTransform, and the effector is connected to the default IK handler.
 */
#include "scenegraph/core/TemporaryEffector.h"

#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

std::string CreateTmpEffector(const std::string& jointUUID)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* joint = graph->GetSGNode(jointUUID);
    auto* effectorLink = joint ? joint->GetAttributeAs<std::string>("Effector") : nullptr;
    auto* world = joint ? joint->GetAttributeAs<Math::Mat4x4>("WorldTransform") : nullptr;
    if (!effectorLink || !world) {
        spdlog::critical("CreateTmpEffector(): {} is not a registered joint", jointUUID);
        return {};
    }

    const std::string uuid = graph->CreateNode(ToInt(NodeType::IKEffector), "TmpEffector", true);
    SGBaseNode* effector = graph->GetSGNode(uuid);
    if (!effector) {
        spdlog::critical("CreateTmpEffector(): no IK effector could be made");
        return {};
    }
    effectorLink->SetValue(uuid);
    // Switched off before Joint and the goals are written, because the undo history checks these
    // flags at the moment a change is recorded.
    effector->SetIsUndoable(false);
    for (const auto& [name, attribute] : effector->GetAttributes())
        attribute->SetIsUndoable(false);
    if (auto* link = effector->GetAttributeAs<std::string>("Joint"))
        link->SetValue(jointUUID);

    // A joint at world position (0.2, 1.5, 0) gives TransGoalX 0.2, TransGoalY 1.5 and TransGoalZ
    // 0, so the effector starts without pulling the joint.
    const Math::Vec3 position = world->GetValue().GetTranslation();
    const std::pair<const char*, double> goals[] = {
        {"TransGoalX", position.x}, {"TransGoalY", position.y}, {"TransGoalZ", position.z}};
    for (const auto& [name, value] : goals) {
        if (auto* goal = effector->GetAttributeAs<double>(name))
            goal->SetValue(value);
    }
    // The joint's world rotation without the scale of its parents (imported characters often hang
    // below a parent scaled by 0.01): a rotation goal is a pure rotation.
    if (auto* rotation = effector->GetAttributeAs<Math::Quaternion>("RotGoal")) {
        Math::Quaternion turn;
        Math::Vec3 scale, translation;
        world->GetValue().Decompose(turn, scale, translation);
        rotation->SetValue(turn);
    }
    // Connected after the goals are set, so the handler first meets the effector with the joint's
    // own pose as its goal.
    graph->ConnectByName(graph->GetDefaultIKHandler(), "Self", uuid, "IKHandler", false);
    return uuid;
}

} // namespace TAVO::SG
