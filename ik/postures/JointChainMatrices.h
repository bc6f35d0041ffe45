#pragma once
// Local and world matrices of a skeleton's joints for a posture given as a DOF vector,
// without writing the posture into the skeleton. The functions read the skeleton and
// write only the caller's maps, so they may run for different layers at once as long as
// nobody writes the skeleton meanwhile. Pair a local builder with BuildWorldTransformsFromLocals.
#include "core/math/MatMxN.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/objectmodel/ik/PostureTables.h"

#include <memory>

namespace TAVO::IKSolver {

// The local rotation matrix a constraint gives the rotation vector v: O x rot(exp(v) through A).
Math::Mat4x4 ConstraintRotationMatrix(const Skeleton::AnatomicalJoint& constraint, const Math::Vec3& v);

// Every joint's local matrix from a whole-skeleton DOF vector: the rotation from the vector
// and, for a six-DOF joint, its translation; other joints keep their current translation,
// and a joint without a constraint (or outside the vector) keeps its current local matrix.
// Entries already in out are kept.
void BuildLocalTransformsFromSkelDOFVector(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const Math::MatMxN& dofs);
// The current local matrices, with the joints of jointMap rebuilt (scale, rotation,
// translation) from the chain DOF vector.
void BuildLocalTransformsFromChainDOFVector(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const Math::MatMxN& dofs,
                                            const Skeleton::JointSet& jointMap);
// The current local matrices, with every constrained joint's rotation (and six-DOF
// translation) taken from the whole-skeleton DOF vector; no scale.
void BuildPostureLocalTransforms(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const Math::MatMxN& dofs);
// World matrices from the root down (root's parent = identity: the skeleton's own parent
// transform is not applied); a child that is not a joint ends the walk on that branch.
void BuildWorldTransformsFromLocals(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const JointMatrixMap& locals);

} // namespace TAVO::IKSolver
