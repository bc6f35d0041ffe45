// Evaluation of curves of the three value types under every interpolation type.
#include "CurveFixtures.h"

#include <limits>
#include <variant>

using namespace TAVO::Testing;
using IT = InterpolationType;

namespace {

// Names the curve a table row runs on; EvaluateRow turns it into the matching builder below.
enum class Fx { DLin, DEase, VLin, VBend, VArc, QZ };

// Keys at 0, 10, 20 with values 0, 10, 40, handles on the values.
std::shared_ptr<InterpBezierAC<double>> DLin()
{
    // The spans rise by 1 and by 3 per unit of time, so a value taken from the wrong span shows
    // up.
    return Curve(Keys<double>({Key(0.0, 0.0), Key(10.0, 10.0), Key(20.0, 40.0)}));
}

// One span 0..10, values 0..10, an overshooting out-handle (5), handle times one fifth into the span.
std::shared_ptr<InterpBezierAC<double>> DEase()
{
    // Only the first key's value handle leaves its key, so the value curve is 0, 5, 10, 10 and the
    // time curve 0, 2, 8, 10. At parameter 0.25 the time is 0.84375 + 1.125 + 0.15625 = 2.125 and
    // the value is 3.671875.
    auto a = Key(0.0, 0.0);
    auto b = Key(10.0, 10.0);
    a.tanOut = 5.0;
    a.knotTanOut = 2.0;
    b.knotTanIn = 8.0;
    return Curve(Keys<double>({a, b}));
}

std::shared_ptr<InterpBezierAC<Vec3>> VLin()
{
    // The three components move by different amounts and signs, so a mixed-up component cannot
    // pass.
    return Curve(Keys<Vec3>({Key(0.0, Vec3(0, 0, 0)), Key(10.0, Vec3(10, -10, 5)), Key(20.0, Vec3(40, 0, 0))}));
}

std::shared_ptr<InterpBezierAC<Vec3>> VBend()
{
    // Both handles lift y to 5 while the keys stay at 0. Halfway, y is 3/8 x 5 + 3/8 x 5 = 3.75
    // and x is 5.
    auto a = Key(0.0, Vec3(0, 0, 0));
    auto b = Key(10.0, Vec3(10, 0, 0));
    a.tanOut = Vec3(0, 5, 0);
    b.tanIn = Vec3(10, 5, 0);
    return Curve(Keys<Vec3>({a, b}));
}

std::shared_ptr<InterpBezierAC<Vec3>> VArc()
{
    // Two perpendicular unit vectors: halfway, a slerp stays on the unit circle at (0.707, 0.707,
    // 0), while a straight blend cuts across at (0.5, 0.5, 0).
    return Curve(Keys<Vec3>({Key(0.0, Vec3(1, 0, 0)), Key(10.0, Vec3(0, 1, 0))}));
}

std::shared_ptr<InterpBezierAC<Quaternion>> QZ()
{
    // Equal quarter turns, so halfway through a span the slerp is 45 degrees past its first key.
    return Curve(Keys<Quaternion>({Key(0.0, Quaternion()), Key(10.0, AboutZ(90)), Key(20.0, AboutZ(180))}));
}

// One call of Evaluate and its result. With solve set, the time handles are solved for the curve
// parameter; without it, the fraction of the span is the parameter. At 2.125 on the eased curve
// that means 0.25 against 0.2125, hence 2.5 against 2.125 for the linear type. The type held in
// expected must be the value type of the chosen curve.
struct Row {
    const char* what;
    Fx fx;
    IT type;
    double t;
    bool solve;
    std::variant<double, Vec3, Quaternion> expected;
};

const double h45 = std::sqrt(0.5);
// The identity is (0, 0, 0, 1) and the quarter turn (0, 0, h45, h45), and their mean is shorter
// than a unit quaternion. Constants in one file are initialised from top to bottom, so h45 and
// this one must stay above the table that uses them.
const Quaternion QLinearHalf(0.0, 0.0, h45 / 2.0, (1.0 + h45) / 2.0); // component-wise mean of id and 90°Z

// A time on an inner knot belongs to the span before it: at 10, step previous gives 0, step next
// 10 and midpoint 5. Outside the keys the nearest end key wins, even for an unknown type. Squad
// blends the straight value with the blend of the handles by 2f(1 - f). On the eased curve f is
// 0.2125, the straight value 2.125 and the handle blend 5 + 5 x 0.2125 = 6.0625; asking for a
// solve changes nothing there.
const Row rows[] = {
    // double, keys (0, 0) (10, 10) (20, 40)
    {"before first", Fx::DLin, IT::Bezier, -3.0, false, 0.0},
    {"after last", Fx::DLin, IT::Bezier, 25.0, false, 40.0},
    {"unknown type past the end still gives the last key", Fx::DLin, static_cast<IT>(9), 25.0, false, 40.0},
    {"unknown type inside", Fx::DLin, static_cast<IT>(9), 5.0, false, 0.0},
    {"linear", Fx::DLin, IT::Linear, 15.0, false, 25.0},
    {"bezier with handles on the keys is linear", Fx::DLin, IT::Bezier, 5.0, false, 5.0},
    {"slerp is the straight blend (not 7.07)", Fx::DLin, IT::Slerp, 5.0, false, 5.0},
    {"slerp second span", Fx::DLin, IT::Slerp, 15.0, false, 25.0},
    {"squad", Fx::DLin, IT::Squad, 5.0, false, 5.0},
    {"midpoint", Fx::DLin, IT::Midpoint, 12.0, false, 25.0},
    {"step previous", Fx::DLin, IT::StepPrevious, 15.0, false, 10.0},
    {"step next", Fx::DLin, IT::StepNext, 15.0, false, 40.0},
    {"inner knot linear", Fx::DLin, IT::Linear, 10.0, false, 10.0},
    {"inner knot bezier", Fx::DLin, IT::Bezier, 10.0, true, 10.0},
    {"inner knot slerp", Fx::DLin, IT::Slerp, 10.0, false, 10.0},
    {"inner knot step previous", Fx::DLin, IT::StepPrevious, 10.0, false, 0.0},
    {"inner knot step next", Fx::DLin, IT::StepNext, 10.0, false, 10.0},
    {"inner knot midpoint", Fx::DLin, IT::Midpoint, 10.0, false, 5.0},
    {"linear solved on handle times at the knots", Fx::DLin, IT::Linear, 5.0, true, 5.0},
    // double, eased span: the time curve is 2.125 at parameter 0.25
    {"bezier solved", Fx::DEase, IT::Bezier, 2.125, true, 3.671875},
    {"bezier unsolved", Fx::DEase, IT::Bezier, 2.125, false, 3.139521484375},
    {"linear solved", Fx::DEase, IT::Linear, 2.125, true, 2.5},
    {"linear unsolved", Fx::DEase, IT::Linear, 2.125, false, 2.125},
    {"slerp ignores solving", Fx::DEase, IT::Slerp, 2.125, true, 2.125},
    {"squad solved", Fx::DEase, IT::Squad, 2.125, true, 2.125 + 2 * 0.2125 * 0.7875 * (6.0625 - 2.125)},
    {"squad unsolved", Fx::DEase, IT::Squad, 2.125, false, 2.125 + 2 * 0.2125 * 0.7875 * (6.0625 - 2.125)},
    // Vec3
    {"vec3 before first", Fx::VLin, IT::Linear, -3.0, false, Vec3(0, 0, 0)},
    {"vec3 after last", Fx::VLin, IT::StepPrevious, 25.0, false, Vec3(40, 0, 0)},
    {"vec3 linear", Fx::VLin, IT::Linear, 5.0, false, Vec3(5, -5, 2.5)},
    {"vec3 bezier degenerate", Fx::VLin, IT::Bezier, 5.0, false, Vec3(5, -5, 2.5)},
    {"vec3 midpoint", Fx::VLin, IT::Midpoint, 15.0, false, Vec3(25, -5, 2.5)},
    {"vec3 step previous", Fx::VLin, IT::StepPrevious, 15.0, false, Vec3(10, -10, 5)},
    {"vec3 step next", Fx::VLin, IT::StepNext, 5.0, false, Vec3(10, -10, 5)},
    {"vec3 unknown type", Fx::VLin, static_cast<IT>(9), 5.0, false, Vec3(0, 0, 0)},
    {"vec3 bezier", Fx::VBend, IT::Bezier, 5.0, false, Vec3(5, 3.75, 0)},
    {"vec3 slerp", Fx::VArc, IT::Slerp, 5.0, false, Vec3(h45, h45, 0)},
    {"vec3 slerp solved", Fx::VArc, IT::Slerp, 5.0, true, Vec3(h45, h45, 0)},
    {"vec3 squad", Fx::VArc, IT::Squad, 5.0, false, Vec3(h45, h45, 0)},
    {"vec3 linear arc", Fx::VArc, IT::Linear, 5.0, false, Vec3(0.5, 0.5, 0)},
    // Quaternion, identity, 90° and 180° about Z
    {"quat before first", Fx::QZ, IT::Slerp, -3.0, false, Quaternion()},
    {"quat after last", Fx::QZ, IT::Squad, 25.0, false, AboutZ(180)},
    {"quat linear is not normalised", Fx::QZ, IT::Linear, 5.0, false, QLinearHalf},
    {"quat midpoint", Fx::QZ, IT::Midpoint, 5.0, false, QLinearHalf},
    {"quat bezier degenerate is the slerp", Fx::QZ, IT::Bezier, 5.0, false, AboutZ(45)},
    {"quat slerp", Fx::QZ, IT::Slerp, 5.0, false, AboutZ(45)},
    {"quat slerp second span", Fx::QZ, IT::Slerp, 15.0, false, AboutZ(135)},
    {"quat squad", Fx::QZ, IT::Squad, 5.0, false, AboutZ(45)},
    {"quat inner knot bezier", Fx::QZ, IT::Bezier, 10.0, false, AboutZ(90)},
    {"quat inner knot slerp", Fx::QZ, IT::Slerp, 10.0, false, AboutZ(90)},
    {"quat inner knot step previous", Fx::QZ, IT::StepPrevious, 10.0, false, Quaternion()},
    {"quat step next", Fx::QZ, IT::StepNext, 5.0, false, AboutZ(90)},
    {"quat unknown type", Fx::QZ, static_cast<IT>(9), 5.0, false, Quaternion()},
};

// Builds a new curve for each row, so no row depends on one before it. The variant takes the value
// type of the curve evaluated.
std::variant<double, Vec3, Quaternion> EvaluateRow(const Row& r)
{
    switch (r.fx) {
    case Fx::DLin: return DLin()->Evaluate(r.t, r.type, r.solve);
    case Fx::DEase: return DEase()->Evaluate(r.t, r.type, r.solve);
    case Fx::VLin: return VLin()->Evaluate(r.t, r.type, r.solve);
    case Fx::VBend: return VBend()->Evaluate(r.t, r.type, r.solve);
    case Fx::VArc: return VArc()->Evaluate(r.t, r.type, r.solve);
    case Fx::QZ: return QZ()->Evaluate(r.t, r.type, r.solve);
    }
    // Reached only if fx holds a value outside the enum.
    return 0.0;
}

} // namespace

