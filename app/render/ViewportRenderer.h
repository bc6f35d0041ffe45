#pragma once
// The viewport's renderer: the one TAVORenderer of the process, which the controller, the viewport
// item and the off-screen picture items talk to directly. Made on the first call (the entry point
// asks first, on the GUI thread, before any window exists) and released by the entry point while Qt
// still runs; the renderer's construction makes no GL call, so tests use it without a context.
#include "renderer/core/TAVORenderer.h"

namespace TAVO::Application {

Renderer::TAVORenderer& GlobalRenderer();
// Destroys the renderer (after the window is gone); a later GlobalRenderer makes a new one.
void ReleaseGlobalRenderer();

} // namespace TAVO::Application
