#include "renderer/core/FrameDemand.h"

#include "renderer/objects/StateEpoch.h"
#include "scenegraph/core/SceneWriteCount.h"

#include <atomic>

namespace TAVO::Renderer::FrameDemand {

namespace {

std::atomic<std::uint64_t> Changes{1};
// What the last frame that drew saw: the change count at its start, the scene's marking count at
// its end (writers hold the scene mutex, which the frame holds throughout).
std::atomic<std::uint64_t> DrawnChanges{0};
std::atomic<std::uint64_t> DrawnMarkings{0};
std::atomic<std::uint64_t> DrawnStates{0};
std::atomic<bool> Another{true};

} // namespace

void NoteChange()
{
    Changes.fetch_add(1, std::memory_order_relaxed);
}

bool Wanted()
{
    return Another.load(std::memory_order_acquire) ||
        Changes.load(std::memory_order_relaxed) != DrawnChanges.load(std::memory_order_relaxed) ||
        SG::SceneWriteCount() != DrawnMarkings.load(std::memory_order_relaxed) ||
        RenderableStateEpoch.load(std::memory_order_relaxed) != DrawnStates.load(std::memory_order_relaxed);
}

void FrameStarted()
{
    DrawnChanges.store(Changes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void FrameEnded(bool another)
{
    DrawnMarkings.store(SG::SceneWriteCount(), std::memory_order_relaxed);
    DrawnStates.store(RenderableStateEpoch.load(std::memory_order_relaxed), std::memory_order_relaxed);
    Another.store(another, std::memory_order_release);
}

void Reset()
{
    Another.store(true, std::memory_order_release);
}

} // namespace TAVO::Renderer::FrameDemand
