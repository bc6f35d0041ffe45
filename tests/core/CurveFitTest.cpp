// Bezier fits of sample runs and the key-handle refit built on them.
#include "CurveFixtures.h"

#include "core/curves/BezierFit.h"

#include <random>

using namespace TAVO::Testing;

namespace {

// Distance from p to the line through a with direction d.
double OffLine(const Vec3& p, const Vec3& a, const Vec3& d)
{
    return p.Subtract(a).Cross(d).Length() / d.Length();
}

std::vector<pts<Vec3>> Samples(const std::vector<Vec3>& values)
{
    std::vector<pts<Vec3>> s;
    for (size_t i = 0; i < values.size(); ++i)
        s.push_back({values[i], static_cast<double>(i)});
    return s;
}

// Key standing on sample i, handles on its value.
ControlPoint<Vec3> KeyOn(const std::vector<pts<Vec3>>& s, int i)
{
    auto k = Key(s[i].knot, s[i].value);
    k.index = i;
    return k;
}

// Eleven points of a bent path (a quarter circle scaled up), so fits are not trivial.
std::vector<Vec3> Bent()
{
    std::vector<Vec3> v;
    for (int i = 0; i <= 10; ++i) {
        const double a = i * M_PI / 20.0;
        v.emplace_back(10 * std::cos(a), 10 * std::sin(a), 0.1 * i);
    }
    return v;
}

} // namespace

TEST(CurveFit, PointsOnALineGiveControlPointsOnThatLine)
{
    std::vector<Vec3> line;
    const Vec3 a(1, 2, 3), d(2, -1, 0.5);
    for (double t : {0.0, 0.1, 0.15, 0.4, 0.45, 0.7, 0.9, 1.0})
        line.push_back(a.Add(d.Scale(t)));
    const auto r = FitCubicBezierToPoints(line, Vec3(1, 1, 1), 10);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(Near(r[0], line.front(), 0.0));
    EXPECT_TRUE(Near(r[1], line.back(), 0.0));
    EXPECT_LT(OffLine(r[2], a, d), 1e-4);
    EXPECT_LT(OffLine(r[3], a, d), 1e-4);
}

TEST(CurveFit, FitFollowsACurvedRunAndHonoursWeights)
{
    const auto pts = Bent();
    const auto r = FitCubicBezierToPoints(pts, Vec3(1, 1, 1), 10);
    // The fitted curve passes close to every sample.
    for (const Vec3& p : pts) {
        double best = 1e9;
        for (double t = 0.0; t <= 1.0; t += 0.001) {
            const CurveSegments::Bernstein w(t);
            const Vec3 q =
                r[0].Scale(w.w0).Add(r[2].Scale(w.w1)).Add(r[3].Scale(w.w2)).Add(r[1].Scale(w.w3));
            best = std::min(best, q.Subtract(p).Length());
        }
        EXPECT_LT(best, 0.05);
    }
    const auto weighted = FitCubicBezierToPoints(pts, Vec3(1, 0, 1), 10);
    EXPECT_EQ(weighted[2].y, 0.0);
}

TEST(CurveFit, DegenerateRuns)
{
    const std::vector<Vec3> same(5, Vec3(1, 1, 1));
    const auto r = FitCubicBezierToPoints(same, Vec3(1, 1, 1), 10);
    for (const Vec3& p : r)
        EXPECT_TRUE(Near(p, Vec3(1, 1, 1), 0.0));
    EXPECT_EQ(FitCubicBezierToPoints({Vec3(2, 0, 0)}, Vec3(1, 1, 1), 10).size(), 4u);
    EXPECT_EQ(FitCubicBezierToPoints({}, Vec3(1, 1, 1), 10).size(), 4u);
    EXPECT_EQ(FitCubicBezierToPointsIndexed(nullptr, 3, Vec3(1, 1, 1), 10).size(), 4u);
}

TEST(CurveFit, ShortRunsGetChordHandlesLongRunsAreFitted)
{
    const auto s = Samples(Bent());
    std::vector<ControlPoint<Vec3>> keys = {KeyOn(s, 0), KeyOn(s, 3), KeyOn(s, 7), KeyOn(s, 10)};
    keys[0].tanIn = Vec3(-5, -5, -5); // the first key's in-handle stays as given on a chord pair
    ASSERT_TRUE(FitSegmentTangents(s.data(), 11, 10, keys.data(), 4));

    // Pairs 3 apart: handles at one fifth of the chord.
    const Vec3 d0 = s[3].value.Subtract(s[0].value).Divide(5.0);
    EXPECT_TRUE(Near(keys[0].tanOut, s[0].value.Add(d0), 1e-12));
    EXPECT_TRUE(Near(keys[1].tanIn, s[3].value.Subtract(d0), 1e-12));
    EXPECT_TRUE(Near(keys[0].tanIn, Vec3(-5, -5, -5), 0.0));
    // Pair 4 apart (3..7): fitted through its five samples, both key samples included.
    EXPECT_TRUE(Near(keys[1].value, s[3].value, 0.0));
    EXPECT_TRUE(Near(keys[2].value, s[7].value, 0.0));
    EXPECT_FALSE(Near(keys[1].tanOut, s[3].value.Add(s[7].value.Subtract(s[3].value).Divide(5.0)), 1e-6));
    // Last pair 3 apart: chord handles; the last key keeps its own out-handle.
    const Vec3 d2 = s[10].value.Subtract(s[7].value).Divide(5.0);
    EXPECT_TRUE(Near(keys[3].tanIn, s[10].value.Subtract(d2), 1e-12));
    EXPECT_TRUE(Near(keys[3].tanOut, s[10].value, 0.0));
}