TEST(CurveEvaluate, TableOfTypesValueTypesAndBoundaries)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto got = EvaluateRow(r);
        // Stops before std::get below, which throws when the variant holds another type than the
        // one asked for.
        ASSERT_EQ(got.index(), r.expected.index());
        std::visit(
            [&](const auto& expected) {
                using T = std::decay_t<decltype(expected)>;
                EXPECT_TRUE(Near(std::get<T>(got), expected, 1e-6));
            },
            r.expected);
    }
}

TEST(CurveEvaluate, EmptyCurvesGiveTheZeroOfTheirType)
{
    InterpBezierAC<double> d;
    InterpBezierAC<Vec3> v;
    InterpBezierAC<Quaternion> q;
    // Runs past the named types to 9, which the table above uses as an unknown type.
    for (int type = 0; type <= 9; ++type) {
        for (double t : {-1.0, 0.0, 3.5}) {
            EXPECT_EQ(d.Evaluate(t, static_cast<IT>(type), true), 0.0);
            EXPECT_TRUE(Near(v.Evaluate(t, static_cast<IT>(type), true), Vec3(0, 0, 0), 0.0));
            // For rotations the neutral result is the identity, not four zeros.
            EXPECT_TRUE(Near(q.Evaluate(t, static_cast<IT>(type), false), Quaternion(0, 0, 0, 1), 0.0));
        }
    }
}

