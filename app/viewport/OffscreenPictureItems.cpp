#include "app/viewport/OffscreenPictureItems.h"

namespace TAVO::Application {

OffscreenPictureItem::OffscreenPictureItem(QQuickItem* parent, Maker maker, Registrar registrar)
    : QQuickFramebufferObject(parent), Make(maker), Register(registrar)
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
    ViewportRenderer& renderer = GlobalRenderer();
    Renderer* made = (renderer.*Make)();
    (renderer.*Register)(made);
    return made;
}

} // namespace TAVO::Application
