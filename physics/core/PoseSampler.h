#pragma once
// The animation's pose at a time, from the record alone. An animated joint interpolates between its
// keyframes (translation linearly, rotation by slerp) and holds the first or last one outside them;
// a joint without keyframes keeps its local matrix. The locals (scale × rotation × translation, with
// the joint's own scale) are composed down the skeleton under the root's "ParentWorldTransform", so
// the pose stands where the bodies were built.
#include "physics/core/RagdollRecord.h"

#include <vector>

namespace TAVO::Physics {

struct BodyTarget {
    Math::Vec3 position;
    Math::Quaternion rotation; // unit
};

// The joints' world matrices at `time` seconds, in joint order.
std::vector<Math::Mat4x4> SamplePose(const RagdollRecord& record, float time);

// Where each body should be for that pose: the matrices' positions and their rotations without scale.
std::vector<BodyTarget> TargetsOf(const std::vector<Math::Mat4x4>& pose);

} // namespace TAVO::Physics
