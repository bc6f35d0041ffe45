/*
 * Works out how a joint's rotation vector moves a point or turns the joint, and writes the result
 * into a transposed Jacobian. A ChainJointFrame, taken from the live joint or rebuilt from
 * matrices, gives the constraint axes in world space and the current rotation vector. The
 * derivative is first formed as a 3 x 3 block in constraint axes, and WriteJacobianBlock then
 * turns it into world components. Matrices act on row vectors, so products read from left to right
 * and row 3 holds the translation.
 */
#include "core/objectmodel/ik/JacobianBlocks.h"

#include "core/math/Quaternion.h"

#include <cmath>

namespace TAVO::IKSolver {

namespace {

// d(rotated p)/d(x, y, z, w) of the unit quaternion of v: 3 x 4.
void RotatedPointJacobian(const Math::Vec3& v, const Math::Vec3& p, float out[3][4])
{
    Math::Quaternion q = v.ToQuaternion();
    q.Normalize();
    const Math::Vec3 u(q.x, q.y, q.z);
    // The rotated point is 2(u·p)u + (w² - u·u)p + 2w(u x p). Its derivative by w is exactly t,
    // which is why t fills the last column and its components reappear, signed, in the others.
    const Math::Vec3 t = u.Cross(p).Add(p.Scale(q.w)).Scale(2.0);
    const double a2 = 2.0 * u.Dot(p);
    const double rows[3][4] = {
        {a2, t.z, -t.y, t.x},
        {-t.z, a2, t.x, t.y},
        {t.y, -t.x, a2, t.z},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = static_cast<float>(rows[r][c]);
}

// d(unit quaternion of exp(v))/dv: 4 x 3.
void QuatJacobianOfRotationVector(const Math::Vec3& v, float out[4][3])
{
    const double theta = v.Length();
    if (theta > 1e-5) {
        // With xyz = f v and w = cos(theta / 2), g is the derivative of f by theta, divided by
        // theta. For v = (pi, 0, 0), f is about 0.318, the x entry v.x² g + f comes to 0 and the w
        // entry to -0.5.
        const double f = std::sin(theta / 2.0) / theta;
        const double g = (0.5 * std::cos(theta / 2.0) - f) / (theta * theta);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                out[i][k] = static_cast<float>(v.At(i) * v.At(k) * g + (i == k ? f : 0.0));
        for (int k = 0; k < 3; ++k)
            out[3][k] = static_cast<float>(-0.5 * f * v.At(k));
        return;
    }
    // Near zero f tends to 1/2, so these are the limits of the formulas above, without the
    // division by theta.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            out[i][k] = i == k ? 0.5f : 0.0f;
    for (int k = 0; k < 3; ++k)
        out[3][k] = static_cast<float>(-0.25 * v.At(k));
}

} // namespace

Math::Mat3x3 RotatedPointJacobianOfRotationVector(const Math::Vec3& v, const Math::Vec3& p)
{
    float r[3][4];
    float q[4][3];
    RotatedPointJacobian(v, p, r);
    QuatJacobianOfRotationVector(v, q);
    Math::Mat3x3 d;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            // Chain rule: the point by the quaternion (3 x 4) times the quaternion by the rotation
            // vector (4 x 3).
            float sum = 0.0f;
            for (int j = 0; j < 4; ++j)
                sum += r[k][j] * q[j][i];
            d.Row(k)[i] = sum;
        }
    return d;
}

Math::Mat3x3 AngularVelocityOfRotationVector(const Math::Vec3& v)
{
    const double theta = v.Length();
    // These are the limits for a vanishing angle: at v = 0, x is twice the identity and the result
    // is the identity.
    double c = 2.0;
    double e = 0.0;
    if (theta >= 1e-5) {
        c = theta * std::cos(theta / 2.0) / std::sin(theta / 2.0);
        e = (c - 2.0) / (theta * theta);
    }
    // Half of x takes an angular velocity to the rate of change of v, so inverting x and doubling
    // gives the opposite map. Along v itself x has the factor c - e theta² = 2, so a change of v
    // along its own direction passes through with factor 1.
    const double s[3][3] = {{0.0, v.z, -v.y}, {-v.z, 0.0, v.x}, {v.y, -v.x, 0.0}};
    Math::Mat3x3 x;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            x.Row(i)[k] = (i == k ? c : 0.0) + s[i][k] - e * v.At(i) * v.At(k);
    return x.LeftPseudoInverse().Scale(2.0);
}

void WriteJacobianBlock(Math::MatMxN& jacobian, int dofRow, int column, const Math::Mat3x3& block, const Math::Mat3x3& axes)
{
    for (int i = 0; i < 3; ++i) {
        float* row = jacobian.Row(dofRow + i);
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            // This is the transpose of block times axes: column i of block is the effect of DOF i
            // in constraint axes, and the rows of axes are those axes in world space. An identity
            // block would write axes itself, as WriteTranslationBlock does. Three rows from dofRow
            // and three columns from column must exist.
            for (int k = 0; k < 3; ++k)
                sum += block.Row(k)[i] * axes.Row(k)[c];
            row[column + c] = static_cast<float>(sum);
        }
    }
}

