/*
 * Samples a curve into points by stepping the Bezier parameter through each pair of neighbouring
 * keys. The public overloads for double and Vec3 all end in the one Sample template, which reaches
 * the arithmetic through the small overloaded helpers. The key list is taken by reference and
 * comes back sorted by knot.
 */
#include "core/curves/KnotSpanSampling.h"

#include <algorithm>

namespace TAVO::Math {

namespace {

bool OnKey(double handle, double value) { return handle == value; }
bool OnKey(const Vec3& handle, const Vec3& value) { return handle.Equals(value); }
double Weighted(double v, double w) { return v * w; }
Vec3 Weighted(const Vec3& v, double w) { return v.Scale(w); }
double Plus(double a, double b) { return a + b; }
Vec3 Plus(const Vec3& a, const Vec3& b) { return a.Add(b); }
double Minus(double a, double b) { return a - b; }
Vec3 Minus(const Vec3& a, const Vec3& b) { return a.Subtract(b); }

template <class T>
std::vector<pts<T>> Sample(CPs<T>& list, double step)
{
    std::vector<ControlPoint<T>>& keys = list.cps;
    std::stable_sort(keys.begin(), keys.end(), KnotLess<T>);
    std::vector<pts<T>> points;
    // A zero or negative step would never bring t up to 1, so such a step yields no points.
    if (keys.size() < 2 || !(step > 0.0))
        return points;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const ControlPoint<T>& a = keys[i];
        const ControlPoint<T>& b = keys[i + 1];
        // With both facing handles on their keys the Bezier weights would ease the value in and
        // out. From 0 to 8 at t = 0.25 they would give 1.25, where the straight blend gives 2.
        const bool straight = OnKey(a.tanOut, a.value) && OnKey(b.tanIn, b.value);
        // The parameter restarts at 0 for each span and stays below 1, so the last key gets no
        // point of its own. A step of 0.25 over three keys gives 4 points per span, 8 in all.
        for (double t = 0.0; t < 1.0; t += step) {
            const double s = 1.0 - t;
            const double w0 = s * s * s;
            const double w1 = 3.0 * s * s * t;
            const double w2 = 3.0 * s * t * t;
            const double w3 = t * t * t;
            pts<T> point;
            if (straight)
                point.value = Plus(a.value, Weighted(Minus(b.value, a.value), t));
            else
                point.value = Plus(Plus(Weighted(a.value, w0), Weighted(a.tanOut, w1)), Plus(Weighted(b.tanIn, w2), Weighted(b.value, w3)));
            // Time follows its own handles even when the value is blended straight, so points need
            // not be evenly spaced in time.
            point.knot = w0 * a.knot + w1 * a.knotTanOut + w2 * b.knotTanIn + w3 * b.knot;
            points.push_back(point);
        }
    }
    return points;
}

template <class T>
void ComputeCurveSamples(Animation::InterpBezierAC<T>& curve)
{
    // This replaces the samples but does not update the curve's remembered keys; that takes a
    // separate RememberSampledKeys call.
    curve.GetSamplesRef() = Sample(curve.GetKeysRef(), curve.GetSampleStep());
}

} // namespace

std::vector<pts<double>> SampleKnotSpans(CPs<double>& keys, double step) { return Sample(keys, step); }
std::vector<pts<Vec3>> SampleKnotSpans(CPs<Vec3>& keys, double step) { return Sample(keys, step); }
void ComputeSamples(Animation::InterpBezierAC<double>& curve) { ComputeCurveSamples(curve); }
void ComputeSamples(Animation::InterpBezierAC<Vec3>& curve) { ComputeCurveSamples(curve); }

} // namespace TAVO::Math
