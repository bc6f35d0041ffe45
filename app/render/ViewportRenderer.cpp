#include "app/render/ViewportRenderer.h"

#include <utility>

namespace TAVO::Application {

namespace {

// Not destroyed by the static destructors: by then Qt's per-thread state is gone and the renderer
// must not ask for a context. The entry point releases it; a test process leaves it to the exit.
Renderer::TAVORenderer* Instance = nullptr;
// Orders a LiveRenderer's use before the release.
std::mutex ReleaseMutex;

} // namespace

Renderer::TAVORenderer& GlobalRenderer()
{
    if (!Instance)
        Instance = new Renderer::TAVORenderer;
    return *Instance;
}

void ReleaseGlobalRenderer()
{
    Renderer::TAVORenderer* released = nullptr;
    {
        std::scoped_lock lock(ReleaseMutex);
        released = std::exchange(Instance, nullptr);
    }
    delete released;
}

LiveRenderer::LiveRenderer() : Lock(ReleaseMutex) {}

Renderer::TAVORenderer* LiveRenderer::get() const
{
    return Instance;
}

} // namespace TAVO::Application
