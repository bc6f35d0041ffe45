#pragma once
// The one seam between the ragdoll and a rigid-body engine. The ragdoll decides every setting (the
// shapes, masses and inertia, limits, order of the constraints, the velocities that drive it); the
// backend only creates what it is told, in the order it is told, steps, and reports the bodies.
// Values are single precision, as the engine keeps them; positions and rotations are in world space,
// rotations are unit quaternions (x, y, z, w). Bodies are numbered 0, 1, … in the order AddBody was
// called. One world at a time; every call other than CreateWorld needs one.
#include <numbers>

namespace TAVO::Physics {

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct WorldSettings {
    Float3 gravity{0.0f, -9.81f, 0.0f};
    int maxBodies = 1024;
};

// A static box; its top face lies in the plane y = 0 with the defaults.
struct GroundSettings {
    Float3 halfExtents{100.0f, 1.0f, 100.0f};
    float margin = 0.05f;
    Float3 position{0.0f, -1.0f, 0.0f};
    float friction = 0.2f;
    float restitution = 0.0f;
};

// A capsule along the body's local Y: a cylinder of 2 × halfHeight between two half spheres.
struct BodySettings {
    Float3 position;
    Float4 rotation;
    float radius = 0.01f;
    float halfHeight = 0.0f;
    float mass = 0.0f;
    Float3 inertia; // principal moments about the body's local axes
    float friction = 0.2f;
    float restitution = 0.0f;
    float linearDamping = 0.05f;
    float angularDamping = 0.05f;
    bool allowSleeping = true;
    int motionType = 2; // 0 static, 1 kinematic (moved by its velocities only), 2 dynamic
};

// A swing-twist limit between two bodies, given in world space: the twist axis is the frame's X,
// the plane axis its Y (perpendicular to X), the normal axis their cross product. The swing is a
// cone of the two half angles; the twist turns within [twistMin, twistMax]. The two bodies never
// collide with each other.
struct ConstraintSettings {
    int parentBody = -1;
    int childBody = -1;
    Float3 position;
    Float3 twistAxis;
    Float3 planeAxis;
    float normalHalfConeAngle = std::numbers::pi_v<float> / 2.0f;
    float planeHalfConeAngle = std::numbers::pi_v<float> / 2.0f;
    float twistMin = -std::numbers::pi_v<float> / 4.0f;
    float twistMax = std::numbers::pi_v<float> / 4.0f;
};

struct BodyState {
    Float3 position;
    Float4 rotation;
    Float3 linearVelocity;
    Float3 angularVelocity;
};

class PhysicsBackend {
public:
    virtual ~PhysicsBackend() = default;
    // A new empty world; a world made before is destroyed first.
    virtual void CreateWorld(const WorldSettings& settings) = 0;
    virtual void AddGround(const GroundSettings& settings) = 0;
    // Removes and destroys the ground; nothing when there is none.
    virtual void RemoveGround() = 0;
    // Adds a body, active, and answers its number.
    virtual int AddBody(const BodySettings& settings) = 0;
    virtual void AddConstraint(const ConstraintSettings& settings) = 0;
    virtual int BodyCount() const = 0;
    virtual BodyState GetBody(int body) const = 0;
    // Wakes the body and gives it these velocities.
    virtual void SetVelocities(int body, const Float3& linear, const Float3& angular) = 0;
    // Advances the world by one step of timeStep seconds.
    virtual void Step(float timeStep) = 0;
    // Destroys the world with everything in it; nothing when there is none.
    virtual void DestroyWorld() = 0;
};

} // namespace TAVO::Physics
