#include "app/render/ViewportRenderer.h"

namespace TAVO::Application {

namespace {

// Not destroyed by the static destructors: by then Qt's per-thread state is gone and the renderer
// must not ask for a context. The entry point releases it; a test process leaves it to the exit.
Renderer::TAVORenderer* Instance = nullptr;

} // namespace

Renderer::TAVORenderer& GlobalRenderer()
{
    if (!Instance)
        Instance = new Renderer::TAVORenderer;
    return *Instance;
}

void ReleaseGlobalRenderer()
{
    delete Instance;
    Instance = nullptr;
}

} // namespace TAVO::Application
