// Span interpolation: the time solver, the spherical blends and the Bezier segments.
#include "CurveFixtures.h"

#include <algorithm>
#include <vector>

using namespace TAVO::Testing;

namespace {

std::vector<double> Sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

double Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

} // namespace

TEST(CurveSegments, SolveCubicTable)
{
    struct Case {
        double a, b, c, d;
        std::vector<double> roots; // in the solver's order
    } cases[] = {
        {1, 0, 0, -8, {2}},                 // p = 0: one cube root
        {1, -6, 11, -6, {3, 1, 2}},         // three roots, trigonometric order k = 0, 1, 2
        {1, -3, 3, -1, {1}},                // triple root: p = 0
        {1, 0, -3, 2, {1, -2}},             // discriminant 0: double root first, then the simple one
        {1, 0, 1, 0, {0}},                  // one real root (Cardano)
        {0, 1, -3, 2, {2, 1}},              // quadratic, (+sqrt) root first
        {0, 1, 0, 1, {}},                   // quadratic without real roots
        {0, 0, 5, 1, {}},                   // linear: no root by design
        {2, -12, 22, -12, {3, 1, 2}},       // leading coefficient divided out
    };
    for (const Case& c : cases) {
        const auto roots = CurveTimeSolver::SolveCubic(c.a, c.b, c.c, c.d);
        ASSERT_EQ(roots.size(), c.roots.size()) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_TRUE(Near(roots[i], c.roots[i], 1e-9)) << i;
    }
}

TEST(CurveSegments, FindParamsForKnotSolvesTheTimeCurve)
{
    // Handle times one fifth into the span 0..10: 2.125 is reached at parameter 0.25.
    EXPECT_EQ(InterpBezierAC<double>::FindParamsForKnot(0, 2, 8, 10, 2.125), std::vector<double>{0.25});
    const auto later = InterpBezierAC<double>::FindParamsForKnot(0, 2, 8, 10, 2.5);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_GT(later[0], 0.25);
    EXPECT_LT(later[0], 0.5);

    EXPECT_EQ(Sorted(InterpBezierAC<Vec3>::FindParamsForKnot(0, 0, 1, 1, 0.5)), std::vector<double>{0.5});
    // Evenly spaced handle times make the time curve linear: no root, the caller's fraction is exact.
    EXPECT_TRUE(InterpBezierAC<Quaternion>::FindParamsForKnot(0, 3, 6, 9, 4.5).empty());
    // Span ends are found exactly after rounding.
    EXPECT_EQ(Sorted(InterpBezierAC<double>::FindParamsForKnot(0, 2, 8, 10, 10.0)).back(), 1.0);
    EXPECT_EQ(Sorted(InterpBezierAC<double>::FindParamsForKnot(0, 2, 8, 10, 0.0)).front(), 0.0);
    // Every kept root lies in [0, 1] and really solves the time curve.
    for (double x = 0.0; x <= 10.0; x += 0.37) {
        const auto roots = InterpBezierAC<double>::FindParamsForKnot(0, 2, 8, 10, x);
        ASSERT_FALSE(roots.empty()) << x;
        for (double s : roots) {
            ASSERT_GE(s, 0.0);
            ASSERT_LE(s, 1.0);
            const double u = 1.0 - s;
            EXPECT_TRUE(Near(3 * s * u * u * 2 + 3 * s * s * u * 8 + s * s * s * 10, x, 1e-9));
        }
    }
}

