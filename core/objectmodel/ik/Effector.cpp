/*
 * Does the work that the position and orientation tasks share: it reads joint poses, writes error
 * rows, copies finished blocks and finds the goal trajectory through the owning node. LivePose,
 * FramePose and MapPose yield the same kind of ChainJointPose, so a block writer need not know
 * which source it came from. For a frame, FrameMapsAt runs first and FramePose then looks each
 * joint up in its maps. BlockOffset and BlockSize pick the columns or rows to touch, and a block
 * that does not fit is skipped without an error.
 */
#include "core/objectmodel/ik/Effector.h"

#include "core/objectmodel/ik/IKEffector.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"

namespace TAVO::IKSolver {

Effector::~Effector() = default;

std::shared_ptr<IKEffector> Effector::GetIKEffector() const
{
    // An expired owner locks to null and a node of another class fails the cast, so both come out
    // as null.
    return std::dynamic_pointer_cast<IKEffector>(OwnerNode.lock());
}

void Effector::SetIKEffector(const std::shared_ptr<IKEffector>& owner)
{
    OwnerNode = owner;
}

std::shared_ptr<Animation::Trajectory> Effector::FindGoalTrajectory() const
{
    const auto owner = GetIKEffector();
    if (!owner || !owner->GetTrajectoryEffector())
        return nullptr;
    return owner->GetGoalTrajectory();
}

double Effector::WriteTaskRows(Math::MatMxN& task, const Math::Vec3& e) const
{
    // The length is returned even when the block does not fit and nothing is written. With offset
    // 3 and a six-row task, an error of (0, 3, 4) fills rows 3 to 5 of column 0 and returns 5.
    if (BlockFits(task.rows) && task.cols >= 1)
        for (int c = 0; c < 3; ++c)
            task.Row(BlockOffset + c)[0] = static_cast<float>(e.At(c));
    return e.Length();
}

void Effector::ApplyJointWeights(Math::MatMxN& m) const
{
    ForEachSolvedChainJoint(m.rows, [&m](const JointPtr& j, const Skeleton::AnatomicalJoint& constraint, int d) {
        const bool sixDOF = constraint.GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF);
        // A six-DOF joint whose first row is 6 has rows 6 to 8 scaled by the rotation weight and 9
        // to 11 by the translation weight. The scaling covers the columns of other effectors too,
        // so a second call on the same matrix applies the weights again.
        const int rotationRows = sixDOF ? 3 : constraint.GetDOFCount();
        for (int i = 0; i < constraint.GetDOFCount(); ++i) {
            const float w = static_cast<float>(i < rotationRows ? j->GetIKRotWeight() : j->GetIKTransWeight());
            float* row = m.Row(d + i);
            for (uint32_t k = 0; k < m.cols; ++k)
                row[k] *= w;
        }
    });
}

} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {

ChainJointPose Effector::LivePose(const JointPtr& j, const Skeleton::AnatomicalJoint& /*constraint*/)
{
    return {LiveChainJointFrame(*j), j->GetWorldTransform()};
}

Effector::FrameMaps Effector::FrameMapsAt(const FrameWorldTransforms* worlds, const FrameRotations* rotations,
                                          const FrameTranslations* translations, double frame)
{
    return {MapsAtFrame(worlds, frame), MapsAtFrame(rotations, frame), MapsAtFrame(translations, frame)};
}

ChainJointPose Effector::FramePose(const JointPtr& j, const Skeleton::AnatomicalJoint& constraint, const FrameMaps& maps)
{
    const Math::Mat4x4 world = LookupOr(maps.worlds, j, Math::Mat4x4());
    // The tables hold rotation and translation apart, while PosedChainJointFrame needs a local
    // matrix; MapPose is given one directly.
    const Math::Mat4x4 local = RebuildConstrainedLocal(constraint, LookupOr(maps.rotations, j, Math::Quaternion()),
                                                       LookupOr(maps.translations, j, Math::Vec3()));
    return {PosedChainJointFrame(constraint, local, world), world};
}

ChainJointPose Effector::MapPose(const JointPtr& j, const Skeleton::AnatomicalJoint& constraint, const JointMatrixMap& locals,
                                 const JointMatrixMap& worlds)
{
    const Math::Mat4x4 world = LookupOr(&worlds, j, Math::Mat4x4());
    return {PosedChainJointFrame(constraint, LookupOr(&locals, j, Math::Mat4x4()), world), world};
}

Math::Mat4x4 Effector::JointWorldAtFrame(const FrameWorldTransforms* worlds, double frame) const
{
    return LookupAtFrame(worlds, frame, EffectorJoint, Math::Mat4x4());
}

Math::Mat4x4 Effector::JointWorldIn(const JointMatrixMap& worlds) const
{
    return LookupOr(&worlds, EffectorJoint, Math::Mat4x4());
}

void Effector::CopyColumns(const Math::MatMxN& from, Math::MatMxN& to) const
{
    // On any mismatch the target keeps its old values. With offset 3, columns 3 to 5 are replaced
    // and the neighbouring blocks stay.
    if (&from == &to || from.rows != to.rows || from.cols != to.cols || !BlockFits(from.cols))
        return;
    for (uint32_t r = 0; r < from.rows; ++r)
        for (int c = BlockOffset; c < BlockOffset + BlockSize; ++c)
            to.Row(r)[c] = from.Row(r)[c];
}

void Effector::CopyTaskRows(const Math::MatMxN& from, Math::MatMxN& to) const
{
    if (&from == &to || from.rows != to.rows || from.cols != to.cols || !BlockFits(from.rows) || from.cols < 1)
        return;
    for (int r = BlockOffset; r < BlockOffset + BlockSize; ++r)
        to.Row(r)[0] = from.Row(r)[0];
}

} // namespace TAVO::IKSolver
