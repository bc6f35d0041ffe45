/*
 * Checks the geometry helpers for rays and planes, lines and circles, points along a polyline, and
 * differences between angles. Most tests walk a table of inputs and expected results, so a new
 * case is usually one more row. Vectors are compared through VectorsNear with a tolerance chosen
 * per test. Some tests also pin side effects: the normal changed in place, the log text gathered
 * by LogCapture, and the text sent to standard output. One angle test compares results bit by bit
 * with a slower formula kept in the test.
 */
#include "core/utils/Geometry.h"

#include "tests/support/LogCapture.h"
#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using TAVO::Common::AngleDifferenceDegrees;
using TAVO::Common::ShortestAngleDifference;
using TAVO::Common::LineCircleIntersection;
using TAVO::Common::PolylinePointAtFraction;
using TAVO::Common::RayPlaneIntersection;
using TAVO::Common::RayPlaneNoHit;
using TAVO::Math::Vec3;
using TAVO::Testing::VectorsNear;

// The plane passes through (0, 0, 5), and t is the distance in units of the direction's length. In
// the last row the plane is 4 above the origin and the direction is 0.5 long, so t is 8. A plane
// behind the origin still counts as found, with a negative t.
TEST(RayPlaneIntersection, HitsGiveTAndFlipTheNormalTowardsTheRay)
{
    const struct {
        Vec3 normal, origin, direction;
        double t;
        Vec3 normalAfter;
    } cases[] = {
        {{0, 0, -1}, {0, 0, 0}, {0, 0, 1}, 5.0, {0, 0, 1}},   // facing the ray: flipped
        {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 5.0, {0, 0, 1}},    // already along the ray
        {{0, 0, 1}, {0, 0, 10}, {0, 0, 1}, -5.0, {0, 0, 1}},  // plane behind the origin
        {{0, 0, 2}, {3, 4, 1}, {0, 0, 0.5}, 8.0, {0, 0, 2}},  // lengths are not normalised
    };
    for (const auto& c : cases) {
        // The call may flip the normal it is given, so it works on a copy of the table's value.
        Vec3 normal = c.normal;
        bool found = false;
        EXPECT_DOUBLE_EQ(RayPlaneIntersection({0, 0, 5}, normal, c.origin, c.direction, &found), c.t);
        EXPECT_TRUE(found);
        // Zero tolerance: a flip may change only the sign, never the length.
        EXPECT_TRUE(VectorsNear(normal, c.normalAfter, 0.0));
    }
}

// In the nearly parallel row the divisor is 1e-320 and the dividend 5, so the quotient passes the
// largest double, about 1.8e308. The result must then be the same finite no-hit value as for a
// divisor of zero.
TEST(RayPlaneIntersection, MissesGiveTheNoHitFormNeverInfinityOrNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Vec3 normal, direction;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}},     // parallel to the plane
        {{0, 0, 0}, {0, 0, 1}},     // zero normal
        {{0, 0, 1}, {0, 0, 0}},     // zero direction
        {{0, 0, 1}, {1e-300, 0, 1e-320}}, // nearly parallel: the quotient overflows
        {{0, 0, 1}, {0, 0, nan}},
    };
    for (const auto& c : cases) {
        Vec3 normal = c.normal;
        // Starts true, so the call itself has to clear it.
        bool found = true;
        const double t = RayPlaneIntersection({0, 0, 5}, normal, {0, 0, 0}, c.direction, &found);
        EXPECT_FALSE(found);
        EXPECT_EQ(t, RayPlaneNoHit);
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_FALSE(t >= 0.0); // the callers' test rejects it
    }
}

