// The ragdoll run against a recording backend: what the record reads from the scene, which settings
// and calls reach the engine and in which order, how the animation's time runs, what is written back
// and what is left alone.
#include "tests/physics/RagdollFixture.h"
#include "tests/physics/RecordingBackend.h"

#include "physics/TAVOPhysics.h"
#include "physics/core/PoseSampler.h"
#include "physics/core/Ragdoll.h"

#include "scenegraph/core/SGBaseNode.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <thread>

namespace TAVO::Testing {

using namespace Physics;
using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;
using SG::SceneGraph;

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// Brings the engine's single-precision vectors into Vec3, whose arithmetic the comparisons use.
Vec3 V(const Float3& f)
{
    return {f.x, f.y, f.z};
}

// Runs TAVOPhysics with a backend that records the calls it gets in a shared log. Tests either
// call Start alone, to look at the record and the settings, or Run, to go through the whole life
// from Init to Shutdown.
class RagdollRunTest : public RagdollSceneTest {
protected:
    // A simulation on the recording backend.
    std::unique_ptr<TAVOPhysics> MakePhysics()
    {
        // The lambda holds its own reference to the log, so each backend it makes writes to the
        // same one. A test that wants an empty log has to assign to *Log; putting a new pointer in
        // Log would leave this simulation writing to the old one.
        return std::make_unique<TAVOPhysics>([log = Log] { return std::make_unique<RecordingBackend>(log); });
    }
    // Init and AddSkeleton as the frame calls them (scene mutex held).
    void Start(TAVOPhysics& physics, const std::string& skeleton)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        physics.Init();
        // An empty skeleton stands for a run started with nothing selected. The 2 passed on is the
        // motion type that each body is later expected to carry.
        if (!skeleton.empty())
            physics.AddSkeleton(skeleton, 2);
    }
    // A whole run on this thread; answers what it wrote on standard output.
    std::string Run(TAVOPhysics& physics, const std::string& skeleton)
    {
        Start(physics, skeleton);
        ::testing::internal::CaptureStdout();
        // Capturing begins after Start, so the answer holds only what the run itself prints. The
        // mutex is free during the run and taken again for Shutdown.
        physics.SimulateThread();
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::scoped_lock lock(GlobalSceneMutex);
        physics.Shutdown();
        return out;
    }
    Mat4x4 Physical(const std::shared_ptr<Base::BaseNode>& joint)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(Uuid(joint))->StoredValueOf<Mat4x4>("WorldPhysicsTransform");
    }
    std::vector<std::string> Names(const RagdollRecord& record)
    {
        std::vector<std::string> names;
        for (const RagdollJoint& joint : record.joints)
            names.push_back(joint.name);
        return names;
    }

    // Shared with the backends, so it can still be read after Shutdown has destroyed the world.
    std::shared_ptr<BackendLog> Log = std::make_shared<BackendLog>();
};

// A spine with a zero-length bone, an arm along Z and a hand along X.
BuiltJoints SpineAndArm()
{
    // World positions: Hips at height 1, Spine and Head both at 1.5, Arm 0.4 further along Z, Hand
    // another 0.3 along X. Each bone direction differs in a way the constraint axes must show.
    return BuildJoints({{"Hips", "", {0.0, 1.0, 0.0}},
                        {"Spine", "Hips", {0.0, 0.5, 0.0}},
                        {"Head", "Spine", {0.0, 0.0, 0.0}},
                        {"Arm", "Spine", {0.0, 0.0, 0.4}},
                        {"Hand", "Arm", {0.3, 0.0, 0.0}}});
}

bool IsIdentity(const Mat4x4& m)
{
    return m.Equals(Mat4x4());
}

