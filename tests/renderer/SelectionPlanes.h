#pragma once
// The four side planes of a selection rectangle in the x-y plane, as the box tests take them.
#include "core/math/Vec3.h"

namespace TAVO::Testing {

struct SelectionPlanes {
    Math::Vec3 points[4];
    Math::Vec3 normals[4];
};

// The planes around [x0, x1] × [y0, y1], normals pointing inwards.
inline SelectionPlanes RectanglePlanes(double x0, double x1, double y0, double y1)
{
    return {{{x0, 0, 0}, {x1, 0, 0}, {0, y0, 0}, {0, y1, 0}}, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}};
}

} // namespace TAVO::Testing
