/*
 * Gives effectors a way to turn a node UUID into a trajectory, installed under a once_flag so that
 * repeated or concurrent calls set it a single time.
 */
#include "ik/effectors/TrajectoryGoals.h"

#include "core/animation/Trajectory.h"
#include "core/objectmodel/ik/Effector.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::IKSolver {

void InstallSceneGraphTrajectoryLookup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Effector::SetTrajectoryLookup([](const std::string& uuid) -> std::shared_ptr<Animation::Trajectory> {
            const SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
            // An unknown UUID and a node holding another kind of object both give null.
            return node ? std::dynamic_pointer_cast<Animation::Trajectory>(node->GetObject()) : nullptr;
        });
    });
}

} // namespace TAVO::IKSolver