// The first crossing along the line wins if it is nearer the end than the start, otherwise the
// second. From y -3 to 0.5 the first, at -1, is 2 from the start and 1.5 from the end, so it is
// taken. From -1.5 to 5 it is 0.5 from the start, so the answer is 1. In the last row the z offset
// counts towards the radius, giving x = sqrt(1 - 0.25).
TEST(LineCircleIntersection, ChoosesBetweenTheTwoCrossings)
{
    const struct {
        Vec3 start, end, expected;
    } cases[] = {
        {{-2, 0, 0}, {2, 0, 0}, {1, 0, 0}},
        {{2, 0, 0}, {-2, 0, 0}, {-1, 0, 0}},
        {{0, -3, 0}, {0, 0.5, 0}, {0, -1, 0}},              // first crossing nearer the end than the start
        {{0, -1.5, 0}, {0, 5, 0}, {0, 1, 0}},               // first crossing nearer the start: the second
        {{-2, 0, 0.5}, {2, 0, 0.5}, {std::sqrt(0.75), 0, 0.5}}, // off the circle's plane: z is the start's
    };
    for (const auto& c : cases) {
        TAVO::Testing::LogCapture log;
        Vec3 point;
        ASSERT_TRUE(LineCircleIntersection({0, 0, 0}, 1.0, c.start, c.end, point));
        EXPECT_TRUE(VectorsNear(point, c.expected, 1e-12));
        // An ordinary crossing logs nothing, unlike the tangent and the misses below.
        EXPECT_EQ(log.Text(), "");
    }
}

// With a = 16, b = -16 and c = 4 the discriminant is 256 - 256 = 0, so both crossings fall
// together at the middle of the line. The call still succeeds but logs a note.
TEST(LineCircleIntersection, TangentLineLogsDiscIsZero)
{
    TAVO::Testing::LogCapture log;
    Vec3 point;
    ASSERT_TRUE(LineCircleIntersection({0, 0, 0}, 1.0, {-2, 1, 0}, {2, 1, 0}, point));
    EXPECT_TRUE(VectorsNear(point, {0, 1, 0}, 1e-12));
    EXPECT_EQ(log.Text(), "info|Common::LineCircleIntersection() -> DISC IS ZERO\n");
}

// In the first row a = 16, b = 2 * -8 = -16 and c = 29 - 1 = 28, so the discriminant is 256 - 1792
// = -1536. In the second the line has no length: a is 0 and the discriminant is 0 too, yet the
// result must be a miss and not a tangent.
TEST(LineCircleIntersection, MissAndZeroLengthLineWriteTheirDiagnostics)
{
    const struct {
        Vec3 start, end;
        const char* log;
        const char* console;
    } cases[] = {
        {{-2, 5, 0},
         {2, 5, 0},
         "info|B*B-4*a*c: -1536\n"
         "info|a b c: 16 -16 28\n"
         "info|Common::LineCircleIntersection() -> ERROR: Line Circle Intersection cannot be found.\n",
         "d: -2 5 0 \t\td.Dot(d): 29\n"
         "D: 4 0 0 \t\tD.Dot(D): 16\n"},
        {{0.5, 0, 0},
         {0.5, 0, 0},
         "info|B*B-4*a*c: 0\n"
         "info|a b c: 0 0 -0.75\n"
         "info|Common::LineCircleIntersection() -> ERROR: Line Circle Intersection cannot be found.\n",
         "d: 0.5 0 0 \t\td.Dot(d): 0.25\n"
         "D: 0 0 0 \t\tD.Dot(D): 0\n"},
    };
    for (const auto& c : cases) {
        TAVO::Testing::LogCapture log;
        Vec3 point;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(LineCircleIntersection({0, 0, 0}, 1.0, c.start, c.end, point));
        // Reading the capture also ends it; gtest allows one capture of standard output at a time,
        // so the next row could not begin otherwise.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(log.Text(), c.log);
    }
}