void WriteTranslationBlock(Math::MatMxN& jacobian, int dofRow, int column, const Math::Mat3x3& axes)
{
    // Sliding along an axis moves the point by that axis, so row k is axis k unchanged.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            jacobian.Row(dofRow + k)[column + c] = static_cast<float>(axes.Row(k)[c]);
}

void ClearColumns(Math::MatMxN& jacobian, int column, int count)
{
    // All rows are cleared, because the block writers touch only the rows of solved joints and old
    // values would remain in the rest.
    for (uint32_t r = 0; r < jacobian.rows; ++r)
        for (int c = column; c < column + count; ++c)
            jacobian.Row(r)[c] = 0.0f;
}

Math::Mat4x4 RotationOnly(const Math::Mat4x4& m)
{
    // Dropping the translation lets the callers use the transpose as the inverse of a pure
    // rotation.
    return m.ToMat3x3().ToMat4x4();
}

ChainJointFrame LiveChainJointFrame(const Skeleton::Joint& joint)
{
    return {joint.GetConstraintFrameMatrix().ToMat3x3(), joint.GetConstraintRotationVector()};
}

ChainJointFrame PosedChainJointFrame(const Skeleton::AnatomicalJoint& constraint, const Math::Mat4x4& local, const Math::Mat4x4& world)
{
    const Math::Mat3x3& axis = constraint.GetLocalAxisOfRotation();
    // With world built as local times parent world, the inverse of local times world leaves the
    // parent's rotation. The axes thus reach world space without looking up the parent, and do not
    // turn with the joint's own rotation.
    const Math::Mat4x4 axes = axis.ToMat4x4().Multiply(RotationOnly(local).Transpose()).Multiply(RotationOnly(world));
    // The constraint's own rotation that gives this local matrix, as the live joint keeps it.
    Math::Quaternion q = constraint.GetOrientMatrix().Transpose().Multiply(RotationOnly(local)).ToQuaternion().TransformAxis(axis.Transpose());
    // q and -q are the same rotation, but w >= 0 picks the shorter turn: w = -0.5 stands for 240
    // degrees, its negation for 120 degrees the other way.
    if (q.w < 0.0)
        q.Negate();
    return {axes.ToMat3x3(), q.ToRotationVector()};
}

Math::Vec3 PosedPointInConstraintFrame(const Skeleton::AnatomicalJoint& constraint, const Math::Mat4x4& world, const Math::Vec3& point)
{
    // World offset -> joint frame -> in front of the orient matrix -> constraint axes.
    const Math::Mat4x4 toFrame = RotationOnly(world).Transpose()
                                     .Multiply(constraint.GetOrientMatrix())
                                     .Multiply(constraint.GetLocalAxisOfRotation().Transpose().ToMat4x4());
    // Only the rotation of world is undone by toFrame, so the joint's origin is subtracted first.
    // The result is the point before the constraint's own rotation acts on it.
    return point.Subtract(world.GetTranslation()).MultiplyMat4x4(toFrame);
}

Math::Mat4x4 RebuildConstrainedLocal(const Skeleton::AnatomicalJoint& constraint, const Math::Quaternion& rotation, const Math::Vec3& translation)
{
    const Math::Mat3x3& axis = constraint.GetLocalAxisOfRotation();
    const Math::Mat4x4& orient = constraint.GetOrientMatrix();
    Math::Quaternion n = orient.Transpose().Multiply(rotation.ToMat4x4()).ToQuaternion().TransformAxis(axis.Transpose());
    if (n.w < 0.0)
        n.Negate();
    // Orient goes in front again because it was taken off before the change to constraint axes;
    // the joint's own rotation acts after it.
    Math::Mat4x4 local = orient.Multiply(n.TransformAxis(axis).ToMat4x4());
    // Into the constraint axes and back: for orthonormal axes the translation returns unchanged
    // apart from rounding.
    const Math::Vec3 t = translation.MultiplyMat3x3(axis.Transpose()).MultiplyMat3x3(axis);
    local.Row(3)[0] = t.x;
    local.Row(3)[1] = t.y;
    local.Row(3)[2] = t.z;
    return local;
}

} // namespace TAVO::IKSolver
