/*
 * Turns a decoded frame into RGBA bytes by one of two routes. A pixel format that QImage knows
 * goes through Qt's raster conversion; the listed YUV layouts are described as planes and
 * converted pixel by pixel, each pixel taking the chroma sample of its block without blending. The
 * planes point into the mapped frame, so they are usable only until unmap, and every return after
 * a successful map unmaps first.
 */
#include "renderer/objects/VideoFrameImage.h"

#include <QVideoFrameFormat>

#include <algorithm>
#include <cstdint>

namespace TAVO::Renderer {

namespace {

// Y'CbCr to R'G'B' for one colour range and matrix.
struct YuvMatrix {
    float yOffset, yScale, cScale;
    float rCr, gCb, gCr, bCb;

    static YuvMatrix For(const QVideoFrameFormat& format)
    {
        const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
        // An undeclared colour space is chosen by height: 720 lines take BT.709, 576 take the
        // other set, as does any other declared space.
        const bool bt709 = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709 ||
            (format.colorSpace() == QVideoFrameFormat::ColorSpace_Undefined && format.frameHeight() > 576);
        YuvMatrix m{};
        // Video range spans 16 to 235 for luma and 16 to 240 for chroma, so luma 235 becomes (235
        // - 16) × 255 / 219 = 255.
        m.yOffset = full ? 0.0f : 16.0f;
        m.yScale = full ? 1.0f : 255.0f / 219.0f;
        m.cScale = full ? 1.0f : 255.0f / 224.0f;
        if (bt709) {
            m.rCr = 1.5748f, m.gCb = -0.1873f, m.gCr = -0.4681f, m.bCb = 1.8556f;
        } else {
            m.rCr = 1.402f, m.gCb = -0.344136f, m.gCr = -0.714136f, m.bCb = 1.772f;
        }
        return m;
    }
    void Write(float y, float cb, float cr, std::uint8_t* out) const
    {
        const float l = (y - yOffset) * yScale;
        const float u = (cb - 128.0f) * cScale, v = (cr - 128.0f) * cScale;
        // Clamping comes before the cast because converting an out-of-range float to a byte is
        // undefined; adding 0.5 rounds, so 99.6 becomes 100.
        auto byte = [](float c) { return static_cast<std::uint8_t>(std::min(std::clamp(c, 0.0f, 255.0f) + 0.5f, 255.0f)); };
        out[0] = byte(l + rCr * v);
        out[1] = byte(l + gCb * u + gCr * v);
        out[2] = byte(l + bCb * u);
        out[3] = 255;
    }
};

// One sample of a plane: 8-bit, or 16-bit little-endian words holding `bits` significant bits
// (low bits for the planar 10-bit format, high bits for P010), brought to the 0..255 scale.
struct Plane {
    const uchar* bits = nullptr;
    int stride = 0;
    int wordBytes = 1;
    // P010 keeps its 10 bits at the top of the word: 940 is stored as 940 × 64 = 60160, and a
    // shift of 8 gives 235, dropping the two lowest bits.
    int shift = 0; // right shift of a 16-bit word before the scale
    float scale = 1.0f;

    float At(int x, int y) const
    {
        // The widening keeps y × stride from overflowing an int on very large frames.
        const uchar* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
        if (wordBytes == 1)
            return row[x];
        // Joining single bytes gives the same word on any host byte order and needs no alignment.
        const std::uint16_t word = static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
        return static_cast<float>(word >> shift) * scale;
    }
};

Plane PlaneOf(const QVideoFrame& frame, int plane, int wordBytes = 1, int shift = 0, float scale = 1.0f)
{
    return Plane{frame.bits(plane), frame.bytesPerLine(plane), wordBytes, shift, scale};
}

} // namespace

QImage VideoFrameToImage(QVideoFrame frame)
{
    using F = QVideoFrameFormat;
    const F::PixelFormat pixelFormat = frame.pixelFormat();
    const QImage::Format direct = F::imageFormatFromPixelFormat(pixelFormat);
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    const int w = frame.width(), h = frame.height();
    QImage out;
    if (direct != QImage::Format_Invalid) {
        // Packed RGB and grey: Qt's raster conversion.
        out = QImage(frame.bits(0), w, h, frame.bytesPerLine(0), direct).convertToFormat(QImage::Format_RGBA8888);
        frame.unmap();
        return out;
    }
    const YuvMatrix matrix = YuvMatrix::For(frame.surfaceFormat());
    // Luma plane, chroma planes (or one interleaved plane), chroma subsampling.
    Plane y, cb, cr;
    bool interleaved = false, swapped = false;
    // A shift of 1 halves the coordinate: pixel (5, 3) uses chroma (2, 1) with both shifts at 1,
    // and (2, 3) for 4:2:2, where shiftY is 0.
    int shiftX = 1, shiftY = 1;
    switch (pixelFormat) {
    case F::Format_YUV420P:
    case F::Format_YUV422P:
        y = PlaneOf(frame, 0), cb = PlaneOf(frame, 1), cr = PlaneOf(frame, 2);
        shiftY = pixelFormat == F::Format_YUV420P ? 1 : 0;
        break;
    // This layout stores the Cr plane before the Cb plane.
    case F::Format_YV12:
        y = PlaneOf(frame, 0), cr = PlaneOf(frame, 1), cb = PlaneOf(frame, 2);
        break;
    case F::Format_YUV420P10:
        // Samples in the low bits are scaled instead of shifted: 1023 × 255 / 1023 = 255.
        y = PlaneOf(frame, 0, 2, 0, 255.0f / 1023.0f), cb = PlaneOf(frame, 1, 2, 0, 255.0f / 1023.0f),
        cr = PlaneOf(frame, 2, 2, 0, 255.0f / 1023.0f);
        break;
    case F::Format_NV12:
    case F::Format_NV21:
        y = PlaneOf(frame, 0), cb = PlaneOf(frame, 1);
        interleaved = true, swapped = pixelFormat == F::Format_NV21;
        break;
    case F::Format_P010:
    case F::Format_P016:
        y = PlaneOf(frame, 0, 2, 8), cb = PlaneOf(frame, 1, 2, 8);
        interleaved = true;
        break;
    default:
        frame.unmap();
        return {};
    }
    out = QImage(w, h, QImage::Format_RGBA8888);
    for (int row = 0; row < h; ++row) {
        std::uint8_t* line = out.scanLine(row);
        const int cy = row >> shiftY;
        for (int x = 0; x < w; ++x) {
            const int cx = x >> shiftX;
            float u, v;
            if (interleaved) {
                // Cb and Cr alternate along the row, so cx = 2 reads samples 4 and 5; NV21 holds
                // them in the opposite order.
                u = cb.wordBytes == 1 ? cb.bits[cy * cb.stride + 2 * cx] : cb.At(2 * cx, cy);
                v = cb.wordBytes == 1 ? cb.bits[cy * cb.stride + 2 * cx + 1] : cb.At(2 * cx + 1, cy);
                if (swapped)
                    std::swap(u, v);
            } else {
                u = cb.At(cx, cy);
                v = cr.At(cx, cy);
            }
            matrix.Write(y.At(x, row), u, v, line + 4 * x);
        }
    }
    frame.unmap();
    return out;
}

} // namespace TAVO::Renderer