TEST(CurveEvaluate, SingleKeyGivesItsValueEverywhere)
{
    auto c = Curve(Keys<double>({Key(4.0, 7.0)}));
    for (double t : {-100.0, 4.0, 100.0})
        EXPECT_EQ(c->Evaluate(t, IT::Bezier, true), 7.0);
}

TEST(CurveEvaluate, ManyKeysFindTheirSpanByBinarySearch)
{
    // Keys lie at even times up to 2000 with values 1.5 times the time, so a linear result is t x
    // 1.5 whichever span is found.
    CPs<double> keys;
    for (int i = 0; i <= 1000; ++i)
        keys.cps.push_back(Key(i * 2.0, i * 3.0));
    auto c = Curve(keys);
    for (double t : {0.5, 1.0, 777.0, 1999.0})
        EXPECT_TRUE(Near(c->Evaluate(t, IT::Linear, false), t * 1.5, 1e-9)) << t;
    // 1001 lies between the keys at 1000 and 1002, whose values are 1500 and 1503.
    EXPECT_EQ(c->Evaluate(1001.0, IT::StepPrevious, false), 1500.0);
    EXPECT_EQ(c->Evaluate(1001.0, IT::StepNext, false), 1503.0);
}

namespace {

// One span from `start`, `length` frames long, its handle times placed as a key editor or an
// importer places them.
struct SpanCase {
    const char* what;
    double start;
    double length;
    double outFraction; // out-handle time at start + outFraction · length
    double inFraction;  // in-handle time at end − inFraction · length
    bool byThirds;      // handles placed as knot ± length / 3.0 instead
    // What TimeIsLinear must answer for the span, and so whether evaluation uses the plain
    // fraction or the solved parameter.
    bool straight;
};

// Late and far-out starts make the handle times round, yet thirds placed there must still count as
// straight. A handle off by a billionth of the span must not, so the tolerance has to lie between
// the two. In the crossed case the out-handle time is 9 and the in-handle time 1.
const SpanCase spanCases[] = {
    {"thirds, one frame", 0.0, 1.0, 0.0, 0.0, true, true},
    {"thirds, ten frames late in a long clip", 990.0, 10.0, 0.0, 0.0, true, true},
    {"thirds, five frames at negative times", -2005.0, 5.0, 0.0, 0.0, true, true},
    {"thirds, seven frames far out", 123457.0, 7.0, 0.0, 0.0, true, true},
    {"thirds, a hundred frames", 40.0, 100.0, 0.0, 0.0, true, true},
    {"exact thirds", 0.0, 12.0, 1.0 / 3.0, 1.0 / 3.0, false, true},
    {"fifths ease in and out", 0.0, 10.0, 0.2, 0.2, false, false},
    {"one handle on its key", 30.0, 10.0, 0.0, 1.0 / 3.0, false, false},
    {"a third off by a millionth of the span", 30.0, 10.0, 1.0 / 3.0 + 1e-6, 1.0 / 3.0, false, false},
    {"a third off by a billionth of the span", 990.0, 10.0, 1.0 / 3.0, 1.0 / 3.0 - 1e-9, false, false},
    {"handles crossed", 0.0, 10.0, 0.9, 0.9, false, false},
};

std::pair<ControlPoint<double>, ControlPoint<double>> SpanKeys(const SpanCase& c)
{
    // The values run from 1 to -2 with handles at 3 and 0.5, so a slightly wrong parameter changes
    // the value even where time is straight.
    ControlPoint<double> a = Key(c.start, 1.0);
    ControlPoint<double> b = Key(c.start + c.length, -2.0);
    a.tanOut = 3.0;
    b.tanIn = 0.5;
    // Dividing by 3.0 and multiplying by a stored fraction can round differently, so both ways of
    // placing a third are tried.
    a.knotTanOut = c.byThirds ? a.knot + c.length / 3.0 : a.knot + c.outFraction * c.length;
    b.knotTanIn = c.byThirds ? b.knot - c.length / 3.0 : b.knot - c.inFraction * c.length;
    return {a, b};
}

} // namespace

