/*
 * Computes two distance grids for an image, one seeded by its dark pixels and one by its bright
 * ones, and writes their scaled difference back as grey. Each grid cell stores an offset to a seed
 * rather than a distance, and two sweeps pass these offsets from neighbour to neighbour. Seeds
 * must be set before the sweeps, and both grids must be finished before pixels are written.
 */
#include "renderer/core/IconDistanceField.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TAVO::Renderer {

namespace {

using Offset = DistanceOffset;

// Takes the neighbour at (ox, oy) plus that offset when it is nearer.
void Compare(const DistanceGrid& grid, Offset& p, int x, int y, int ox, int oy)
{
    // The neighbour's offset starts at the neighbour, so the step to it is added: (-2, 0) read
    // from the left cell becomes (-3, 0), squared 9.
    Offset other = grid.Get(x + ox, y + oy);
    other.dx += ox;
    other.dy += oy;
    if (other.Squared() < p.Squared())
        p = other;
}

} // namespace

DistanceGrid::DistanceGrid(int width_, int height_)
    : width(width_), height(height_), cells(static_cast<std::size_t>(width_) * height_)
{
}

DistanceOffset DistanceGrid::Get(int x, int y) const
{
    // The far outside value loses to real seeds, so the sweeps need no border checks.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return outside;
    return cells[static_cast<std::size_t>(x) * height + y];
}

DistanceOffset& DistanceGrid::At(int x, int y)
{
    // Unlike Get, this does not check the range; x and y must lie on the grid.
    return cells[static_cast<std::size_t>(x) * height + y];
}

void DistanceTransformPass(DistanceGrid& grid)
{
    const int w = grid.width, h = grid.height;
    // Going down, the row above is already finished when it is read. The second run over the row
    // brings in seeds to the right, which the first could not see.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Offset& p = grid.At(x, y);
            Compare(grid, p, x, y, -1, 0);
            Compare(grid, p, x, y, 0, -1);
            Compare(grid, p, x, y, -1, -1);
            Compare(grid, p, x, y, 1, -1);
        }
        for (int x = w - 1; x >= 0; --x)
            Compare(grid, grid.At(x, y), x, y, 1, 0);
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            Offset& p = grid.At(x, y);
            Compare(grid, p, x, y, 1, 0);
            Compare(grid, p, x, y, 0, 1);
            Compare(grid, p, x, y, -1, 1);
            Compare(grid, p, x, y, 1, 1);
        }
        for (int x = 0; x < w; ++x)
            Compare(grid, grid.At(x, y), x, y, -1, 0);
    }
}

void IconDistanceField(QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0)
        return;
    DistanceGrid dark(w, h);   // seeds: the dark pixels
    DistanceGrid bright(w, h); // seeds: the bright pixels
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel seeds exactly one grid, so one of dA and dB is always 0 below.
            const bool isBright = qGreen(image.pixel(x, y)) >= 128;
            (isBright ? bright : dark).At(x, y) = Offset{0, 0};
        }
    DistanceTransformPass(dark);
    DistanceTransformPass(bright);
    // Must precede setPixel, which expects a colour table index instead of a colour in indexed
    // formats.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dA = static_cast<int>(std::sqrt(static_cast<double>(dark.Get(x, y).Squared())));
            const int dB = static_cast<int>(std::sqrt(static_cast<double>(bright.Get(x, y).Squared())));
            // A bright pixel 10 from the nearest dark one gives 3 * 10 + 128 = 158, a dark one 10
            // from bright gives 98. From a distance of 43 on, the value clamps to 255 or 0.
            const int v = std::clamp(3 * (dA - dB) + 128, 0, 255);
            image.setPixel(x, y, qRgba(v, v, v, 255));
        }
}

} // namespace TAVO::Renderer
