/*
 * Turns a DOF vector into joint matrices in two stages: a builder fills a map of local matrices,
 * and the world pass then combines those from the root down. The three local builders share one
 * path: a joint's current local matrix goes in as the fallback, and ReplaceFromVector overwrites
 * it when the vector holds values for that joint. They differ in which index they read, whether
 * scale is composed in, and what happens to entries already in the map.
 */
#include "ik/postures/JointChainMatrices.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/JointWorldMatrices.h"

namespace TAVO::IKSolver {

namespace {

bool IsSixDOF(const Skeleton::AnatomicalJoint& constraint)
{
    return constraint.GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF);
}

// The joint's values at first, when they fit the vector.
bool ReadValues(const Math::MatMxN& dofs, int first, const Skeleton::AnatomicalJoint& constraint, Math::Vec3& v, Math::Vec3& t)
{
    const int n = constraint.GetDOFCount();
    // A negative index or a range running past the last row is refused before anything is read.
    // With 6 rows, first = 4 and 3 DOFs, 4 + 3 > 6, so the joint keeps its fallback matrix.
    if (first < 0 || dofs.cols < 1 || first + n > static_cast<int>(dofs.rows))
        return false;
    v = Math::Vec3(dofs.Row(first)[0], dofs.Row(first + 1)[0], dofs.Row(first + 2)[0]);
    // Rows first to first + 2 hold the rotation and the next three the translation. For other
    // joint types t is left untouched, so the caller must fill it beforehand.
    if (IsSixDOF(constraint))
        t = Math::Vec3(dofs.Row(first + 3)[0], dofs.Row(first + 4)[0], dofs.Row(first + 5)[0])
                .MultiplyMat3x3(constraint.GetLocalAxisOfRotation());
    return true;
}

// The rotation matrix r with t in its translation row (no scale).
Math::Mat4x4 RotationWithTranslation(Math::Mat4x4 r, const Math::Vec3& t)
{
    r.Row(3)[0] = t.x;
    r.Row(3)[1] = t.y;
    r.Row(3)[2] = t.z;
    return r;
}

void InsertCurrentLocals(JointMatrixMap& out, const Skeleton::Skel& skel)
{
    // emplace does not replace, so an entry the caller left in the map survives here; start from
    // an empty map to get the current matrices.
    for (const auto& joint : skel.GetJoints())
        out.emplace(joint, joint->GetLocalTransform());
}

// Rotation from the vector; six-DOF translation from it too, other joints their stored one.
template <class Compose>
void ReplaceFromVector(JointMatrixMap& out, const JointPtr& joint, const Math::MatMxN& dofs, int first, Compose&& compose)
{
    const auto constraint = joint->GetAnatomicalJoint();
    Math::Vec3 v;
    // The stored translation already holds the six-DOF translation turned into the parent frame.
    Math::Vec3 t = joint->GetTranslation();
    if (!constraint || !ReadValues(dofs, first, *constraint, v, t))
        return;
    // Assignment, unlike emplace, overwrites the fallback. It is reached only after ReadValues has
    // succeeded, so v is set.
    out[joint] = compose(ConstraintRotationMatrix(*constraint, v), t);
}

} // namespace

Math::Mat4x4 ConstraintRotationMatrix(const Skeleton::AnatomicalJoint& constraint, const Math::Vec3& v)
{
    // The rotation vector becomes a quaternion, is carried through the constraint's axis matrix,
    // and only then multiplied by the orientation matrix; matrix products do not commute, so the
    // order matters.
    return constraint.GetOrientMatrix().Multiply(v.ToQuaternion().TransformAxis(constraint.GetLocalAxisOfRotation()).ToMat4x4());
}

void BuildLocalTransformsFromSkelDOFVector(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const Math::MatMxN& dofs)
{
    if (!skel)
        return;
    for (const auto& joint : skel->GetJoints()) {
        // A joint already in the map is skipped entirely, so the vector does not change it either.
        if (!out.emplace(joint, joint->GetLocalTransform()).second)
            continue;
        ReplaceFromVector(out, joint, dofs, joint->GetSkelDOFIndex(), RotationWithTranslation);
    }
}

void BuildLocalTransformsFromChainDOFVector(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const Math::MatMxN& dofs,
                                            const Skeleton::JointSet& jointMap)
{
    if (!skel)
        return;
    InsertCurrentLocals(out, *skel);
    // Indices here are chain indices, so dofs must be laid out for the chain and not for the whole
    // skeleton.
    for (const auto& joint : jointMap)
        ReplaceFromVector(out, joint, dofs, joint->GetChainDOFIndex(), [&joint](const Math::Mat4x4& r, const Math::Vec3& t) {
            return Math::Mat4x4::ComposeSRT(joint->GetScale(), r, t);
        });
}

void BuildPostureLocalTransforms(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const Math::MatMxN& dofs)
{
    if (!skel)
        return;
    InsertCurrentLocals(out, *skel);
    // Unlike BuildLocalTransformsFromSkelDOFVector, this overwrites entries already in the map
    // when the vector covers the joint.
    for (const auto& joint : skel->GetJoints())
        ReplaceFromVector(out, joint, dofs, joint->GetSkelDOFIndex(), RotationWithTranslation);
}

void BuildWorldTransformsFromLocals(JointMatrixMap& out, const std::shared_ptr<Skeleton::Skel>& skel, const JointMatrixMap& locals)
{
    if (!skel || !skel->GetRoot())
        return;
    Common::ComputeJointWorldMatrices(out, skel->GetRoot(), locals, Math::Mat4x4());
}

} // namespace TAVO::IKSolver
