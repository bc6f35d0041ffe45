/*
 * Inverts 3×3 matrices and converts between rotation blocks and quaternions. Element (r, c) is
 * m[3·r + c], and rotations are in row-vector form, which fixes the signs in ToQuaternion.
 * FromQuaternionScale and DecomposeScaleRotation both keep scale in the columns, unlike the
 * row-based pair in Mat4x4.
 */
#include "core/math/Mat3x3.h"

#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"

#include <iostream>

namespace TAVO::Math {

double Mat3x3::Determinant() const
{
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[1] * (m[3] * m[8] - m[6] * m[5])
         + m[2] * (m[3] * m[7] - m[6] * m[4]);
}

Mat3x3 Mat3x3::Inverse() const
{
    const double det = Determinant();
    Mat3x3 r;
    // Only an exact 0 counts as singular; a tiny determinant still gives very large elements.
    if (det == 0.0) {
        std::cout << "3x3 inv DET IS == 0: " << det << "\n";
        r.SetIdentity();
        return r;
    }
    const double inv = 1.0 / det;
    r.m[0] = (m[4] * m[8] - m[5] * m[7]) * inv;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
    r.m[3] = (m[5] * m[6] - m[3] * m[8]) * inv;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
    r.m[6] = (m[3] * m[7] - m[4] * m[6]) * inv;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
    return r;
}

Mat3x3 Mat3x3::LeftPseudoInverse() const
{
    const Mat3x3 t = Transpose();
    const Mat3x3 i = t.Multiply(*this).Inverse();
    Mat3x3 identity;
    identity.SetIdentity();
    // A rotation also lands in the fallback, since its MᵀM is the identity; both formulas then
    // give Mᵀ.
    if (i.NotEquals(identity))
        return i.Multiply(t);
    // Also the singular case: Inverse() answered with the identity.
    return t.Multiply(Multiply(t).Inverse());
}

Mat3x3 Mat3x3::PseudoInverse() const
{
    MatMxN a(3, 3);
    for (int i = 0; i < ElementCount; ++i)
        a.data[i] = static_cast<float>(m[i]);
    const MatMxN p = a.PseudoInverse();
    Mat3x3 r;
    for (int i = 0; i < ElementCount; ++i)
        r.m[i] = p.data[i];
    return r;
}

Mat4x4 Mat3x3::ToMat4x4() const
{
    Mat4x4 r;
    CopyUpperLeft3x3<3, 4>(m, r.m);
    return r;
}

Quaternion Mat3x3::ToQuaternion() const
{
    auto at = [this](int r, int c) { return m[3 * r + c]; };
    Quaternion q;
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    // For a rotation the trace is 4w² − 1, so s is 2w and above 1 here, a sound divisor. The
    // identity has trace 3, s = 2 and w = 1.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        q.w = s * 0.5;
        const double f = 0.5 / s;
        q.x = (at(1, 2) - at(2, 1)) * f;
        q.y = (at(2, 0) - at(0, 2)) * f;
        q.z = (at(0, 1) - at(1, 0)) * f;
    } else {
        // Starts from the largest diagonal element, so that the divisor stays well away from 0. A
        // half turn about x has the diagonal 1, −1, −1: i = 0, s = 2, x = 1 and w = 0.
        int i = 0;
        if (at(1, 1) > at(0, 0))
            i = 1;
        if (at(2, 2) > at(i, i))
            i = 2;
        static constexpr int next[3] = {1, 2, 0};
        const int j = next[i];
        const int k = next[j];
        double s = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0);
        q.At(i) = s * 0.5;
        if (s != 0.0)
            s = 0.5 / s;
        q.w = (at(j, k) - at(k, j)) * s;
        q.At(j) = (at(i, j) + at(j, i)) * s;
        q.At(k) = (at(i, k) + at(k, i)) * s;
    }
    if (q.w < 0.0)
        q.Negate();
    q.Normalize();
    return q;
}

Mat3x3 Mat3x3::FromQuaternionScale(Quaternion& q, const Vec3& s)
{
    q.Normalize();
    Mat3x3 r = q.ToMat3x3();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[3 * row + col] *= s.At(col);
    return r;
}

Quaternion Mat3x3::DecomposeScaleRotation(Quaternion& rotation, Vec3& scale) const
{
    Mat3x3 unit = *this;
    for (int col = 0; col < 3; ++col) {
        const double length = Vec3(m[col], m[3 + col], m[6 + col]).Length();
        // Scale 1 for a zero column avoids dividing by 0; the column stays zero in unit.
        scale.At(col) = length == 0.0 ? 1.0 : length;
        for (int row = 0; row < 3; ++row)
            unit.m[3 * row + col] /= scale.At(col);
    }
    rotation = unit.ToQuaternion();
    return rotation;
}

} // namespace TAVO::Math
