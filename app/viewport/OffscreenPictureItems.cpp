#include "app/viewport/OffscreenPictureItems.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace TAVO::Application {

namespace {

// The background the pictures are cleared to (the interface's dark grey).
constexpr float kBackground[4] = {0.22f, 0.22f, 0.24f, 1.0f};

class ClearedFBORenderer : public QQuickFramebufferObject::Renderer {
public:
    void render() override
    {
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override
    {
        return new QOpenGLFramebufferObject(size);
    }
};

} // namespace

OffscreenPictureItem::OffscreenPictureItem(QQuickItem* parent, std::atomic<Renderer*>& registered)
    : QQuickFramebufferObject(parent), Registered(registered)
{
    FirstRenderer = MakeRegisteredRenderer();
}

QQuickFramebufferObject::Renderer* OffscreenPictureItem::createRenderer() const
{
    if (Renderer* first = FirstRenderer) {
        FirstRenderer = nullptr;
        return first;
    }
    return MakeRegisteredRenderer();
}

QQuickFramebufferObject::Renderer* OffscreenPictureItem::MakeRegisteredRenderer() const
{
    Renderer* made = new ClearedFBORenderer;
    Registered = made;
    return made;
}

} // namespace TAVO::Application
