// The ragdoll in Bullet: a character left to itself falls onto the ground and comes to rest; a keyed
// run stays finite and repeats bit for bit; the first targets stand exactly where the bodies were
// built, also under a moved and scaled character.
#include "tests/physics/RagdollFixture.h"

#include "physics/TAVOPhysics.h"
#include "physics/backend/BulletBackend.h"
#include "physics/core/PoseSampler.h"
#include "physics/core/Ragdoll.h"
#include "physics/scene/SceneRagdoll.h"

#include "scenegraph/core/SGBaseNode.h"

#include "core/Globals.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace TAVO::Testing {

using namespace Physics;
using Math::Mat4x4;
using SG::SceneGraph;

namespace {

// Puts a generated character into a fresh scene and simulates it with the real engine, either
// through a whole TAVOPhysics run or through a Ragdoll the test steps itself.
class BulletRagdollTest : public RagdollSceneTest {
protected:
    // The 65-joint character in the scene, its skeleton node's UUID.
    std::string ImportCharacter(const Math::Vec3& at = {}, double scale = 1.0)
    {
        // The placement goes on the character's transform above the joints, so UpdateWorld has to
        // follow it to carry offset and scale into the joints' world matrices before the import.
        Character = BuildCharacter(65, 3, 1);
        Character.transform->SetTranslation(at);
        Character.transform->SetScale({scale, scale, scale});
        Character.transform->UpdateWorld(Mat4x4());
        Import(Character.Objects());
        return SkeletonOf(Character.skeleton.joints.front());
    }
    RagdollRecord Read(const std::string& skeleton)
    {
        RagdollRecord record;
        std::scoped_lock lock(GlobalSceneMutex);
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_EQ(ReadSkeleton(*Graph, skeleton, record), SkeletonRead::Read);
        return record;
    }
    // Every joint keyed: the root rising, the limbs bending.
    void KeyMotion()
    {
        const auto& joints = Character.skeleton.joints;
        // Only part of the skeleton gets rotation curves: the loop below starts at joint 1 and
        // goes in threes, so joints 1, 4, ... 64 bend, 22 of the 65.
        Key(Uuid(joints.front()), "TransY", {{0.0, 1.0}, {24.0, 1.5}});
        for (std::size_t i = 1; i < joints.size(); i += 3)
            Key(RotationDriver(Uuid(joints[i])), "RotZ", {{0.0, 0.0}, {12.0, 40.0}, {24.0, -20.0}});
    }
    std::vector<Mat4x4> PhysicsMatrices()
    {
        // Filled in the order of Character.skeleton.joints, which lets the caller compare entry i
        // with joint i.
        std::vector<Mat4x4> matrices;
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& joint : Character.skeleton.joints)
            matrices.push_back(Node(Uuid(joint))->StoredValueOf<Mat4x4>("WorldPhysicsTransform"));
        return matrices;
    }
    void RunWithBullet()
    {
        // A new simulation for each call, so a second run can inherit state only through the
        // scene.
        auto physics = MakeRagdollSimulation();
        const std::string skeleton = SkeletonOf(Character.skeleton.joints.front());
        {
            std::scoped_lock lock(GlobalSceneMutex);
            physics->Init();
            physics->AddSkeleton(skeleton, 2);
        }
        // Called without the scene mutex held, and on this thread, so the run is over when
        // Shutdown follows.
        physics->SimulateThread();
        std::scoped_lock lock(GlobalSceneMutex);
        physics->Shutdown();
    }

    CharacterScene Character;
};

bool Finite(const Mat4x4& m)
{
    for (const double e : m.m)
        if (!std::isfinite(e))
            return false;
    return true;
}

