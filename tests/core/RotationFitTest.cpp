// Fitting the keys of an orientation path to its samples, and sampling the rotation curve.
#include "core/curves/CurveSampling.h"
#include "core/curves/QuaternionFit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TAVO::Math;

namespace {

// Length of the quaternion as a four-component vector: 1 for a rotation, less for a point on the
// chord between two different rotations that are not opposite.
double Norm(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

// A turn about a tilted axis, one sample per frame.
std::vector<pts<Quaternion>> Turn(int n, double degreesPerFrame)
{
    // Sample i has knot i, so indices and knots can be used for one another in the tests. The
    // first angle grows at 0.3 of the rate of the second: in Turn(20, 6.0), sample 10 has the
    // angles 28, 60 and 5.
    std::vector<pts<Quaternion>> s;
    for (int i = 0; i < n; ++i)
        s.push_back({Quaternion::FromEulerDegrees(10.0 + i * degreesPerFrame * 0.3, i * degreesPerFrame, 5.0),
                     double(i)});
    return s;
}

// Makes a key as it is before fitting, with both handles resting on the value. The index ties the
// key to its sample, and the fit uses it to find where runs begin and end, so tests change it
// separately from the knot.
ControlPoint<Quaternion> KeyOn(const std::vector<pts<Quaternion>>& s, int i)
{
    ControlPoint<Quaternion> k;
    k.value = k.tanIn = k.tanOut = s[i].value;
    k.knot = k.knotTanIn = k.knotTanOut = s[i].knot;
    k.index = i;
    return k;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. The tests therefore also pin the sign that the fit chooses.
void ExpectSame(const Quaternion& a, const Quaternion& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
    EXPECT_NEAR(a.w, b.w, 1e-9);
}

} // namespace

// After sorting, the first run covers samples 0 to 9 and the second covers 10 to 18. A run stops
// one sample before the next key, which is why the last key takes the value of sample 18 while its
// knot stays at 19.
TEST(RotationFit, LongRunsGetUnitHandlesAndTheRunEndsAsValues)
{
    const auto s = Turn(20, 6.0);
    std::vector<ControlPoint<Quaternion>> keys{KeyOn(s, 10), KeyOn(s, 0), KeyOn(s, 19)}; // unsorted on purpose
    ASSERT_TRUE(FitQuaternionCPsToSamples(s, 10, keys));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].knot, 0.0);
    EXPECT_EQ(keys[2].knot, 19.0);
    // Key 1's value is the last sample of the run ending at it (sample 9), then the first of its own run (10).
    ExpectSame(keys[0].value, s[0].value);
    ExpectSame(keys[1].value, s[10].value);
    ExpectSame(keys[2].value, s[18].value);
    ExpectSame(keys[0].tanIn, keys[0].value);
    ExpectSame(keys[2].tanOut, keys[2].value);
    for (const Quaternion& h : {keys[0].tanOut, keys[1].tanIn, keys[1].tanOut, keys[2].tanIn}) {
        EXPECT_NEAR(Norm(h), 1.0, 1e-9);
        // Of the two quaternions for one rotation, the handles use the one whose w is not
        // negative.
        EXPECT_GE(h.w, 0.0);
    }
}

TEST(RotationFit, ShortRunsGetFifthOfTheDifferenceUnnormalised)
{
    const auto s = Turn(6, 40.0);
    for (int gap : {1, 2}) {
        SCOPED_TRACE(gap);
        // Key 1 carries the value of sample 3 + gap, but its index is set to gap below. The
        // expected handle is built from s[gap], so the run's end must be looked up by index rather
        // than taken from the key's value.
        std::vector<ControlPoint<Quaternion>> keys{KeyOn(s, 3), KeyOn(s, 3 + gap)};
        keys[0].index = 0; // key 0's run starts at sample 0 whatever its index; give it a short one
        keys[0].value = s[0].value;
        keys[1].index = gap;
        ASSERT_TRUE(FitQuaternionCPsToSamples(s, 10, keys));
        const Quaternion A = s[0].value, B = s[gap].value;
        const Quaternion D = B.Subtract(A).Scale(0.2);
        ExpectSame(keys[0].tanOut, A.Add(D));
        ExpectSame(keys[1].tanIn, B.Subtract(D));
        // A point a fifth of the way along the chord lies inside the sphere: for unit quaternions
        // 20 degrees apart its length is about 0.99.
        EXPECT_LT(Norm(keys[0].tanOut), 1.0 - 1e-4); // a chord point, not put back on the sphere
    }
}

