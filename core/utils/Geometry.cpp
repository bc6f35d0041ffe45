/*
 * Solves small intersection, sampling and angle problems in double precision. The intersections
 * reduce to a parameter along a line: a ratio of dot products for a plane, a quadratic for a
 * circle. The sampler walks segment lengths, and the angle functions reduce to one turn before
 * choosing the shorter way round. Degenerate input to the first three is caught before a division
 * could spread infinities or NaN.
 */
#include "core/utils/Geometry.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <iostream>
#include <numbers>

namespace TAVO::Common {

double RayPlaneIntersection(const Vec3& planePoint, Vec3& planeNormal, const Vec3& rayOrigin,
                            const Vec3& rayDirection, bool* found)
{
    double s = planeNormal.Dot(rayDirection);
    if (s <= 1e-6) {
        planeNormal.Negate();
        s = planeNormal.Dot(rayDirection);
    }
    // Flipping the normal changes the sign of both numerator and divisor, so t stays the same. A
    // plane behind the origin still counts as a hit with negative t, so only found tells a true -1
    // from a miss.
    const double t = s == 0.0 ? RayPlaneNoHit : planePoint.Subtract(rayOrigin).Dot(planeNormal) / s;
    const bool hit = s != 0.0 && std::isfinite(t);
    if (found)
        *found = hit;
    return hit ? t : RayPlaneNoHit;
}

namespace {

void ReportNoLineCircleIntersection(double disc, double a, double b, double c, const Vec3& d, const Vec3& D)
{
    spdlog::info("B*B-4*a*c: {0}", disc);
    spdlog::info("a b c: {0} {1} {2}", a, b, c);
    d.Print(std::cout << "d: ") << "\t\t" << "d.Dot(d): " << d.Dot(d) << '\n';
    D.Print(std::cout << "D: ") << "\t\t" << "D.Dot(D): " << D.Dot(D) << '\n';
    spdlog::info("Common::LineCircleIntersection() -> ERROR: Line Circle Intersection cannot be found.");
}

// lineStart + D·s in x and y, keeping lineStart's z.
Vec3 PointOnLineXY(const Vec3& lineStart, const Vec3& D, double s)
{
    return {lineStart.x + D.x * s, lineStart.y + D.y * s, lineStart.z};
}

} // namespace

bool LineCircleIntersection(const Vec3& center, double radius, const Vec3& lineStart, const Vec3& lineEnd,
                            Vec3& point)
{
    const Vec3 D = lineEnd.Subtract(lineStart);
    const Vec3 d = lineStart.Subtract(center);
    const double a = D.Dot(D);
    const double b = 2.0 * d.Dot(D);
    const double c = d.Dot(d) - radius * radius;
    // With the circle at the origin, radius 2 and a line from (-10, 0, 0) to (0, 0, 0): a = 100, b
    // = -200, c = 96, disc = 1600.
    const double disc = b * b - 4.0 * a * c;
    // Written so that a NaN anywhere counts as no intersection.
    if (!(a >= 1e-6) || !(disc >= 0.0)) {
        ReportNoLineCircleIntersection(disc, a, b, c, d, D);
        return false;
    }
    if (disc == 0.0) {
        spdlog::info("Common::LineCircleIntersection() -> DISC IS ZERO");
        point = PointOnLineXY(lineStart, D, -b / (2.0 * a));
        return true;
    }
    const double r = std::sqrt(disc);
    // a and r are positive here, so p1 comes before p2 along the line. In the example above s is
    // 0.8, giving (-2, 0, 0), which is nearer to the end and is chosen.
    const Vec3 p1 = PointOnLineXY(lineStart, D, (-b - r) / (2.0 * a));
    const Vec3 p2 = PointOnLineXY(lineStart, D, (r - b) / (2.0 * a));
    point = p1.Subtract(lineEnd).Length() < p1.Subtract(lineStart).Length() ? p1 : p2;
    return true;
}

Vec3 PolylinePointAtFraction(const std::vector<Vec3>& points, double f)
{
    if (points.empty())
        return {};
    if (f <= 0.0)
        return points.front();
    if (f >= 1.0)
        return points.back();
    const size_t n = points.size();
    std::vector<double> lengths(n - 1);
    double total = 0.0;
    for (size_t i = 0; i + 1 < n; ++i) {
        lengths[i] = points[i + 1].Subtract(points[i]).Length();
        total += lengths[i];
    }
    // A NaN f fails both range tests above and is caught here. A single point has total 0 and also
    // stops here, before lengths[k] is read from an empty list.
    if (!(total > 0.0) || !std::isfinite(total) || std::isnan(f))
        return points.front();
    // Walk to the segment k with frac[k] <= f < frac[k + 1]; the last fraction is 1 > f.
    const double target = f * total;
    double before = 0.0; // arc length up to points[k]
    size_t k = 0;
    // The <= steps over zero-length segments: lengths 2, 0, 2 with f = 0.5 give target 2 and stop
    // at the third segment. The bound on k keeps it at the last segment at most.
    while (k + 2 < n && before + lengths[k] <= target) {
        before += lengths[k];
        ++k;
    }
    if (!(lengths[k] > 0.0)) // only when rounding put f · total at the very end
        return points.back();
    const Vec3 segment = points[k + 1].Subtract(points[k]);
    return points[k].Add(segment.Scale((target - before) / lengths[k]));
}

double AngleDifferenceDegrees(double a, double b)
{
    constexpr double kPi = std::numbers::pi;
    constexpr double kTwoPi = 2.0 * kPi;
    const auto reduce = [](double degrees) {
        double radians = degrees * 0.017453292519943295;
        // fmod is exact and answers a value below the divisor as it is: the call is needed only past
        // a whole turn (and for NaN and the infinities).
        if (!(std::fabs(radians) < kTwoPi))
            radians = std::fmod(radians, kTwoPi);
        if (degrees < 0.0)
            radians += kTwoPi;
        return radians;
    };
    // Both reduced angles lie between 0 and a full turn, so one correction is enough: 350 and 10
    // differ by 340, which becomes -20.
    double f = reduce(a) - reduce(b);
    if (f > kPi)
        f -= kTwoPi;
    else if (f < -kPi)
        f += kTwoPi;
    return f * 57.29577951308232;
}

double ShortestAngleDifference(double a, double b)
{
    double c = std::fmod(b - a, 360.0);
    if (c < 0.0)
        c += 360.0;
    if (c > 180.0)
        c -= 360.0;
    // c is b - a brought into (-180, 180], so negating it gives a - b with the half turn at -180.
    // For a = 10 and b = 350, c goes from 340 to -20 and the result is 20.
    return -c;
}

} // namespace TAVO::Common
