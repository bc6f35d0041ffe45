// Choosing the keys to keep when a baked curve is un-baked.
#include "CurveFixtures.h"

#include "core/curves/BezierFit.h"
#include "core/curves/KeySimplification.h"

#include <random>
#include <set>

using namespace TAVO::Testing;

namespace {

// The set starts empty, so the result holds exactly what this one call selected.
std::set<int> Simplify(const std::vector<Vec3>& p, double tolerance, double curvatureFactor, double window = 3)
{
    std::set<int> out;
    SimplifyKeysByRefit(p.data(), static_cast<int>(p.size()), out, tolerance, curvatureFactor, window);
    return out;
}

// The selection written out literally: for every point, fit a curve through all the others,
// evaluate it there, then the curvature pass.
std::set<int> LiteralLeaveOneOut(const std::vector<Vec3>& p, double tolerance, double curvatureFactor, int window)
{
    // Needs at least one point, since both ends are marked and given a curvature without a check.
    const int n = static_cast<int>(p.size());
    double meanStep = 0.0;
    for (int i = 1; i < n; ++i)
        meanStep += p[i].Subtract(p[i - 1]).Length();
    // The n - 1 steps are divided by n, so 20 points one unit apart give 0.95, not 1. The
    // tolerance scales with this value, so dividing by n - 1 would move the threshold.
    meanStep /= n;
    // Points that nearly coincide would otherwise shrink the threshold to almost zero, and
    // rounding in the fit alone could then mark keys.
    if (meanStep < 1e-5)
        meanStep = 0.01;
    std::vector<bool> marked(n, false);
    marked[0] = marked[n - 1] = true;

    std::vector<pts<Vec3>> points;
    for (int i = 0; i < n; ++i)
        points.push_back({p[i], double(i)});
    // A point's index is also its time, so evaluating at t lands in the gap left by the key that
    // was skipped. For the two ends the result has no effect, because they are marked already.
    for (int t = 0; t < n; ++t) {
        std::vector<ControlPoint<Vec3>> keys;
        for (int i = 0; i < n; ++i) {
            if (i == t)
                continue;
            auto k = Key(double(i), p[i]);
            // Keeps the position in the full list. Behind the gap it is one more than the position
            // in keys, so the two must not be exchanged.
            k.index = i;
            keys.push_back(k);
        }
        FitSegmentTangents(points.data(), n, 10, keys.data(), static_cast<int>(keys.size()));
        InterpBezierAC<Vec3> curve("");
        CPs<Vec3> list;
        list.cps = keys;
        curve.SetCPs(list);
        const Vec3 v = curve.Evaluate(t, InterpolationType::Bezier, false);
        if (p[t].Subtract(v).Length() > meanStep * tolerance && !marked[t])
            marked[t] = true;
    }

    std::vector<double> kappa(n, 0.0);
    // The ends have only one neighbour and get a fixed high value. It stays out of the sum, so it
    // cannot raise the mean.
    kappa[0] = kappa[n - 1] = 1000.0;
    double sum = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        const Vec3 d1 = p[i].Subtract(p[i - 1]);
        const Vec3 d2 = p[i + 1].Subtract(p[i].Scale(2)).Add(p[i - 1]);
        // The length of the cross product over the cubed step length. A repeated point has a zero
        // step and would divide by zero, so it counts as straight.
        kappa[i] = d1.Length() == 0 ? 0 : d1.Cross(d2).Length() / std::pow(d1.Length(), 3);
        sum += kappa[i];
    }
    double meanKappa = sum / n;
    if (meanKappa < 1e-5)
        meanKappa = 0.01;
    for (int i = 0; i < n; ++i) {
        if (kappa[i] > curvatureFactor * meanKappa) {
            bool any = false;
            for (int j = 0; j < window; ++j) {
                // Truncation makes the window look backwards: with window 3, point 10 checks 8, 9
                // and 10. Near the start it rounds towards zero, so point 1 checks 0, 0 and 1.
                const int at = static_cast<int>(std::trunc(i + j - window * 0.5));
                if (at >= 0 && at < n && marked[at])
                    any = true;
            }
            // The new mark is seen by the points after it, which thins a run of high curvature:
            // once 10 is marked, 11 and 12 are passed over and 13 is marked again. The ascending
            // order therefore matters.
            if (!any)
                marked[i] = true;
        }
    }
    std::set<int> out;
    for (int i = 0; i < n; ++i)
        if (marked[i])
            out.insert(i);
    return out;
}

} // namespace

