#pragma once
// A short Motion-JPEG AVI for the video overlay tests: frames of one solid colour each, written as a
// RIFF file with its index, so that any media backend with an MJPEG decoder can play it.
#include <QColor>
#include <QString>

#include <vector>

namespace TAVO::Testing {

// Writes the file (width x height, fps frames a second, one frame per colour); false when the file
// cannot be written.
bool WriteMjpegAvi(const QString& path, int width, int height, int fps, const std::vector<QColor>& frames);

} // namespace TAVO::Testing
