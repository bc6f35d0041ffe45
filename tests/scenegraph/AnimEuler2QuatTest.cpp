// The Euler-to-quaternion node: the rotation of the angles, the slerp between keyed rotations when
// all three angles are driven by curves, type 3 formed as type 2, and the write rule into Rotation.
#include "AnimFixture.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"

#include <cmath>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::E2QInterpolationType;
using Math::Quaternion;

::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b)
{
    if (a.Equals(b))
        return ::testing::AssertionSuccess();
    // A failure prints both quaternions as x, y, z, w, so the log shows how far apart they are and
    // not only that Equals refused them.
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// E2Q takes its frame from the same timeline as the curves that DriveAngle makes, so one SetFrame
// call moves the angles and the node together.
class Euler2QuatTest : public AnimGraphTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it makes the timeline that DriveFrame links from.
        AnimGraphTest::SetUp();
        E2Q = MakeNode(ToInt(NodeType::Euler2QuatNode), "Pose_E2QNode");
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use E2Q
        // without checking it again.
        ASSERT_NE(E2Q, nullptr);
        DriveFrame(E2Q);
    }

    // Drives the angle input by a curve keyed (0 → at0) and (10 → at10).
    void DriveAngle(const char* angle, double at0, double at10)
    {
        auto* curve = MakeCurve({{0.0, at0}, {10.0, at10}}, Math::InterpolationType::Linear);
        ASSERT_NE(curve, nullptr);
        ASSERT_TRUE(LinkByName(curve, "OutVal", E2Q, angle));
    }

    // The value passes from timeline to curve to E2Q, so it is read through Settled; a single read
    // could still show the state before the last change.
    Quaternion Quat() { return Settled(E2Q->GetAttributeAs<Quaternion>("Quat")); }

    SGBaseNode* E2Q = nullptr;
};

TEST_F(Euler2QuatTest, EulerTypeGivesTheRotationOfTheAngles)
{
    EXPECT_EQ(E2Q->GetType(), ToInt(NodeType::Euler2QuatNode));
    SetInput(E2Q, "RotX", 90.0);
    // A turn by 90 degrees about X is (sin 45°, 0, 0, cos 45°), and both are sqrt(0.5), about
    // 0.7071.
    const double half = std::sqrt(0.5);
    EXPECT_TRUE(SameRotation(Quat(), Quaternion(half, 0.0, 0.0, half)));
}

// Name becomes the suffix of the generated test name, so it must be unique among the cases and
// hold only characters gtest accepts.
struct SlerpCase {
    E2QInterpolationType Type;
    const char* Name;
};

class Euler2QuatSlerpTest : public Euler2QuatTest, public ::testing::WithParamInterface<SlerpCase> {};

TEST_P(Euler2QuatSlerpTest, AllThreeAnglesOnCurvesSlerpBetweenTheKeyedRotations)
{
    SetInput(E2Q, "E2QInterpolationType", GetParam().Type);
    DriveAngle("RotX", 0.0, 90.0);
    DriveAngle("RotY", 0.0, 60.0);
    // RotZ stays at 0 throughout, but it still needs its own curve: with only two driven angles
    // the node uses the Euler rotation.
    DriveAngle("RotZ", 0.0, 0.0);
    SetFrame(5.0);
    // Frame 5 lies halfway between the keys at 0 and 10, hence the factor 0.5 from the identity to
    // the rotation of (90, 60, 0).
    const Quaternion expected = Animation::InterpBezierAC<Quaternion>::Slerp(
        Quaternion(), Quaternion::FromEulerDegrees(90.0, 60.0, 0.0), 0.5);
    EXPECT_TRUE(SameRotation(Quat(), expected));
    // Interpolating each angle by itself would give (45, 30, 0) at frame 5. This check proves that
    // the case tells the two methods apart.
    EXPECT_FALSE(Quat().Equals(Quaternion::FromEulerDegrees(45.0, 30.0, 0.0)));
}

