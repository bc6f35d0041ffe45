#pragma once
// Double-precision 3-vector: positions, directions, scales, rotation vectors
// (axis times angle, radians) and swing-twist vectors. A plain value.
#include "core/math/Tolerance.h"

#include <cmath>
#include <iosfwd>

namespace TAVO::Math {

class Quaternion;
class Mat3x3;
class Mat4x4;

class Vec3 {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Component i (0 = x, 1 = y, 2 = z). Not range checked: callers pass 0..2.
    double& At(int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double At(int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // Every component within 1e-6; a NaN component is never equal.
    bool Equals(const Vec3& o) const
    {
        return Within(x, o.x, VectorEqualityTolerance) && Within(y, o.y, VectorEqualityTolerance)
            && Within(z, o.z, VectorEqualityTolerance);
    }
    bool NotEquals(const Vec3& o) const { return !Equals(o); }

    Vec3 Add(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 Subtract(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3& AddInPlace(const Vec3& o)
    {
        x += o.x; y += o.y; z += o.z;
        return *this;
    }
    Vec3& SubtractInPlace(const Vec3& o)
    {
        x -= o.x; y -= o.y; z -= o.z;
        return *this;
    }

    Vec3 Scale(double s) const { return {x * s, y * s, z * s}; }
    Vec3& ScaleInPlace(double s)
    {
        x *= s; y *= s; z *= s;
        return *this;
    }
    // Multiplies by 1/s; a divisor of exactly 0 leaves the vector as it is.
    Vec3 Divide(double s) const { return s == 0.0 ? *this : Scale(1.0 / s); }
    Vec3& DivideInPlace(double s) { return s == 0.0 ? *this : ScaleInPlace(1.0 / s); }

    Vec3 MultiplyComponents(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    double Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Length() const { return std::sqrt(LengthSquared()); }
    double LengthSquared() const { return x * x + y * y + z * z; }

    // In place. A length not above 1e-5 (or NaN) makes the vector zero and returns 0;
    // otherwise scales to unit length and returns 1/length.
    double Normalize();
    Vec3& Negate()
    {
        x = -x; y = -y; z = -z;
        return *this;
    }

    // Row vector times M (upper 3x3 only).
    Vec3 MultiplyMat3x3(const Mat3x3& m) const;
    Vec3& MultiplyMat3x3InPlace(const Mat3x3& m);
    // Point (x, y, z, 1) as a row times M; no division by the fourth component.
    Vec3 MultiplyMat4x4(const Mat4x4& m) const;
    Vec3& MultiplyMat4x4InPlace(const Mat4x4& m);

    // Exponential map of this rotation vector (radians); identity at or below 1e-6 rad.
    Quaternion ToQuaternion() const;
    // Inverse of Quaternion::ToSwingTwist on (swing x, swing y, twist): swing ⊗ twist.
    Quaternion SwingTwistToQuaternion() const;
    // Shortest-arc rotation from this unit vector to the unit vector b; opposite
    // vectors give a half turn about a perpendicular axis.
    Quaternion RotationTo(const Vec3& b) const;
    // For differences of rotation vectors: longer than pi, v * (-(L - pi) / (sqrt(3) L)).
    Vec3 WrapRotationVector() const;

    // Writes "x y z " in the stream's default floating-point format.
    std::ostream& Print(std::ostream& os) const;
};

} // namespace TAVO::Math
