#pragma once
// The two frame-buffer items that show pictures the renderer draws off screen: the key (curve) editor
// and the timeline ticks. Each asks the renderer for a frame-buffer renderer and registers it as the
// one drawing its picture. Qt deletes a handed-out renderer with the item's frame-buffer node, and
// asks again after the window's scene graph was invalidated: every request after the first makes a
// new renderer and registers it, so no deleted one stays registered.
#include "app/render/ViewportRenderer.h"

#include <QQuickFramebufferObject>

namespace TAVO::Application {

class OffscreenPictureItem : public QQuickFramebufferObject {
    Q_OBJECT
public:
    Renderer* createRenderer() const override;
    // Schedules a repaint of the item.
    Q_INVOKABLE void Draw() { update(); }

protected:
    using Maker = Renderer* (ViewportRenderer::*)();
    using Registrar = void (ViewportRenderer::*)(Renderer*);
    OffscreenPictureItem(QQuickItem* parent, Maker maker, Registrar registrar);

private:
    // Makes a frame-buffer renderer and registers it with the global renderer.
    Renderer* MakeRegisteredRenderer() const;

    Maker Make;
    Registrar Register;
    // The renderer made by the constructor until Qt takes it.
    mutable Renderer* FirstRenderer = nullptr;
};

class QGLKeyEditorScene : public OffscreenPictureItem {
    Q_OBJECT
public:
    explicit QGLKeyEditorScene(QQuickItem* parent = nullptr)
        : OffscreenPictureItem(parent, &ViewportRenderer::MakeKeyEditorFBORenderer,
                               &ViewportRenderer::SetKeyEditorFBORenderer)
    {
    }
};

class QGLTickEditorScene : public OffscreenPictureItem {
    Q_OBJECT
public:
    explicit QGLTickEditorScene(QQuickItem* parent = nullptr)
        : OffscreenPictureItem(parent, &ViewportRenderer::MakeTimeLineTickFBORenderer,
                               &ViewportRenderer::SetTimeLineTickFBORenderer)
    {
    }
};

} // namespace TAVO::Application