// Straight time handles take the linear fraction as the parameter, which the cubic solve only
// approaches (its leading coefficients are then rounding noise); every other span is solved as before.
TEST(CurveEvaluate, StraightTimeHandlesSkipTheSolveAndOthersKeepIt)
{
    for (const SpanCase& c : spanCases) {
        SCOPED_TRACE(c.what);
        const auto [a, b] = SpanKeys(c);
        EXPECT_EQ(InterpBezierAC<double>::TimeIsLinear(a.knot, a.knotTanOut, b.knotTanIn, b.knot), c.straight);
        const auto curve = Curve(Keys<double>({a, b}));
        // Covers 63 times strictly inside the span, since on the keys themselves solved and linear
        // parameters agree.
        for (int i = 1; i < 64; ++i) {
            const double t = a.knot + c.length * i / 64.0;
            const double f = (t - a.knot) / (b.knot - a.knot);
            const double solved = InterpBezierAC<double>::SmallestParamForKnot(a.knot, a.knotTanOut, b.knotTanIn, b.knot, t, f);
            const double bezier = curve->Evaluate(t, IT::Bezier, true);
            const double linear = curve->Evaluate(t, IT::Linear, true);
            if (c.straight) {
                EXPECT_NEAR(solved, f, 1e-7) << t;
                // Exact equality with the plain fraction is the point: the solver comes within
                // 1e-7 of it, but going through the solver could change the last digits.
                EXPECT_EQ(bezier, CurveSegments::BezierSegment(a, b, f)) << t;
                EXPECT_EQ(linear, a.value + (b.value - a.value) * f) << t;
            } else {
                // Here the value must match the solver's own parameter to the last bit, so a
                // tolerance that wrongly treats the span as straight is caught.
                EXPECT_EQ(bezier, CurveSegments::BezierSegment(a, b, solved)) << t;
                EXPECT_EQ(linear, a.value + (b.value - a.value) * solved) << t;
            }
        }
    }
}

