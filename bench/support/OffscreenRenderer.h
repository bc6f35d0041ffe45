#pragma once
// The GL benchmarks' set-up: an offscreen OpenGL 4.3 core context made current, a TAVORenderer that
// has run its first frame, and the test renderer's single triangle (the bare cost of one frame of the
// same protocol). Needs a display (bench/run starts a virtual one for the *_gl benchmarks).
#include "core/Globals.h"
#include "renderer/core/TAVORenderer.h"
#include "renderer/core/TestRenderer.h"
#include "scenegraph/core/SceneGraph.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <cstdio>
#include <mutex>

namespace TAVO::Bench {

class OffscreenRenderer {
public:
    // The format of the offscreen surface: 4.3 core, 24-bit depth, 8-bit stencil, no samples.
    static QSurfaceFormat Format()
    {
        QSurfaceFormat format;
        format.setVersion(4, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        return format;
    }
    // Draws into target (a created surface; its format is the context's) when one is given, else into
    // the offscreen surface. False, with the reason on standard error, when there is no 4.3 core
    // context or the renderer does not initialise.
    bool Start(int width, int height, QSurface* target = nullptr)
    {
        if (!target) {
            surface.setFormat(Format());
            surface.create();
            target = &surface;
        }
        context.setFormat(target->format());
        if (!context.create() || !context.makeCurrent(target) || context.format().version() < qMakePair(4, 3)) {
            std::fprintf(stderr, "No OpenGL 4.3 core context: the renderer benchmarks need a display.\n");
            return false;
        }
        SG::SceneGraph::GetInstance();
        renderer.SetScreenWH(width, height);
        renderer.SetRendererXY(0, 0);
        {
            std::scoped_lock lock(GlobalSceneMutex);
            renderer.SetRendererSize(QSize(width, height));
        }
        renderer.Render();
        if (!renderer.IsInitialized()) {
            std::fprintf(stderr, "The renderer did not initialise.\n");
            return false;
        }
        triangle.Initialize();
        triangle._Width = width;
        triangle._Height = height;
        return true;
    }
    ~OffscreenRenderer()
    {
        if (renderer.IsInitialized())
            renderer.DeInitialize();
    }
    // Waits for the GPU, so that a frame's figure includes its drawing.
    static void Finish() { QOpenGLContext::currentContext()->functions()->glFinish(); }

    QOffscreenSurface surface;
    QOpenGLContext context;
    Renderer::TAVORenderer renderer;
    Renderer::TestOpenGLRenderer triangle;
};

} // namespace TAVO::Bench
