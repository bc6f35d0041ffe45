#include "ik/postures/ApplyPostureMaps.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

namespace TAVO::IKSolver {

Math::MatMxN& ApplyPostureMapsToSkel(const posture& stored, Math::MatMxN& out, Skeleton::Skel& skel, const JointUUIDLookup& uuidOf)
{
    for (const auto& joint : skel.GetJoints()) {
        const auto constraint = joint->GetAnatomicalJoint();
        if (!constraint)
            continue;
        const std::string uuid = uuidOf(joint);
        const auto rotation = stored.rotations.find(uuid);
        if (rotation == stored.rotations.end())
            continue;
        const auto translation = stored.translations.find(uuid);
        const auto scale = stored.scales.find(uuid);
        constraint->SetFromLocalRotation(rotation->second, scale != stored.scales.end() ? scale->second : Math::Vec3(1.0, 1.0, 1.0),
                                         translation != stored.translations.end() ? translation->second : joint->GetTranslation());
    }
    out = skel.GetDOFVector();
    return out;
}

Math::MatMxN& ApplyPostureMapsToSkeleton(const posture& stored, Math::MatMxN& out, const std::string& skelUUID)
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const SG::SGBaseNode* node = graph->GetSGNode(skelUUID);
    const auto skel = node ? std::dynamic_pointer_cast<Skeleton::Skel>(node->GetObject()) : nullptr;
    if (!skel) {
        spdlog::warn("ApplyPostureMapsToSkeleton: '{}' names no skeleton node; posture skipped", skelUUID);
        return out;
    }
    return ApplyPostureMapsToSkel(stored, out, *skel,
                                  [graph](const std::shared_ptr<Skeleton::Joint>& joint) { return graph->GetSGNodeUUIDForBaseNode(joint); });
}

} // namespace TAVO::IKSolver
