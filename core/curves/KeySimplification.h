#pragma once
// Choosing which of a run of sampled points to keep as keys when a baked curve is un-baked.
#include "core/math/Vec3.h"

#include <set>

namespace TAVO::Math {

// Adds to `out` the indices of the points to keep: the first and the last point; every point
// that a Bezier curve through all the other points (chord handles) misses by more than
// meanStep × tolerance; and every point whose discrete curvature exceeds curvatureFactor times
// the mean curvature, unless a point among the `window` indices ending at it is kept already.
// meanStep is the summed step length divided by the number of points. Because the curve through
// all other points passes the midpoint of the two neighbours, the first test is a midpoint test
// and the whole selection is O(n · window). Indices already in `out` stay.
void SimplifyKeysByRefit(const Vec3* points, int n, std::set<int>& out, double tolerance, double curvatureFactor,
                         double window);

} // namespace TAVO::Math
