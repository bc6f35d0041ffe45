#pragma once
// The node side of a ghost (trajectory) solve: reads the GhostProblem for a run of ghost
// postures from the scene graph, has the handler solve it, and leaves the solved postures in
// the record. The caller holds GlobalSceneMutex.
#include "core/objectmodel/ik/IKEffector.h"
#include "core/values/ik/Ghosts.h"
#include "ik/handler/GhostProblem.h"

#include <memory>
#include <vector>

namespace TAVO::Tasks {
class TaskPool;
}
namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::IKSolver {

class IKHandler;

// One trajectory effector per trajectory node whose joint and skeleton exist (the others are
// logged and skipped): the node's effector type, its joint and as many ancestors as the joint's
// recruitment level reaches, and the trajectory that gives its goals. Refreshes each trajectory
// skeleton from the graph first.
void CreateTrajEffectors(std::vector<std::shared_ptr<IKEffector>>& out);

// The problem of the first record: its skeleton (logged when its postures name none), the
// trajectory effectors, then the effectors of that skeleton's effector nodes, the joints behind
// the postures' UUIDs and every active part's goal at every ghost frame. The effectors come in an
// order that depends on the scene alone, never on where objects sit in memory (the solve's sums
// follow it, so the same scene solves to the same bits in every run): the trajectory effectors by
// their nodes' UUIDs; then the effector nodes connected to handlerNode (an IK handler node, or
// null) in the order of its connections, then the other ones by UUID.
GhostProblem ReadGhostProblem(const std::vector<ghosts*>& records, const SG::SGBaseNode* handlerNode = nullptr);

// Reads the problem (with the effector order of handlerNode, the handler's node) and has the
// handler solve it (IKHandler::SolveTrajectories) on pool (the process-wide pool when null).
void SolveGhostTrajectories(IKHandler& handler, const SG::SGBaseNode* handlerNode, const std::vector<ghosts*>& records,
                            Tasks::TaskPool* pool = nullptr);

} // namespace TAVO::IKSolver
