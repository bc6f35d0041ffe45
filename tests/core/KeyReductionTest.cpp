// Reducing baked double curves: the curve reduction's range and survivors, and the rebuild of a
// curve at chosen key times with its handle limit.
#include "core/curves/KeyReduction.h"

#include "support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TAVO;
using Animation::InterpBezierAC;
using Math::ControlPoint;

namespace {

// Builds a new curve on each call, so two sets of keys are compared through the same evaluation.
double CurveValue(const Math::CPs<double>& keys, double t)
{
    InterpBezierAC<double> curve("TransX");
    curve.SetCPs(keys);
    return curve.Evaluate(t, Math::InterpolationType::Bezier, true);
}

// Length of a handle in the plane of value and time. The differences are narrowed to float first,
// which is why the comparisons below allow a relative slack of 1e-5.
double HandleLength(double dv, double dt)
{
    return std::hypot(static_cast<float>(dv), static_cast<float>(dt));
}

} // namespace

TEST(KeyReductionTest, BakedSineKeepsItsRangeEndsAndTheKeysOutside)
{
    const Math::CPs<double> baked = Testing::SineKeys(0, 120, 1, 10.0, 0.1, 0.3);
    const std::vector<ControlPoint<double>> reduced = Animation::ReduceKeysInRange(baked, 20.0f, 100.0f, 0.3f);
    ASSERT_GE(reduced.size(), 2u);
    // The range holds 81 baked keys, one per frame from 20 to 100, so fewer than half of them may
    // survive.
    EXPECT_LT(reduced.size(), 40u);
    EXPECT_EQ(reduced.front().knot, 20.0);
    EXPECT_EQ(reduced.back().knot, 100.0);
    for (std::size_t q = 1; q < reduced.size(); ++q)
        EXPECT_LT(reduced[q - 1].knot, reduced[q].knot);

    // Both range ends are inclusive: the baked keys at 20 and 100 give way to the reduced ones,
    // which hold the same times.
    const Math::CPs<double> result = Animation::ReplaceKeysInRange(baked, 20.0, 100.0, reduced);
    int outside = 0;
    for (const ControlPoint<double>& key : baked.cps) {
        if (key.knot >= 20.0 && key.knot <= 100.0)
            continue;
        ++outside;
        const auto same = std::find_if(result.cps.begin(), result.cps.end(),
                                       [&](const ControlPoint<double>& k) { return Math::ControlPointsEqual(k, key); });
        EXPECT_NE(same, result.cps.end()) << "key at " << key.knot << " was changed";
    }
    // Together with the loop above this proves that no baked key from inside the range is left
    // over.
    EXPECT_EQ(result.cps.size(), outside + reduced.size());
    // A half-open range would leave the baked key at 20 beside the reduced one and count 2.
    EXPECT_EQ(std::count_if(result.cps.begin(), result.cps.end(), [](const auto& k) { return k.knot == 20.0; }), 1);

    // The reduced curve follows the baked one (amplitude 10) closely over the whole range.
    double worst = 0;
    for (int t = 20; t <= 100; ++t)
        worst = std::max(worst, std::abs(CurveValue(result, t) - CurveValue(baked, t)));
    EXPECT_LT(worst, 0.5);
}

TEST(KeyReductionTest, TooFewKeysInRangeLeaveTheCurveAlone)
{
    // Keys at 0, 1, 2 and 3. The range from 1 to 3 holds three of them, which is too few, while
    // the range from 0 to 3 holds four and is reduced. An empty result therefore means "leave the
    // curve as it is", not "delete the keys".
    const Math::CPs<double> four = Testing::SineKeys(0, 3, 1, 1.0, 1.0, 0.0);
    EXPECT_TRUE(Animation::ReduceKeysInRange(four, 1.0f, 3.0f, 0.3f).empty());
    EXPECT_TRUE(Animation::ReduceKeysInRange(Testing::SineKeys(0, 2, 1, 1.0, 1.0, 0.0), -10.0f, 10.0f, 0.3f).empty());
    const std::vector<ControlPoint<double>> all = Animation::ReduceKeysInRange(four, 0.0f, 3.0f, 0.3f);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front().knot, 0.0);
    EXPECT_EQ(all.back().knot, 3.0);
}

TEST(KeyReductionTest, RebuildAtKeyTimesValuesTheCurveAndCutsLongHandles)
{
    InterpBezierAC<double> curve("RotX");
    curve.SetCPs(Testing::SineKeys(0, 60, 1, 5.0, 0.15, 0.0));
    const std::vector<double> times{10, 20, 30, 40, 50};
    const std::vector<ControlPoint<double>> rebuilt = Animation::RebuildKeysAtTimes(curve, times);
    ASSERT_EQ(rebuilt.size(), times.size());
    for (std::size_t q = 0; q < times.size(); ++q) {
        EXPECT_EQ(rebuilt[q].knot, times[q]);
        // Compared at float precision, as the rebuilt value need not match the double to its last
        // digit.
        EXPECT_FLOAT_EQ(rebuilt[q].value, curve.Evaluate(times[q], Math::InterpolationType::Bezier, true));
    }
    // Only two keys strictly inside: nothing to rebuild.
    EXPECT_TRUE(Animation::RebuildKeysAtTimes(curve, {10, 11, 12, 13}).empty());

    // A spike between two key times pulls the fitted handles far out; an inner key's handle then
    // becomes half as long as the distance to its neighbour.
    Math::CPs<double> spiky = Testing::SineKeys(0, 30, 1, 0.0, 1.0, 0.0);
    // The keys from 13 to 17 rise to 200, between the key times 10 and 20, while the rest stay at
    // 0. Their handles are raised with them, so that none still points back to the old value.
    for (ControlPoint<double>& k : spiky.cps)
        if (k.knot >= 13 && k.knot <= 17)
            k.value = k.tanIn = k.tanOut = 200.0;
    curve.SetCPs(spiky);
    const std::vector<ControlPoint<double>> cut = Animation::RebuildKeysAtTimes(curve, {0, 10, 20, 30});
    // Two inner key times are enough here. What the times 10 to 13 lacked above was keys of the
    // curve itself: only 11 and 12 lie strictly between their ends.
    ASSERT_EQ(cut.size(), 4u);
    bool limited = false;
    // The first and last key are left out because they have a neighbour on one side only.
    for (std::size_t q = 1; q + 1 < cut.size(); ++q) {
        const double in = HandleLength(cut[q].tanIn - cut[q].value, cut[q].knotTanIn - cut[q].knot);
        const double out = HandleLength(cut[q].tanOut - cut[q].value, cut[q].knotTanOut - cut[q].knot);
        const double before = HandleLength(cut[q].value - cut[q - 1].value, cut[q].knot - cut[q - 1].knot);
        const double after = HandleLength(cut[q + 1].value - cut[q].value, cut[q + 1].knot - cut[q].knot);
        EXPECT_LE(in, before * (1 + 1e-5));
        EXPECT_LE(out, after * (1 + 1e-5));
        // A handle is cut only when it reaches past its neighbour, and then to half the distance.
        // With a distance of 10, a length of 12 becomes 5 while 8 may stay, so the bound above is
        // the full distance and this line looks for an actual cut.
        limited = limited || std::abs(in - before / 2) < 1e-3 * before || std::abs(out - after / 2) < 1e-3 * after;
    }
    EXPECT_TRUE(limited) << "the spike should have made at least one handle reach past its neighbour";
}
