#pragma once
// The viewport's renderer: the one TAVORenderer of the process, which the controller, the viewport
// item and the off-screen picture items talk to directly. Made on the first call (the entry point
// asks first, on the GUI thread, before any window exists) and released by the entry point while Qt
// still runs; the renderer's construction makes no GL call, so tests use it without a context.
#include "renderer/core/TAVORenderer.h"

#include <mutex>

namespace TAVO::Application {

Renderer::TAVORenderer& GlobalRenderer();
// Destroys the renderer (after the window is gone); a later GlobalRenderer makes a new one. Waits
// for a LiveRenderer that holds it.
void ReleaseGlobalRenderer();

// The renderer held against its release for this object's life, for code on Qt's render thread (the
// viewport's frame, the off-screen picture items). Qt stops that thread before a window goes, but
// with locks of its own, so the hand-over to the release is made here; once released, get() is null
// (it never makes a new renderer on the render thread). Not to be nested on one thread.
class LiveRenderer {
public:
    LiveRenderer();
    Renderer::TAVORenderer* get() const;

private:
    std::unique_lock<std::mutex> Lock;
};

} // namespace TAVO::Application