TEST_F(RagdollRunTest, TheEngineGetsTheRagdollsSettingsInOrder)
{
    const BuiltJoints built = SpineAndArm();
    Import(built.Objects());
    auto physics = MakePhysics();
    // No run is needed: Init and AddSkeleton alone already pass the world, the ground, the bodies
    // and the constraints to the engine.
    Start(*physics, SkeletonOf(built.Find("Hips")));
    const RagdollRecord& record = physics->GetRecord();
    // Spine's two children come in the scene graph's order.
    const auto names = Names(record);
    ASSERT_TRUE(names == (std::vector<std::string>{"Hips", "Spine", "Head", "Arm", "Hand"}) ||
                names == (std::vector<std::string>{"Hips", "Spine", "Arm", "Hand", "Head"}))
        << ::testing::PrintToString(names);
    // Body i belongs to joint i of the record, so a name's place here is also its body index. The
    // assertion above guarantees that the names asked for below are present.
    const auto index = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };

    std::vector<std::string> expectedCalls{"CreateWorld", "AddGround"};
    expectedCalls.insert(expectedCalls.end(), 5, "AddBody");
    // Four constraints for five bodies, because the root has no parent to be tied to. They come
    // after the bodies, which they refer to by index.
    expectedCalls.insert(expectedCalls.end(), 4, "AddConstraint");
    EXPECT_EQ(Log->calls, expectedCalls);

    EXPECT_EQ(V(Log->world.gravity).Subtract(Vec3(0.0, -9.81, 0.0)).Length() < 1e-6, true);
    EXPECT_EQ(V(Log->ground.halfExtents).Subtract(Vec3(100.0, 1.0, 100.0)).Length(), 0.0);
    // A half height of 1 around a centre at -1 puts the top of the ground at height 0.
    EXPECT_EQ(V(Log->ground.position).Subtract(Vec3(0.0, -1.0, 0.0)).Length(), 0.0);
    EXPECT_FLOAT_EQ(Log->ground.margin, 0.05f);
    EXPECT_FLOAT_EQ(Log->ground.friction, 0.2f);
    EXPECT_FLOAT_EQ(Log->ground.restitution, 0.0f);

    // Bone lengths: to the character's origin, 0.5, 0 (a sphere), 0.4 along Z, 0.3 along X.
    const std::pair<const char*, float> halfHeights[] = {
        {"Hips", 0.5f}, {"Spine", 0.25f}, {"Head", 0.0f}, {"Arm", 0.2f}, {"Hand", 0.15f}};
    ASSERT_EQ(Log->bodies.size(), 5u);
    for (const auto& [name, halfHeight] : halfHeights) {
        const std::size_t i = index(name);
        const BodySettings& body = Log->bodies[i];
        SCOPED_TRACE(name);
        EXPECT_FLOAT_EQ(body.radius, 0.01f);
        // Half the bone's length: Arm's 0.4 gives 0.2, and Head, which sits on Spine, gives 0.
        EXPECT_NEAR(body.halfHeight, halfHeight, 1e-6);
        // The body is placed at the joint, not at the middle of the bone.
        EXPECT_LT(V(body.position).Subtract(record.joints[i].world.GetTranslation()).Length(), 1e-6);
        EXPECT_EQ(body.motionType, 2);
        EXPECT_FLOAT_EQ(body.friction, 0.2f);
        EXPECT_FLOAT_EQ(body.restitution, 0.0f);
        EXPECT_FLOAT_EQ(body.linearDamping, 0.05f);
        EXPECT_FLOAT_EQ(body.angularDamping, 0.05f);
        // Stabilised: within a factor 2 of the parent, no principal moment below a tenth of the largest.
        if (const int parent = record.joints[i].parent; parent >= 0) {
            // The parent's entry exists for any joint but the root, whose parent is negative.
            const float ratio = body.mass / Log->bodies[static_cast<std::size_t>(parent)].mass;
            EXPECT_GE(ratio, 0.5f - 1e-6f);
            EXPECT_LE(ratio, 2.0f + 1e-6f);
        }
        const float largest = std::max({body.inertia.x, body.inertia.y, body.inertia.z});
        // The small factor leaves room for single-precision rounding at exactly a tenth.
        EXPECT_GE(std::min({body.inertia.x, body.inertia.y, body.inertia.z}), 0.1f * largest * (1.0f - 1e-6f));
    }

    // Deepest constraints first: Hand (depth 3), then Head and Arm in joint order, then Spine. Every frame orthonormal,
    // its twist axis along the bone toward the parent (the zero-length Head takes Spine's).
    struct Expected {
        const char* child;
        Vec3 twist;
    };
    // Each axis points from the child back to its parent: Hand lies at +X from Arm, so its twist
    // axis is -X.
    std::vector<Expected> expected{{"Hand", {-1.0, 0.0, 0.0}}, {"Head", {0.0, -1.0, 0.0}}, {"Arm", {0.0, 0.0, -1.0}},
                                   {"Spine", {0.0, -1.0, 0.0}}};
    // Head and Arm are equally deep, so their joint order decides, and that follows the order the
    // scene graph gave Spine's children.
    if (index("Arm") < index("Head"))
        std::swap(expected[1], expected[2]);
    ASSERT_EQ(Log->constraints.size(), 4u);
    for (std::size_t c = 0; c < 4; ++c) {
        const ConstraintSettings& constraint = Log->constraints[c];
        const auto child = static_cast<std::size_t>(constraint.childBody);
        SCOPED_TRACE(expected[c].child);
        // A negative body index would become a huge number in the cast above and fail here, before
        // it is used to read the record.
        ASSERT_LT(child, record.joints.size());
        EXPECT_EQ(record.joints[child].name, expected[c].child);
        EXPECT_EQ(constraint.parentBody, record.joints[child].parent);
        EXPECT_LT(V(constraint.position).Subtract(record.joints[child].world.GetTranslation()).Length(), 1e-6);
        EXPECT_LT(V(constraint.twistAxis).Subtract(expected[c].twist).Length(), 1e-6);
        // Which perpendicular is chosen is left open; the test asks only for unit length and a
        // right angle to the twist axis.
        EXPECT_NEAR(V(constraint.planeAxis).Length(), 1.0, 1e-6);
        EXPECT_NEAR(V(constraint.planeAxis).Dot(V(constraint.twistAxis)), 0.0, 1e-6);
        EXPECT_FLOAT_EQ(constraint.normalHalfConeAngle, Pi / 2.0f);
        EXPECT_FLOAT_EQ(constraint.planeHalfConeAngle, Pi / 2.0f);
        EXPECT_FLOAT_EQ(constraint.twistMin, -Pi / 4.0f);
        EXPECT_FLOAT_EQ(constraint.twistMax, Pi / 4.0f);
    }
}

