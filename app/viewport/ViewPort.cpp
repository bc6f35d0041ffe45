#include "app/viewport/ViewPort.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/core/FrameDemand.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QScreen>

#include <spdlog/spdlog.h>

#include <atomic>

namespace TAVO::Application {

namespace {

std::atomic<bool> HookInstalled{false};

} // namespace

ViewPort::ViewPort(QQuickItem* parent) : QQuickItem(parent)
{
    if (!connect(this, &QQuickItem::windowChanged, this, &ViewPort::handleWindowChanged))
        spdlog::critical("ViewPort  QObject::connect ERROR");
}

bool ViewPort::RenderHookInstalled()
{
    return HookInstalled;
}

void ViewPort::setT(double)
{
    if (window())
        window()->update();
}

void ViewPort::requestFrameIfChanged()
{
    if (window() && Renderer::FrameDemand::Wanted())
        window()->update();
}

void ViewPort::handleWindowChanged(QQuickWindow* win)
{
    if (!win || WindowConnected)
        return;
    auto check = [](bool connected) {
        if (!connected)
            spdlog::critical("handleWindowChanged  QObject::connect ERROR");
    };
    check(connect(win, &QQuickWindow::afterSynchronizing, this, &ViewPort::Sync, Qt::DirectConnection));
    check(connect(win, &QQuickWindow::sceneGraphInvalidated, this, &ViewPort::Cleanup, Qt::DirectConnection));
    check(connect(win, &QQuickWindow::widthChanged, this, &ViewPort::Resize, Qt::DirectConnection));
    check(connect(win, &QQuickWindow::heightChanged, this, &ViewPort::Resize, Qt::DirectConnection));
    check(connect(win, &QQuickWindow::screenChanged, this, &ViewPort::Resize, Qt::DirectConnection));
    WindowConnected = true;
    HandScreenWidth();
}

void ViewPort::HandScreenWidth()
{
    // GUI thread: the render thread never asks Qt for a screen.
    if (const QScreen* screen = window() ? window()->screen() : nullptr)
        Renderer::ScreenPixelWidth = screen->size().width() * screen->devicePixelRatio();
}

void ViewPort::HandRendererSize()
{
    const QQuickItem* area = parentItem();
    if (!area || !window())
        return;
    const double ratio = window()->effectiveDevicePixelRatio();
    Central::TAVOCentral::SetRendererSize(static_cast<int>(area->width() * ratio),
                                          static_cast<int>(area->height() * ratio));
}

void ViewPort::Sync()
{
    if (HookInstalled)
        return;
    const QQuickItem* area = parentItem();
    QQuickWindow* win = window();
    if (!area || !win)
        return;
    HandRendererSize();
    Central::TAVOCentral::SetRendererXY(area->x(), win->height() - area->y() - area->height());
    if (!connect(win, &QQuickWindow::beforeRenderPassRecording, this, &ViewPort::Render, Qt::DirectConnection))
        spdlog::critical("Sync  QObject::connect ERROR");
    HookInstalled = true;
}

void ViewPort::Resize()
{
    const QQuickItem* area = parentItem();
    QQuickWindow* win = window();
    if (!area || !win)
        return;
    HandScreenWidth();
    HandRendererSize();
    const double s = Central::TAVOCentral::GetWindowsScaleFactor();
    Central::TAVOCentral::SetRendererXY(area->x() * s, (win->height() - area->height() - MenuHeight) * s);
}

void ViewPort::ViewPortResize()
{
    Resize();
}

void ViewPort::Render()
{
    QQuickWindow* win = window();
    if (!win)
        return;
    win->beginExternalCommands();
    // The renderer applies a changed size and takes the scene mutex itself; it is held against its
    // release for the frame, and a window drawn after the release draws nothing.
    const LiveRenderer live;
    if (live.get())
        live.get()->Render();
    // Hands the viewport's drawing to the GPU now rather than at the swap: a software rasteriser
    // (llvmpipe) starts on it only when flushed, so it then draws the view while this thread records
    // and issues the interface, instead of after it.
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glFlush();
    win->endExternalCommands();
}

void ViewPort::closeWindow()
{
    if (window())
        window()->close();
}

} // namespace TAVO::Application
