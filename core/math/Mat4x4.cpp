/*
 * Inverts, builds and takes apart 4×4 transforms and applies them to points and directions. Two
 * pairs belong together: ComposeSRT with DecomposeRows, where scale multiplies rows, and
 * FromQuaternionScaleTranslation with Decompose, where it multiplies columns. Mixing them changes
 * the result once a rotation meets unequal scales. Rotation extraction goes through
 * Mat3x3::ToQuaternion, and DecomposeRows removes scale and mirroring first. The two Transform
 * methods multiply columns from the right, so they read translation from column 3, not from row 3.
 */
#include "core/math/Mat4x4.h"

#include <cstring>
#include <ostream>

namespace TAVO::Math {

Mat4x4& Mat4x4::Assign(const Mat4x4& src)
{
    std::memmove(m, src.m, sizeof(m));
    return *this;
}

Mat4x4& Mat4x4::MultiplyInPlace(const Mat4x4& b)
{
    // The product is complete before Assign overwrites this, which is what allows b to be this
    // matrix.
    const Mat4x4 product = Multiply(b);
    return Assign(product);
}

Mat4x4 Mat4x4::Inverse() const
{
    auto a = [this](int r, int c) { return m[4 * r + c]; };
    // 2×2 determinants of the upper two rows (s) and the lower two rows (c); every
    // cofactor is a sum of three of their products.
    const double s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    // s0 to s5 and c0 to c5 take the column pairs 01, 02, 03, 12, 13 and 23 in that order.
    const double s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const double s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const double s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const double s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const double s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const double c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    const double c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const double c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const double c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const double c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const double c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);

    Mat4x4 adj; // the adjugate: transposed cofactors
    double* r = adj.m;
    r[0] = a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3;
    r[1] = -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3;
    r[2] = a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3;
    r[3] = -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3;
    r[4] = -a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1;
    r[5] = a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1;
    r[6] = -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1;
    r[7] = a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1;
    r[8] = a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0;
    r[9] = -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0;
    r[10] = a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0;
    r[11] = -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0;
    r[12] = -a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0;
    r[13] = a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0;
    r[14] = -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0;
    r[15] = a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0;

    // Expansion along the first row: row 0 of this times column 0 of the adjugate.
    const double det = m[0] * r[0] + m[1] * r[4] + m[2] * r[8] + m[3] * r[12];
    // Unlike Mat3x3::Inverse, a singular matrix does not give the identity. For diag(2, 2, 2, 1)
    // the determinant is 8 and the adjugate diag(4, 4, 4, 8), so the result is diag(0.5, 0.5, 0.5,
    // 1).
    if (det == 0.0) {
        adj.SetZero();
        return adj;
    }
    return adj.ScaleInPlace(1.0 / det);
}

Mat3x3 Mat4x4::ToMat3x3() const
{
    Mat3x3 r;
    CopyUpperLeft3x3<4, 3>(m, r.m);
    return r;
}

Quaternion Mat4x4::ToQuaternion() const
{
    return ToMat3x3().ToQuaternion();
}

Mat4x4 Mat4x4::ComposeSRT(const Vec3& scale, const Mat4x4& rotation, const Vec3& translation)
{
    // S × R scales row r by scale[r]; × T then adds column 3 times the translation.
    const double s[4] = {scale.x, scale.y, scale.z, 1.0};
    const double t[3] = {translation.x, translation.y, translation.z};
    Mat4x4 r;
    for (int row = 0; row < 4; ++row) {
        const double* in = rotation.Row(row);
        double* out = r.Row(row);
        // With a column 3 of 0, 0, 0, 1 in rotation, last is 0 in rows 0 to 2 and 1 in row 3, so
        // the translation lands in row 3 alone. It is added to whatever row 3 of rotation already
        // holds.
        const double last = s[row] * in[3];
        for (int col = 0; col < 3; ++col)
            out[col] = s[row] * in[col] + last * t[col];
        out[3] = last;
    }
    return r;
}

Mat4x4 Mat4x4::FromQuaternionScaleTranslation(const Quaternion& q, const Vec3& scale, const Vec3& translation)
{
    // FromQuaternionScale normalises its argument in place, so it gets a copy.
    Quaternion unit = q;
    Mat4x4 r = Mat3x3::FromQuaternionScale(unit, scale).ToMat4x4();
    r.m[12] = translation.x;
    r.m[13] = translation.y;
    r.m[14] = translation.z;
    r.m[15] = 1.0;
    return r;
}

void Mat4x4::Decompose(Quaternion& rotation, Vec3& scale, Vec3& translation) const
{
    translation = GetTranslation();
    ToMat3x3().DecomposeScaleRotation(rotation, scale);
}

// Goes through DecomposeRows because ToQuaternion would read the scaled elements as if they were a
// rotation.
Quaternion Mat4x4::RotationWithoutScale() const
{
    Quaternion rotation;
    Vec3 scale, translation;
    DecomposeRows(rotation, scale, translation);
    return rotation;
}

void Mat4x4::DecomposeRows(Quaternion& rotation, Vec3& scale, Vec3& translation) const
{
    translation = GetTranslation();
    Mat3x3 unit = ToMat3x3();
    for (int row = 0; row < 3; ++row) {
        double* r = unit.Row(row);
        const double length = Vec3(r[0], r[1], r[2]).Length();
        scale.At(row) = length == 0.0 ? 1.0 : length;
        for (int col = 0; col < 3; ++col)
            r[col] /= scale.At(row);
    }
    // A mirrored block has no rotation: carry the mirror in the x scale.
    if (unit.Determinant() < 0.0) {
        // Negating row 0 together with its scale leaves their product as it was, so ComposeSRT
        // still rebuilds the block. The block diag(1, −1, 1) gives scale −1, 1, 1 and the rotation
        // diag(−1, −1, 1), a half turn about z.
        scale.x = -scale.x;
        for (int col = 0; col < 3; ++col)
            unit.m[col] = -unit.m[col];
    }
    rotation = unit.ToQuaternion();
}

Vec3 Mat4x4::TransformPointProjective(const Vec3& p) const
{
    double b[4];
    for (int row = 0; row < 4; ++row)
        b[row] = m[4 * row] * p.x + m[4 * row + 1] * p.y + m[4 * row + 2] * p.z + m[4 * row + 3];
    // A result of (4, 2, 6) with w = 2 becomes (2, 1, 3). A negative w divides too and flips the
    // signs.
    const double w = b[3] == 0.0 ? 1.0 : b[3];
    return {b[0] / w, b[1] / w, b[2] / w};
}

// Column 3 is left out, so translation has no effect; the result is not normalised.
Vec3 Mat4x4::TransformDirection(const Vec3& d) const
{
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z};
}

std::ostream& Mat4x4::Print(std::ostream& os)
{
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // A reference, so the clean-up reaches the matrix itself; it also turns −0 into 0.
            double& e = m[4 * row + col];
            if (std::fabs(e) < 1e-10)
                e = 0.0;
            os << e << ' ';
        }
        os << '\n';
    }
    return os;
}

} // namespace TAVO::Math
