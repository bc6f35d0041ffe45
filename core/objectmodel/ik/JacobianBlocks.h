#pragma once
// The 3 x 3 blocks that one chain joint contributes to an effector's Jacobian, and the
// frame of that joint they are expressed in. Shared by the live, per-frame and
// per-posture Jacobians of both effector kinds.
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/skeleton/Joint.h"

namespace TAVO::IKSolver {

// What an effector needs of one chain joint: its constraint axes in world coordinates
// before the joint's own rotation (row k = axis k) and its rotation vector.
struct ChainJointFrame {
    Math::Mat3x3 axes;
    Math::Vec3 rotationVector;
};

// Derivative of p rotated by exp(v) with respect to v: element [k][i] is component k of
// the rotated point per rotation-vector component i (constraint frame).
Math::Mat3x3 RotatedPointJacobianOfRotationVector(const Math::Vec3& v, const Math::Vec3& p);
// Angular velocity (constraint frame) per rotation-vector component: [k][i].
Math::Mat3x3 AngularVelocityOfRotationVector(const Math::Vec3& v);

// jacobian[dofRow + i][column + c] = sum_k block[k][i] * axes[k][c], for i, c in 0..2.
void WriteJacobianBlock(Math::MatMxN& jacobian, int dofRow, int column, const Math::Mat3x3& block, const Math::Mat3x3& axes);
// jacobian[dofRow + k][column + c] = axes[k][c]: the translation DOFs of a six-DOF joint.
void WriteTranslationBlock(Math::MatMxN& jacobian, int dofRow, int column, const Math::Mat3x3& axes);
// Zeroes columns column .. column + count - 1 in every row.
void ClearColumns(Math::MatMxN& jacobian, int column, int count);

// The live frame of a joint from its current constraint and world matrix.
ChainJointFrame LiveChainJointFrame(const Skeleton::Joint& joint);
// The frame of a joint posed with local matrix local and world matrix world; its rotation
// vector is the constraint rotation that gives local (the live one for the live local).
ChainJointFrame PosedChainJointFrame(const Skeleton::AnatomicalJoint& constraint, const Math::Mat4x4& local, const Math::Mat4x4& world);
// A world offset from the joint, taken back through the joint's world rotation, its orient
// matrix and its constraint axes: the point the constraint rotation turns.
Math::Vec3 PosedPointInConstraintFrame(const Skeleton::AnatomicalJoint& constraint, const Math::Mat4x4& world, const Math::Vec3& point);
// The local matrix of a joint rebuilt from a stored local rotation and translation, as
// the joint's constraint can hold it (its axis and orient matrix applied).
Math::Mat4x4 RebuildConstrainedLocal(const Skeleton::AnatomicalJoint& constraint, const Math::Quaternion& rotation, const Math::Vec3& translation);

// Rotation part only (translation row cleared).
Math::Mat4x4 RotationOnly(const Math::Mat4x4& m);

} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {

// A chain joint's frame and world matrix in the pose an effector is evaluated for.
struct ChainJointPose {
    ChainJointFrame frame;
    Math::Mat4x4 world;
};

} // namespace TAVO::IKSolver
