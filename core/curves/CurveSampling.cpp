#include "core/curves/CurveSampling.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Math {

namespace {

// Samples strictly inside the span A..B, appended to `out`. The value is the span's Bezier
// segment (the straight line or the slerp where the handles sit on their keys).
template <class T>
void SampleSpan(Animation::InterpBezierAC<T>& curve, const ControlPoint<T>& A, const ControlPoint<T>& B,
                std::vector<pts<T>>& out)
{
    const double delta = B.knot - A.knot;
    if (!(delta > 0.5))
        return;
    const double step = 1.0 / (3.0 * delta);
    curve.SetSampleStep(step);
    // Handle times are clamped into the span (compared and kept in single precision) so that the
    // time curve cannot run past the neighbouring key.
    const double m1 = std::min(static_cast<float>(A.knotTanOut), static_cast<float>(B.knot));
    const double m2 = std::max(static_cast<float>(B.knotTanIn), static_cast<float>(A.knot));
    if (!(step < 1.0 - step))
        return;
    for (double u = step; 1.0 - step > u; u += step) {
        const CurveSegments::Bernstein w(u);
        const double time = w.w0 * A.knot + w.w1 * m1 + w.w2 * m2 + w.w3 * B.knot;
        out.push_back({CurveSegments::BezierSegment(A, B, u), time});
    }
}

// The sampler shared by the position and rotation curves. The memo is the curve's own, so
// curves sampled from several tasks at once do not disturb each other, and emptied samples
// are always rebuilt.
template <class T>
void SampleCurve(Animation::InterpBezierAC<T>& curve, bool withKeys)
{
    auto& keys = curve.GetKeysRef().cps;
    std::stable_sort(keys.begin(), keys.end(), KnotLess<T>);
    if (curve.SamplesMatchKeys())
        return;

    std::vector<pts<T>> generated;
    for (size_t i = 1; i < keys.size(); ++i)
        SampleSpan(curve, keys[i - 1], keys[i], generated);

    auto& samples = curve.GetSamplesRef();
    samples.clear();
    if (withKeys) {
        for (const ControlPoint<T>& key : keys)
            samples.push_back({key.value, key.knot});
        if (!generated.empty()) {
            // Thinned to at most 1000 points so the drawn line stays within its capacity.
            const size_t every = static_cast<size_t>(std::ceil(static_cast<float>(generated.size()) / 1000.0f));
            for (size_t i = 0; i < generated.size(); i += every)
                samples.push_back(generated[i]);
        }
        std::stable_sort(samples.begin(), samples.end(),
                         [](const pts<T>& a, const pts<T>& b) { return a.knot < b.knot; });
    } else {
        samples = std::move(generated);
    }
    curve.RememberSampledKeys();
}

} // namespace

void SortControlPointsAndFitTangents(Animation::InterpBezierAC<Vec3>& curve, bool withKeys)
{
    SampleCurve(curve, withKeys);
}

void SampleRotationCurve(Animation::InterpBezierAC<Quaternion>& curve, bool withKeys)
{
    SampleCurve(curve, withKeys);
}

void UpdateSplinePoints(Animation::InterpBezierAC<double>& curve, bool withKeys)
{
    SampleCurve(curve, withKeys);
}

namespace InterpBezierACVec3 {
std::vector<pts<Vec3>> CopyPoints(const Animation::InterpBezierAC<Vec3>& curve, bool reverse)
{
    return curve.GetSplinePoints(reverse);
}
} // namespace InterpBezierACVec3

} // namespace TAVO::Math
