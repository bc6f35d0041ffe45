/*
 * Decodes Base64 text to bytes and lets QImage parse them.
 */
#include "renderer/objects/EmbeddedImage.h"

namespace TAVO::Renderer {

QImage DecodeEmbeddedImage(const SceneObj::QPixmapByteArray& entry)
{
    const QByteArray bytes = QByteArray::fromBase64(entry.data);
    QImage image;
    // A null format makes Qt detect it from the bytes.
    image.loadFromData(bytes, entry.name.empty() ? nullptr : entry.name.c_str());
    return image;
}

} // namespace TAVO::Renderer