TEST_F(RagdollRunTest, JointsAreNumberedInPreOrderAndATransformBetweenJointsCutsItsSubtreeOff)
{
    // Made breadth first, so that creation order is not the pre-order.
    const BuiltJoints built = BuildJoints({{"Root", "", {0.0, 1.0, 0.0}},
                                           {"A", "Root", {0.2, 0.0, 0.0}},
                                           {"B", "Root", {-0.2, 0.0, 0.0}},
                                           {"A1", "A", {0.0, -0.3, 0.0}},
                                           {"B1", "B", {0.0, -0.3, 0.0}},
                                           {"Prop", "B1", {0.0, -0.1, 0.0}, true},
                                           {"Hidden", "Prop", {0.0, -0.1, 0.0}}});
    Import(built.Objects());
    auto physics = MakePhysics();
    // Nothing is keyed here, which is why Root can be compared with its unmoved world matrix
    // afterwards. A keyed run would step the bodies and let them fall.
    const std::string out = Run(*physics, SkeletonOf(built.Find("Root")));
    const auto names = Names(physics->GetRecord());
    // Root's two children may come in either order, but a child's whole subtree has to precede its
    // sibling.
    EXPECT_TRUE(names == (std::vector<std::string>{"Root", "A", "A1", "B", "B1"}) ||
                names == (std::vector<std::string>{"Root", "B", "B1", "A", "A1"}))
        << ::testing::PrintToString(names);
    EXPECT_NE(out.find("Simultation Done"), std::string::npos);
    // The run copies the world matrices in; the joint below the transform keeps its own.
    EXPECT_TRUE(Physical(built.Find("Root")).Equals(built.Find("Root")->GetWorldTransform()));
    // Hidden is a joint, but it hangs below the plain transform Prop and so is not in the record.
    // Its physics matrix keeps the identity.
    EXPECT_TRUE(IsIdentity(Physical(built.Find("Hidden"))));
}

