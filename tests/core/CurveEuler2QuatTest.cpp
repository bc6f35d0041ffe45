// Euler angle curves to rotations, and the trajectory's curves.
#include "CurveFixtures.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/animation/Trajectory.h"

using namespace TAVO::Testing;
using TAVO::Animation::Euler2QuatNode;
using TAVO::Animation::Trajectory;

namespace {

using DCurve = std::shared_ptr<InterpBezierAC<double>>;

// The X angle climbs from 0 to 90 degrees over times 0 to 10 and falls back to 0 at 20.
DCurve XRamp()
{
    return Curve(Keys<double>({Key(0.0, 0.0), Key(10.0, 90.0), Key(20.0, 0.0)}));
}

// A curve that exists but holds no keys, as distinct from the null curves passed further down.
DCurve NoKeys() { return std::make_shared<InterpBezierAC<double>>("empty"); }

} // namespace

TEST(CurveEuler2Quat, NewNode)
{
    Euler2QuatNode node("n");
    EXPECT_EQ(node.GetType(), 26);
    EXPECT_EQ(node.GetInterpolationType(), E2QInterpolationType::Euler);
    EXPECT_TRUE(Near(node.GetEulerAngles(), Vec3(0, 0, 0), 0.0));
    EXPECT_TRUE(Near(node.GetQuaternion(), Quaternion(), 0.0));
    EXPECT_EQ(node.GetQuatCurve()->GetName(), "QuatCurve");
    EXPECT_TRUE(node.GetQuatCurve()->GetCPs().cps.empty());

    node.SetRotX(90);
    node.SetRotZ(-30);
    EXPECT_EQ(node.GetRotX(), 90);
    EXPECT_EQ(node.GetRotY(), 0);
    EXPECT_TRUE(Near(node.GetQuaternion(), Quaternion(), 0.0)); // not recomputed by the setters
    node.ComputeQuaternion();
    EXPECT_TRUE(Near(node.GetQuaternion(), Quaternion::FromEulerDegrees(90, 0, -30), 0.0));
}

// Each case lists the knots the X curve should add around the asked time. At 12.5 these are 10 and
// 20, and a quarter of the way from 90 down to 0 gives 67.5 degrees. At 30, past the end, only the
// last knot is added. The Euler type still collects knots but returns the identity.
TEST(CurveEuler2Quat, BuildQuatCurveByType)
{
    struct Case {
        E2QInterpolationType type;
        double t;
        Quaternion expected;
        std::vector<double> knots;
    } cases[] = {
        {E2QInterpolationType::Slerp, 5.0, AboutX(45), {0, 10}},
        {E2QInterpolationType::Slerp, 12.5, AboutX(67.5), {10, 20}},
        {E2QInterpolationType::Slerp, 10.0, AboutX(90), {0, 10}}, // a time on a knot adds the knot before it
        {E2QInterpolationType::Slerp, 30.0, Quaternion(), {20}},
        {E2QInterpolationType::Squad, 5.0, AboutX(45), {0, 10}}, // evaluated as Slerp, not the identity
        {E2QInterpolationType::Euler, 5.0, Quaternion(), {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Euler2QuatNode node("n");
        node.SetInterpolationType(c.type);
        EXPECT_TRUE(Near(node.BuildQuatCurve(XRamp(), NoKeys(), NoKeys(), c.t), c.expected, 1e-6));
        const auto keys = node.GetQuatCurve()->GetCPs().cps;
        // The empty Y and Z curves contribute time 0.
        std::vector<double> knots;
        for (const auto& k : keys)
            knots.push_back(k.knot);
        // Time 0 from the empty curves is expected once, even when X also has a knot there: {10,
        // 20} becomes {0, 10, 20}, while {0, 10} stays as it is.
        std::vector<double> expectedKnots = c.knots;
        if (expectedKnots.front() != 0.0)
            expectedKnots.insert(expectedKnots.begin(), 0.0);
        EXPECT_EQ(knots, expectedKnots);
        for (const auto& k : keys) {
            // The collected keys carry no shaping: identity handles, handle times of 0 and an
            // index of -1.
            EXPECT_TRUE(Near(k.tanIn, Quaternion(), 0.0));
            EXPECT_EQ(k.knotTanIn, 0.0);
            EXPECT_EQ(k.index, -1);
        }
    }
}

TEST(CurveEuler2Quat, ThreeCurvesAndMissingCurves)
{
    Euler2QuatNode node("n");
    node.SetInterpolationType(E2QInterpolationType::Slerp);
    auto y = Curve(Keys<double>({Key(4.0, 0.0), Key(8.0, 40.0)}));
    // Time 8 falls inside X's span from 0 to 10 and on Y's last knot, which brings in the knot at
    // 4 before it. The null Z curve counts as an angle of 0.
    const Quaternion q = node.BuildQuatCurve(XRamp(), y, nullptr, 8.0);
    EXPECT_EQ(node.GetQuatCurve()->GetCPs().cps.size(), 4u); // 0, 4, 8, 10
    // On a knot: the rotation of the three angles there, each angle solved on its own curve.
    const double x = XRamp()->Evaluate(8.0, InterpolationType::Bezier, true);
    // A straight ramp would give 90 x 0.8 = 72, so this guards against an expected angle that
    // ignores the solve.
    EXPECT_FALSE(Near(x, 72.0, 1.0)); // handle times on the knots: the solved parameter is not linear
    EXPECT_TRUE(Near(q, Quaternion::FromEulerDegrees(x, 40, 0), 1e-6));

    Euler2QuatNode none("none");
    none.SetInterpolationType(E2QInterpolationType::Slerp);
    // With no curves at all the build still leaves one key, and the result is the identity at time
    // 3.
    EXPECT_TRUE(Near(none.BuildQuatCurve(nullptr, nullptr, nullptr, 3.0), Quaternion(), 0.0));
    EXPECT_EQ(none.GetQuatCurve()->GetCPs().cps.size(), 1u);
}

TEST(CurveEuler2Quat, TrajectoryCurves)
{
    Trajectory walk("Walk");
    EXPECT_EQ(walk.GetType(), 30);
    EXPECT_EQ(walk.GetName(), "Walk");
    EXPECT_EQ(walk.GetTCurve()->GetName(), "Walk_TCurve");
    EXPECT_EQ(walk.GetRCurve()->GetName(), "Walk_RCurve");
    // Compares the curve pointers: repeated calls must hand out the same curve, not a new one.
    EXPECT_EQ(walk.GetTCurve(), walk.GetTCurve());
}
