#pragma once
// Our own reader for the TGA files the Qt image plugins refuse: true colour,
// uncompressed (type 2) or run-length encoded (type 10), 24 or 32 bits per pixel.
#include <QImage>

class QIODevice;

namespace TAVO::Common {

// Sides above this are refused; no texture the renderer can use is larger.
inline constexpr int MaxTgaSide = 16384;

// The image of a failed read: 1 × 1, RGB32, red.
QImage TgaFailureImage();

// Reads a TGA file from the device's current position. Gives an RGB888 image with
// ok = true (alpha dropped, rows flipped as TGA stores them bottom first), or
// TgaFailureImage() with ok = false for another image type or depth, a zero side or
// one above MaxTgaSide, sizes that the data cannot hold, a short read, or a
// run-length packet that would run past the last pixel.
QImage ReadTga(QIODevice& device, bool& ok);

} // namespace TAVO::Common
