#pragma once
// Helpers shared by the rotation conversions of Vec3 and Quaternion.
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace TAVO::Math {

// Half turn about an axis perpendicular to the unit vector a: a × X, or a × Y when a
// lies along X. Used where a rotation must turn a onto -a.
Quaternion HalfTurnPerpendicularTo(const Vec3& a);

} // namespace TAVO::Math
