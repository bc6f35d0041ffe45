/*
 * Carries out the backend's calls on a Bullet world held in one World object, which owns the
 * engine parts, shapes, motion states, bodies and constraints. Bullet itself keeps only raw
 * pointers to these, so objects are taken out of the dynamics world before they are freed. A
 * body's number is its index in the bodies vector, which only grows while a world lives, so
 * numbers stay valid until the world is replaced or destroyed. Calls made without a world do
 * nothing or return an empty result.
 */
#include "physics/backend/BulletBackend.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace TAVO::Physics {

namespace {

btVector3 ToBt(const Float3& v)
{
    return {v.x, v.y, v.z};
}

btQuaternion ToBt(const Float4& q)
{
    return {q.x, q.y, q.z, q.w};
}

Float3 FromBt(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

Float4 FromBt(const btQuaternion& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}

// A world-space frame (X twist, Y plane, Z normal) seen from the body.
btTransform LocalFrame(const btRigidBody& body, const btVector3& position, const btVector3& twist, const btVector3& plane)
{
    const btVector3 normal = twist.cross(plane);
    // Columns are the frame's axes.
    const btMatrix3x3 basis(twist.x(), plane.x(), normal.x(), twist.y(), plane.y(), normal.y(), twist.z(), plane.z(),
                            normal.z());
    // Both bodies of a constraint get the same world frame through their own inverse transforms,
    // so the joint starts with no swing or twist. For an unrotated body at (0, 1, 0), a joint at
    // (0, 1.5, 0) has the local origin (0, 0.5, 0).
    return body.getCenterOfMassTransform().inverse() * btTransform(basis, position);
}

} // namespace

// Member order matters: dynamics points at the four members above it and must be destroyed before
// them. Among the owned objects, destruction runs in reverse, so constraints go before bodies, and
// bodies before their motion states and shapes.
struct BulletBackend::World {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
    int maxBodies = 0;

    std::unique_ptr<btCollisionShape> groundShape;
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motionStates;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;

    // The owned objects are destroyed before dynamics is, so they are detached here while both
    // sides still exist. Constraints come first because removing one also updates the two bodies
    // it links.
    ~World()
    {
        for (auto& constraint : constraints)
            dynamics.removeConstraint(constraint.get());
        for (auto& body : bodies)
            dynamics.removeRigidBody(body.get());
        if (ground)
            dynamics.removeRigidBody(ground.get());
    }
};

BulletBackend::BulletBackend() = default;

BulletBackend::~BulletBackend() = default;

void BulletBackend::CreateWorld(const WorldSettings& settings)
{
    // Frees the old world before the new one is built, so the two never exist together.
    world.reset();
    world = std::make_unique<World>();
    world->dynamics.setGravity(ToBt(settings.gravity));
    world->maxBodies = settings.maxBodies;
}

void BulletBackend::AddGround(const GroundSettings& settings)
{
    if (!world)
        return;
    // A second call replaces the ground instead of adding another.
    RemoveGround();
    world->groundShape = std::make_unique<btBoxShape>(ToBt(settings.halfExtents));
    // A btBoxShape keeps its outer size when the margin changes, so the top face stays at
    // position.y + halfExtents.y, which is -1 + 1 = 0 with the defaults.
    world->groundShape->setMargin(settings.margin);
    // Zero mass makes the body static in Bullet. Without a motion state, the start transform below
    // places it.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, world->groundShape.get());
    info.m_startWorldTransform.setIdentity();
    info.m_startWorldTransform.setOrigin(ToBt(settings.position));
    info.m_friction = settings.friction;
    info.m_restitution = settings.restitution;
    world->ground = std::make_unique<btRigidBody>(info);
    world->dynamics.addRigidBody(world->ground.get());
}

void BulletBackend::RemoveGround()
{
    if (!world || !world->ground)
        return;
    // The body leaves the world before it is freed, and the shape it points to is freed last.
    world->dynamics.removeRigidBody(world->ground.get());
    world->ground.reset();
    world->groundShape.reset();
}

int BulletBackend::AddBody(const BodySettings& settings)
{
    // The ground counts toward maxBodies: with the default of 1024 and a ground, 1023 bodies fit
    // and the next call returns -1.
    if (!world || static_cast<int>(world->bodies.size()) + (world->ground ? 1 : 0) >= world->maxBodies)
        return -1;
    // Bullet's capsule height is the cylinder alone, without the caps: a half height of 0.1 and a
    // radius of 0.05 give a height of 0.2 and a total length of 0.3.
    auto shape = std::make_unique<btCapsuleShape>(settings.radius, 2.0f * settings.halfHeight);
    const btTransform start(ToBt(settings.rotation), ToBt(settings.position));
    auto motionState = std::make_unique<btDefaultMotionState>(start);
    const bool dynamic = settings.motionType == 2;
    // Bullet treats zero mass as immovable, so static and kinematic bodies get neither mass nor
    // inertia, whatever the settings say.
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? settings.mass : 0.0f, motionState.get(), shape.get(),
                                                  dynamic ? ToBt(settings.inertia) : btVector3(0, 0, 0));
    info.m_friction = settings.friction;
    info.m_restitution = settings.restitution;
    info.m_linearDamping = settings.linearDamping;
    info.m_angularDamping = settings.angularDamping;
    auto body = std::make_unique<btRigidBody>(info);
    if (settings.motionType == 1)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // The capsules are thin: a body that moves more than its radius in a step is swept, so that it
    // cannot pass into the ground between two steps.
    body->setCcdMotionThreshold(settings.radius);
    body->setCcdSweptSphereRadius(settings.radius);
    if (!settings.allowSleeping)
        body->setActivationState(DISABLE_DEACTIVATION);
    world->dynamics.addRigidBody(body.get());
    // Moving the unique_ptr leaves the object where it is on the heap, so the pointers Bullet
    // already holds stay valid.
    world->shapes.push_back(std::move(shape));
    world->motionStates.push_back(std::move(motionState));
    world->bodies.push_back(std::move(body));
    return static_cast<int>(world->bodies.size()) - 1;
}

