#pragma once
// Fitting the keys of an orientation path to its samples: one span's least-squares Bezier in
// four-dimensional quaternion space, and the walk over a key list that gives every key pair
// either chord handles or a fitted span. Plain functions on caller-owned data; safe to run in
// several tasks at once on different data.
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"

#include <array>
#include <vector>

namespace TAVO::Math {

// Fits a cubic Bezier with fixed ends points[0] and points[n − 1] to the n >= 3 quaternions,
// each treated as a point of 4-space. Returns {first, last, direction ⊙ a, b}: the two inner
// points normalised (a norm below 1e-5 is left as it is). Parameters start at the rotation
// distance between neighbours (even for unit quaternions); the Newton steps stop after
// `iterations` or once the error sum changes by less than 0.001. Fewer than 3 points give
// copies of the ends as inner points.
std::array<Quaternion, 4> FitQuaternionBezierToPoints(const std::vector<Quaternion>& points,
                                                      const Quaternion& direction, int iterations);

// Sorts the keys by knot and, with more than 2 samples and at least 2 keys, rewrites each key
// pair from the samples between them (by the keys' sample indices): a run of 3 or more gives
// the keys the run's first and last samples as values and fitted unit handles with w >= 0; a
// shorter run gives the handles A + (B − A) / 5 and B − (B − A) / 5 of the samples at the keys,
// not normalised. Sorts again. Refuses (false, keys unchanged, a log line) a key whose sample
// index is outside the samples; key 0's own index is not read (its run starts at sample 0).
bool FitQuaternionCPsToSamples(const std::vector<pts<Quaternion>>& samples, int iterations,
                               std::vector<ControlPoint<Quaternion>>& keys);

} // namespace TAVO::Math
