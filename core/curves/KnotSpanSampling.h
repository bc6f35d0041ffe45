#pragma once
// Samples of a key list by its spans: the keys are sorted by knot, then every span between
// neighbouring keys gives points at t = 0, step, 2·step ... while t < 1 (by repeated addition, so
// a step of 0.1 gives 11 points per span, the last a hair before the next key). Values follow the
// span's cubic Bezier, or the straight line when both inner handles sit on their keys; knots follow
// the knot handles' cubic. Fewer than two keys, or a step that is not positive, give no points.
#include "core/curves/CurveKeys.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/Vec3.h"

#include <vector>

namespace TAVO::Math {

std::vector<pts<double>> SampleKnotSpans(CPs<double>& keys, double step);
std::vector<pts<Vec3>> SampleKnotSpans(CPs<Vec3>& keys, double step);

// The curve's keys re-sorted and its samples replaced by SampleKnotSpans of its own step.
void ComputeSamples(Animation::InterpBezierAC<double>& curve);
void ComputeSamples(Animation::InterpBezierAC<Vec3>& curve);

} // namespace TAVO::Math
