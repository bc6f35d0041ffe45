#pragma once
// Images that materials carry inside the scene (Base64 text of an image file), decoded as a QImage:
// QImage, unlike QPixmap, may be made on any thread (the render thread decodes them).
#include "core/objectmodel/records/PixmapByteArray.h"

#include <QImage>

namespace TAVO::Renderer {

// The image of the entry, with the entry's name as the format hint; a null image when the bytes do
// not decode.
QImage DecodeEmbeddedImage(const SceneObj::QPixmapByteArray& entry);

} // namespace TAVO::Renderer
