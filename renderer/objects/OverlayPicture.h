#pragma once
// OverlayPicture: the working copy of an image overlay's picture on the CPU: 1920 x 1080 pixels of
// 8-bit R, G, B (rows from the top), the pencil and eraser strokes painted into it, and the JPEG
// record it was last loaded from or written to. No GL: the render object uploads what changed.
//
// Painting takes points in normalised viewport coordinates (x from the left, y from the top, 0..1)
// through the overlay's placement. The first point of a stroke only sets the previous point; every
// further point inside the picture draws a line of square stamps from it. A brush size that is NaN or
// negative paints nothing; a larger one than 2160 paints as 2160 (wider brushes would push the edge
// clamps past each other). Every pixel written lies inside the buffer.
//
// Threads: whoever owns it (the render thread for the overlay render object).
#include "core/objectmodel/records/PixmapByteArray.h"

#include <cstdint>
#include <vector>

namespace TAVO::Renderer {

class OverlayPicture {
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 1080;
    static constexpr double MaxBrushSize = 2160.0;

    OverlayPicture();

    // Decodes the record (Base64 text of a JPEG) and copies its pixels at the same column and row
    // (pixels beyond the picture are skipped, missing ones keep their value). False when it does not
    // decode; the pixels then stay as they were. Either way the record becomes the synced one.
    bool Load(const SceneObj::QPixmapByteArray& record);
    // The pixels as a JPEG (default quality) in Base64 with an empty name.
    SceneObj::QPixmapByteArray Encode() const;
    // The record last loaded or handed out by TakePaintedRecord.
    const SceneObj::QPixmapByteArray& SyncedRecord() const { return synced; }
    // Whether strokes changed the pixels since the last Load or TakePaintedRecord.
    bool PaintedSinceSync() const { return painted; }
    // After painting: the encoded pixels, which become the synced record. Without painting: false and
    // nothing is encoded (a re-encoded copy would differ from the stored bytes and lose quality).
    bool TakePaintedRecord(SceneObj::QPixmapByteArray& record);

    // Placement that maps viewport points into the picture; scales not above 0 are ignored.
    void SetPlacement(double posX, double posY, double scaleX, double scaleY);
    // One stroke point; true when pixels were written.
    bool PaintAt(double x, double y, double brushSize, const std::uint8_t rgb[3]);
    // The eraser paints the given colour (the transparent one) with 1.5 times the brush size.
    bool EraseAt(double x, double y, double brushSize, const std::uint8_t rgb[3]);
    void EndStroke() { previousX = -1; previousY = -1; }
    int PreviousX() const { return previousX; }
    int PreviousY() const { return previousY; }

    const std::uint8_t* Pixels() const { return pixels.data(); }
    std::uint8_t* Pixels() { return pixels.data(); }
    // The pixel at column c and row r counted from the top.
    const std::uint8_t* PixelAt(int c, int r) const { return pixels.data() + 3 * (r * Width + c); }

private:
    bool StrokeTo(double x, double y, double size, const std::uint8_t rgb[3]);
    void Line(int x0, int y0, int x1, int y1, int size, const std::uint8_t rgb[3]);

    std::vector<std::uint8_t> pixels;
    SceneObj::QPixmapByteArray synced;
    bool painted = false;
    int previousX = -1; // -1: no stroke under way
    int previousY = -1; // rows counted upward from the bottom
    double posX = 0.0, posY = 0.0, scaleX = 1.0, scaleY = 1.0;
};

} // namespace TAVO::Renderer
