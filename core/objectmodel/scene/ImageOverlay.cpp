#include "core/objectmodel/scene/ImageOverlay.h"

#include "core/objectmodel/NodeType.h"

#include <QBuffer>
#include <QImage>

#include <spdlog/spdlog.h>

#include <vector>

namespace TAVO::SceneObj {

namespace {

// A white image of the given size, saved as a JPG and encoded as Base64 text.
QByteArray WhiteJpgBase64(int width, int height)
{
    std::vector<uchar> pixels(static_cast<size_t>(width) * height * 3, 255);
    const QImage image(pixels.data(), width, height, width * 3, QImage::Format_RGB888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG"))
        spdlog::warn("ImageOverlay: the JPG image writer is not available; the overlay starts without an image");
    return encoded.toBase64();
}

} // namespace

ImageOverlay::ImageOverlay(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::ImageOverlay))
{
    // Every new overlay starts at the default size: the image is encoded once and shared (a file's
    // overlay replaces it at once, and encoding takes milliseconds). Where no JPG writer was loaded
    // yet, each overlay tries again.
    static const QByteArray White = WhiteJpgBase64(Width, Height);
    Image.data = White.isEmpty() ? WhiteJpgBase64(Width, Height) : White;
    Aspect = static_cast<double>(Width) / static_cast<double>(Height);
    StashedAspect = Aspect;
}

void ImageOverlay::StashLocalParams()
{
    StashedPosX = PosX;
    StashedPosY = PosY;
    StashedScaleX = ScaleX;
    StashedScaleY = ScaleY;
    StashedAspect = Aspect;
}

} // namespace TAVO::SceneObj
