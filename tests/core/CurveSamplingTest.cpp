// Sampling Vec3 curves for drawing, and the per-curve memo that skips unchanged keys.
#include "CurveFixtures.h"

#include "core/curves/CurveSampling.h"

#include <thread>

using namespace TAVO::Testing;

namespace {

std::shared_ptr<InterpBezierAC<Vec3>> TwoKeys(double span)
{
    return Curve(Keys<Vec3>({Key(0.0, Vec3(0, 0, 0)), Key(span, Vec3(span, 2 * span, 0))}));
}

// Number of samples the curve's keys make without keys in the list.
size_t GeneratedCount(const CPs<Vec3>& keys)
{
    InterpBezierAC<Vec3> probe;
    probe.SetCPs(keys);
    SortControlPointsAndFitTangents(probe, false);
    return probe.GetSamplesRef().size();
}

} // namespace

TEST(CurveSampling, SamplesPerSpanLength)
{
    struct Case {
        double span;
        std::vector<double> u; // parameters of the samples
    } cases[] = {
        {0.4, {}},
        {0.5, {}},
        {0.6, {}}, // step 1/1.8 is not below 1 − step
        {0.7, {1 / 2.1}},
        {1.0, {1 / 3.0, 2 / 3.0}},
        {1.5, {1 / 4.5, 2 / 4.5, 3 / 4.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        auto curve = TwoKeys(c.span);
        SortControlPointsAndFitTangents(*curve, false);
        const auto s = curve->GetSplinePoints(false);
        ASSERT_EQ(s.size(), c.u.size());
        for (size_t i = 0; i < s.size(); ++i) {
            // Handles on the keys: the straight segment, with the time following the same parameter.
            EXPECT_TRUE(Near(s[i].value, Vec3(c.span, 2 * c.span, 0).Scale(c.u[i]), 1e-12));
            EXPECT_TRUE(Near(s[i].knot, c.span * (3 * c.u[i] * c.u[i] - 2 * c.u[i] * c.u[i] * c.u[i]), 1e-6));
        }
        auto withKeys = TwoKeys(c.span);
        SortControlPointsAndFitTangents(*withKeys, true);
        EXPECT_EQ(withKeys->GetSplinePoints(false).size(), c.u.size() + 2);
        EXPECT_EQ(withKeys->GetSplinePoints(false).front().knot, 0.0);
        EXPECT_EQ(withKeys->GetSplinePoints(false).back().knot, c.span);
    }
    auto curve = TwoKeys(2.0);
    SortControlPointsAndFitTangents(*curve, false);
    EXPECT_DOUBLE_EQ(curve->GetSampleStep(), 1.0 / 6.0);
}

TEST(CurveSampling, SortsKeysThinsSamplesAndOrdersByTime)
{
    auto a = Key(0.0, Vec3(0, 0, 0));
    auto b = Key(500.0, Vec3(1, 0, 0));
    auto c = Key(700.0, Vec3(1, 1, 0));
    a.tanOut = Vec3(0, 3, 0); // a bent first span, with its handle times inside the span
    a.knotTanOut = 100.0;
    b.knotTanIn = 400.0;
    auto curve = Curve(Keys<Vec3>({c, a, b}));
    SortControlPointsAndFitTangents(*curve, true);
    const auto& keys = curve->GetKeysRef().cps;
    EXPECT_EQ(keys[0].knot, 0.0);
    EXPECT_EQ(keys[2].knot, 700.0);
    const auto s = curve->GetSplinePoints(false);
    // About 1499 + 599 generated samples: every third kept, plus the three keys.
    const size_t generated = GeneratedCount(curve->GetCPs());
    ASSERT_GT(generated, 2000u);
    ASSERT_LE(generated, 3000u);
    EXPECT_EQ(s.size(), 3u + (generated + 2u) / 3u);
    EXPECT_LE(s.size(), 1003u);
    for (size_t i = 1; i < s.size(); ++i)
        EXPECT_LE(s[i - 1].knot, s[i].knot);
    const auto reversed = InterpBezierACVec3::CopyPoints(*curve, true);
    EXPECT_EQ(reversed.front().knot, 700.0);
    EXPECT_EQ(InterpBezierACVec3::CopyPoints(*curve, false).front().knot, 0.0);
}

TEST(CurveSampling, MemoIsKeptPerCurve)
{
    auto first = TwoKeys(3.0);
    SortControlPointsAndFitTangents(*first, false);
    const size_t count = first->GetSamplesRef().size();
    ASSERT_GE(count, 7u);

    // Same keys again: skipped, the (marked) samples stay, whatever withKeys says.
    first->GetSamplesRef()[0].knot = -42.0;
    SortControlPointsAndFitTangents(*first, true);
    EXPECT_EQ(first->GetSamplesRef()[0].knot, -42.0);
    EXPECT_EQ(first->GetSamplesRef().size(), count);

    // Another curve with equal keys gets samples of its own.
    auto second = TwoKeys(3.0);
    SortControlPointsAndFitTangents(*second, false);
    EXPECT_EQ(second->GetSamplesRef().size(), count);

    // Samples emptied while the keys stayed: sampled again.
    first->GetSamplesRef().clear();
    SortControlPointsAndFitTangents(*first, false);
    EXPECT_EQ(first->GetSamplesRef().size(), count);
    first->SetCPs(first->GetCPs());
    SortControlPointsAndFitTangents(*first, false);
    EXPECT_EQ(first->GetSamplesRef().size(), count);

    // Changed keys: sampled again.
    first->GetKeysRef().cps[1].knot = 4.0;
    SortControlPointsAndFitTangents(*first, false);
    EXPECT_GT(first->GetSamplesRef().size(), count);
}

TEST(CurveSampling, CurvesSampledFromSeveralThreadsAllGetSamples)
{
    std::vector<std::shared_ptr<InterpBezierAC<Vec3>>> curves;
    for (int i = 0; i < 16; ++i)
        curves.push_back(TwoKeys(10.0)); // equal keys everywhere
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 16; i += 4)
                for (int repeat = 0; repeat < 3; ++repeat)
                    SortControlPointsAndFitTangents(*curves[i], true);
        });
    for (auto& th : threads)
        th.join();
    const size_t expected = 2 + GeneratedCount(curves[0]->GetCPs());
    for (const auto& c : curves)
        EXPECT_EQ(c->GetSamplesRef().size(), expected);
}

