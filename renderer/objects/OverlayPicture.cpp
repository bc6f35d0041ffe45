/*
 * Holds an RGB picture in memory, converts it from and to a Base64 JPEG record, and draws brush
 * strokes into it. A stroke point goes from PaintAt or EraseAt to StrokeTo, which maps it into the
 * picture and lets Line stamp squares from the previous point to it. EndStroke has to come between
 * two strokes, or the second is joined to the first. The painted flag ties both halves together:
 * strokes set it, Load and TakePaintedRecord clear it, and it decides whether a new record is
 * encoded.
 */
#include "renderer/objects/OverlayPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TAVO::Renderer {

namespace {

// Far outside points keep their direction but stay well inside int range.
constexpr double CoordinateLimit = 1.0e6;

// Clamping comes before the cast because converting a double outside int's range is undefined. NaN
// would pass through the clamp, so StrokeTo rejects it beforehand.
int TruncatedCoordinate(double value)
{
    return static_cast<int>(std::clamp(value, -CoordinateLimit, CoordinateLimit));
}

// The clamped square of one stamp: columns c0..c1 and rows r0..r1 (counted upward), inclusive.
struct Stamp {
    // The default is an empty square, so the first stamp of a line finds no row already covered
    // and is written whole.
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
};

} // namespace

OverlayPicture::OverlayPicture() : pixels(static_cast<std::size_t>(Width) * Height * 3, 255) {}

