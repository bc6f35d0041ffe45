#pragma once
// The two frame-buffer items that show pictures drawn off screen: the key (curve) editor and the
// timeline ticks. Each makes a frame-buffer renderer and registers it as the one drawing its picture.
// Qt deletes a handed-out renderer with the item's frame-buffer node, and asks again after the
// window's scene graph was invalidated: every request after the first makes a new renderer and
// registers it, so no deleted one stays registered. Each renderer shows the texture its picture source
// names (stretched over the item, its top at the texture's top); with no source, or when its own
// program or buffers cannot be made (logged, critical), the background colour.
#include "core/hooks/Hook.h"

#include <QQuickFramebufferObject>

#include <atomic>

namespace TAVO::Application {

// The texture an item shows (0: none) and the part of it across (s) and down (t) that fills the item.
struct PictureSource {
    unsigned texture = 0;
    float s = 1.0f;
    float t = 1.0f;
};
// Asked on the item's render thread, with the context current, given the item's size in pixels.
using PictureSourceHook = Hooks::Hook<PictureSource(int width, int height)>;
constinit inline PictureSourceHook KeyEditorPictureSource{"KeyEditorPictureSource"};
constinit inline PictureSourceHook TickPictureSource{"TickPictureSource"};

class OffscreenPictureItem : public QQuickFramebufferObject {
    Q_OBJECT
public:
    Renderer* createRenderer() const override;
    // Schedules a repaint of the item.
    Q_INVOKABLE void Draw() { update(); }

protected:
    // Where the item registers the renderer now drawing its picture (not owned).
    OffscreenPictureItem(QQuickItem* parent, std::atomic<Renderer*>& registered, const PictureSourceHook& source);

private:
    Renderer* MakeRegisteredRenderer() const;

    std::atomic<Renderer*>& Registered;
    const PictureSourceHook& Source;
    // The renderer made by the constructor until Qt takes it.
    mutable Renderer* FirstRenderer = nullptr;
};

class QGLKeyEditorScene : public OffscreenPictureItem {
    Q_OBJECT
public:
    explicit QGLKeyEditorScene(QQuickItem* parent = nullptr)
        : OffscreenPictureItem(parent, Current, KeyEditorPictureSource)
    {
    }
    // The renderer that now draws the key editor's picture.
    static Renderer* CurrentRenderer() { return Current; }

private:
    static inline std::atomic<Renderer*> Current{nullptr};
};

class QGLTickEditorScene : public OffscreenPictureItem {
    Q_OBJECT
public:
    explicit QGLTickEditorScene(QQuickItem* parent = nullptr) : OffscreenPictureItem(parent, Current, TickPictureSource)
    {
    }
    static Renderer* CurrentRenderer() { return Current; }

private:
    static inline std::atomic<Renderer*> Current{nullptr};
};

} // namespace TAVO::Application
