#pragma once
// The two frame-buffer items that show pictures drawn off screen: the key (curve) editor and the
// timeline ticks. Each makes a frame-buffer renderer and registers it as the one drawing its picture.
// Qt deletes a handed-out renderer with the item's frame-buffer node, and asks again after the
// window's scene graph was invalidated: every request after the first makes a new renderer and
// registers it, so no deleted one stays registered. Until the key editor draws, the pictures are
// the background colour.
#include <QQuickFramebufferObject>

#include <atomic>

namespace TAVO::Application {

class OffscreenPictureItem : public QQuickFramebufferObject {
    Q_OBJECT
public:
    Renderer* createRenderer() const override;
    // Schedules a repaint of the item.
    Q_INVOKABLE void Draw() { update(); }

protected:
    // Where the item registers the renderer now drawing its picture (not owned).
    OffscreenPictureItem(QQuickItem* parent, std::atomic<Renderer*>& registered);

private:
    Renderer* MakeRegisteredRenderer() const;

    std::atomic<Renderer*>& Registered;
    // The renderer made by the constructor until Qt takes it.
    mutable Renderer* FirstRenderer = nullptr;
};

class QGLKeyEditorScene : public OffscreenPictureItem {
    Q_OBJECT
public:
    explicit QGLKeyEditorScene(QQuickItem* parent = nullptr) : OffscreenPictureItem(parent, Current) {}
    // The renderer that now draws the key editor's picture.
    static Renderer* CurrentRenderer() { return Current; }

private:
    static inline std::atomic<Renderer*> Current{nullptr};
};

class QGLTickEditorScene : public OffscreenPictureItem {
    Q_OBJECT
public:
    explicit QGLTickEditorScene(QQuickItem* parent = nullptr) : OffscreenPictureItem(parent, Current) {}
    static Renderer* CurrentRenderer() { return Current; }

private:
    static inline std::atomic<Renderer*> Current{nullptr};
};

} // namespace TAVO::Application
