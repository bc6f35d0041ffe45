#pragma once
// 4×4 double matrix, row-major, identity by default. Two conventions meet here:
// object transforms use row vectors (translation in row 3, local = S × R × T,
// world = local × parent world); the camera's view and projection use the OpenGL
// column-vector form in the same storage (TransformPointProjective, TransformDirection).
#include "core/math/Mat3x3.h"
#include "core/math/Quaternion.h"
#include "core/math/SquareMatrix.h"
#include "core/math/Vec3.h"

#include <iosfwd>

namespace TAVO::Math {

class Mat4x4 : public SquareMatrix<4, Mat4x4> {
public:
    Mat4x4() { SetIdentity(); }

    // Copies the sixteen elements; safe when source and target overlap.
    Mat4x4& Assign(const Mat4x4& src);
    // this := this × b (b may be this).
    Mat4x4& MultiplyInPlace(const Mat4x4& b);
    // Inverse by cofactors; a determinant of exactly 0 gives the zero matrix, silently.
    Mat4x4 Inverse() const;

    Mat3x3 ToMat3x3() const;
    // Mat3x3::ToQuaternion of the upper-left block, scale not removed.
    Quaternion ToQuaternion() const;
    Vec3 GetTranslation() const { return {m[12], m[13], m[14]}; }

    // S × R × T in row-vector order: scale, then rotate, then translate. Row r of the
    // rotation block is scaled by scale[r]. DecomposeRows is its inverse.
    static Mat4x4 ComposeSRT(const Vec3& scale, const Mat4x4& rotation, const Vec3& translation);
    // R(q) × diag(scale) with row 3 = translation; the caller's q is not changed.
    static Mat4x4 FromQuaternionScaleTranslation(const Quaternion& q, const Vec3& scale, const Vec3& translation);

    // Column decomposition: the inverse of FromQuaternionScaleTranslation (scale as
    // column lengths). Use it where FromQuaternionScaleTranslation rebuilds the matrix;
    // with ComposeSRT it drifts for rotated, non-uniformly scaled matrices.
    void Decompose(Quaternion& rotation, Vec3& scale, Vec3& translation) const;
    // Row decomposition: the inverse of ComposeSRT (scale as row lengths), so
    // ComposeSRT(scale, rotation.ToMat4x4(), translation) rebuilds this matrix also for
    // rotated, non-uniformly scaled ones. Use it wherever ComposeSRT rebuilds. A zero row
    // reports scale 1; a mirrored block reports a negative x scale.
    void DecomposeRows(Quaternion& rotation, Vec3& scale, Vec3& translation) const;
    // The rotation of DecomposeRows alone: the turn of a world matrix whose block also carries scale
    // (an effector's orientation goal).
    Quaternion RotationWithoutScale() const;

    // Column-vector form: b = M × (p, 1), result b.xyz / b.w (w = 1 when b.w is exactly 0).
    Vec3 TransformPointProjective(const Vec3& p) const;
    // Column-vector form: first three components of M × (d, 0).
    Vec3 TransformDirection(const Vec3& d) const;

    // Four rows of four blank-separated elements. Elements below 1e-10 in magnitude are
    // set to 0 in this matrix before they are written.
    std::ostream& Print(std::ostream& os);
};

} // namespace TAVO::Math