void BulletBackend::AddConstraint(const ConstraintSettings& settings)
{
    if (!world)
        return;
    const int count = static_cast<int>(world->bodies.size());
    // This also turns away the -1 that AddBody returns for a body it refused.
    if (settings.parentBody < 0 || settings.parentBody >= count || settings.childBody < 0 || settings.childBody >= count)
        return;
    btRigidBody& parent = *world->bodies[static_cast<std::size_t>(settings.parentBody)];
    btRigidBody& child = *world->bodies[static_cast<std::size_t>(settings.childBody)];
    const btVector3 position = ToBt(settings.position);
    const btVector3 twist = ToBt(settings.twistAxis);
    const btVector3 plane = ToBt(settings.planeAxis);
    auto constraint = std::make_unique<btConeTwistConstraint>(parent, child, LocalFrame(parent, position, twist, plane),
                                                              LocalFrame(child, position, twist, plane));
    // Bullet's twist span is symmetric: the middle of the range is the frame's own twist.
    const float twistSpan = 0.5f * (settings.twistMax - settings.twistMin);
    constraint->setLimit(settings.planeHalfConeAngle, settings.normalHalfConeAngle, twistSpan);
    // The true turns off collisions between the two linked bodies, which would otherwise push
    // apart where they meet at the joint.
    world->dynamics.addConstraint(constraint.get(), true);
    world->constraints.push_back(std::move(constraint));
}

int BulletBackend::BodyCount() const
{
    return world ? static_cast<int>(world->bodies.size()) : 0;
}

BodyState BulletBackend::GetBody(int body) const
{
    BodyState state;
    // An unknown number gives the default state: the origin, no rotation and no velocity.
    if (!world || body < 0 || body >= BodyCount())
        return state;
    const btRigidBody& rigid = *world->bodies[static_cast<std::size_t>(body)];
    // Taken from the body and not from its motion state, which Bullet may fill with an
    // interpolated transform.
    const btTransform& transform = rigid.getCenterOfMassTransform();
    state.position = FromBt(transform.getOrigin());
    state.rotation = FromBt(transform.getRotation());
    state.linearVelocity = FromBt(rigid.getLinearVelocity());
    state.angularVelocity = FromBt(rigid.getAngularVelocity());
    return state;
}

void BulletBackend::SetVelocities(int body, const Float3& linear, const Float3& angular)
{
    if (!world || body < 0 || body >= BodyCount())
        return;
    btRigidBody& rigid = *world->bodies[static_cast<std::size_t>(body)];
    // Bullet does not move sleeping bodies, and setting a velocity alone does not wake them.
    rigid.activate(true);
    rigid.setLinearVelocity(ToBt(linear));
    rigid.setAngularVelocity(ToBt(angular));
}

void BulletBackend::Step(float timeStep)
{
    if (world)
        world->dynamics.stepSimulation(timeStep, 1, timeStep);
}

void BulletBackend::DestroyWorld()
{
    world.reset();
}

} // namespace TAVO::Physics
