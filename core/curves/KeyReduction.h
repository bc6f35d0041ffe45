#pragma once
// Turning densely keyed (baked) double curves into a few keys with fitted handles. Pure functions
// of a key list or a curve snapshot that the caller took under the scene lock; the fits run
// without it.
#include "core/curves/CurveKeys.h"
#include "core/curves/InterpBezierAC.h"

#include <vector>

namespace TAVO::Animation {

// The reduced keys of the range start ≤ knot ≤ end (compared in double): the in-range keys that
// a refitted curve cannot do without (SimplifyKeysByRefit with tolerance and curvature factor
// `quality`, window 3), always the first and the last in-range key, with handles fitted to all
// in-range keys. Empty (the curve stays as it is) for 3 keys or fewer, or 3 or fewer in range.
std::vector<Math::ControlPoint<double>> ReduceKeysInRange(const Math::CPs<double>& keys, float start, float end,
                                                          float quality);

// New keys at exactly keyTimes (ascending, at least 3), valued by the curve, with handles fitted to
// the curve's keys strictly between the first and the last key time; an inner handle longer than
// the distance to its neighbouring key is cut to half that distance. Empty (the curve stays as it
// is) when 2 keys or fewer lie strictly between the first and the last key time.
std::vector<Math::ControlPoint<double>> RebuildKeysAtTimes(const InterpBezierAC<double>& curve,
                                                           const std::vector<double>& keyTimes);

// keys outside [first, last] by knot, with replacement appended, sorted by knot: a curve's keys
// after a reduction of that range.
Math::CPs<double> ReplaceKeysInRange(const Math::CPs<double>& keys, double first, double last,
                                     const std::vector<Math::ControlPoint<double>>& replacement);

} // namespace TAVO::Animation