// Type 3 arrives from files and pastes; it must not snap the rotation to the identity.
INSTANTIATE_TEST_SUITE_P(Types, Euler2QuatSlerpTest,
                         ::testing::Values(SlerpCase{E2QInterpolationType::Slerp, "Slerp"},
                                           SlerpCase{E2QInterpolationType::Squad, "Squad"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Euler2QuatTest, SlerpTypeWithTwoDrivenAnglesUsesTheEulerRotation)
{
    SetInput(E2Q, "E2QInterpolationType", E2QInterpolationType::Slerp);
    DriveAngle("RotX", 0.0, 90.0);
    DriveAngle("RotY", 0.0, 60.0);
    // RotZ gets a plain value and no curve, so the result is the Euler rotation of the angles at
    // frame 5: 90 / 2 = 45, 60 / 2 = 30 and the fixed 30.
    SetInput(E2Q, "RotZ", 30.0);
    SetFrame(5.0);
    EXPECT_TRUE(SameRotation(Quat(), Quaternion::FromEulerDegrees(45.0, 30.0, 30.0)));
}

TEST_F(Euler2QuatTest, RotationWrittenAtTheFrameSurvivesUntilTheFrameChanges)
{
    PoseNode* pose = MakePose();
    ASSERT_TRUE(LinkByName(E2Q, "Quat", pose, "Rotation"));
    DriveAngle("RotX", 0.0, 90.0);
    auto* rotation = pose->GetAttributeAs<Quaternion>("RotationOut");
    Quaternion result;
    // The helper joins its thread before it returns, so result, captured by reference, is complete
    // when the next line reads it. At frame 0 the RotX curve gives 0, hence the identity.
    FinishesWithoutDeadlock([&] { result = Settled(rotation); });
    EXPECT_TRUE(SameRotation(result, Quaternion()));

    const Quaternion posed = Quaternion::FromEulerDegrees(0.0, 0.0, 20.0);
    SetInput(pose, "Rotation", posed);
    // A new interpolation type only marks the node dirty: at the same frame nothing new is pushed.
    SetInput(E2Q, "E2QInterpolationType", E2QInterpolationType::Slerp);
    FinishesWithoutDeadlock([&] { result = Settled(rotation); });
    EXPECT_TRUE(SameRotation(result, posed));

    // A new frame ends the protection of the written rotation: RotX reaches its key of 90 at frame
    // 10 and replaces the posed 20 degrees about Z.
    SetFrame(10.0);
    FinishesWithoutDeadlock([&] { result = Settled(rotation); });
    EXPECT_TRUE(SameRotation(result, Quaternion::FromEulerDegrees(90.0, 0.0, 0.0)));
}

TEST_F(Euler2QuatTest, NewAnglesAtTheFrameArePushedAndARotationWrittenAfterThemSurvives)
{
    // No curve is linked in this test, so the frame stays the same throughout and only the changed
    // angle can cause a push.
    PoseNode* pose = MakePose();
    ASSERT_TRUE(LinkByName(E2Q, "Quat", pose, "Rotation"));
    auto* rotation = pose->GetAttributeAs<Quaternion>("RotationOut");
    Quaternion result;
    FinishesWithoutDeadlock([&] { result = Settled(rotation); });
    EXPECT_TRUE(SameRotation(result, Quaternion()));
    SetInput(pose, "Rotation", Quaternion::FromEulerDegrees(0.0, 0.0, 20.0));
    // The angles change at the same frame (as new keys of their curves make them): pushed.
    SetInput(E2Q, "RotY", 40.0);
    FinishesWithoutDeadlock([&] { result = Settled(rotation); });
    EXPECT_TRUE(SameRotation(result, Quaternion::FromEulerDegrees(0.0, 40.0, 0.0)));
    const Quaternion posed = Quaternion::FromEulerDegrees(10.0, 0.0, 0.0);
    SetInput(pose, "Rotation", posed);
    // This marks the node dirty with its angles unchanged. The rotation written just before must
    // therefore stay, although the earlier one gave way to the new RotY.
    SetInput(E2Q, "E2QInterpolationType", E2QInterpolationType::Slerp);
    FinishesWithoutDeadlock([&] { result = Settled(rotation); });
    EXPECT_TRUE(SameRotation(result, posed));
}

} // namespace
} // namespace TAVO::Testing
