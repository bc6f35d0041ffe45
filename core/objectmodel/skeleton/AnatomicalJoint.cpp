/*
 * Converts joint rotations between the joint's local frame and the constraint's own frame, and
 * flattens the result into DOF values. SetState takes values already in the constraint frame,
 * while SetFromLocalRotation first takes the orient matrix and the axes out;
 * GetLocalRotationMatrix puts both back. The two directions share a pair of base-class helpers, so
 * a change to one needs the matching change in the other.
 */
#include "core/objectmodel/skeleton/AnatomicalJoint.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"

namespace TAVO::Skeleton {

namespace {

void WriteRotationVector(const Math::Quaternion& rotation, double* out)
{
    const Math::Vec3 r = rotation.ToRotationVector();
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

} // namespace

AnatomicalJoint::AnatomicalJoint(int32_t anatomicalType, int32_t dofCount)
    : AnatomicalType(anatomicalType)
    , DOFCount(dofCount)
{
    LocalAxisOfRotation.SetIdentity();
}

AnatomicalJoint::~AnatomicalJoint() = default;

// q and -q are the same rotation, so the sign is free to choose. As w is the cosine of half the
// angle, w >= 0 keeps the angle within 180 degrees: w = -0.5 (240 degrees) becomes 0.5 (120
// degrees about the opposite axis).
Math::Quaternion AnatomicalJoint::WithNonNegativeW(Math::Quaternion q)
{
    if (q.w < 0.0)
        q.Negate();
    return q;
}

// Transposes stand in for inverses here, which holds only while OrientMatrix and
// LocalAxisOfRotation are pure rotations.
Math::Quaternion AnatomicalJoint::ConstraintRotationFromLocal(const Math::Quaternion& q) const
{
    const Math::Mat4x4 m = OrientMatrix.Transpose().Multiply(q.ToMat4x4());
    return WithNonNegativeW(m.ToQuaternion().TransformAxis(LocalAxisOfRotation.Transpose()));
}

Math::Mat4x4 AnatomicalJoint::LocalRotationMatrixOf(const Math::Quaternion& constraintRotation) const
{
    return OrientMatrix.Multiply(constraintRotation.TransformAxis(LocalAxisOfRotation).ToMat4x4());
}

BallAndSocket::BallAndSocket()
    : AnatomicalJoint(static_cast<int32_t>(AnatomicalType::BallAndSocket), 3)
{
}

void BallAndSocket::SetState(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& /*translation*/)
{
    Rotation = WithNonNegativeW(rotation);
    Scale = scale;
}

void BallAndSocket::GetDOFValues(double* out) const
{
    WriteRotationVector(Rotation, out);
}

void BallAndSocket::SetFromLocalRotation(const Math::Quaternion& rotation, const Math::Vec3& /*scale*/, const Math::Vec3& /*translation*/)
{
    Rotation = ConstraintRotationFromLocal(rotation);
}

void BallAndSocket::GetLocalRotationMatrix(Math::Mat4x4& out) const
{
    out = LocalRotationMatrixOf(Rotation);
}

SixDOF::SixDOF()
    : AnatomicalJoint(static_cast<int32_t>(AnatomicalType::SixDOF), 6)
{
}

void SixDOF::SetState(const Math::Quaternion& rotation, const Math::Vec3& scale, const Math::Vec3& translation)
{
    Rotation = WithNonNegativeW(rotation);
    Translation = translation;
    Scale = scale;
}

void SixDOF::GetDOFValues(double* out) const
{
    WriteRotationVector(Rotation, out);
    out[3] = Translation.x;
    out[4] = Translation.y;
    out[5] = Translation.z;
}

void SixDOF::SetFromLocalRotation(const Math::Quaternion& rotation, const Math::Vec3& /*scale*/, const Math::Vec3& translation)
{
    Rotation = ConstraintRotationFromLocal(rotation);
    // Joint::UpdateLocalTransformFromConstraint turns this back by multiplying with the
    // untransposed axes. OrientMatrix plays no part in the translation.
    Translation = translation.MultiplyMat3x3(LocalAxisOfRotation.Transpose());
}

void SixDOF::GetLocalRotationMatrix(Math::Mat4x4& out) const
{
    out = LocalRotationMatrixOf(Rotation);
}

} // namespace TAVO::Skeleton
