/*
 * Inverts a span's time curve: given four Bezier control times and a time x, it finds the
 * parameters at which the curve reaches x. Both knot lookups go through ParamsForKnotInto, which
 * builds cubic coefficients, has SolveCubicInto find the real roots and keeps those in [0, 1].
 * Results travel in arrays of three doubles owned by the calling function, so only the
 * vector-returning wrappers allocate. TimeIsLinear is a separate test that lets a caller skip the
 * solve.
 */
#include "core/curves/CurveTimeSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace TAVO::Math {

std::vector<double> CurveTimeSolver::FindParamsForKnot(double k0, double k1, double k2, double k3, double x)
{
    double params[3];
    const int count = ParamsForKnotInto(k0, k1, k2, k3, x, params);
    return std::vector<double>(params, params + count);
}

double CurveTimeSolver::SmallestParamForKnot(double k0, double k1, double k2, double k3, double x, double fallback)
{
    double params[3];
    const int count = ParamsForKnotInto(k0, k1, k2, k3, x, params);
    // The solver does not list its roots in ascending order, so the minimum has to be searched
    // for.
    return count == 0 ? fallback : *std::min_element(params, params + count);
}

bool CurveTimeSolver::TimeIsLinear(double k0, double k1, double k2, double k3)
{
    const double span = k3 - k0;
    // The negated comparison also rejects a NaN span, which span <= 0.0 would let through.
    if (!(span > 0.0) || !std::isfinite(span))
        return false;
    // A handle time placed by knot ± span / 3 is off by a few ulps of the knots; a deviation that
    // small, left out, moves the time by less than itself.
    const double tolerance = 8.0 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(k0), std::fabs(k3));
    return std::fabs((k1 - k0) - span / 3.0) <= tolerance && std::fabs((k3 - k2) - span / 3.0) <= tolerance;
}

std::vector<double> CurveTimeSolver::SolveCubic(double a, double b, double c, double d)
{
    double roots[3];
    const int count = SolveCubicInto(a, b, c, d, roots);
    return std::vector<double>(roots, roots + count);
}

int CurveTimeSolver::ParamsForKnotInto(double k0, double k1, double k2, double k3, double x, double params[3])
{
    // Measuring the control times from x turns the roots into the parameters where the curve meets
    // x. For times 0, 0, 3, 3 and x = 1.5 the coefficients are -6, 9, 0 and -1.5, the roots about
    // 1.366, -0.366 and 0.5, and only 0.5 is kept.
    const double a = (k3 - x) - 3.0 * (k2 - x) + 3.0 * (k1 - x) - (k0 - x);
    const double b = 3.0 * (k2 - x) - 6.0 * (k1 - x) + 3.0 * (k0 - x);
    const double c = 3.0 * (k1 - x) - 3.0 * (k0 - x);
    const double d = k0 - x;
    double roots[3];
    const int count = SolveCubicInto(a, b, c, d, roots);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        // Rounding keeps roots that miss an end of [0, 1] by an ulp or so.
        const double rounded = std::round(roots[i] * 1e15) / 1e15;
        if (rounded >= 0.0 && rounded <= 1.0)
            params[kept++] = rounded;
    }
    return kept;
}

int CurveTimeSolver::SolveCubicInto(double a, double b, double c, double d, double roots[3])
{
    if (a == 0.0) {
        // Evenly spaced times such as 0, 1, 2, 3 with x = 1 end here without a root, and
        // SmallestParamForKnot then returns its fallback.
        if (b == 0.0)
            return 0;
        const double disc = c * c - 4.0 * b * d;
        if (disc < 0.0)
            return 0;
        const double sq = std::sqrt(disc);
        roots[0] = (sq - c) / (2.0 * b);
        roots[1] = (-c - sq) / (2.0 * b);
        return 2;
    }
    const double B = b / a;
    const double C = c / a;
    const double D = d / a;
    // Substituting t = y - shift removes the square term and leaves y³ + p·y + q = 0, so every
    // branch below subtracts shift again.
    const double shift = B / 3.0;
    const double p = (3.0 * C - B * B) / 3.0;
    const double q = (2.0 * B * B * B - 9.0 * B * C + 27.0 * D) / 27.0;
    if (p == 0.0) {
        roots[0] = std::cbrt(-q) - shift;
        return 1;
    }
    const double p3 = p / 3.0;
    const double delta = p3 * p3 * p3 + (q / 2.0) * (q / 2.0);
    // Here y has the double root u and the simple root -2u; the double one is listed once.
    if (delta == 0.0) {
        const double u = std::cbrt(q / 2.0);
        roots[0] = u - shift;
        roots[1] = -2.0 * u - shift;
        return 2;
    }
    if (delta > 0.0) {
        const double sq = std::sqrt(delta);
        roots[0] = std::cbrt(sq - q / 2.0) - std::cbrt(sq + q / 2.0) - shift;
        return 1;
    }
    const double r = std::sqrt(-(p3 * p3 * p3));
    // Rounding can push the cosine a hair outside [-1, 1]; acos would then lose all three roots.
    const double phi = std::acos(std::clamp(-q / (2.0 * r), -1.0, 1.0));
    const double m = 2.0 * std::cbrt(r);
    for (int k = 0; k < 3; ++k)
        roots[k] = m * std::cos((phi + 2.0 * std::numbers::pi * k) / 3.0) - shift;
    return 3;
}

} // namespace TAVO::Math
