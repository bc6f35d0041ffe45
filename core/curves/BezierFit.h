#pragma once
// Fitting cubic Bezier handles to runs of samples: one segment with fixed end points
// (least squares with Newton reparameterisation), and the walk over a key list that gives every
// key pair either chord handles or a fitted segment. Plain functions on caller-owned data; no
// state, safe to run in several tasks at once on different data.
#include "core/curves/CurveKeys.h"
#include "core/curves/Vec2f.h"
#include "core/math/Vec3.h"

#include <vector>

namespace TAVO::Math {

// Fits one cubic Bezier whose end points are points[0] and points[n − 1] to the n points.
// Returns four points: the first point, the last point, the first inner control point (scaled
// per coordinate by `weights`) and the second inner control point. A run of coincident points
// (no length) gets inner points on its ends; fewer than two points give copies of the one point
// (zero vectors for none). At least one solve is made, at most maxIterations.
std::vector<Vec3> FitCubicBezierToPointsIndexed(const Vec3* points, int n, Vec3 weights, int maxIterations);
std::vector<Vec3> FitCubicBezierToPoints(const std::vector<Vec3>& points, Vec3 weights, int iterations);

// Gives every consecutive key pair k, k + 1 handles that follow the points between them.
// Each key's `index` names its own point (key 0 is taken to stand on point 0). A pair at most
// 3 points apart gets chord handles at one fifth of the chord; a longer run, both key points
// included, is fitted: the keys' values become the run's end points, their facing handles the
// fitted inner points, and the outer handles of the first and last key collapse onto their
// values. Does nothing for fewer than 3 points or no key. Refuses (false, keys unchanged, a log
// line) a key index outside the point list.
bool FitSegmentTangents(const pts<Vec3>* points, int pointCount, int maxIterations, ControlPoint<Vec3>* keys,
                        int keyCount);

// FitSegmentTangents on (value, time) points of a double curve; only the keys' handles and
// handle times are rewritten, values, knots, flags and indices stay.
bool FitKeysToSamples(const pts<Vec2f>* samples, int sampleCount, int maxIterations, ControlPoint<Vec2f>* keys,
                      int keyCount);

// Sorts the keys by knot and fits them to the samples as FitSegmentTangents does (needs at least
// 3 samples and 2 keys); the keys come back sorted by knot.
bool FitVec3CPsToSamples(const std::vector<pts<Vec3>>& samples, int iterations,
                         std::vector<ControlPoint<Vec3>>& keys);

} // namespace TAVO::Math