TEST(CurveSimplify, StraightLineKeepsOnlyItsEnds)
{
    std::vector<Vec3> line;
    for (int i = 0; i < 50; ++i)
        line.emplace_back(i * 0.5, 1.0 - i * 0.25, 3.0);
    EXPECT_EQ(Simplify(line, 0.1, 0.1), (std::set<int>{0, 49}));
}

TEST(CurveSimplify, PolylineKeepsItsCorners)
{
    // Corners at 10 and 25, equal steps along each leg.
    std::vector<Vec3> poly;
    // Index 10 is (10, 0, 0), index 25 is (10, 15, 0) and the last is 33. By the formula above,
    // the curvature is 1 at the first corner, about 1.41 at the second and zero elsewhere, far
    // over twice the mean of about 0.07.
    for (int i = 0; i <= 10; ++i)
        poly.emplace_back(i, 0, 0);
    for (int i = 1; i <= 15; ++i)
        poly.emplace_back(10, i, 0);
    for (int i = 1; i <= 8; ++i)
        poly.emplace_back(10 - i, 15, i);
    EXPECT_EQ(Simplify(poly, 0.5, 2.0), (std::set<int>{0, 10, 25, 33}));
}

TEST(CurveSimplify, EqualsTheLiteralLeaveOneOutSelection)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int round = 0; round < 12; ++round) {
        std::vector<Vec3> p;
        Vec3 at(0, 0, 0);
        const int n = 20 + round * 7;
        for (int i = 0; i < n; ++i) {
            at = at.Add(Vec3(1.0 + 0.3 * noise(rng), 0.5 * noise(rng), 0.2 * noise(rng)));
            p.push_back(at);
        }
        if (round % 3 == 0)
            p[n / 2] = p[n / 2 - 1]; // a repeated point: zero step, zero curvature
        // The cycles of four tolerances and three curvature factors share no divisor, so the 12
        // rounds meet each pairing once.
        const double tolerance = 0.25 + 0.25 * (round % 4);
        const double curvature = 0.5 + round % 3;
        SCOPED_TRACE(round);
        EXPECT_EQ(Simplify(p, tolerance, curvature), LiteralLeaveOneOut(p, tolerance, curvature, 3));
    }
}

TEST(CurveSimplify, SmallAndBadInput)
{
    EXPECT_TRUE(Simplify({}, 1, 1).empty());
    EXPECT_EQ(Simplify({Vec3(1, 1, 1)}, 1, 1), (std::set<int>{0}));
    EXPECT_EQ(Simplify({Vec3(0, 0, 0), Vec3(1, 1, 1)}, 1, 1), (std::set<int>{0, 1}));
    // A null pointer with a non-zero count must leave the output as it was, neither cleared nor
    // extended.
    std::set<int> out = {7};
    SimplifyKeysByRefit(nullptr, 5, out, 1, 1, 3);
    EXPECT_EQ(out, (std::set<int>{7}));
    // Indices already in the output stay; a huge window is no slower than the whole list.
    std::vector<Vec3> zigzag;
    for (int i = 0; i < 30; ++i)
        zigzag.emplace_back(i, (i % 2) * 3.0, 0);
    out = {100};
    // The huge tolerance silences the refit pass, leaving the ends and the curvature pass to
    // choose keys.
    SimplifyKeysByRefit(zigzag.data(), 30, out, 1e9, 0.5, 1e12);
    EXPECT_TRUE(out.count(100));
    EXPECT_TRUE(out.count(0) && out.count(29));
}
