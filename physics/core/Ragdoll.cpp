/*
 * Steers a set of backend bodies toward a pose by setting their velocities, not their positions,
 * so that contacts and joint limits can still act during the step. For each step DriveTo comes
 * first, then AddGravity, which adds to the velocities DriveTo has set, then Step. Velocities are
 * written through SetCapped, which shortens them but keeps their direction.
 */
#include "physics/core/Ragdoll.h"

#include "physics/core/FloatConversions.h"

#include <cmath>

namespace TAVO::Physics {

using Math::Quaternion;
using Math::Vec3;

namespace {

// v shortened to `limit` when longer.
Float3 Capped(const Float3& v, float limit)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negation so that a NaN length also returns v unchanged. With a limit of 2.5,
    // (3, 4, 0) has length 5 and becomes (1.5, 2, 0).
    if (!(length > limit))
        return v;
    const float s = limit / length;
    return {v.x * s, v.y * s, v.z * s};
}

bool Longer(const Float3& v, float limit)
{
    return v.x * v.x + v.y * v.y + v.z * v.z > limit * limit;
}

} // namespace

Vec3 AngularVelocityBetween(const Quaternion& from, const Quaternion& to, double timeStep)
{
    // The turn applied after `from` that gives `to`, the short way round.
    Quaternion delta = to.Multiply(from.Conjugate());
    // A quaternion and its negative are the same rotation; choosing w >= 0 keeps the angle within
    // half a turn.
    if (delta.w < 0.0)
        delta.Negate();
    const Vec3 v(delta.x, delta.y, delta.z);
    const double s = v.Length();
    // No turn means no axis, and the division below would be by zero.
    if (s == 0.0)
        return {};
    // s is the sine of the half angle and w its cosine. A quarter turn has both near 0.707, so the
    // angle is π/2, and over 1/60 s the speed is about 94.2 rad/s before any cap.
    const double angle = 2.0 * std::atan2(s, delta.w);
    return v.Scale(angle / (s * timeStep));
}

Ragdoll::Ragdoll(PhysicsBackend& backend, const RagdollSettings& settings) : backend(backend)
{
    bodies.reserve(settings.bodies.size());
    for (const BodySettings& body : settings.bodies)
        bodies.push_back(backend.AddBody(body));
    for (const ConstraintSettings& constraint : settings.constraints) {
        ConstraintSettings placed = constraint;
        // Constraints name bodies by their place in the settings, while the backend has its own
        // numbers: if it already held three bodies, body 0 here would be number 3.
        placed.parentBody = bodies[static_cast<std::size_t>(constraint.parentBody)];
        placed.childBody = bodies[static_cast<std::size_t>(constraint.childBody)];
        backend.AddConstraint(placed);
    }
}

void Ragdoll::SetCapped(int body, Float3 linear, Float3 angular)
{
    backend.SetVelocities(body, Capped(linear, MaxLinearVelocity), Capped(angular, MaxAngularVelocity));
}

void Ragdoll::DriveTo(const std::vector<BodyTarget>& targets, float timeStep)
{
    for (std::size_t i = 0; i < bodies.size() && i < targets.size(); ++i) {
        const BodyState state = backend.GetBody(bodies[i]);
        // A gap of 0.01 over 1/60 s gives a speed of 0.6. A gap too large for the cap is closed
        // over several steps.
        const Vec3 linear = targets[i].position.Subtract(ToVec3(state.position)).Scale(1.0 / timeStep);
        const Vec3 angular = AngularVelocityBetween(ToQuaternion(state.rotation), targets[i].rotation, timeStep);
        SetCapped(bodies[i], ToFloat3(linear), ToFloat3(angular));
    }
}

void Ragdoll::AddGravity(const Float3& gravity, float timeStep)
{
    for (const int body : bodies) {
        const BodyState state = backend.GetBody(body);
        // With the default gravity and a step of 1/60 s, this adds about -0.1635 to the vertical
        // velocity.
        const Float3 linear{state.linearVelocity.x + gravity.x * timeStep, state.linearVelocity.y + gravity.y * timeStep,
                            state.linearVelocity.z + gravity.z * timeStep};
        SetCapped(body, linear, state.angularVelocity);
    }
}

void Ragdoll::Step(float timeStep)
{
    backend.Step(timeStep);
    // Only bodies over a cap are touched: setting velocities wakes a body that has gone to sleep.
    for (const int body : bodies) {
        const BodyState state = backend.GetBody(body);
        if (Longer(state.linearVelocity, MaxLinearVelocity) || Longer(state.angularVelocity, MaxAngularVelocity))
            SetCapped(body, state.linearVelocity, state.angularVelocity);
    }
}

std::vector<BodyState> Ragdoll::States() const
{
    std::vector<BodyState> states;
    states.reserve(bodies.size());
    for (const int body : bodies)
        states.push_back(backend.GetBody(body));
    return states;
}

std::vector<Math::Mat4x4> Ragdoll::BodyMatrices() const
{
    std::vector<Math::Mat4x4> matrices;
    matrices.reserve(bodies.size());
    for (const BodyState& state : States()) {
        Quaternion rotation = ToQuaternion(state.rotation);
        // The scale is one, since bodies have none; the caller applies the joints' own scales.
        matrices.push_back(Math::Mat4x4::ComposeSRT(Vec3(1.0, 1.0, 1.0), rotation.ToMat4x4(), ToVec3(state.position)));
    }
    return matrices;
}

} // namespace TAVO::Physics
