#pragma once
// A decoded video frame as 8-bit RGBA pixels, converted on the CPU. Qt's own conversion may build a
// GPU context of its own on the calling thread, which would take the viewport's context away in
// the middle of a frame; the formats software decoders deliver are converted here instead: planar
// 4:2:0 and 4:2:2 YUV (8 and 10 bits), NV12, NV21, P010, grey and the packed RGB formats, with the
// frame's colour range (video or full) and BT.601 or BT.709 coefficients.
#include <QImage>
#include <QVideoFrame>

namespace TAVO::Renderer {

// Format_RGBA8888 at the frame's size; a null image for a format not listed above or a frame that
// cannot be mapped.
QImage VideoFrameToImage(QVideoFrame frame);

} // namespace TAVO::Renderer
