/*
 * Fits cubic Beziers to runs of quaternion samples and stores their ends and handles in a key
 * list. FitQuaternionCPsToSamples cuts the samples into one run per pair of neighbouring keys and
 * hands the longer runs to FitQuaternionBezierToPoints. That fit alternates two steps: it solves
 * the inner points for fixed curve parameters, then moves the parameters towards the nearest curve
 * points. The arithmetic treats quaternions as plain 4-vectors, so results are normalised only at
 * the end. Neighbouring pairs share a key, so when both are fitted the later pair decides its
 * value.
 */
#include "core/curves/QuaternionFit.h"

#include "core/curves/CurveSegments.h"
#include "core/math/Mat3x3.h"
#include "core/math/MatMxN.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace TAVO::Math {

namespace {

// How far one rotation is from another: sqrt(det(R(q) × R(from)⁻¹)), 1 for unit quaternions.
double RotationDistance(const Quaternion& q, const Quaternion& from)
{
    // A singular R(from) inverts to the identity, which leaves sqrt(det(R(q))). A negative
    // determinant gives NaN.
    return std::sqrt(q.ToMat3x3().Multiply(from.ToMat3x3().Inverse()).Determinant());
}

// Solves one component's 2 × 2 normal equations by single-precision pseudo-inverse, so a
// singular system gets the minimum-norm answer.
void Solve2x2(const float g[2][2], const float r[2], double& a, double& b)
{
    MatMxN G(2, 2), R(2, 1);
    for (uint32_t i = 0; i < 2; ++i) {
        G.Row(i)[0] = g[i][0];
        G.Row(i)[1] = g[i][1];
        R.Row(i)[0] = r[i];
    }
    const MatMxN X = G.PseudoInverse().Multiply(R);
    // A product of another shape gives 0 for both unknowns.
    a = X.rows == 2 ? X.Row(0)[0] : 0.0;
    b = X.rows == 2 ? X.Row(1)[0] : 0.0;
}

Quaternion Unit(Quaternion q)
{
    q.Normalize();
    return q;
}

// q and −q are the same rotation, so the negation changes only the representative.
Quaternion UnitWithPositiveW(Quaternion q)
{
    if (q.w < 0.0)
        q.Negate();
    q.Normalize();
    return q;
}

} // namespace

std::array<Quaternion, 4> FitQuaternionBezierToPoints(const std::vector<Quaternion>& points,
                                                      const Quaternion& direction, int iterations)
{
    const size_t m = points.size();
    if (m == 0)
        return {};
    const Quaternion first = points.front();
    const Quaternion last = points.back();
    if (m < 3)
        return {first, last, first, last};

    std::vector<double> t(m, 0.0);
    for (size_t i = 1; i < m; ++i)
        t[i] = t[i - 1] + RotationDistance(points[i], points[i - 1]);
    const double total = t[m - 1];
    // Five unit quaternions lie 1 apart, so t goes from 0, 1, 2, 3, 4 to 0, 0.25, 0.5, 0.75, 1.
    // One NaN distance reaches total through the running sum and switches the whole run to even
    // steps.
    for (size_t i = 1; i < m; ++i)
        // Non-rotations (a negative determinant) give no usable distance: fall back to even steps.
        t[i] = std::isfinite(total) && total > 0.0 ? t[i] / total : static_cast<double>(i) / (m - 1);

    const double p[4] = {direction.x, direction.y, direction.z, direction.w};
    // With no iterations these stay 0, and both inner points come out as zero quaternions.
    double a[4] = {}, b[4] = {};
    double previousError = 1000000.0;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // The components are independent: each solves for its own a and b in w1·p·a + w2·b = point
        // − w0·first − w3·last. A direction component of 0 empties the first row and column of g;
        // the minimum-norm answer is then a = 0.
        for (int k = 0; k < 4; ++k) {
            float g[2][2] = {}, r[2] = {};
            for (size_t i = 0; i < m; ++i) {
                const CurveSegments::Bernstein w(t[i]);
                const float c0 = static_cast<float>(w.w1 * p[k]);
                const float c1 = static_cast<float>(w.w2);
                const float rhs = static_cast<float>(points[i].At(k) - w.w0 * first.At(k) - w.w3 * last.At(k));
                g[0][0] += c0 * c0;
                g[0][1] += c0 * c1;
                g[1][0] += c1 * c0;
                g[1][1] += c1 * c1;
                r[0] += c0 * rhs;
                r[1] += c1 * rhs;
            }
            Solve2x2(g, r, a[k], b[k]);
        }
        float P1[4], P2[4], P0[4], P3[4];
        for (int k = 0; k < 4; ++k) {
            P0[k] = static_cast<float>(first.At(k));
            P1[k] = static_cast<float>(p[k] * a[k]);
            P2[k] = static_cast<float>(b[k]);
            P3[k] = static_cast<float>(last.At(k));
        }

        double error = 0.0;
        for (size_t i = 0; i < m; ++i) {
            const float u = static_cast<float>(t[i]);
            const float s = 1.0f - u;
            const float w0 = s * s * s, w1 = 3.0f * u * s * s, w2 = 3.0f * u * u * s, w3 = u * u * u;
            const float d0 = -3.0f * s * s, d1 = 3.0f * s * s - 6.0f * u * s, d2 = 6.0f * u * s - 3.0f * u * u,
                        d3 = 3.0f * u * u;
            // Weights of the second derivative; at u = 0 they are 6, −12, 6, 0, and the first
            // derivative's are −3, 3, 0, 0.
            const float e0 = 6.0f * s, e1 = 6.0f * u - 12.0f * s, e2 = 6.0f * s - 12.0f * u, e3 = 6.0f * u;
            float numerator = 0.0f, derivative2 = 0.0f, curvatureTerm = 0.0f;
            Quaternion q;
            for (int k = 0; k < 4; ++k) {
                const float Q = w0 * P0[k] + w1 * P1[k] + w2 * P2[k] + w3 * P3[k];
                const float Q1 = d0 * P0[k] + d1 * P1[k] + d2 * P2[k] + d3 * P3[k];
                const float Q2 = e0 * P0[k] + e1 * P1[k] + e2 * P2[k] + e3 * P3[k];
                const float diff = Q - static_cast<float>(points[i].At(k));
                numerator += diff * Q1;
                derivative2 += Q1 * Q1;
                curvatureTerm += diff * Q2;
                q.At(k) = Q;
            }
            // Newton step on (Q − point)·Q′ = 0, whose derivative is Q′·Q′ + (Q − point)·Q″. A
            // zero denominator falls back to subtracting the numerator alone.
            const float denominator = derivative2 + curvatureTerm;
            const double next = denominator != 0.0f ? t[i] - numerator / denominator : t[i] - numerator;
            t[i] = std::clamp(next, 0.0, 1.0);
            error += RotationDistance(q, points[i]);
        }
        // Each parameter moved on its own and may have passed a neighbour; sorting makes them rise
        // with the sample order again.
        std::sort(t.begin(), t.end());
        // A NaN error sum fails this test, so the loop then goes on.
        if (std::fabs(error - previousError) < 0.001)
            break;
        previousError = error;
    }
    const Quaternion inner1(p[0] * a[0], p[1] * a[1], p[2] * a[2], p[3] * a[3]);
    const Quaternion inner2(b[0], b[1], b[2], b[3]);
    // The ends come first, then the inner points, which is not the order along the curve; the
    // caller reads them by these positions.
    return {first, last, Unit(inner1), Unit(inner2)};
}

