/*
 * Stands in for a physics engine: calls are written to a shared log while a small list of body
 * states is moved by velocity alone. CreateWorld must precede AddBody, since it empties both the
 * logged bodies and the states; the index AddBody returns is then the key for GetBody and
 * SetVelocities. Step advances the states, and GetBody reads them back. The log is held through a
 * shared pointer, so a test can keep reading it after the backend is gone.
 */
#include "tests/physics/RecordingBackend.h"

#include "core/math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Testing {

using namespace Physics;

int BackendLog::Count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void RecordingBackend::CreateWorld(const WorldSettings& settings)
{
    log->calls.push_back("CreateWorld");
    log->world = settings;
    // Calls, steps and velocitySets are not reset here, so they run on across several worlds.
    log->bodies.clear();
    log->constraints.clear();
    states.clear();
}

void RecordingBackend::AddGround(const GroundSettings& settings)
{
    log->calls.push_back("AddGround");
    log->ground = settings;
}

void RecordingBackend::RemoveGround()
{
    log->calls.push_back("RemoveGround");
}

int RecordingBackend::AddBody(const BodySettings& settings)
{
    log->calls.push_back("AddBody");
    log->bodies.push_back(settings);
    BodyState state;
    state.position = settings.position;
    state.rotation = settings.rotation;
    states.push_back(state);
    // Indices count from 0 in order of adding: the third body gets 2.
    return static_cast<int>(states.size()) - 1;
}

void RecordingBackend::AddConstraint(const ConstraintSettings& settings)
{
    log->calls.push_back("AddConstraint");
    log->constraints.push_back(settings);
}

BodyState RecordingBackend::GetBody(int body) const
{
    // An index outside the added bodies throws std::out_of_range.
    return states.at(static_cast<std::size_t>(body));
}

void RecordingBackend::SetVelocities(int body, const Float3& linear, const Float3& angular)
{
    // Velocity sets are only counted, not put in calls, so Count("SetVelocities") stays 0.
    ++log->velocitySets;
    BodyState& state = states.at(static_cast<std::size_t>(body));
    state.linearVelocity = linear;
    state.angularVelocity = angular;
}

void RecordingBackend::Step(float timeStep)
{
    log->calls.push_back("Step");
    ++log->steps;
    for (BodyState& state : states) {
        state.position.x += state.linearVelocity.x * timeStep;
        state.position.y += state.linearVelocity.y * timeStep;
        state.position.z += state.linearVelocity.z * timeStep;
        const Math::Vec3 w(state.angularVelocity.x, state.angularVelocity.y, state.angularVelocity.z);
        const double angle = w.Length() * timeStep;
        // A body without spin keeps its rotation; going on would divide by a zero length below.
        if (angle == 0.0)
            continue;
        // Scales w to the quaternion's vector part: w = (0, 0, 2) over 0.5 s gives an angle of 1
        // and a z of sin(0.5), about 0.479.
        const Math::Vec3 axis = w.Scale(std::sin(angle / 2.0) / w.Length());
        const Math::Quaternion turn(axis.x, axis.y, axis.z, std::cos(angle / 2.0));
        Math::Quaternion q = turn.Multiply({state.rotation.x, state.rotation.y, state.rotation.z, state.rotation.w});
        q.Normalize();
        state.rotation = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                          static_cast<float>(q.w)};
    }
}

void RecordingBackend::DestroyWorld()
{
    log->calls.push_back("DestroyWorld");
    // Only the states go: the logged bodies and constraints can still be inspected afterwards.
    states.clear();
}

} // namespace TAVO::Testing
