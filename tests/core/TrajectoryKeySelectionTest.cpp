// Choosing the keys of a motion path from its samples.
#include "core/animation/TrajectoryKeySelection.h"
#include "core/curves/BezierFit.h"
#include "core/curves/InterpBezierAC.h"

#include <gtest/gtest.h>

#include <random>

using namespace TAVO::Math;
using TAVO::Animation::ContinuousEulerSamples;
using TAVO::Animation::SelectKeyIndices;

namespace {

std::vector<pts<Vec3>> Line(int n, Vec3 step = Vec3(1, 0, 0))
{
    std::vector<pts<Vec3>> s;
    for (int i = 0; i < n; ++i)
        s.push_back({step.Scale(i), static_cast<double>(i)});
    return s;
}

std::set<int> Select(const std::vector<pts<Vec3>>& s, double fitting, double percent, double gap)
{
    std::set<int> keys;
    SelectKeyIndices(s, keys, fitting, percent, gap);
    return keys;
}

// Stage 1 as first stated: refit the run without sample v and measure how far the curve passes
// from it at time v.
std::set<int> LiteralStageOne(const std::vector<pts<Vec3>>& s, double fitting)
{
    const int n = static_cast<int>(s.size());
    double m = 0.0;
    for (int h = 2; h < n; ++h)
        m += s[h].value.Subtract(s[h - 1].value).Length();
    m /= n;
    if (m < 1e-5)
        m = 0.01;
    std::set<int> keys{0, n - 1};
    TAVO::Animation::InterpBezierAC<Vec3> curve("");
    for (int v = 0; v < n; ++v) {
        CPs<Vec3> k;
        for (int i = 0; i < n; ++i) {
            if (i == v)
                continue;
            ControlPoint<Vec3> key;
            key.value = key.tanIn = key.tanOut = s[i].value;
            key.knot = key.knotTanIn = key.knotTanOut = i;
            key.index = i;
            k.cps.push_back(key);
        }
        FitVec3CPsToSamples(s, 10, k.cps);
        curve.SetCPs(k);
        const Vec3 p = curve.Evaluate(v, InterpolationType::Bezier, false);
        if (s[v].value.Subtract(p).Length() > fitting * m)
            keys.insert(v);
    }
    return keys;
}

} // namespace

TEST(TrajectoryKeySelection, EvenLineGivesOnlyTheEnds)
{
    for (int n : {3, 4, 50}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Select(Line(n, Vec3(0.3, -0.2, 0.1)), 0.25, 0.1, 10), (std::set<int>{0, n - 1}));
    }
    // All samples equal: no deviation, no curvature.
    std::vector<pts<Vec3>> still(6, pts<Vec3>{Vec3(1, 2, 3), 0.0});
    EXPECT_EQ(Select(still, 0.25, 0.1, 10), (std::set<int>{0, 5}));
    // No samples: 0 and -1, which callers skip.
    EXPECT_EQ(Select({}, 0.25, 0.1, 10), (std::set<int>{-1, 0}));
}

TEST(TrajectoryKeySelection, DisplacedSampleAndItsNeighboursBecomeKeys)
{
    auto s = Line(30);
    s[15].value.y = 3.0; // deviation 3, neighbours 1.5; mean step about 1.1
    // Only stage 1 (corners switched off by a huge curvature threshold).
    EXPECT_EQ(Select(s, 2.0, 1e9, 10), (std::set<int>{0, 15, 29}));
    EXPECT_EQ(Select(s, 1.0, 1e9, 10), (std::set<int>{0, 14, 15, 16, 29}));
}

TEST(TrajectoryKeySelection, GapKeepsTheLowerOfTwoCloseCorners)
{
    auto s = Line(40);
    s[20].value.y = 0.5;
    s[23].value.y = 0.5;
    // Stage 1 off; curvature appears around both samples, the first above threshold wins.
    const std::set<int> gapped = Select(s, 1e9, 0.1, 10);
    EXPECT_EQ(gapped, (std::set<int>{0, 19, 39}));
    const std::set<int> open = Select(s, 1e9, 0.1, 0);
    EXPECT_GT(open.size(), 5u);
    EXPECT_TRUE(open.count(19) && open.count(24));
    // A key from an earlier call blocks its window as well: 19 to 22 fall within 18's reach,
    // 24 (window 19 to 28) does not.
    std::set<int> earlier{18};
    SelectKeyIndices(s, earlier, 1e9, 0.1, 10);
    EXPECT_EQ(earlier, (std::set<int>{0, 18, 24, 39}));
    // An absurd gap neither hangs nor adds keys.
    EXPECT_EQ(Select(s, 1e9, 0.1, 1e300), (std::set<int>{0, 39}));
}

TEST(TrajectoryKeySelection, ClosedFormMatchesTheLiteralRefit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    for (int trial = 0; trial < 5; ++trial) {
        std::vector<pts<Vec3>> s;
        for (int i = 0; i < 40; ++i)
            s.push_back({Vec3(i * 0.5 + jitter(random) * 0.2, jitter(random), jitter(random) * 0.5), double(i)});
        for (double fitting : {0.25, 1.0, 2.0}) {
            SCOPED_TRACE(fitting);
            EXPECT_EQ(Select(s, fitting, 1e9, 10), LiteralStageOne(s, fitting));
        }
    }
}

TEST(TrajectoryKeySelection, EulerAnglesAreMadeContinuous)
{
    // A steady turn about Z through ±180°: raw angles jump by 360, the adjusted ones do not.
    std::vector<pts<Quaternion>> turns;
    for (int i = 0; i < 12; ++i)
        turns.push_back({Quaternion::FromEulerDegrees(0, 0, 150 + 10 * i), double(i)});
    const auto euler = ContinuousEulerSamples(turns);
    ASSERT_EQ(euler.size(), turns.size());
    for (size_t i = 0; i < euler.size(); ++i) {
        EXPECT_NEAR(euler[i].value.z, 150 + 10.0 * i, 1e-6);
        EXPECT_EQ(euler[i].knot, double(i));
    }
    // The steady turn is a straight line in angle space: only the ends are keys.
    std::set<int> keys;
    SelectKeyIndices(euler, keys, 0.25, 0.1, 10);
    EXPECT_EQ(keys, (std::set<int>{0, 11}));
}
