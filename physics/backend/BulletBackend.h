#pragma once
// The physics backend on Bullet (single precision): one btDiscreteDynamicsWorld, single-threaded,
// stepped with stepSimulation(timeStep, 1, timeStep). Capsules are btCapsuleShape (along local Y);
// the swing-twist limits are btConeTwistConstraint with the frame's X as the twist axis. Bullet's
// headers stay in the .cpp.
#include "physics/backend/PhysicsBackend.h"

#include <memory>

namespace TAVO::Physics {

class BulletBackend final : public PhysicsBackend {
public:
    BulletBackend();
    ~BulletBackend() override;

    void CreateWorld(const WorldSettings& settings) override;
    void AddGround(const GroundSettings& settings) override;
    void RemoveGround() override;
    int AddBody(const BodySettings& settings) override;
    void AddConstraint(const ConstraintSettings& settings) override;
    int BodyCount() const override;
    BodyState GetBody(int body) const override;
    void SetVelocities(int body, const Float3& linear, const Float3& angular) override;
    void Step(float timeStep) override;
    void DestroyWorld() override;

private:
    struct World;
    std::unique_ptr<World> world;
};

} // namespace TAVO::Physics
