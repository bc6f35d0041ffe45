#include "core/math/Quaternion.h"

#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Rotations.h"

#include <algorithm>
#include <iostream>
#include <numbers>

namespace TAVO::Math {

Quaternion HalfTurnPerpendicularTo(const Vec3& a)
{
    Vec3 axis(0.0, a.z, -a.y); // a × (1, 0, 0)
    if (std::max({std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)}) < 1e-5)
        axis = Vec3(-a.z, 0.0, a.x); // a × (0, 1, 0)
    axis.Normalize();
    return {axis.x, axis.y, axis.z, 0.0};
}

Quaternion Quaternion::Inverse() const
{
    const float norm = static_cast<float>(x * x + y * y + z * z + w * w);
    const double inv = 1.0 / static_cast<double>(norm);
    return {-x * inv, -y * inv, -z * inv, w * inv};
}

void Quaternion::Normalize()
{
    const double norm = std::sqrt(x * x + y * y + z * z + w * w);
    if (norm < 1e-5)
        return;
    const double inv = 1.0 / norm;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
}

Mat3x3 Quaternion::ToMat3x3() const
{
    Mat3x3 r;
    double* m = r.m;
    m[0] = 1.0 - 2.0 * y * y - 2.0 * z * z;
    m[1] = 2.0 * x * y + 2.0 * z * w;
    m[2] = 2.0 * x * z - 2.0 * y * w;
    m[3] = 2.0 * x * y - 2.0 * z * w;
    m[4] = 1.0 - 2.0 * x * x - 2.0 * z * z;
    m[5] = 2.0 * y * z + 2.0 * x * w;
    m[6] = 2.0 * x * z + 2.0 * y * w;
    m[7] = 2.0 * y * z - 2.0 * x * w;
    m[8] = 1.0 - 2.0 * x * x - 2.0 * y * y;
    return r;
}

Mat4x4 Quaternion::ToMat4x4() const
{
    return ToMat3x3().ToMat4x4();
}

Quaternion Quaternion::TransformAxis(const Mat3x3& m) const
{
    const Vec3 axis = Vec3(x, y, z).MultiplyMat3x3(m);
    return {axis.x, axis.y, axis.z, w};
}

Quaternion& Quaternion::TransformAxisInPlace(const Mat3x3& m)
{
    *this = TransformAxis(m);
    return *this;
}

Vec3 Quaternion::ToRotationVector() const
{
    const double d = std::sqrt(x * x + y * y + z * z);
    const double a = w >= 1.0 ? 0.0 : (w <= -1.0 ? std::numbers::pi : std::acos(w));
    if (!(d > 1e-4))
        return {};
    double theta = 2.0 * a;
    if (theta > std::numbers::pi)
        theta -= 2.0 * std::numbers::pi;
    return Vec3(x, y, z).Scale(theta / d);
}

Vec3 Quaternion::ToSwingTwist() const
{
    const double twist = 2.0 * std::atan2(z, w);
    const double zw = z * z + w * w;
    const double halfSwing = std::atan2(std::sqrt((x * x + y * y) * zw), zw);
    const double g = std::fabs(halfSwing) < 0.01 ? 2.0 : 2.0 * halfSwing / std::sin(halfSwing);
    const double ch = std::cos(twist * 0.5);
    const double sh = std::sin(twist * 0.5);
    return {(x * ch - y * sh) * g, (y * ch + x * sh) * g, twist};
}

Quaternion Quaternion::FromEulerDegrees(double ax, double ay, double az)
{
    const double halfRadian = 0.017453292519943295 * 0.5;
    const double hx = ax * halfRadian, hy = ay * halfRadian, hz = az * halfRadian;
    const double cx = std::cos(hx), sx = std::sin(hx);
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cz = std::cos(hz), sz = std::sin(hz);
    return {cz * cy * sx - sz * sy * cx, cz * sy * cx + sz * cy * sx, sz * cy * cx - cz * sy * sx,
            cz * cy * cx + sz * sy * sx};
}

namespace {

// Whether the angle about Y is ±90° (to within about 1e-7 radians), given the two terms whose ratio
// is the angle about X and the squared length of the quaternion (which scales them): both terms
// then vanish with the cosine of the Y angle, and that ratio (and the one for Z) is left to
// rounding. A zero quaternion is no rotation, not a locked one.
bool GimbalLocked(double r31, double r32, double squaredLength)
{
    return squaredLength > 0.0 && r31 * r31 + r32 * r32 < 1e-14 * squaredLength * squaredLength;
}

// The zyx angles (radians) of a rotation whose angle about Y is ±90°, from the sine of that angle
// and the matrix terms 2(xy - wz) and w² - x² + y² - z²: there only the sum (at -90°) or the
// difference (at +90°) of the X and Z angles is determined, and it is all put into X, Z being 0, so
// that FromEulerDegrees gives the rotation back.
Vec3 ZyxAtGimbalLock(double sinY, double xyMinusWz, double diagY)
{
    const double up = sinY >= 0.0 ? 1.0 : -1.0;
    return {std::atan2(up * xyMinusWz, diagY), up * std::numbers::pi / 2.0, 0.0};
}

} // namespace

