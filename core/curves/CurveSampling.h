#pragma once
// Sampling a curve into the point list from which trajectory, sketch-spline and key-editor lines are
// drawn and which the sketch solver, retargeting and the key editor's picking read.
#include "core/curves/InterpBezierAC.h"

#include <vector>

namespace TAVO::Math {

// Sorts the curve's keys by knot and rebuilds its samples: for each span longer than 0.5 time
// units, points at parameter steps of 1 / (3 · span) strictly inside the span (none on a key),
// each with its Bezier position and the time from the span's time curve. With keys, the list
// holds every key plus at most 1000 of those points, sorted by time; without, all the points in
// order. Skipped when the curve's samples were built from equal keys and are still there (a memo
// per curve, so curves sampled from several tasks at once do not disturb each other).
void SortControlPointsAndFitTangents(Animation::InterpBezierAC<Vec3>& curve, bool withKeys);

// The same for an orientation path: each point is the span's rotation-matrix blend (the slerp
// of the keys where both handles sit on them), with w >= 0 and unit length.
void SampleRotationCurve(Animation::InterpBezierAC<Quaternion>& curve, bool withKeys);

// The same for a value curve (the key editor's curves): each point a value and its time.
void UpdateSplinePoints(Animation::InterpBezierAC<double>& curve, bool withKeys);

namespace InterpBezierACVec3 {
// A copy of the curve's samples, in reverse order when asked.
std::vector<pts<Vec3>> CopyPoints(const Animation::InterpBezierAC<Vec3>& curve, bool reverse);
} // namespace InterpBezierACVec3

} // namespace TAVO::Math
