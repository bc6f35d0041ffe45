#include "core/Globals.h"

#include <algorithm>
#include <thread>

namespace TAVO {

std::mutex GlobalSceneMutex;
std::mutex GlobalSceneGraphMutex;

// hardware_concurrency may report 0 when it cannot tell.
const int HardwareThreadCount = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));

} // namespace TAVO