TEST_F(RagdollRunTest, KeyframesTakeEveryCurvesKeyTimesAndComponentsWithoutACurveKeepTheJointsValues)
{
    const BuiltJoints built = BuildJoints({{"Hips", "", {0.0, 1.0, 0.0}}, {"Knee", "Hips", {0.0, -0.5, 0.0}}});
    Import(built.Objects());
    const std::string knee = Uuid(built.Find("Knee"));
    const std::string euler = RotationDriver(knee, 30.0, 0.0, 0.0);
    Key(knee, "TransX", {{0.0, 0.0}, {12.0, 0.1}});
    // The times 0 and 12 of TransX joined with 0, 6 and 12 of RotZ give three keyframes, in
    // ascending order although the keys were made as 6, 12, 0.
    Key(euler, "RotZ", {{6.0, 0.0}, {12.0, 45.0}, {0.0, 0.0}}); // frame 0 again: counted once
    auto physics = MakePhysics();
    Start(*physics, SkeletonOf(built.Find("Hips")));
    const RagdollRecord& record = physics->GetRecord();
    // Hips has no curve, so it gets no entry in the animation.
    ASSERT_EQ(record.animation.size(), 1u);
    const AnimatedJoint& animated = record.animation.front();
    EXPECT_EQ(record.joints[static_cast<std::size_t>(animated.joint)].name, "Knee");
    ASSERT_EQ(animated.keyframes.size(), 3u);
    // Frames 0, 6 and 12 at 24 frames per second.
    const float times[] = {0.0f, 0.25f, 0.5f};
    for (std::size_t k = 0; k < 3; ++k) {
        const RagdollKeyframe& key = animated.keyframes[k];
        EXPECT_FLOAT_EQ(key.time, times[k]);
        EXPECT_NEAR(key.translation[1], -0.5f, 1e-6); // TransY has no curve
        EXPECT_NEAR(key.translation[2], 0.0f, 1e-6);
    }
    // Only the last keyframe's X is checked, where the curve has a key of its own; at frame 6 it
    // has none.
    EXPECT_NEAR(animated.keyframes[2].translation[0], 0.1f, 1e-6);
    // RotX has no curve: it keeps its 30 degrees.
    const Quaternion q = Quaternion::FromEulerDegrees(30.0, 0.0, 45.0);
    const RagdollKeyframe& last = animated.keyframes[2];
    // The keyframe stores its rotation as x, y, z, w. The absolute value below accepts the negated
    // quaternion, which is the same rotation.
    const double dot = q.x * last.rotation[0] + q.y * last.rotation[1] + q.z * last.rotation[2] + q.w * last.rotation[3];
    EXPECT_NEAR(std::abs(dot), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(record.duration, 0.5f);
}

TEST_F(RagdollRunTest, ARotationOnlyAnimationAtRestLeavesThePoseOnTheSkeleton)
{
    // Under a moved, turned and scaled character, as imported skeletons often are.
    const BuiltJoints built = SpineAndArm();
    built.character->SetTranslation({5.0, 0.0, 0.0});
    built.character->SetRotation(Quaternion::FromEulerDegrees(0.0, 90.0, 0.0));
    built.character->SetScale({0.01, 0.01, 0.01});
    built.character->UpdateWorld(Mat4x4());
    Import(built.Objects());
    // Only rotations are keyed, at the angle the joints already have, so the translations in the
    // pose have to come from the joints themselves.
    for (const auto& node : built.nodes)
        Key(RotationDriver(Uuid(node)), "RotY", {{0.0, 0.0}, {24.0, 0.0}});
    auto physics = MakePhysics();
    Start(*physics, SkeletonOf(built.Find("Hips")));
    const RagdollRecord& record = physics->GetRecord();
    ASSERT_EQ(record.animation.size(), record.joints.size());
    // Half a second is frame 12, midway between the two keys, so the pose is interpolated and not
    // read from a key.
    const auto pose = SamplePose(record, 0.5f);
    for (std::size_t i = 0; i < record.joints.size(); ++i) {
        SCOPED_TRACE(record.joints[i].name);
        EXPECT_LT(pose[i].GetTranslation().Subtract(record.joints[i].world.GetTranslation()).Length(), 1e-6);
        // The whole matrix has to agree, so the character's turn and its scale of 0.01 must be in
        // the sampled pose too.
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(pose[i].m[e], record.joints[i].world.m[e], 1e-6);
    }
}

TEST_F(RagdollRunTest, CurvesCombineWithTheLayerBelowByTheLayersType)
{
    struct Case {
        int layerType;
        float expected; // below 2, weight 0.5, curve 4
    };
    // With the same three inputs, type 2 gives 4, while types 1, 3 and 7 keep the 2 that comes
    // from below.
    for (const Case c : {Case{1, 2.0f}, Case{2, 4.0f}, Case{3, 2.0f}, Case{7, 2.0f}}) {
        SCOPED_TRACE(c.layerType);
        // SetUp runs once for the test, not for each case, so the loop makes its own scene;
        // otherwise the layer changed in one case could reach the next.
        SceneGraph::NewScene();
        const BuiltJoints built = BuildJoints({{"Hips", "", {0.0, 1.0, 0.0}}});
        Import(built.Objects());
        const std::string hips = Uuid(built.Find("Hips"));
        // One key makes the curve 4 at any time, so the only keyframe shows the result of the
        // combination directly.
        const std::string curve = Key(hips, "TransX", {{0.0, 4.0}});
        {
            std::scoped_lock lock(GlobalSceneMutex);
            SG::SGBaseNode* layer = Node(Graph->GetAnimLayerAt(Graph->GetCurrentAnimStackFor(hips), 0));
            ASSERT_NE(layer, nullptr);
            layer->SetValueOf("AnimationLayerType", static_cast<Animation::AnimationLayerType>(c.layerType));
            layer->SetValueOf("Weight", 0.5);
            // The value that arrives from the layer below is set on the curve node itself.
            Node(curve)->SetValueOf("InVal", 2.0);
        }
        auto physics = MakePhysics();
        Start(*physics, SkeletonOf(built.Find("Hips")));
        ASSERT_EQ(physics->GetRecord().animation.size(), 1u);
        EXPECT_FLOAT_EQ(physics->GetRecord().animation.front().keyframes.front().translation[0], c.expected);
    }
}

TEST_F(RagdollRunTest, TheDurationIsTheLastKeyOfTheFirstAnimatedJointInSecondsOfTheTimelinesRate)
{
    struct Case {
        double fps;
        float duration;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Spine's last key at frame 12 gives 12 / 24 = 0.5 and 12 / 30 = 0.4 seconds. A rate of 0 or
    // NaN is expected to count as 24, not to divide by it.
    for (const Case c : {Case{24.0, 0.5f}, Case{30.0, 0.4f}, Case{0.0, 0.5f}, Case{nan, 0.5f}}) {
        SCOPED_TRACE(c.fps);
        SceneGraph::NewScene();
        const BuiltJoints built = BuildJoints(
            {{"Hips", "", {0.0, 1.0, 0.0}}, {"Spine", "Hips", {0.0, 0.3, 0.0}}, {"Neck", "Spine", {0.0, 0.3, 0.0}}});
        Import(built.Objects());
        // Has to come before Start, where key frames are turned into seconds.
        SetFPS(c.fps);
        Key(Uuid(built.Find("Spine")), "TransZ", {{0.0, 0.0}, {12.0, 0.0}});
        // Neck's last key would make 2 seconds at 24 frames per second. It must not count, because
        // Spine comes earlier in the record.
        Key(Uuid(built.Find("Neck")), "TransZ", {{0.0, 0.0}, {48.0, 0.0}});
        auto physics = MakePhysics();
        Start(*physics, SkeletonOf(built.Find("Hips")));
        EXPECT_FLOAT_EQ(physics->GetRecord().duration, c.duration);
    }
}

TEST_F(RagdollRunTest, OneFrameAt24FramesPerSecondTakesTwoStepsAndEndsOnTheThirdIncrement)
{
    const BuiltJoints built = SpineAndArm();
    Import(built.Objects());
    Key(Uuid(built.Find("Spine")), "TransX", {{0.0, 0.0}, {1.0, 0.0}});
    auto physics = MakePhysics();
    const std::string out = Run(*physics, SkeletonOf(built.Find("Hips")));
    // The animation lasts 1 / 24 = 0.0417 seconds and a step 1 / 60. The times 0.0167 and 0.0333
    // are within it and take a step each; 0.05 is past the end and stops the run.
    EXPECT_EQ(physics->GetStepsTaken(), 2);
    EXPECT_EQ(Log->steps, 2);
    // The increment that ended the run stays in the elapsed time although no step was taken for
    // it.
    EXPECT_FLOAT_EQ(physics->GetElapsed(), 3.0f * StepTime);
    EXPECT_TRUE(physics->GetSelectedOrSimulationDone());
    // Compared as a whole, so the run may print nothing else.
    EXPECT_EQ(out, "Simultation Done\n");
    // Driven and pulled down before each step; the ground goes when the run ends, the world at Shutdown.
    EXPECT_GT(Log->velocitySets, 0);
    // The ground leaves at the end of SimulateThread and the world only in Shutdown, which Run
    // calls last.
    const std::vector<std::string> tail(Log->calls.end() - 4, Log->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Step", "Step", "RemoveGround", "DestroyWorld"}));
}

TEST_F(RagdollRunTest, WithoutASkeletonTheRunEndsAtOnceAndWritesNothing)
{
    // Two ways to have no ragdoll: no skeleton is added at all, or the skeleton's Root names a
    // node that does not exist.
    for (const bool rootNamesNoJoint : {false, true}) {
        SCOPED_TRACE(rootNamesNoJoint);
        SceneGraph::NewScene();
        *Log = BackendLog();
        const BuiltJoints built = SpineAndArm();
        Import(built.Objects());
        std::string skeleton;
        if (rootNamesNoJoint) {
            skeleton = SkeletonOf(built.Find("Hips"));
            std::scoped_lock lock(GlobalSceneMutex);
            // The link from the joint is cut first, so that the name set next is what the skeleton
            // has left to find its root by.
            Graph->DisConnectByName(Uuid(built.Find("Hips")), "Self", skeleton, "Root", true);
            Node(skeleton)->SetValueOf<std::string>("Root", "no such joint");
        }
        auto physics = MakePhysics();
        Run(*physics, skeleton);
        EXPECT_TRUE(physics->GetSelectedOrSimulationDone());
        EXPECT_EQ(Log->Count("AddBody"), 0);
        EXPECT_EQ(Log->steps, 0);
        EXPECT_EQ(Log->velocitySets, 0);
        // Not even the world matrices are copied in, as they are when a run has a ragdoll.
        for (const auto& node : built.nodes)
            EXPECT_TRUE(IsIdentity(Physical(node))) << node->GetName();
    }
}

TEST_F(RagdollRunTest, ASkeletonOfMoreJointsThanTheEngineHoldsGetsNoRagdoll)
{
    std::vector<JointSpec> chain{{"j0", "", {0.0, 1.0, 0.0}}};
    // The loop includes MaxRagdollJoints, so with j0 the chain is exactly one joint too long: 1024
    // for a limit of 1023.
    for (std::size_t i = 1; i <= MaxRagdollJoints; ++i)
        chain.push_back({"j" + std::to_string(i), "j" + std::to_string(i - 1), {0.0, 0.001, 0.0}});
    const BuiltJoints built = BuildJoints(chain);
    Import(built.Objects());
    // Capturing starts after the import, so that the log can be compared as a whole with the one
    // expected line.
    LogCapture log;
    auto physics = MakePhysics();
    Run(*physics, SkeletonOf(built.Find("j0")));
    EXPECT_EQ(Log->Count("AddBody"), 0);
    EXPECT_EQ(Log->steps, 0);
    EXPECT_TRUE(physics->GetSelectedOrSimulationDone());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Physics: the skeleton has more than 1023 joints, too many for a ragdoll"}));
}

TEST_F(RagdollRunTest, BodyMatricesCarryTheRotationInTheirRowsAndTheTranslationInRowThree)
{
    auto shared = std::make_shared<BackendLog>();
    RecordingBackend backend(shared);
    backend.CreateWorld({});
    RagdollSettings settings;
    BodySettings body;
    body.position = {1.0f, 2.0f, 3.0f};
    // The sine and the cosine of 45 degrees, half of the quarter turn, as a quaternion needs.
    const float s = std::sqrt(0.5f);
    body.rotation = {0.0f, 0.0f, s, s}; // a quarter turn about Z: X goes to Y
    body.mass = 1.0f;
    settings.bodies.push_back(body);
    const Ragdoll ragdoll(backend, settings);
    const Mat4x4 m = ragdoll.BodyMatrices().front();
    // Read in rows of four: row 0 is the image of X, which is Y; row 1 is the image of Y, which is
    // -X; row 3 is the position 1, 2, 3.
    const double expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(m.m[e], expected[e], 1e-6) << e;
}

TEST_F(RagdollRunTest, DrivingGivesTheVelocitiesThatReachTheTargetInOneStepWithinTheCaps)
{
    struct Case {
        double distance; // along X
        double turn;     // radians about Y
        double linear;
        double angular;
    };
    const double stepsPerSecond = 60.0;
    // 0.1 units in a sixtieth of a second need a speed of 6, and 0.5 radians need 30, both within
    // the caps. In the second case both would need 60 and are held at the caps.
    for (const Case c : {Case{0.1, 0.5, 0.1 * stepsPerSecond, 0.5 * stepsPerSecond},
                         Case{1.0, 1.0, MaxLinearVelocity, MaxAngularVelocity}}) {
        SCOPED_TRACE(c.distance);
        auto shared = std::make_shared<BackendLog>();
        RecordingBackend backend(shared);
        backend.CreateWorld({});
        RagdollSettings settings;
        settings.bodies.push_back(BodySettings{});
        Ragdoll ragdoll(backend, settings);
        const double half = c.turn / 2.0;
        // The body starts from default settings, so the target's offset and turn are the whole way
        // to go.
        ragdoll.DriveTo({{{c.distance, 0.0, 0.0}, Quaternion(0.0, std::sin(half), 0.0, std::cos(half))}}, StepTime);
        const BodyState state = backend.GetBody(0);
        EXPECT_NEAR(state.linearVelocity.x, c.linear, 1e-3);
        EXPECT_NEAR(state.angularVelocity.y, c.angular, 1e-3);
        // The cross products vanish only if the velocities lie along X and about Y, so capping may
        // shorten a velocity but not turn it.
        EXPECT_NEAR(V(state.linearVelocity).Cross({1.0, 0.0, 0.0}).Length(), 0.0, 1e-6);
        EXPECT_NEAR(V(state.angularVelocity).Cross({0.0, 1.0, 0.0}).Length(), 0.0, 1e-6);
        // A capped body cannot arrive in a single step, so only the first case is followed to its
        // target: 6 / 60 = 0.1.
        if (c.linear < MaxLinearVelocity) {
            ragdoll.Step(StepTime); // the fake moves by the velocities alone: onto the target
            EXPECT_NEAR(backend.GetBody(0).position.x, c.distance, 1e-5);
        }
    }
}

TEST_F(RagdollRunTest, WrittenMatricesKeepTheJointsScaleAndAStorePointAfterTheRunRecordsNothing)
{
    const BuiltJoints built = SpineAndArm();
    built.character->SetScale({0.01, 0.01, 0.01});
    built.character->UpdateWorld(Mat4x4());
    Import(built.Objects());
    Key(Uuid(built.Find("Spine")), "TransX", {{0.0, 0.0}, {6.0, 0.0}});
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Takes up the changes made by the import and the keys, so that whatever is pending after
        // the run can only come from the run.
        Graph->CreateStorePoint();
    }
    const unsigned stepsBefore = Graph->GetDiffCounter();
    auto physics = MakePhysics();
    Run(*physics, SkeletonOf(built.Find("Hips")));
    // Six frames are a quarter of a second, about 15 steps. The loose bound only makes sure that
    // the run really wrote back several times.
    EXPECT_GT(Log->steps, 5);
    for (const auto& node : built.nodes) {
        const Mat4x4 m = Physical(node);
        SCOPED_TRACE(node->GetName());
        EXPECT_FALSE(m.Equals(node->GetWorldTransform())); // it fell
        // The first three rows are the rotated axes, whose length is the scale. The bodies carry
        // none, so the 0.01 has to be put back when the matrices are written.
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(Vec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]).Length(), 0.01, 1e-6);
    }
    std::scoped_lock lock(GlobalSceneMutex);
    // The run writes to the nodes without marking them as modified, so the physics matrices do not
    // end up in the undo steps.
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
    Graph->CreateStorePoint();
    // A store point with nothing pending adds no step.
    EXPECT_EQ(Graph->GetDiffCounter(), stepsBefore);
}