Vec3 Quaternion::ToEuler(EulerRotationSequence sequence) const
{
    constexpr double toDegrees = 57.29577951308232;
    if (sequence == EulerRotationSequence::zyx) {
        // The sequence of every imported rotation key: only its own five terms, each by the
        // general path's expression, so that the angles are the same to the bit.
        const double r11 = 2.0 * (w * z + x * y);
        const double r12 = w * w + x * x - y * y - z * z;
        const double r21 = -(2.0 * (x * z - w * y));
        const double r31 = 2.0 * (w * x + y * z);
        const double r32 = w * w - x * x - y * y + z * z;
        if (GimbalLocked(r31, r32, w * w + x * x + y * y + z * z))
            return ZyxAtGimbalLock(r21, 2.0 * (x * y - w * z), w * w - x * x + y * y - z * z).Scale(toDegrees);
        return Vec3(std::atan2(r31, r32), std::asin(std::clamp(r21, -1.0, 1.0)), std::atan2(r11, r12)).Scale(toDegrees);
    }
    // The five matrix terms each sequence reads, named by their products.
    const double wzPlusXy = 2.0 * (w * z + x * y), xyMinusWz = 2.0 * (x * y - w * z);
    const double wyPlusXz = 2.0 * (w * y + x * z), xzMinusWy = 2.0 * (x * z - w * y);
    const double wxPlusYz = 2.0 * (w * x + y * z), yzMinusWx = 2.0 * (y * z - w * x);
    const double ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    const double diagX = ww + xx - yy - zz, diagY = ww - xx + yy - zz, diagZ = ww - xx - yy + zz;

    struct Terms { double r11, r12, r21, r31, r32; };
    Terms t{};
    switch (sequence) {
    case EulerRotationSequence::zyx: t = {wzPlusXy, diagX, -xzMinusWy, wxPlusYz, diagZ}; break;
    case EulerRotationSequence::zyz: t = {yzMinusWx, wyPlusXz, diagZ, wxPlusYz, -xzMinusWy}; break;
    case EulerRotationSequence::zxy: t = {-xyMinusWz, diagY, wxPlusYz, -xzMinusWy, diagZ}; break;
    case EulerRotationSequence::zxz: t = {wyPlusXz, -yzMinusWx, diagZ, xzMinusWy, wxPlusYz}; break;
    case EulerRotationSequence::yxz: t = {wyPlusXz, diagZ, -yzMinusWx, wzPlusXy, diagY}; break;
    case EulerRotationSequence::yxy: t = {xyMinusWz, wxPlusYz, diagY, wzPlusXy, -yzMinusWx}; break;
    case EulerRotationSequence::yzx: t = {-xzMinusWy, diagX, wzPlusXy, -yzMinusWx, diagY}; break;
    case EulerRotationSequence::yzy: t = {wxPlusYz, -xyMinusWz, diagY, yzMinusWx, wzPlusXy}; break;
    case EulerRotationSequence::xyz: t = {-yzMinusWx, diagZ, wyPlusXz, -xyMinusWz, diagX}; break;
    case EulerRotationSequence::xyx: t = {wzPlusXy, -xzMinusWy, diagX, xyMinusWz, wyPlusXz}; break;
    case EulerRotationSequence::xzy: t = {wxPlusYz, diagY, -xyMinusWz, wyPlusXz, diagX}; break;
    case EulerRotationSequence::xzx: t = {xzMinusWy, wzPlusXy, diagX, wyPlusXz, -xyMinusWz}; break;
    default:
        std::cout << "Unknown rotation sequence" << std::endl;
        return {};
    }
    // Rounding lets the middle term step just past ±1 at gimbal lock; asin/acos would give NaN.
    const double middle = std::clamp(t.r21, -1.0, 1.0);
    const bool threeAxis = static_cast<int>(sequence) % 2 == 0;
    const Vec3 radians = threeAxis ? Vec3(std::atan2(t.r31, t.r32), std::asin(middle), std::atan2(t.r11, t.r12))
                                   : Vec3(std::atan2(t.r11, t.r12), std::acos(middle), std::atan2(t.r31, t.r32));
    return radians.Scale(toDegrees);
}

Quaternion Quaternion::FromTwoVectors(const Vec3& a, const Vec3& b)
{
    // On unit copies so that the opposite-direction test below does not depend on lengths.
    Vec3 unitA = a, unitB = b;
    if (unitA.Normalize() == 0.0 || unitB.Normalize() == 0.0)
        return {}; // a zero (or NaN) direction: no rotation
    const Vec3 c = unitA.Cross(unitB);
    Quaternion q(c.x, c.y, c.z, unitA.Dot(unitB) + 1.0);
    const double norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (norm < 1e-5) // opposite directions: the formula collapses to zero
        return HalfTurnPerpendicularTo(unitA);
    q.Normalize();
    return q;
}

std::ostream& Quaternion::Print(std::ostream& os) const
{
    return os << w << ' ' << x << ' ' << y << ' ' << z << " [wxyz]";
}

} // namespace TAVO::Math
