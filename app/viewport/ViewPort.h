#pragma once
// ViewPort: the QML item behind which the renderer draws the 3D viewport, once per window frame on
// the Qt Quick render thread, before the QML items are drawn over it. The first synchronisation
// hands the renderer its size and origin and hooks the renderer's frame into the window's render
// pass; later size changes reach the renderer through Resize (window signals) and ViewPortResize
// (QML). Writing the property t asks the window for a new frame.
#include <QQuickItem>

class QQuickWindow;

namespace TAVO::Application {

class ViewPort : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY tChanged)

public:
    explicit ViewPort(QQuickItem* parent = nullptr);

    double t() const { return 0.0; }
    void setT(double);

    Q_INVOKABLE void ViewPortResize();
    // Asks the window for a frame only when something the viewport shows may have changed since the
    // renderer's last frame (the redraw timer calls it; writing t always asks).
    Q_INVOKABLE void requestFrameIfChanged();
    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE void setMenuHeight(double height) { MenuHeight = height; }

    // Whether the render hook is installed (once per process).
    static bool RenderHookInstalled();

signals:
    void tChanged();

public slots:
    void handleWindowChanged(QQuickWindow* win);
    void Sync();
    void Render();
    void Cleanup() {}
    void Resize();

private:
    // Renderer size in device pixels from the parent item and the window's pixel ratio.
    void HandRendererSize();
    // The width of the window's screen in device pixels, for the renderer's line widths.
    void HandScreenWidth();

    double MenuHeight = 20.0;
    bool WindowConnected = false;
};

} // namespace TAVO::Application