bool OverlayPicture::Load(const SceneObj::QPixmapByteArray& record)
{
    synced = record;
    painted = false;
    QByteArray bytes = QByteArray::fromBase64(record.data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    // The size comes before the decoding because the clip rectangle has to be set before read.
    const QSize size = reader.size();
    if (!size.isValid())
        return false;
    // Only the part that lands in the picture is decoded, so a huge stored picture costs no more.
    const QRect wanted = QRect(QPoint(0, 0), size).intersected(QRect(0, 0, Width, Height));
    if (wanted != QRect(QPoint(0, 0), size))
        reader.setClipRect(wanted);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    image = image.convertToFormat(QImage::Format_RGB888);
    const int w = std::min(image.width(), Width), h = std::min(image.height(), Height);
    // Copied row by row because QImage pads its rows to a multiple of four bytes and pixels does
    // not: 801 columns take 2403 bytes here but 2404 in the image.
    for (int row = 0; row < h; ++row)
        std::memcpy(pixels.data() + static_cast<std::size_t>(row) * Width * 3, image.constScanLine(row),
                    static_cast<std::size_t>(w) * 3);
    return true;
}

SceneObj::QPixmapByteArray OverlayPicture::Encode() const
{
    // The image wraps the pixel buffer without copying it, so it must not outlive this call. The
    // row length is passed because the rows are packed.
    const QImage image(pixels.data(), Width, Height, Width * 3, QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    SceneObj::QPixmapByteArray record;
    record.data = jpeg.toBase64();
    return record;
}

bool OverlayPicture::TakePaintedRecord(SceneObj::QPixmapByteArray& record)
{
    if (!painted)
        return false;
    synced = Encode();
    painted = false;
    record = synced;
    return true;
}

void OverlayPicture::SetPlacement(double posX_, double posY_, double scaleX_, double scaleY_)
{
    posX = posX_;
    posY = posY_;
    // NaN fails this test as well. StrokeTo divides by the scales, so they have to stay above
    // zero.
    if (scaleX_ > 0.0)
        scaleX = scaleX_;
    if (scaleY_ > 0.0)
        scaleY = scaleY_;
}

bool OverlayPicture::PaintAt(double x, double y, double brushSize, const std::uint8_t rgb[3])
{
    return StrokeTo(x, y, brushSize, rgb);
}

bool OverlayPicture::EraseAt(double x, double y, double brushSize, const std::uint8_t rgb[3])
{
    return StrokeTo(x, y, brushSize * 1.5, rgb);
}

bool OverlayPicture::StrokeTo(double x, double y, double size, const std::uint8_t rgb[3])
{
    // The picture is scaled about the viewport's centre and then shifted. With posX = 0.1 and
    // scaleX = 0.5, x = 0.6 gives (0.6 - 0.1 - 0.25) / 0.5 = 0.5, which is column 960. v is turned
    // to count upward: without placement, y = 0.25 gives 810.
    const double u = (x - posX - (1.0 - scaleX) / 2.0) / scaleX * Width;
    const double v = Height - (y + posY - (1.0 - scaleY) / 2.0) / scaleY * Height;
    if (std::isnan(u) || std::isnan(v)) {
        EndStroke();
        return false;
    }
    bool wrote = false;
    // A point outside the picture draws nothing, but is still stored below as the previous one.
    if (u >= 0.0 && u < Width && v >= 0.0 && v < Height && previousX > 0 && previousY > 0 && !std::isnan(size) &&
        size >= 0.0) {
        const int brush = static_cast<int>(std::min(size, MaxBrushSize));
        Line(previousX, previousY, static_cast<int>(u), static_cast<int>(v), brush, rgb);
        // A size below 1 truncates to 0, so nothing is written and painted keeps its value.
        wrote = brush > 0;
        painted = painted || wrote;
    }
    previousX = TruncatedCoordinate(u);
    previousY = TruncatedCoordinate(v);
    return wrote;
}

void OverlayPicture::Line(int x0, int y0, int x1, int y1, int size, const std::uint8_t rgb[3])
{
    if (size <= 0)
        return;
    const int dx = x1 - x0, dy = y1 - y0;
    // The longer axis sets the number of steps, so no step moves more than one pixel along either
    // axis. dx = 10 and dy = -4 give ten steps of 1 and -0.4; equal ends give a single stamp.
    const int lead = std::abs(dx) > std::abs(dy) ? dx : dy;
    const int n = std::abs(lead);
    const float stepX = n ? static_cast<float>(dx) / static_cast<float>(n) : 0.0f;
    const float stepY = n ? static_cast<float>(dy) / static_cast<float>(n) : 0.0f;
    const double half = size / 2.0;
    // Size 5 gives offsets -2..2 and size 4 gives -2..1, so a stamp is exactly size pixels wide
    // before clamping.
    const int low = -static_cast<int>(half);           // first offset
    const int high = static_cast<int>(std::ceil(half)) - 1; // last offset (offsets below half)
    const int columnMin = static_cast<int>(std::floor(half));
    // Row r is stored in buffer row Height - r, so 1080 is the top row and 0 would lie just past
    // the buffer.
    const int rowMin = std::max(columnMin, 1);
    auto column = [&](int c) { return std::clamp(c, columnMin, Width - 1); };
    auto row = [&](int r) { return std::clamp(r, rowMin, Height); };
    auto fill = [&](int r, int c0, int c1) {
        std::uint8_t* at = pixels.data() + 3 * (static_cast<std::size_t>(Height - r) * Width + c0);
        for (int c = c0; c <= c1; ++c, at += 3) {
            at[0] = rgb[0];
            at[1] = rgb[1];
            at[2] = rgb[2];
        }
    };
    // Consecutive stamps overlap; each writes only what the one before it did not (same pixels as
    // stamping every square whole, at a cost that grows with the brush's side, not its area).
    Stamp previous;
    float px = static_cast<float>(x0), py = static_cast<float>(y0);
    for (int k = 0; k <= n; ++k, px += stepX, py += stepY) {
        const int cx = static_cast<int>(px), cy = static_cast<int>(py);
        const Stamp stamp{column(cx + low), column(cx + high), row(cy + low), row(cy + high)};
        for (int r = stamp.r0; r <= stamp.r1; ++r) {
            if (r < previous.r0 || r > previous.r1) {
                fill(r, stamp.c0, stamp.c1);
                continue;
            }
            if (stamp.c0 < previous.c0)
                fill(r, stamp.c0, std::min(stamp.c1, previous.c0 - 1));
            // Going from columns 10..14 to 11..15 writes column 15 alone in the rows both stamps
            // share.
            if (stamp.c1 > previous.c1)
                fill(r, std::max(stamp.c0, previous.c1 + 1), stamp.c1);
        }
        previous = stamp;
    }
}

} // namespace TAVO::Renderer
