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

namespace TAVO::IKSolver {

class IKHandler;

// One trajectory effector per trajectory node whose joint and skeleton exist (the others are
// logged and skipped): the node's effector type, its joint and as many ancestors as the joint's
// recruitment level reaches, and the trajectory that gives its goals. Refreshes each trajectory
// skeleton from the graph first.
void CreateTrajEffectors(std::vector<std::shared_ptr<IKEffector>>& out);

// The problem of the first record: its skeleton (logged when its postures name none), the
// trajectory effectors, then the effectors of that skeleton's effector nodes, the joints behind
// the postures' UUIDs and every active part's goal at every ghost frame.
GhostProblem ReadGhostProblem(const std::vector<ghosts*>& records);

// Reads the problem and has the handler solve it (IKHandler::SolveTrajectories) on pool (the
// process-wide pool when null).
void SolveGhostTrajectories(IKHandler& handler, const std::vector<ghosts*>& records, Tasks::TaskPool* pool = nullptr);

} // namespace TAVO::IKSolver
