#pragma once
// 3×3 double matrix, row-major, zero by default: rotation blocks (row-vector form)
// and the small linear systems of the orientation effector.
#include "core/math/Quaternion.h"
#include "core/math/SquareMatrix.h"
#include "core/math/Vec3.h"

namespace TAVO::Math {

class Mat4x4;

class Mat3x3 : public SquareMatrix<3, Mat3x3> {
public:
    Mat3x3() { SetZero(); }

    double Determinant() const;
    // Adjugate over the determinant. A determinant of exactly 0 prints
    // "3x3 inv DET IS == 0: <det>" to standard output and gives the identity.
    Mat3x3 Inverse() const;
    // (MᵀM)⁻¹Mᵀ, falling back to Mᵀ(MMᵀ)⁻¹ when the first inverse comes out as the identity.
    Mat3x3 LeftPseudoInverse() const;
    // Moore-Penrose inverse through the single-precision SVD of MatMxN.
    Mat3x3 PseudoInverse() const;

    // Identity 4×4 with this matrix as its upper-left block.
    Mat4x4 ToMat4x4() const;
    // Rotation (row-vector form) to a unit quaternion with w >= 0.
    Quaternion ToQuaternion() const;
    // R(q) × diag(s): column c scaled by s[c]. Normalises q itself (the caller's value).
    static Mat3x3 FromQuaternionScale(Quaternion& q, const Vec3& s);
    // Column lengths as scale (a zero column reports 1) and the rotation of the
    // column-normalised matrix; the rotation is also returned.
    Quaternion DecomposeScaleRotation(Quaternion& rotation, Vec3& scale) const;
};

} // namespace TAVO::Math
