#pragma once
// Turns an icon into a signed distance image (8-point sequential signed Euclidean distance
// transform), so that one small texture stays sharp at any sprite size. A pixel is bright when its
// green channel is at least 128. Each pixel becomes opaque grey v = 3 × (dA − dB) + 128, clamped to
// 0..255, dA being its whole-pixel distance to the nearest dark pixel and dB to the nearest bright
// one: bright areas end above 128, dark ones below, the edge at about 128. An image without dark
// pixels becomes 255 everywhere. CPU only.
class QImage;

namespace TAVO::Renderer {

void IconDistanceField(QImage& image);

} // namespace TAVO::Renderer
