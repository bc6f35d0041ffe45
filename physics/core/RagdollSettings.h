#pragma once
// The ragdoll's parts as the engine gets them, computed from the record alone: one capsule body per
// joint and one swing-twist constraint per joint below the root.
//
// Body i stands at joint i's world position, turned as its world matrix without the scale; its
// capsule (radius 0.01, density 1000) has the length L of the joint's bone, the distance from the
// joint to the origin of its "ParentWorldTransform", as its cylinder height. The constraint of joint i
// sits at the joint's position, its twist axis along the bone toward the parent (a bone of length 0
// takes its parent bone's axis, else +Y), its plane axis (0, 0, 1) made perpendicular to the twist
// axis ((1, 0, 0) for a bone along Z), so that every constraint frame is orthonormal.
//
// Stabilisation, so that the solver is not asked to hold a heavy part on a light one: walking from the
// root, each part's mass is brought within a factor 2 of its parent's, its inertia scaled with it, and
// each principal moment raised to at least a tenth of the part's largest.
//
// Constraint order: constraints nearer the root get a higher priority (base priority 0 for the
// deepest), and the constraints go into the world by ascending priority, so that the ones that carry
// the most of the skeleton are solved last in every pass.
#include "physics/backend/PhysicsBackend.h"
#include "physics/core/RagdollRecord.h"

#include <numbers>
#include <vector>

namespace TAVO::Physics {

inline constexpr float CapsuleRadius = 0.01f;
inline constexpr float BodyDensity = 1000.0f;
inline constexpr float MaxLinearVelocity = 10.0f;
inline constexpr float MaxAngularVelocity = 0.25f * std::numbers::pi_v<float> * 60.0f;
// Masses of linked parts differ by at most this factor after stabilisation.
inline constexpr double MaxMassRatio = 2.0;
// No principal moment of a part falls below this share of its largest.
inline constexpr double MinInertiaShare = 0.1;

struct RagdollSettings {
    std::vector<BodySettings> bodies;            // in joint order
    std::vector<ConstraintSettings> constraints; // in the order they go into the world
    std::vector<int> priorities;                 // of each constraint
    std::vector<int> bodyConstraint;             // per body: its constraint's place, -1 for the root
};

// The capsule's mass and principal moments (about its local axes; Y is its length) at BodyDensity.
void CapsuleMassProperties(float radius, float cylinderHeight, float& mass, Float3& inertia);

// Every body gets the motion type (BodySettings::motionType).
RagdollSettings MakeRagdollSettings(const RagdollRecord& record, int motionType);

} // namespace TAVO::Physics
