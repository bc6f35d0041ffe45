/*
 * Normalises vectors, transforms them as row vectors by matrices, and turns rotation vectors,
 * swing-twist triples and pairs of directions into quaternions. The conversions build on each
 * other: the swing-twist one multiplies two rotation-vector quaternions.
 */
#include "core/math/Vec3.h"

#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Rotations.h"

#include <algorithm>
#include <numbers>
#include <ostream>

namespace TAVO::Math {

// Returns the factor applied, not the length: (3, 0, 4) becomes (0.6, 0, 0.8) and gives 0.2. A
// return of 0 means there was no usable direction.
double Vec3::Normalize()
{
    const double length = Length();
    // Also catches a NaN length.
    if (!(length > 1e-5)) {
        x = y = z = 0.0;
        return 0.0;
    }
    const double inv = 1.0 / length;
    ScaleInPlace(inv);
    return inv;
}

Vec3 Vec3::MultiplyMat3x3(const Mat3x3& mat) const
{
    const double* m = mat.m;
    return {x * m[0] + y * m[3] + z * m[6], x * m[1] + y * m[4] + z * m[7], x * m[2] + y * m[5] + z * m[8]};
}

Vec3& Vec3::MultiplyMat3x3InPlace(const Mat3x3& mat)
{
    *this = MultiplyMat3x3(mat);
    return *this;
}

Vec3 Vec3::MultiplyMat4x4(const Mat4x4& mat) const
{
    // The translation is in m[12] to m[14]; the fourth column is not read, so there is no
    // perspective divide.
    const double* m = mat.m;
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14]};
}

Vec3& Vec3::MultiplyMat4x4InPlace(const Mat4x4& mat)
{
    *this = MultiplyMat4x4(mat);
    return *this;
}

Quaternion Vec3::ToQuaternion() const
{
    const double angle = Length();
    if (!(angle > 1e-6))
        return {};
    Vec3 axis = *this;
    axis.Normalize();
    const double s = std::sin(angle * 0.5);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5)};
}

Quaternion Vec3::SwingTwistToQuaternion() const
{
    // Multiply applies its right operand first: the twist about Z, then the swing about an axis in
    // the XY plane.
    return Vec3(x, y, 0.0).ToQuaternion().Multiply(Vec3(0.0, 0.0, z).ToQuaternion());
}

Quaternion Vec3::RotationTo(const Vec3& b) const
{
    const double sameDirection = 0.0031622776601683794; // sqrt(1e-5)
    const double largestDifference = std::max({std::fabs(x - b.x), std::fabs(y - b.y), std::fabs(z - b.z)});
    // Must precede the cross product test, since equal directions also have a zero cross product
    // and would get a half turn.
    if (largestDifference < sameDirection)
        return {};
    const Vec3 c = Cross(b);
    if (std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}) < 1e-5)
        return HalfTurnPerpendicularTo(*this);
    // For unit vectors this is the half-angle quaternion before scaling: X to Y gives (0, 0, 1,
    // 1), normalised to 90° about Z.
    Quaternion q(c.x, c.y, c.z, Dot(b) + 1.0);
    q.Normalize();
    return q;
}

Vec3 Vec3::WrapRotationVector() const
{
    const double length = Length();
    if (length > std::numbers::pi)
        return Scale(-(length - std::numbers::pi) / (std::sqrt(3.0) * length));
    return *this;
}

std::ostream& Vec3::Print(std::ostream& os) const
{
    return os << x << ' ' << y << ' ' << z << ' ';
}

} // namespace TAVO::Math
