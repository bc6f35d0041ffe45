#include "scenegraph/core/AttributeMap.h"

#include <atomic>

namespace TAVO::SG {

std::uint64_t AttributeMap::NewRun()
{
    // Shared by all threads, so that a map filled on one thread and continued on another never
    // takes a run of the second for its own.
    static std::atomic<std::uint64_t> runs{0};
    return runs.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace TAVO::SG
