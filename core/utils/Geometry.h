#pragma once
// Small geometric helpers of the gizmos, the sketch solver, retargeting and the
// importers: ray-plane and line-circle intersection, a polyline sampler and a
// signed angle difference. Stateless; each runs on its caller's thread.
#include "core/math/Vec3.h"

#include <vector>

namespace TAVO::Common {

using Math::Vec3;

// The t RayPlaneIntersection returns when the ray misses the plane: negative, so
// a caller's t >= 0 test rejects it, and finite.
inline constexpr double RayPlaneNoHit = -1.0;

// Ray parameter t of the ray's intersection with the plane; the caller forms
// rayOrigin + rayDirection * t. When planeNormal · rayDirection <= 1e-6 the
// normal is negated in place first (the caller sees the flipped normal).
// A ray parallel to the plane, a zero normal or direction, or any non-finite
// result gives RayPlaneNoHit, never an infinity or NaN; *found (when given)
// tells whether there was a hit.
double RayPlaneIntersection(const Vec3& planePoint, Vec3& planeNormal, const Vec3& rayOrigin,
                            const Vec3& rayDirection, bool* found = nullptr);

// Intersects the line through lineStart and lineEnd with the circle (sphere) of
// radius around center. point is the first crossing along the line when that lies
// nearer to lineEnd than to lineStart, otherwise the second; its z is lineStart.z. Returns false (point not meaningful) when the line is shorter
// than 1e-3 or misses, and then writes the quantities to the log and the console.
bool LineCircleIntersection(const Vec3& center, double radius, const Vec3& lineStart, const Vec3& lineEnd,
                            Vec3& point);

// The point at arc length f · (total length) along points; f <= 0 gives the
// first point and f >= 1 the last. Fewer than two points, a zero or non-finite
// total length, or a NaN f give the first point ((0, 0, 0) for no points).
Vec3 PolylinePointAtFraction(const std::vector<Vec3>& points, double f);

// Signed difference a − b of two angles in degrees, in [−180, 180].
double AngleDifferenceDegrees(double a, double b);

// Signed difference a − b of two angles in degrees, in [−180, 180): a half turn either way gives
// −180 (where AngleDifferenceDegrees gives +180 for (180, 0)). Keying unwraps rotation keys with it,
// so that a key lands on the angle nearest to the previous key.
double ShortestAngleDifference(double a, double b);

} // namespace TAVO::Common
