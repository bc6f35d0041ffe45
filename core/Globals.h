#pragma once
// Process-wide locks and sizes shared by every module.
#include <mutex>

namespace TAVO {

// The one lock that makes an update of the scene graph atomic. Not recursive:
// entry points (commands, the render frame, jobs) lock it; internals assume it is held.
extern std::mutex GlobalSceneMutex;

// Guards the scene graph's node registry during unregistration and its JSON dump.
// Always taken after GlobalSceneMutex when both are needed, never before.
extern std::mutex GlobalSceneGraphMutex;

// Number of hardware threads the process may run on (at least 1), as of its start: the batch
// size of parallel tasks.
extern const int HardwareThreadCount;
// The same count for the calling thread as of now.
int UsableThreadCount();

} // namespace TAVO