TEST_F(RagdollRunTest, TheViewportIsAskedToRedrawOnceUntilTheRequestIsDelivered)
{
    const BuiltJoints built = SpineAndArm();
    Import(built.Objects());
    Key(Uuid(built.Find("Spine")), "TransX", {{0.0, 0.0}, {4.0, 0.0}});
    // The graph outlives the single tests, so a redraw still queued from an earlier one would be
    // counted by the spy.
    QCoreApplication::processEvents(); // what earlier runs queued
    QSignalSpy redraws(Graph, &SceneGraph::UpdateViewportTimer);
    auto physics = MakePhysics();
    Run(*physics, SkeletonOf(built.Find("Hips")));
    EXPECT_GT(physics->GetStepsTaken(), 5);
    // The run occupies this thread and handles no events, so the request stays queued until
    // processEvents below.
    EXPECT_EQ(redraws.count(), 0); // queued to this thread's event loop
    QCoreApplication::processEvents();
    // More than five steps but a single redraw: while one request is waiting, further steps do not
    // queue another.
    EXPECT_EQ(redraws.count(), 1);
}

TEST_F(RagdollRunTest, TwoRunsInARowEachStartClean)
{
    const BuiltJoints built = SpineAndArm();
    Import(built.Objects());
    Key(Uuid(built.Find("Spine")), "TransX", {{0.0, 0.0}, {2.0, 0.0}});
    // The same object serves both runs, so Start has to clear what the first one left: the done
    // flag, the elapsed time and the record.
    auto physics = MakePhysics();
    const std::string skeleton = SkeletonOf(built.Find("Hips"));
    Run(*physics, skeleton);
    const int firstSteps = Log->steps;
    // Copied now, because the log is emptied before the second run.
    const auto firstCalls = Log->calls;
    *Log = BackendLog();
    Start(*physics, skeleton);
    EXPECT_FALSE(physics->GetSelectedOrSimulationDone());
    EXPECT_EQ(physics->GetElapsed(), 0.0f);
    EXPECT_EQ(physics->GetRecord().joints.size(), 5u);
    // Called directly instead of through Run, to leave Shutdown out. The second log therefore
    // lacks the last call of the first, DestroyWorld.
    physics->SimulateThread();
    EXPECT_EQ(Log->steps, firstSteps);
    EXPECT_EQ(Log->calls, std::vector<std::string>(firstCalls.begin(), firstCalls.end() - 1)); // no Shutdown yet
}

