#pragma once
// Solving a span's time curve for its Bezier parameter. Shared by every curve value type
// (curves reach it as InterpBezierAC<T>::FindParamsForKnot) and by the exporters.
#include <vector>

namespace TAVO::Math {

struct CurveTimeSolver {
    // Every parameter s in [0, 1] at which the cubic Bezier with control times k0..k3 equals x,
    // each rounded to 15 decimals, in the solver's order. Empty when there is none (and for a
    // time curve that is linear in s, where the caller's linear fraction is already exact).
    static std::vector<double> FindParamsForKnot(double k0, double k1, double k2, double k3, double x);

    // Real roots of a·t³ + b·t² + c·t + d in closed form (Cardano, or the trigonometric form for
    // three roots); the quadratic when a == 0; nothing when a == b == 0.
    static std::vector<double> SolveCubic(double a, double b, double c, double d);

    // The smallest parameter FindParamsForKnot would return, or `fallback` when it returns none.
    // Allocation-free: what curve evaluation calls for every solved time.
    static double SmallestParamForKnot(double k0, double k1, double k2, double k3, double x, double fallback);

    // Whether the time curve k0..k3 (k0 < k3) is a straight line in the parameter: handle times at
    // one and two thirds of the span, to within the rounding of placing them there. Its parameter
    // for a time is then the linear fraction, exactly, where the cubic solve, its two leading
    // coefficients left as rounding noise, can miss by some 1e-8.
    static bool TimeIsLinear(double k0, double k1, double k2, double k3);

private:
    // Up to three roots into `roots`, in the order SolveCubic lists them; returns their number.
    static int SolveCubicInto(double a, double b, double c, double d, double roots[3]);
    // Up to three rounded parameters in [0, 1]; returns their number.
    static int ParamsForKnotInto(double k0, double k1, double k2, double k3, double x, double params[3]);
};

} // namespace TAVO::Math
