#include "core/Globals.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace TAVO {

int UsableThreadCount()
{
#if defined(__linux__)
    // The processors this thread may run on: a container's CPU set or taskset leaves fewer than the
    // machine has, and hardware_concurrency counts the machine's. A task pool sized by it would
    // keep more threads spinning than there are processors to run them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0)
            return count;
    }
#endif
    // hardware_concurrency may report 0 when it cannot tell.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

thread_local bool SceneMutex::Held = false;
SceneMutex GlobalSceneMutex;
std::mutex GlobalSceneGraphMutex;

const int HardwareThreadCount = UsableThreadCount();

} // namespace TAVO