// Waits (bounded) until the run has taken more than `steps` steps.
void WaitForSteps(const TAVOPhysics& physics, int steps)
{
    // The limit turns a run that hangs into a failed test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (physics.GetStepsTaken() <= steps && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A fatal failure here leaves only this helper. The calling test goes on, and so still reaches
    // the stop and the join of its thread.
    ASSERT_GT(physics.GetStepsTaken(), steps);
}

TEST_F(RagdollRunTest, AStopRequestEndsALongRunAndJointsRemovedMeanwhileAreSkipped)
{
    const BuiltJoints built = SpineAndArm();
    Import(built.Objects());
    // 100000 frames are over an hour of simulated time, about 250000 steps, so the run is expected
    // to end by the stop request and not by itself.
    Key(Uuid(built.Find("Spine")), "TransX", {{0.0, 0.0}, {100000.0, 0.0}});
    auto physics = MakePhysics();
    Start(*physics, SkeletonOf(built.Find("Hips")));
    // The thread refers to the simulation, so it has to be joined before physics goes out of
    // scope.
    std::thread run([&physics] { physics->SimulateThread(); });
    WaitForSteps(*physics, 3);
    {
        // Holding the mutex keeps the deletion from falling into the middle of a write-back.
        std::scoped_lock lock(GlobalSceneMutex);
        Graph->DeleteNode(Uuid(built.Find("Arm")), false);
    }
    const int stepsAtDelete = physics->GetStepsTaken();
    // More steps after the deletion show that the run passes over the missing joint and carries
    // on.
    WaitForSteps(*physics, stepsAtDelete + 3);
    // Now all the joints are gone at once, and the run still has to keep stepping.
    SceneGraph::NewScene();
    WaitForSteps(*physics, physics->GetStepsTaken() + 3);
    physics->RequestStop();
    run.join();
    EXPECT_TRUE(physics->GetSelectedOrSimulationDone());
    // The run has to leave the scene mutex free when it ends; the lock gained by this check is
    // given back at once.
    EXPECT_TRUE(GlobalSceneMutex.try_lock());
    GlobalSceneMutex.unlock();
    const int stepsAtStop = physics->GetStepsTaken();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The count must stand still once the thread has been joined.
    EXPECT_EQ(physics->GetStepsTaken(), stepsAtStop);
    std::scoped_lock lock(GlobalSceneMutex);
    physics->Shutdown();
}

} // namespace

} // namespace TAVO::Testing