TEST(CurveSegments, ScalarSlerpIsTheStraightBlend)
{
    using D = InterpBezierAC<double>;
    EXPECT_DOUBLE_EQ(D::Slerp(2.0, 3.0, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(D::Slerp(0.5, -0.5, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(D::Slerp(0.0, 7.0, 0.5), 3.5);
    // Ends on the keys, never beyond them.
    EXPECT_DOUBLE_EQ(D::Slerp(0.5, -0.5, 1.0), -0.5);
    for (double t = 0.0; t <= 1.0; t += 0.125) {
        const double v = D::Slerp(0.5, -0.5, t);
        EXPECT_LE(v, 0.5);
        EXPECT_GE(v, -0.5);
    }
    EXPECT_DOUBLE_EQ(D::Squad(0.0, 8.0, 0.0, 8.0, 0.25, false), 2.0);
}

TEST(CurveSegments, QuaternionSlerpEndsFlipAndFallback)
{
    using Q = InterpBezierAC<Quaternion>;
    const Quaternion a = AboutX(20), b = AboutX(100);
    EXPECT_TRUE(Near(Q::Slerp(a, b, 0.0), a, 1e-6));
    EXPECT_TRUE(Near(Q::Slerp(a, b, 1.0), b, 1e-6));
    EXPECT_TRUE(Near(Q::Slerp(a, b, 0.5), AboutX(60), 1e-6));

    // q and −q: the flip makes them equal and the straight blend gives q everywhere.
    Quaternion negA = a;
    negA.Negate();
    for (double t : {0.0, 0.3, 1.0})
        EXPECT_TRUE(Near(Q::Slerp(a, negA, t), a, 1e-12));

    // Dot 0.999995 blends component-wise (not normalised); 0.99998 uses the sine formula.
    const Quaternion x(1, 0, 0, 0);
    const Quaternion close(0.999995, std::sqrt(1 - 0.999995 * 0.999995), 0, 0);
    EXPECT_TRUE(Near(Q::Slerp(x, close, 0.5), x.Scale(0.5).Add(close.Scale(0.5)), 1e-12));
    const Quaternion near(0.99998, std::sqrt(1 - 0.99998 * 0.99998), 0, 0);
    const Quaternion mid = Q::Slerp(x, near, 0.5);
    // On the sphere; the blend would be shorter by 5e-6.
    EXPECT_TRUE(Near(std::sqrt(Dot(mid, mid)), 1.0, 1e-7));

    // No-invert keeps the sign and returns q0 near |d| = 1.
    const Quaternion opposite(-0.99995, std::sqrt(1 - 0.99995 * 0.99995), 0, 0);
    EXPECT_TRUE(Near(Q::SlerpNoInvert(x, opposite, 0.7), x, 0.0));
    const Quaternion y(0, 1, 0, 0);
    EXPECT_TRUE(Near(Q::SlerpNoInvert(x, y, 1.0), y, 1e-6));
}

TEST(CurveSegments, SquadEndPoints)
{
    using Q = InterpBezierAC<Quaternion>;
    const Quaternion q0 = AboutX(10), q1 = AboutZ(80), a = AboutX(-70), b = AboutZ(150);
    for (bool noInvert : {false, true}) {
        EXPECT_TRUE(Near(Q::Squad(q0, q1, a, b, 0.0, noInvert), q0, 1e-6));
        EXPECT_TRUE(Near(Q::Squad(q0, q1, a, b, 1.0, noInvert), q1, 1e-6));
    }
    // The second end comes with the sign the first slerp chose.
    Quaternion negQ1 = q1;
    negQ1.Negate();
    EXPECT_TRUE(Near(Q::Squad(q0, negQ1, a, b, 1.0, false), q1, 1e-6));

    using V = InterpBezierAC<Vec3>;
    EXPECT_TRUE(Near(V::Squad(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1), 1.0, false),
                     Vec3(0, 1, 0), 1e-6));
}

TEST(CurveSegments, QuaternionBezierSegment)
{
    using Q = InterpBezierAC<Quaternion>;
    auto A = Key(0.0, AboutX(30));
    auto B = Key(1.0, AboutZ(-60));
    // Handles on the keys: the slerp of the keys.
    Quaternion slerp = Q::Slerp(A.value, B.value, 0.4);
    slerp.Normalize();
    EXPECT_TRUE(Near(Q::BezierSegment(A, B, 0.4), slerp, 1e-12));

    A.tanOut = AboutX(60);
    B.tanIn = AboutZ(-20);
    EXPECT_TRUE(Near(Q::BezierSegment(A, B, 0.0), A.value, 1e-9));
    EXPECT_TRUE(Near(Q::BezierSegment(A, B, 1.0), B.value, 1e-9));
    for (double t = 0.0; t <= 1.0; t += 0.1) {
        const Quaternion q = Q::BezierSegment(A, B, t);
        EXPECT_GE(q.w, 0.0);
        EXPECT_TRUE(Near(Dot(q, q), 1.0, 1e-9));
    }
    // A key with a negative w comes back with the sign that makes w >= 0.
    auto C = Key(0.0, Quaternion(0, 0, -std::sqrt(0.5), -std::sqrt(0.5)));
    EXPECT_TRUE(Near(Q::BezierSegment(C, C, 0.3), Quaternion(0, 0, std::sqrt(0.5), std::sqrt(0.5)), 1e-9));
}

TEST(CurveSegments, Vec3BezierSegmentTreatsNearlyEqualHandlesAsStraight)
{
    using V = InterpBezierAC<Vec3>;
    auto A = Key(0.0, Vec3(0, 0, 0));
    auto B = Key(1.0, Vec3(4, 0, 0));
    A.tanOut = Vec3(5e-7, 0, 0);
    EXPECT_TRUE(Near(V::BezierSegment(A, B, 0.25), Vec3(1, 0, 0), 1e-12));
    A.tanOut = Vec3(0, 4, 0);
    EXPECT_TRUE(Near(V::BezierSegment(A, B, 0.5), Vec3(2, 1.5, 0), 1e-12));
}