// A bake walks a curve forwards; the span it keeps must never change a value, whatever it starts
// from, wherever the times jump, and across keys that share a time.
TEST(CurveEvaluate, EvaluationInOrderGivesEvaluatesValues)
{
    // Handle times sit 0.4 before and 0.7 after the key. Between the keys at 7 and 7.5 the
    // out-handle lands at 7.7, beyond the next key, so a crossed span is covered too.
    auto eased = [](double knot, double value) {
        ControlPoint<double> k = Key(knot, value);
        k.knotTanIn = knot - 0.4;
        k.knotTanOut = knot + 0.7;
        k.tanIn = value - 1.0;
        k.tanOut = value + 2.0;
        return k;
    };
    // Two keys share time 3 with values -1 and 4, which makes a span of zero length that a kept
    // span index must step over correctly.
    const auto doubles = Curve(Keys<double>({eased(0, 0), eased(2, 5), eased(3, -1), eased(3, 4), eased(7, 2), eased(7.5, 9)}));
    const auto vectors = Curve(Keys<Vec3>({Key(0.0, Vec3(0, 0, 0)), Key(2.0, Vec3(1, 2, 3)), Key(2.0, Vec3(-1, 0, 5)),
                                           Key(6.0, Vec3(4, 4, 4))}));
    // The times go forwards past both ends, then backwards in coarser steps, then jump about, with
    // the shared key times 3 and 2 asked twice in a row.
    std::vector<double> times;
    for (double t = -1.0; t <= 9.0; t += 0.25)
        times.push_back(t);
    for (double t = 9.0; t >= -1.0; t -= 0.75)
        times.push_back(t);
    for (double t : {3.0, 3.0, 0.1, 7.4, 2.0, 2.0, 2.5, 7.0, 7.25, -0.5, 5.0})
        times.push_back(t);
    // Starting spans of 999 and the largest size_t lie far beyond the few keys. Adding one to the
    // largest wraps to 0, so the index has to be checked before it is used.
    for (const std::size_t first : {std::size_t{0}, std::size_t{3}, std::size_t{999}, std::numeric_limits<std::size_t>::max()}) {
        SCOPED_TRACE(first);
        for (const IT type : {IT::Bezier, IT::Linear, IT::StepPrevious, IT::StepNext}) {
            // Each curve keeps its own span index, carried from one time to the next and started
            // afresh for each type.
            std::size_t d = first;
            std::size_t v = first;
            for (double t : times) {
                // No tolerance on either curve: the kept span may save a search but not alter a
                // bit. The doubles run with the solve and the vectors without, so both ways are
                // compared.
                EXPECT_EQ(doubles->EvaluateInOrder(t, type, true, d), doubles->Evaluate(t, type, true)) << t;
                EXPECT_TRUE(Near(vectors->EvaluateInOrder(t, type, false, v), vectors->Evaluate(t, type, false), 0.0)) << t;
            }
        }
    }
}
