#pragma once
// The fitting of a picture file into an overlay's Width x Height (the overlay commands use it).
#include <QImage>

namespace TAVO::Central {

// A picture wider or taller than width x height is stretched to exactly that size (smooth, aspect
// not kept); a smaller one is centred on white (offsets truncated), its alpha dropped. RGB888.
QImage FitOverlayPicture(const QImage& picture, int width, int height);

} // namespace TAVO::Central
