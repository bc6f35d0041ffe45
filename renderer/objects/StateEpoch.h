#pragma once
// Grows whenever a flag that instance records copy from a renderable or its render object changes
// (hovered, visible, scaled with the renderables): a packer that saw the same epoch need not look at
// every renderable again. Written under the scene mutex; atomic so that any reader sees a whole value.
#include <atomic>
#include <cstdint>

namespace TAVO::Renderer {

inline std::atomic<std::uint64_t> RenderableStateEpoch{1};

inline void NoteRenderableStateChange()
{
    RenderableStateEpoch.fetch_add(1, std::memory_order_relaxed);
}

} // namespace TAVO::Renderer