// The key editor's value curves share the sampler: 0.7 apart one sample at 1/2.1, 10 apart 29
// (the repeated addition stays just below 1 − step), 2/3 apart none; with keys every key is in the
// list and 5,000 samples are thinned to every fifth.
TEST(CurveSampling, ValueCurvesSampleAndThinLikeTheOthers)
{
    const auto twoKeys = [](double span) { return Curve(Keys<double>({Key(0.0, 0.0), Key(span, 2.0 * span)})); };
    for (const auto& [span, count] : std::vector<std::pair<double, size_t>>{{2.0 / 3.0, 0}, {0.7, 1}, {10.0, 29}}) {
        auto curve = twoKeys(span);
        UpdateSplinePoints(*curve, false);
        ASSERT_EQ(curve->GetSamplesRef().size(), count) << span;
        if (count == 1)
            EXPECT_NEAR(curve->GetSamplesRef()[0].value, 2.0 * 0.7 / 2.1, 1e-12);
        auto withKeys = twoKeys(span);
        UpdateSplinePoints(*withKeys, true);
        EXPECT_EQ(withKeys->GetSamplesRef().size(), count + 2) << span;
        EXPECT_EQ(withKeys->GetSamplesRef().back().knot, span) << span;
    }
    // About 5,000 samples in one span: every fifth is kept, starting with the first.
    auto longCurve = twoKeys(5002.0 / 3.0);
    UpdateSplinePoints(*longCurve, false);
    const auto generated = longCurve->GetSamplesRef();
    ASSERT_GT(generated.size(), 4000u);
    ASSERT_LE(generated.size(), 5000u);
    auto thinned = twoKeys(5002.0 / 3.0);
    UpdateSplinePoints(*thinned, true);
    const auto& kept = thinned->GetSamplesRef();
    ASSERT_EQ(kept.size(), 2 + (generated.size() + 4) / 5);
    for (size_t i = 0; i + 2 < kept.size(); ++i)
        EXPECT_EQ(kept[i + 1].knot, generated[5 * i].knot) << i;
    // Unchanged keys: the second call keeps the first call's points, also with the other mode.
    const size_t keptCount = kept.size();
    UpdateSplinePoints(*thinned, false);
    EXPECT_EQ(thinned->GetSamplesRef().size(), keptCount);
}