TEST(CurveFit, FitVec3CPsToSamplesKeysZeroTwoTen)
{
    const auto s = Samples(Bent());
    // Given out of order: they come back sorted.
    std::vector<ControlPoint<Vec3>> keys = {KeyOn(s, 10), KeyOn(s, 0), KeyOn(s, 2)};
    keys[2].value = Vec3(9, 9, 9); // overwritten by the fit with its own sample
    keys[0].tanOut = Vec3(7, 7, 7);
    keys[1].tanIn = Vec3(-1, -1, -1);
    ASSERT_TRUE(FitVec3CPsToSamples(s, 10, keys));
    ASSERT_EQ(keys[0].index, 0);
    ASSERT_EQ(keys[1].index, 2);
    ASSERT_EQ(keys[2].index, 10);

    const Vec3 d = s[2].value.Subtract(s[0].value).Divide(5.0);
    EXPECT_TRUE(Near(keys[0].tanOut, s[0].value.Add(d), 1e-12));
    EXPECT_TRUE(Near(keys[1].tanIn, s[2].value.Subtract(d), 1e-12));
    EXPECT_TRUE(Near(keys[0].tanIn, Vec3(-1, -1, -1), 0.0));
    EXPECT_TRUE(Near(keys[1].value, s[2].value, 0.0));
    EXPECT_TRUE(Near(keys[2].value, s[10].value, 0.0)); // the last key's own sample, not S[9]
    EXPECT_TRUE(Near(keys[2].tanOut, keys[2].value, 0.0));
    EXPECT_DOUBLE_EQ(keys[2].knot, 10.0);
}

TEST(CurveFit, RefusedAndIgnoredInput)
{
    const auto s = Samples(Bent());
    std::vector<ControlPoint<Vec3>> keys = {KeyOn(s, 0), KeyOn(s, 5)};
    keys[1].index = 11; // past the samples
    const auto before = keys;
    EXPECT_FALSE(FitSegmentTangents(s.data(), 11, 10, keys.data(), 2));
    EXPECT_TRUE(Near(keys[0].tanOut, before[0].tanOut, 0.0));
    keys[1].index = -1;
    EXPECT_FALSE(FitVec3CPsToSamples(s, 10, keys));

    // Fewer than 3 samples or a single key: keys sorted, otherwise unchanged.
    std::vector<ControlPoint<Vec3>> two = {KeyOn(s, 1), KeyOn(s, 0)};
    EXPECT_TRUE(FitVec3CPsToSamples({s[0], s[1]}, 10, two));
    EXPECT_EQ(two[0].index, 0);
    EXPECT_TRUE(Near(two[0].tanOut, s[0].value, 0.0));
    std::vector<ControlPoint<Vec3>> one = {KeyOn(s, 4)};
    EXPECT_TRUE(FitVec3CPsToSamples(s, 10, one));
    EXPECT_TRUE(Near(one[0].tanOut, s[4].value, 0.0));
}

TEST(CurveFit, FitKeysToSamplesChangesOnlyHandles)
{
    // A double curve as (value, time) points: a bump over 13 samples, keys on 0, 6 and 12.
    std::vector<pts<Vec2f>> samples;
    for (int i = 0; i <= 12; ++i)
        samples.push_back({{static_cast<float>(std::sin(i * M_PI / 12.0)), static_cast<float>(i)}, double(i)});
    std::vector<ControlPoint<Vec2f>> keys;
    for (int i : {0, 6, 12}) {
        ControlPoint<Vec2f> k;
        k.value = k.tanIn = k.tanOut = samples[i].value;
        k.knot = k.knotTanIn = k.knotTanOut = i;
        k.index = i;
        k.selected = i == 6;
        keys.push_back(k);
    }
    ASSERT_TRUE(FitKeysToSamples(samples.data(), 13, 10, keys.data(), 3));
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(keys[j].value.x, samples[keys[j].index].value.x);
        EXPECT_EQ(keys[j].value.y, samples[keys[j].index].value.y);
    }
    EXPECT_TRUE(keys[1].selected);
    // The middle key's handles straddle it in time and the fitted peak stays flat-ish.
    EXPECT_LT(keys[1].tanIn.y, 6.0f);
    EXPECT_GT(keys[1].tanOut.y, 6.0f);
    EXPECT_NEAR(keys[1].tanIn.x, keys[1].tanOut.x, 0.1);
    // The first key's in-handle and the last key's out-handle collapse onto their keys.
    EXPECT_EQ(keys[0].tanIn.x, keys[0].value.x);
    EXPECT_EQ(keys[2].tanOut.y, keys[2].value.y);
}
