#pragma once
// The two frame-buffer items that show pictures drawn off screen: the key (curve) editor and the
// timeline ticks. Each makes a frame-buffer renderer and registers it as the one drawing its picture.
// Qt deletes a handed-out renderer with the item's frame-buffer node, and asks again after the
// window's scene graph was invalidated: every request after the first makes a new renderer and
// registers it, so no deleted one stays registered. Each renderer shows the texture its picture source
// names (stretched over the item, its top at the texture's top); with no source, or when its own
// program or buffers cannot be made (logged, critical), the background colour.
// Draw repaints an item only when its picture may have changed since it last did: a repaint is a
// frame of the whole window, and the interface asks every 50 ms.
#include "core/hooks/Hook.h"

#include <QQuickFramebufferObject>

#include <atomic>
#include <optional>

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
// A number that changes whenever the pictures' source may have drawn them anew (GUI thread). Not
// registered: every Draw repaints.
constinit inline Hooks::Hook<long long()> OffscreenPicturesStamp{"OffscreenPicturesStamp"};

class OffscreenPictureItem : public QQuickFramebufferObject {
    Q_OBJECT
public:
    Renderer* createRenderer() const override;
    // Schedules a repaint of the item if its picture may have changed since its last repaint (GUI thread).
    Q_INVOKABLE void Draw();

protected:
    // Where the item registers the renderer now drawing its picture (not owned).
    OffscreenPictureItem(QQuickItem* parent, std::atomic<Renderer*>& registered, const PictureSourceHook& source);

private:
    Renderer* MakeRegisteredRenderer() const;

    std::atomic<Renderer*>& Registered;
    const PictureSourceHook& Source;
    // The renderer made by the constructor until Qt takes it.
    mutable Renderer* FirstRenderer = nullptr;
    // The pictures' stamp at the last repaint Draw scheduled; none yet.
    std::optional<long long> ShownStamp;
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
