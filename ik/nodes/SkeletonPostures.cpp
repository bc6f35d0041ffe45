#include "ik/nodes/SkeletonPostures.h"

#include "core/objectmodel/skeleton/Skel.h"
#include "ik/postures/ApplyPostureMaps.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

namespace TAVO::IKSolver {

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