// The bend is 1 + 3 = 4 long, so f = 0.5 means 2 along it: the whole first segment and 1 of the
// second, at (1, 1, 0). Fractions outside 0 to 1 stop at the ends, and an empty list gives the
// zero vector.
TEST(PolylinePointAtFraction, PointAtArcLengthFraction)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Vec3> bend = {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}};
    const struct {
        std::vector<Vec3> points;
        double f;
        Vec3 expected;
    } cases[] = {
        {bend, 0.5, {1, 1, 0}},
        {bend, 0.0, {0, 0, 0}},
        {bend, 2.0, {1, 3, 0}},
        {bend, -1.0, {0, 0, 0}},
        {bend, 0.125, {0.5, 0, 0}},
        {bend, 0.25, {1, 0, 0}}, // exactly at the bend
        {bend, 0.999999, {1, 3 - 4e-6, 0}},
        {{{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}}, 0.5, {1, 0, 0}}, // repeated points
        {{}, 0.5, {0, 0, 0}},
        {{{4, 5, 6}}, 0.5, {4, 5, 6}},
        {{{4, 5, 6}, {4, 5, 6}}, 0.5, {4, 5, 6}}, // zero length
        {bend, nan, {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(VectorsNear(PolylinePointAtFraction(c.points, c.f), c.expected, 1e-9)) << "f " << c.f;
}

// Both half turns keep their sign here: -90 - 90 gives 180 and 90 - -90 gives -180. Inputs may
// span several turns, as 750 counts as 30.
TEST(AngleDifferenceDegrees, SignedDifferenceWithinHalfTurn)
{
    const struct {
        double a, b, expected;
    } cases[] = {
        {10, 350, 20}, {350, 10, -20}, {-90, 90, 180}, {90, -90, -180}, {0, 0, 0},
        {750, 0, 30},  {-30, 30, -60}, {180, -180, 0}, {-725, 5, -10}, {179, -179, -2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AngleDifferenceDegrees(c.a, c.b), c.expected, 1e-9) << c.a << " - " << c.b;
}

// Angles within a turn skip the remainder; the answer must be the remainder's, bit for bit, on both
// sides of a whole turn and for values that are no angle.
TEST(AngleDifferenceDegrees, EqualsTheRemainderFormBitForBit)
{
    // Reduces both angles to one turn in radians, subtracts, and wraps once. For 10 and 350
    // degrees the difference is -340, below a half turn, so a whole turn is added and the result
    // is 20. Constants and order of operations matter, since a rewrite that is equal on paper can
    // change the last bit.
    const auto byRemainder = [](double a, double b) {
        const double twoPi = 2.0 * M_PI;
        const auto reduce = [&](double degrees) {
            double radians = std::fmod(degrees * 0.017453292519943295, twoPi);
            // fmod keeps the sign of its first argument, so negative angles need a turn added. One
            // whose radians are exactly -2 pi therefore gives 2 pi, not 0.
            if (degrees < 0.0)
                radians += twoPi;
            return radians;
        };
        double f = reduce(a) - reduce(b);
        if (f > M_PI)
            f -= twoPi;
        else if (f < -M_PI)
            f += twoPi;
        return f * 57.29577951308232;
    };
    const double turn = 2.0 * M_PI / 0.017453292519943295; // the degrees whose radians are 2 pi
    const double inf = std::numeric_limits<double>::infinity();
    // The neighbours of turn on either side probe the switch between the shortcut and the
    // remainder. Every value is paired with every other, in both orders.
    const double values[] = {0.0, -0.0, 1e-310, -1e-310, 45.0, -45.0, 179.9, 180.0, -180.0, 359.999, -359.999,
                             360.0, -360.0, std::nextafter(turn, 0.0), turn, std::nextafter(turn, inf), -turn,
                             720.5, -1e6, 1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    for (double a : values) {
        for (double b : values) {
            const double expected = byRemainder(a, b);
            const double got = AngleDifferenceDegrees(a, b);
            // An infinite input makes fmod return NaN, and NaNs may differ in their bits, so only
            // being NaN is compared. For the rest memcmp also tells -0.0 from 0.0, which == would
            // not.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << a << " - " << b;
            else
                EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << a << " - " << b << ": " << got;
        }
    }
}

// The keying variant: half-open at +180, so a half turn either way is -180.
TEST(ShortestAngleDifference, SignedDifferenceHalfOpenAtHalfTurn)
{
    // The rows 180 - 0 and 0 - 180 show the difference from AngleDifferenceDegrees, which can
    // return +180.
    const struct {
        double a, b, expected;
    } cases[] = {
        {10, 350, 20}, {350, 10, -20}, {180, 0, -180}, {0, 180, -180}, {-170, 170, 20},
        {750, 0, 30},  {0, 0, 0},      {179, -179, -2}, {-725, 5, -10},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ShortestAngleDifference(c.a, c.b), c.expected, 1e-9) << c.a << " - " << c.b;
}
