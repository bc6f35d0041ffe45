#pragma once
// What the scene graph asks of the IK library, which comes after it: the IK library registers these
// (RegisterIKLibrary) at start-up. Unregistered, they do nothing: no devices, no solve.
#include "core/hooks/Hook.h"

#include <string>
#include <vector>

namespace TAVO::IKSolver {
struct ghosts;
}
namespace TAVO::Tasks {
class TaskPool;
}

namespace TAVO::SG {

class SGBaseNode;

namespace IKHooks {

// The OpenCL devices an IK handler node offers, as the interface lists them.
struct OpenCLDeviceList {
    std::vector<std::string> Devices;
    bool Present = false;
};
constinit inline Hooks::Hook<OpenCLDeviceList(const SGBaseNode& handlerNode)> OpenCLDevices{"OpenCLDevices"};

// Runs the full-body IK of the handler node over the ghost frames, rewriting their postures, its
// tasks on pool (the process-wide pool when null). False when the node is not an IK handler (or no
// node). The caller holds GlobalSceneMutex.
constinit inline Hooks::Hook<bool(const SGBaseNode* handlerNode, IKSolver::ghosts& ghosts, Tasks::TaskPool* pool)>
    SolveGhostTrajectories{"SolveGhostTrajectories"};

} // namespace IKHooks
} // namespace TAVO::SG
