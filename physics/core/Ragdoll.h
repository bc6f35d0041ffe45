#pragma once
// A ragdoll living in a backend's world: made from its settings (bodies in joint order, then the
// constraints in the settings' order), driven toward targets, stepped, and read back. The velocity
// caps are ours: every velocity the ragdoll sets, and every one a step leaves, stays within
// MaxLinearVelocity and MaxAngularVelocity. The backend must outlive the ragdoll.
#include "physics/backend/PhysicsBackend.h"
#include "physics/core/PoseSampler.h"
#include "physics/core/RagdollSettings.h"

#include <vector>

namespace TAVO::Physics {

class Ragdoll {
public:
    Ragdoll(PhysicsBackend& backend, const RagdollSettings& settings);

    std::size_t Size() const { return bodies.size(); }
    // Kinematic driving: each body gets the velocities that take it to its target (one per body) in
    // timeStep seconds.
    void DriveTo(const std::vector<BodyTarget>& targets, float timeStep);
    // gravity × timeStep onto every body's linear velocity.
    void AddGravity(const Float3& gravity, float timeStep);
    // One step of the world.
    void Step(float timeStep);
    // The bodies' world matrices (row-vector form: rotation rows, translation in row 3), in joint order.
    std::vector<Math::Mat4x4> BodyMatrices() const;
    std::vector<BodyState> States() const;

private:
    // Sets the velocities, capped.
    void SetCapped(int body, Float3 linear, Float3 angular);

    PhysicsBackend& backend;
    std::vector<int> bodies;
};

// The angular velocity (axis × angle / timeStep, world space) that turns `from` into `to`.
Math::Vec3 AngularVelocityBetween(const Math::Quaternion& from, const Math::Quaternion& to, double timeStep);

} // namespace TAVO::Physics
