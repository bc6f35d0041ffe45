/*
 * Turns a saved rest record into row-vector matrices, local or world. Both getters choose the
 * record through FindRestRecord and build each joint with LocalFromRecord, which leaves default
 * values where nothing was saved, so a missing record or joint still yields a matrix.
 */
#include "retarget/core/RestPose.h"

namespace TAVO::Retarget {

using Math::Mat4x4;

const char* const NoRestPoseMessage =
    "<br><span style='color:orange'>No rest pose saved, use Set Reset Pose(s) first</span>";

const IKSolver::NamedPosture* FindRestRecord(const IKSolver::RefPostures& rest, const std::string& skeleton)
{
    // The pointer aims into rest, so it is valid only while rest lives and its list is unchanged.
    for (const IKSolver::NamedPosture& record : rest.namedPostures)
        if (record.name == skeleton)
            return &record;
    return rest.namedPostures.empty() ? nullptr : &rest.namedPostures.front();
}

namespace {

Mat4x4 LocalFromRecord(const IKSolver::NamedPosture* record, const std::string& joint)
{
    Math::Quaternion rotation;
    Math::Vec3 translation;
    if (record) {
        // Rotation and translation are looked up apart, so a joint may have one saved and not the
        // other.
        if (auto it = record->rotations.find(joint); it != record->rotations.end())
            rotation = it->second;
        if (auto it = record->translations.find(joint); it != record->translations.end())
            translation = it->second;
    }
    Mat4x4 local = rotation.ToMat4x4();
    local.m[12] = translation.x;
    local.m[13] = translation.y;
    local.m[14] = translation.z;
    return local;
}

} // namespace

Mat4x4 GetRestLocalMatrix(const RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& joint)
{
    return LocalFromRecord(FindRestRecord(rest, joints.Skeleton(joint)), joint);
}

Mat4x4 GetRestWorldMatrix(const RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& joint)
{
    const IKSolver::NamedPosture* record = FindRestRecord(rest, joints.Skeleton(joint));
    Mat4x4 world;
    std::string current = joint;
    for (std::size_t steps = 0; steps <= joints.NodeCount(); ++steps) {
        // The record chosen for the starting joint serves the whole climb, even if an ancestor
        // names another skeleton.
        world.MultiplyInPlace(LocalFromRecord(record, current));
        current = joints.Parent(current);
        if (!joints.IsJoint(current))
            break;
    }
    return world;
}

} // namespace TAVO::Retarget
