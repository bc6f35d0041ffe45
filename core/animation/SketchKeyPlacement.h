#pragma once
// Turning a drawn stroke into spline keys: keys where the stroke bends, kept a minimum number
// of stroke points apart, with handles fitted so that the curve follows the stroke. Plain
// functions on caller-owned data.
#include "core/curves/CurveKeys.h"
#include "core/math/Vec3.h"

#include <vector>

namespace TAVO::Animation {

// A key made from stroke point `index`: the point as value, handles (0, 0, 0), the index as
// knot and sample index, handle knots 0.
Math::ControlPoint<Math::Vec3> MakeStrokeKey(const std::vector<Math::Vec3>& stroke, int index);

// Fits the keys, taken pair by pair in list order, to the stroke points between them (from the
// key's stroke point, point 0 for the first pair, up to but not including the next key's): a
// run of 3 points or more gets a least-squares Bezier (values = the run's ends, facing handles =
// its inner points), a shorter run a straight span with handles on the keys. Handles still at the
// origin then sit on their key (all keys but the last), and the keys are sorted by knot.
// Nothing happens for a stroke of 2 points or fewer. Refuses (false, keys unchanged, a log line)
// a key whose sample index names no stroke point.
bool FitSketchKeys(const std::vector<Math::Vec3>& stroke, int iterations, std::vector<Math::ControlPoint<Math::Vec3>>& keys);

// The fitted keys of a stroke: both ends and the points of above-average bending, the most
// pronounced first, each dropped when an already chosen key lies within its window of
// minSpacing points (no window for minSpacing <= 0). A stroke of fewer than 3 points gives no keys.
std::vector<Math::ControlPoint<Math::Vec3>> PlaceSketchKeys(const std::vector<Math::Vec3>& stroke, double minSpacing);

} // namespace TAVO::Animation
