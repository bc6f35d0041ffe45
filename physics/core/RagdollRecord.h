#pragma once
// What the ragdoll knows of the scene: the skeleton's joints and their animation, read from the
// scene graph once when a run starts (physics/scene/SceneRagdoll.h). Everything the simulation
// computes comes from this record alone.
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <cstddef>
#include <string>
#include <vector>

namespace TAVO::Physics {

// The most joints a ragdoll takes: the engine's 1024 bodies less the ground.
inline constexpr std::size_t MaxRagdollJoints = 1023;

struct RagdollJoint {
    std::string uuid;
    std::string name;
    int parent = -1;            // index in the record, always below the joint's own; -1 for the root
    Math::Mat4x4 world;         // "WorldTransform" (W)
    Math::Mat4x4 parentWorld;   // "ParentWorldTransform" (P)
    Math::Mat4x4 local;         // "InternalLTMatrix": the pose of a joint without animation
    // The local values an animation component without a curve keeps.
    Math::Vec3 translation;     // "TransX", "TransY", "TransZ"
    Math::Vec3 scale{1.0, 1.0, 1.0};
    Math::Vec3 eulerDegrees;    // the angles of the node that drives "Rotation", when there is one
    Math::Quaternion rotation;  // "Rotation", for a joint whose rotation has no curve
};

// One sampled key of an animated joint, in single precision as the engine keeps it.
struct RagdollKeyframe {
    float time = 0.0f; // seconds
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float translation[3] = {0.0f, 0.0f, 0.0f};
};

struct AnimatedJoint {
    int joint = 0; // index in the record
    std::vector<RagdollKeyframe> keyframes; // ascending times, at least one
};

struct RagdollRecord {
    // Depth-first pre-order from the skeleton's root: a joint's whole subtree follows it.
    std::vector<RagdollJoint> joints;
    std::vector<AnimatedJoint> animation; // in joint order
    float duration = 0.0f;                // seconds: the last key of the first animated joint

    bool Empty() const { return joints.empty(); }
};

} // namespace TAVO::Physics