bool FitQuaternionCPsToSamples(const std::vector<pts<Quaternion>>& samples, int iterations,
                               std::vector<ControlPoint<Quaternion>>& keys)
{
    std::stable_sort(keys.begin(), keys.end(), KnotLess<Quaternion>);
    const int count = static_cast<int>(samples.size());
    if (count <= 2 || keys.size() < 2)
        return true;
    // All indices are checked before the first key is rewritten, so a refusal cannot leave a
    // half-fitted list.
    for (size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].index < 0 || keys[k].index >= count) {
            spdlog::error("FitQuaternionCPsToSamples: key {} names sample {} of {}; keys left unchanged", k,
                          keys[k].index, count);
            return false;
        }
    }
    // Comes out as 0.5 in each component; none is 0, so the first inner point is free in all four.
    const Quaternion direction = Unit(Quaternion(1.0, 1.0, 1.0, 1.0));
    std::vector<Quaternion> run;
    const size_t lastPair = keys.size() - 2;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const int from = i == 0 ? 0 : keys[i].index;
        const int to = keys[i + 1].index;
        if (to - from < 3) {
            const Quaternion A = samples[static_cast<size_t>(from)].value;
            const Quaternion B = samples[static_cast<size_t>(to)].value;
            Quaternion D = B.Subtract(A);
            D.DivideInPlace(5.0);
            keys[i].tanOut = A.Add(D);
            keys[i + 1].tanIn = B.Subtract(D);
            continue;
        }
        run.clear();
        // The run stops before sample to, so to − from = 3 gives three points, the fewest that
        // FitQuaternionBezierToPoints really fits.
        for (int s = from; s < to; ++s)
            run.push_back(samples[static_cast<size_t>(s)].value);
        const std::array<Quaternion, 4> fit = FitQuaternionBezierToPoints(run, direction, iterations);
        keys[i].value = UnitWithPositiveW(fit[0]);
        keys[i + 1].value = UnitWithPositiveW(fit[1]);
        keys[i].tanOut = UnitWithPositiveW(fit[2]);
        keys[i + 1].tanIn = UnitWithPositiveW(fit[3]);
        // No span lies before the first key or after the last, so their outer handles collapse
        // onto the key.
        if (i == 0)
            keys[0].tanIn = keys[0].value;
        if (i == lastPair)
            keys[i + 1].tanOut = keys[i + 1].value;
    }
    std::stable_sort(keys.begin(), keys.end(), KnotLess<Quaternion>);
    return true;
}

} // namespace TAVO::Math