TEST(RotationFit, RefusedInputLeavesKeysAlone)
{
    const auto s = Turn(8, 5.0);
    std::vector<ControlPoint<Quaternion>> keys{KeyOn(s, 0), KeyOn(s, 7)};
    keys[1].index = 8; // beyond the samples
    const auto before = keys;
    EXPECT_FALSE(FitQuaternionCPsToSamples(s, 10, keys));
    EXPECT_TRUE(ControlPointsEqual(keys[1], before[1]));
    // Two samples: only sorted.
    std::vector<ControlPoint<Quaternion>> few{KeyOn(s, 1), KeyOn(s, 0)};
    // Two samples leave nothing to fit, yet the call succeeds. The keys come back in knot order
    // with their handles still on their values.
    EXPECT_TRUE(FitQuaternionCPsToSamples({s[0], s[1]}, 10, few));
    EXPECT_EQ(few[0].knot, 0.0);
    ExpectSame(few[0].tanOut, s[0].value);
}

TEST(RotationFit, SampledValuesAreUnitWithPositiveW)
{
    const auto s = Turn(30, 8.0);
    std::vector<ControlPoint<Quaternion>> keys{KeyOn(s, 0), KeyOn(s, 12), KeyOn(s, 29)};
    ASSERT_TRUE(FitQuaternionCPsToSamples(s, 10, keys));
    TAVO::Animation::InterpBezierAC<Quaternion> curve("r");
    curve.SetCPs(CPs<Quaternion>{keys});
    SampleRotationCurve(curve, true);
    const auto& points = curve.GetSamplesRef();
    ASSERT_GT(points.size(), 50u);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(Norm(points[i].value), 1.0, 1e-9);
        EXPECT_GE(points[i].value.w, 0.0);
        if (i > 0) {
            // Neighbouring points may share a knot, but the knots never run backwards.
            EXPECT_LE(points[i - 1].knot, points[i].knot);
        }
    }
}

TEST(RotationFit, CloseKeysSampleToJustTheKeys)
{
    const auto s = Turn(2, 30.0);
    ControlPoint<Quaternion> a = KeyOn(s, 0), b = KeyOn(s, 1);
    // Pulls the second key from knot 1 to 0.4, a span so short that no point is added between the
    // keys. The keys are handed over in reverse, and the points still have to come out in knot
    // order.
    b.knot = b.knotTanIn = b.knotTanOut = 0.4;
    TAVO::Animation::InterpBezierAC<Quaternion> curve("r");
    curve.SetCPs(CPs<Quaternion>{{b, a}});
    SampleRotationCurve(curve, true);
    const auto& points = curve.GetSamplesRef();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].knot, 0.0);
    EXPECT_EQ(points[1].knot, 0.4);
    ExpectSame(points[1].value, b.value);
}

TEST(RotationFit, HandlesOnTheKeysSampleAlongTheSlerp)
{
    const auto s = Turn(2, 60.0);
    ControlPoint<Quaternion> a = KeyOn(s, 0), b = KeyOn(s, 1);
    b.knot = b.knotTanIn = b.knotTanOut = 3.0;
    TAVO::Animation::InterpBezierAC<Quaternion> curve("r");
    curve.SetCPs(CPs<Quaternion>{{a, b}});
    SampleRotationCurve(curve, false);
    const auto& points = curve.GetSamplesRef();
    // Step 1/9, strictly inside the span; whether 8/9 counts depends on the summed step's rounding.
    ASSERT_GE(points.size(), 7u);
    ASSERT_LE(points.size(), 8u);
    // With each handle on its key there is no easing: the points advance evenly, from 1/9 of the
    // slerp for point 0 to 7/9 for point 6. The keys themselves are not among the points here.
    for (size_t i = 0; i < points.size(); ++i)
        ExpectSame(points[i].value, TAVO::Animation::InterpBezierAC<Quaternion>::Slerp(a.value, b.value, (i + 1) / 9.0));
}

TEST(RotationFit, EmptiedSamplesAreRebuiltForUnchangedKeys)
{
    const auto s = Turn(10, 10.0);
    TAVO::Animation::InterpBezierAC<Quaternion> curve("r");
    curve.SetCPs(CPs<Quaternion>{{KeyOn(s, 0), KeyOn(s, 9)}});
    SampleRotationCurve(curve, true);
    const size_t built = curve.GetSamplesRef().size();
    ASSERT_GT(built, 2u);
    curve.SetCPs(curve.GetCPs()); // the same keys; the samples are emptied
    ASSERT_TRUE(curve.GetSamplesRef().empty());
    // The keys are equal to those already sampled, so that alone must not let the call return
    // early; the emptied points have to be built again, in the same number.
    SampleRotationCurve(curve, true);
    EXPECT_EQ(curve.GetSamplesRef().size(), built);
}
