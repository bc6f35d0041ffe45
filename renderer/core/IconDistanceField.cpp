#include "renderer/core/IconDistanceField.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TAVO::Renderer {

namespace {

struct Offset {
    int dx;
    int dy;
    int Squared() const { return dx * dx + dy * dy; }
};

constexpr Offset Empty{9999, 9999};

class Grid {
public:
    Grid(int w, int h) : w(w), h(h), cells(static_cast<std::size_t>(w) * h, Empty) {}
    Offset Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return Empty;
        return cells[static_cast<std::size_t>(y) * w + x];
    }
    Offset& At(int x, int y) { return cells[static_cast<std::size_t>(y) * w + x]; }

    // Takes the neighbour at (ox, oy) plus that offset when it is nearer.
    void Compare(Offset& p, int x, int y, int ox, int oy) const
    {
        Offset other = Get(x + ox, y + oy);
        other.dx += ox;
        other.dy += oy;
        if (other.Squared() < p.Squared())
            p = other;
    }

    void Propagate()
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Offset& p = At(x, y);
                Compare(p, x, y, -1, 0);
                Compare(p, x, y, 0, -1);
                Compare(p, x, y, -1, -1);
                Compare(p, x, y, 1, -1);
            }
            for (int x = w - 1; x >= 0; --x)
                Compare(At(x, y), x, y, 1, 0);
        }
        for (int y = h - 1; y >= 0; --y) {
            for (int x = w - 1; x >= 0; --x) {
                Offset& p = At(x, y);
                Compare(p, x, y, 1, 0);
                Compare(p, x, y, 0, 1);
                Compare(p, x, y, -1, 1);
                Compare(p, x, y, 1, 1);
            }
            for (int x = 0; x < w; ++x)
                Compare(At(x, y), x, y, -1, 0);
        }
    }

private:
    int w;
    int h;
    std::vector<Offset> cells;
};

} // namespace

void IconDistanceField(QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0)
        return;
    Grid dark(w, h);   // seeds: the dark pixels
    Grid bright(w, h); // seeds: the bright pixels
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool isBright = qGreen(image.pixel(x, y)) >= 128;
            (isBright ? bright : dark).At(x, y) = Offset{0, 0};
        }
    dark.Propagate();
    bright.Propagate();
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dA = static_cast<int>(std::sqrt(static_cast<double>(dark.Get(x, y).Squared())));
            const int dB = static_cast<int>(std::sqrt(static_cast<double>(bright.Get(x, y).Squared())));
            const int v = std::clamp(3 * (dA - dB) + 128, 0, 255);
            image.setPixel(x, y, qRgba(v, v, v, 255));
        }
}

} // namespace TAVO::Renderer