float Speed(const Float3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST_F(BulletRagdollTest, AnUndrivenCharacterFallsOntoTheGroundAndComesToRest)
{
    const RagdollRecord record = Read(ImportCharacter());
    ASSERT_EQ(record.joints.size(), 65u);
    // Declared before the ragdoll that is built on it, so it is destroyed after it. World and
    // ground exist before the first body is added.
    BulletBackend backend;
    backend.CreateWorld({});
    backend.AddGround({});
    Ragdoll ragdoll(backend, MakeRagdollSettings(record, 2));
    float highestAtStart = -std::numeric_limits<float>::infinity();
    for (const BodyState& state : ragdoll.States())
        highestAtStart = std::max(highestAtStart, state.position.y);

    // While the tree lands, its weight may press a body into the ground for a moment; it never
    // passes through, and at rest every body lies on top.
    float lowestWhileFalling = std::numeric_limits<float>::infinity();
    for (int step = 0; step < 600; ++step) { // 10 simulated seconds
        // DriveTo is not called here, so no target holds the bodies up.
        ragdoll.Step(StepTime);
        for (const BodyState& state : ragdoll.States())
            lowestWhileFalling = std::min(lowestWhileFalling, state.position.y);
    }
    EXPECT_GT(lowestWhileFalling, -0.25f);
    float lowest = std::numeric_limits<float>::infinity();
    float highestAtEnd = -std::numeric_limits<float>::infinity();
    for (const BodyState& state : ragdoll.States()) {
        // At rest means slow, not motionless: the solver may leave a small remainder of speed.
        EXPECT_LT(Speed(state.linearVelocity), 0.05f);
        lowest = std::min(lowest, state.position.y);
        highestAtEnd = std::max(highestAtEnd, state.position.y);
    }
    for (const Mat4x4& m : ragdoll.BodyMatrices())
        EXPECT_TRUE(Finite(m));
    EXPECT_GE(lowest, -0.05f); // on the ground
    EXPECT_LT(lowest, 0.05f);
    EXPECT_LT(highestAtEnd, 0.5f * highestAtStart); // the tree fell over
}

TEST_F(BulletRagdollTest, AKeyedRunStaysFiniteAndRepeatsBitForBit)
{
    ImportCharacter();
    KeyMotion();
    RunWithBullet();
    const auto first = PhysicsMatrices();
    RunWithBullet();
    const auto second = PhysicsMatrices();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(Finite(first[i])) << i;
        // Compares the bytes, which is stricter than comparing values: 0.0 and -0.0 would already
        // differ.
        EXPECT_EQ(std::memcmp(first[i].m, second[i].m, sizeof first[i].m), 0) << i;
        // Without this, two runs that wrote nothing would pass as identical.
        EXPECT_FALSE(first[i].Equals(Character.skeleton.joints[i]->GetWorldTransform())) << i; // it moved
    }
}

TEST_F(BulletRagdollTest, UnderAMovedAndScaledCharacterTheFirstTargetsAreTheBodies)
{
    const std::string skeleton = ImportCharacter({5.0, 0.0, 0.0}, 0.01);
    const auto& joints = Character.skeleton.joints;
    // Keyed at rest: the root's height, every joint's rotation.
    Key(Uuid(joints.front()), "TransY", {{0.0, 1.0}, {24.0, 1.0}});
    // Both keys hold the same value, so the curves animate each joint without moving it away from
    // the pose the bodies are built in.
    for (const auto& joint : joints)
        Key(RotationDriver(Uuid(joint)), "RotX", {{0.0, 0.0}, {24.0, 0.0}});
    const RagdollRecord record = Read(skeleton);
    ASSERT_EQ(record.animation.size(), joints.size());
    BulletBackend backend;
    backend.CreateWorld({});
    backend.AddGround({});
    const Ragdoll ragdoll(backend, MakeRagdollSettings(record, 2));
    // Sampled one step in, not at time zero; as the keys are constant, the pose is still the one
    // at rest.
    const auto targets = TargetsOf(SamplePose(record, StepTime));
    const auto states = ragdoll.States();
    ASSERT_EQ(targets.size(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(record.joints[i].name);
        const BodyState& s = states[i];
        // The engine's state is single precision and the targets are double, hence a tolerance
        // instead of equality.
        EXPECT_LT(targets[i].position.Subtract({s.position.x, s.position.y, s.position.z}).Length(), 1e-4);
        const Math::Quaternion& q = targets[i].rotation;
        const double dot = q.x * s.rotation.x + q.y * s.rotation.y + q.z * s.rotation.z + q.w * s.rotation.w;
        // A quaternion and its negative are the same rotation, so a dot product of 1 or -1 means
        // agreement.
        EXPECT_NEAR(std::abs(dot), 1.0, 1e-4);
    }
}

} // namespace

} // namespace TAVO::Testing
