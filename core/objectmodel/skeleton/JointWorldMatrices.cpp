/*
 * Walks a joint hierarchy depth-first and multiplies each local matrix by its parent's world
 * matrix, collecting the results in a map instead of in the joints.
 */
#include "core/objectmodel/skeleton/JointWorldMatrices.h"

#include "core/objectmodel/NodeType.h"

#include <spdlog/spdlog.h>

namespace TAVO::Common {

void ComputeJointWorldMatrices(JointMatrixMap& world, std::shared_ptr<Skeleton::Joint> joint, const JointMatrixMap& local, const Math::Mat4x4& parentWorld)
{
    if (!joint)
        return;
    const auto found = local.find(joint);
    if (found == local.end()) {
        spdlog::warn("ComputeJointWorldMatrices: joint '{}' has no local matrix; its subtree is skipped", joint->GetName());
        return;
    }
    const Math::Mat4x4 w = found->second.Multiply(parentWorld);
    // emplace leaves an existing entry alone, yet the children still build on the w computed here.
    // Start from an empty map when trying a new posture.
    world.emplace(joint, w);
    for (const auto& child : joint->GetChildren()) {
        if (child->GetType() != ToInt(NodeType::Joint))
            continue;
        if (auto childJoint = std::dynamic_pointer_cast<Skeleton::Joint>(child))
            ComputeJointWorldMatrices(world, childJoint, local, w);
    }
}

} // namespace TAVO::Common
