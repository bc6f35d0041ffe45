#pragma once
// A physics backend that records every call with its settings, for the ragdoll's orchestration.
// Its bodies move by their velocities alone (no contacts, no constraints): enough to see what the
// ragdoll asked for and what it read back.
#include "physics/backend/PhysicsBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

struct BackendLog {
    std::vector<std::string> calls; // "CreateWorld", "AddGround", "AddBody", ... in order
    Physics::WorldSettings world;
    Physics::GroundSettings ground;
    std::vector<Physics::BodySettings> bodies;
    std::vector<Physics::ConstraintSettings> constraints;
    int steps = 0;
    int velocitySets = 0;

    int Count(const std::string& call) const;
};

class RecordingBackend final : public Physics::PhysicsBackend {
public:
    explicit RecordingBackend(std::shared_ptr<BackendLog> log) : log(std::move(log)) {}

    void CreateWorld(const Physics::WorldSettings& settings) override;
    void AddGround(const Physics::GroundSettings& settings) override;
    void RemoveGround() override;
    int AddBody(const Physics::BodySettings& settings) override;
    void AddConstraint(const Physics::ConstraintSettings& settings) override;
    int BodyCount() const override { return static_cast<int>(states.size()); }
    Physics::BodyState GetBody(int body) const override;
    void SetVelocities(int body, const Physics::Float3& linear, const Physics::Float3& angular) override;
    void Step(float timeStep) override;
    void DestroyWorld() override;

private:
    std::shared_ptr<BackendLog> log;
    std::vector<Physics::BodyState> states;
};

} // namespace TAVO::Testing
