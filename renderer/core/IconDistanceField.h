#pragma once
// Turns an icon into a signed distance image (8-point sequential signed Euclidean distance
// transform), so that one small texture stays sharp at any sprite size. A pixel is bright when its
// green channel is at least 128. Each pixel becomes opaque grey v = 3 × (dA − dB) + 128, clamped to
// 0..255, dA being its whole-pixel distance to the nearest dark pixel and dB to the nearest bright
// one: bright areas end above 128, dark ones below, the edge at about 128. An image without dark
// pixels becomes 255 everywhere. CPU only.
#include <vector>

class QImage;

namespace TAVO::Renderer {

void IconDistanceField(QImage& image);

// The offset of each cell to its nearest feature cell: (0, 0) on feature cells, (9999, 9999) on
// cells not reached (and read for positions off the grid).
struct DistanceOffset {
    int dx = 9999;
    int dy = 9999;
    int Squared() const { return dx * dx + dy * dy; }
};

struct DistanceGrid {
    DistanceGrid(int width, int height);
    DistanceOffset Get(int x, int y) const; // the outside value off the grid
    DistanceOffset& At(int x, int y);

    int width;
    int height;
    DistanceOffset outside;
    std::vector<DistanceOffset> cells; // column by column: cell (x, y) is element y of column x
};

// The two sweeps of the 8-point sequential signed Euclidean distance transform, in place.
void DistanceTransformPass(DistanceGrid& grid);

} // namespace TAVO::Renderer
