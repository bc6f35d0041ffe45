#include "app/render/TAVOViewportRenderer.h"

#include "core/Globals.h"
#include "scenegraph/core/SceneGraph.h"

#include <QGuiApplication>
#include <QScreen>

#include <mutex>

namespace TAVO::Application {

using Renderer::TAVORenderer;

TAVOViewportRenderer::TAVOViewportRenderer()
{
    // The renderer's own signals reach the shell as the viewport renderer's; the scene graph's
    // notifications reach the renderer's slots.
    connect(&renderer, &TAVORenderer::RendererInitialized, this, &ViewportRenderer::RendererInitialized);
    connect(&renderer, &TAVORenderer::ClosingAndExiting, this, &ViewportRenderer::ClosingAndExiting);
    connect(&renderer, &TAVORenderer::FinishedSketching, this, &ViewportRenderer::FinishedSketching);
    connect(&renderer, &TAVORenderer::pickedNothing, this, &ViewportRenderer::pickedNothing);
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    connect(graph, &SG::SceneGraph::SGReInitialized, &renderer, &TAVORenderer::SGReInitialized);
    connect(graph, &SG::SceneGraph::SGValuesChanged, &renderer, &TAVORenderer::SGValuesChanged);
    connect(graph, &SG::SceneGraph::SGStructureChanged, &renderer, &TAVORenderer::SGStructureChanged);
    // Qt's screens are asked here, on the GUI thread, never by the frame on the render thread; the
    // shell's SetScreenWH replaces this size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        renderer.SetScreenWH(screen->geometry().width() * screen->devicePixelRatio(),
                             screen->geometry().height() * screen->devicePixelRatio());
}

void TAVOViewportRenderer::SetScreenWH(double width, double height)
{
    renderer.SetScreenWH(width, height);
}

void TAVOViewportRenderer::Render()
{
    if (CloseRequested && !closeForwarded) {
        renderer.RequestClose();
        closeForwarded = true;
    }
    const QSize size(Width, Height);
    if (size != lastSize) {
        SG::SceneGraph::GetInstance(); // built before the lock: its first call takes the mutex
        std::scoped_lock lock(GlobalSceneMutex);
        renderer.SetRendererSize(size);
        lastSize = size;
    }
    renderer.SetRendererXY(X, Y);
    renderer.Render();
    Initialized = renderer.IsInitialized();
    ++Frames;
}

// SetGlobalRenderer reads the frame count the last frame wrote before it releases this renderer.
TAVOViewportRenderer::~TAVOViewportRenderer() = default;

} // namespace TAVO::Application
