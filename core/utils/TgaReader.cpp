/*
 * Turns a TGA stream into an RGB888 image in one forward pass over the device. ReadTga parses the
 * fixed header, refuses what it cannot decode, skips to the pixels and then either reads them
 * whole or expands them with DecodeRunLength; both roads end in ToImage, which swaps the colour
 * order and flips the rows. Sizes from the header are checked against the bytes on hand before
 * memory is taken for them. Failures leave through Fail, so ok and the returned image agree.
 */
#include "core/utils/TgaReader.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <cstring>

namespace TAVO::Common {
namespace {

constexpr qint64 kHeaderBytes = 18;

struct TgaHeader {
    int idLength = 0;
    int imageType = 0;
    int colorMapLength = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// The cast matters where char is signed: 0xFF would otherwise widen to -1 and set every high bit
// of the 16-bit values joined from two bytes.
int Byte(const QByteArray& bytes, int i) { return static_cast<std::uint8_t>(bytes[i]); }

TgaHeader ParseHeader(const QByteArray& bytes)
{
    TgaHeader h;
    h.idLength = Byte(bytes, 0);
    h.imageType = Byte(bytes, 2);
    // Two-byte fields are stored low byte first: bytes 0x00, 0x04 give 0 | 4 << 8 = 1024.
    h.colorMapLength = Byte(bytes, 5) | Byte(bytes, 6) << 8;
    h.width = Byte(bytes, 12) | Byte(bytes, 13) << 8;
    h.height = Byte(bytes, 14) | Byte(bytes, 15) << 8;
    h.bitsPerPixel = Byte(bytes, 16);
    return h;
}

// Expands run-length packets into exactly pixels.size() bytes; false when the data
// ends early or a packet would write past the last pixel.
bool DecodeRunLength(const QByteArray& packed, int bytesPerPixel, std::vector<std::uint8_t>& pixels)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(packed.constData());
    const size_t inSize = static_cast<size_t>(packed.size());
    const size_t pixelCount = pixels.size() / bytesPerPixel;
    size_t inPos = 0;
    size_t written = 0; // pixels
    while (written < pixelCount) {
        if (inPos >= inSize)
            return false;
        const std::uint8_t header = in[inPos++];
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels: 0x83
        // repeats one pixel 4 times, 0x03 is followed by 4 raw pixels.
        const size_t count = (header & 0x7Fu) + 1u;
        // Checked before either branch copies, so the output stays in bounds; written is below
        // pixelCount here, so the subtraction cannot wrap.
        if (count > pixelCount - written)
            return false;
        std::uint8_t* out = pixels.data() + written * bytesPerPixel;
        if (header & 0x80u) {
            if (inSize - inPos < size_t(bytesPerPixel))
                return false;
            for (size_t i = 0; i < count; ++i)
                std::memcpy(out + i * bytesPerPixel, in + inPos, bytesPerPixel);
            // A repeat packet consumes one pixel of input however many it writes.
            inPos += bytesPerPixel;
        } else {
            const size_t bytes = count * bytesPerPixel;
            if (inSize - inPos < bytes)
                return false;
            std::memcpy(out, in + inPos, bytes);
            inPos += bytes;
        }
        written += count;
    }
    return true;
}

// Pixel (i, j) at bytesPerPixel · (i + width · j), stored blue, green, red[, alpha];
// row j lands on image row height − 1 − j.
QImage ToImage(const std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* src = pixels + size_t(bytesPerPixel) * size_t(width) * size_t(j);
        // Each row is fetched through scanLine because QImage pads rows to 4 bytes: a row 3 pixels
        // wide has 9 bytes of colour but takes 12.
        uchar* dst = image.scanLine(height - 1 - j);
        for (int i = 0; i < width; ++i, src += bytesPerPixel, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return image;
}

QImage Fail(bool& ok)
{
    ok = false;
    return TgaFailureImage();
}

} // namespace

QImage TgaFailureImage()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

QImage ReadTga(QIODevice& device, bool& ok)
{
    const QByteArray headerBytes = device.read(kHeaderBytes);
    if (headerBytes.size() != kHeaderBytes)
        return Fail(ok);
    const TgaHeader h = ParseHeader(headerBytes);
    if ((h.imageType != 2 && h.imageType != 10) || (h.bitsPerPixel != 24 && h.bitsPerPixel != 32))
        return Fail(ok);
    if (h.width == 0 || h.height == 0 || h.width > MaxTgaSide || h.height > MaxTgaSide)
        return Fail(ok);

    // Image ID and colour map (true-colour files have none) come before the pixels.
    const qint64 skip = h.idLength + h.colorMapLength;
    if (device.skip(skip) != skip)
        return Fail(ok);

    // Gives 3 or 4 after the depth check above, so ToImage can read src[2] of each pixel.
    const int bytesPerPixel = h.bitsPerPixel / 8;
    const qint64 pixelCount = qint64(h.width) * h.height;
    const qint64 pixelBytes = pixelCount * bytesPerPixel;
    const qint64 available = device.bytesAvailable();

    if (h.imageType == 2) {
        if (available < pixelBytes)
            return Fail(ok);
        const QByteArray data = device.read(pixelBytes);
        // The device may still deliver less than it announced, and ToImage relies on a full
        // buffer.
        if (data.size() != pixelBytes)
            return Fail(ok);
        const QImage image =
            ToImage(reinterpret_cast<const std::uint8_t*>(data.constData()), h.width, h.height, bytesPerPixel);
        if (image.isNull())
            return Fail(ok);
        ok = true;
        return image;
    }

    // One packet of 1 + bytesPerPixel bytes gives at most 128 pixels: refuse sizes
    // the data cannot fill before allocating for them.
    const qint64 packetBytes = 1 + bytesPerPixel;
    // The + 1 makes up for the division rounding down. With 24 bits and 400 bytes left, at most
    // (400 / 4 + 1) * 128 = 12928 pixels pass, so a 200 × 200 image (40000) is refused.
    if ((available / packetBytes + 1) * 128 < pixelCount)
        return Fail(ok);
    // The longest packing (one raw pixel per packet) bounds what is worth reading.
    const QByteArray packed = device.read(std::min(available, pixelCount * packetBytes));
    std::vector<std::uint8_t> pixels(static_cast<size_t>(pixelBytes));
    if (!DecodeRunLength(packed, bytesPerPixel, pixels))
        return Fail(ok);
    const QImage image = ToImage(pixels.data(), h.width, h.height, bytesPerPixel);
    if (image.isNull())
        return Fail(ok);
    ok = true;
    return image;
}

} // namespace TAVO::Common
