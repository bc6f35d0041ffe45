/*
 * Fits Bezier handles to sampled points by alternating two steps: a linear least-squares solve for
 * the two inner control points, then a Newton step that moves each sample's curve parameter nearer
 * its closest point. FitSegmentTangents cuts the points into runs between key indices and hands
 * each long run to FitCubicBezierToPointsIndexed. FitKeysToSamples lifts 2D data into Vec3 copies
 * to reach the same walk, while FitVec3CPsToSamples sorts its keys and passes them on directly.
 * The fit returns the end points before the inner points, and the callers depend on that order.
 */
#include "core/curves/BezierFit.h"

#include "core/curves/CurveSegments.h"
#include "core/math/MatMxN.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace TAVO::Math {

namespace {

// Least-squares solution of one coordinate's normal equations G·x = r over the four basis
// columns (first inner point, and the three coordinates of the second inner point), solved in
// single precision by pseudo-inverse. Two columns are zero in each coordinate, so the
// pseudo-inverse gives them 0 and the other two their least-squares values.
void SolveNormalEquations(const double g[4][4], const double r[4], double x[4])
{
    MatMxN G(4, 4), R(4, 1);
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j)
            G.Row(i)[j] = static_cast<float>(g[i][j]);
        R.Row(i)[0] = static_cast<float>(r[i]);
    }
    // If the product does not have 4 rows, the solution for this coordinate becomes zeros instead
    // of reading rows that are not there.
    const MatMxN X = G.PseudoInverse().Multiply(R);
    for (uint32_t i = 0; i < 4; ++i)
        x[i] = X.rows == 4 ? X.Row(i)[0] : 0.0;
}

// Derivatives of the four Bernstein weights by t, for the Newton step. Each set sums to zero, so
// shifting all control points leaves the derivatives alone. At t = 0.5 the first set is −0.75,
// −0.75, 0.75, 0.75 and the second is 3, −3, −3, 3.
struct BernsteinDerivatives {
    double d0, d1, d2, d3;    // first derivatives
    double dd0, dd1, dd2, dd3; // second derivatives
    explicit BernsteinDerivatives(double t)
    {
        const double s = 1.0 - t;
        d0 = -3.0 * s * s;
        d1 = 3.0 * s * s - 6.0 * t * s;
        d2 = 6.0 * t * s - 3.0 * t * t;
        d3 = 3.0 * t * t;
        dd0 = 6.0 * s;
        dd1 = 6.0 * t - 12.0 * s;
        dd2 = 6.0 * s - 12.0 * t;
        dd3 = 6.0 * t;
    }
};

// The weights need not sum to 1: Bernstein weights give a curve point, their derivatives give the
// tangent or second derivative.
Vec3 Blend(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, double w0, double w1, double w2,
           double w3)
{
    return p0.Scale(w0).Add(p1.Scale(w1)).Add(p2.Scale(w2)).Add(p3.Scale(w3));
}

} // namespace

std::vector<Vec3> FitCubicBezierToPointsIndexed(const Vec3* points, int n, Vec3 weights, int maxIterations)
{
    if (points == nullptr || n < 1)
        return std::vector<Vec3>(4);
    const Vec3 first = points[0];
    const Vec3 last = points[n - 1];
    if (n < 2)
        return {first, first, first, first};

    // Chord-length parameters.
    std::vector<double> u(static_cast<size_t>(n), 0.0);
    // Running distance along the samples, so the parameters ascend. Points at x = 0, 1, 4 give 0,
    // 1, 4 here and 0, 0.25, 1 after the division below.
    for (int i = 1; i < n; ++i)
        u[i] = u[i - 1] + points[i].Subtract(points[i - 1]).Length();
    const double length = u[n - 1];
    // Guards the division below; the negated test also catches a NaN length.
    if (!(length > 0.0))
        return {first, last, first, last};
    for (int i = 1; i < n; ++i)
        u[i] /= length;

    Vec3 inner1; // w ⊙ a, the out-handle of the start
    Vec3 inner2; // the in-handle of the end
    // Starts far above ordinary errors so that the first pass does not look converged.
    double prevError = 1000000.0;
    const int iterations = std::max(1, maxIterations);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // Normal equations per coordinate, summed in double precision. Basis column 0 is
        // B1·w; column 1 + k is B2 in coordinate k only.
        double g[3][4][4] = {}, r[3][4] = {};
        for (int i = 0; i < n; ++i) {
            const CurveSegments::Bernstein bw(u[i]);
            // Takes out the share of the fixed end points, leaving what the two inner points must
            // account for.
            const Vec3 d = points[i].Subtract(first.Scale(bw.w0)).Subtract(last.Scale(bw.w3));
            const double dk[3] = {d.x, d.y, d.z};
            const double wk[3] = {weights.x, weights.y, weights.z};
            for (int k = 0; k < 3; ++k) {
                double c[4] = {bw.w1 * wk[k], 0.0, 0.0, 0.0};
                // For y (k = 1) the row is {B1·w.y, 0, B2, 0}, so only rows and columns 0 and 2 of
                // that matrix fill up.
                c[1 + k] = bw.w2;
                for (int a = 0; a < 4; ++a) {
                    for (int b = 0; b < 4; ++b)
                        g[k][a][b] += c[a] * c[b];
                    r[k][a] += dk[k] * c[a];
                }
            }
        }
        double x[3][4];
        for (int k = 0; k < 3; ++k)
            SolveNormalEquations(g[k], r[k], x[k]);
        // The basis column already held the weight, so the solved factor must be multiplied by it
        // to become a position: a weight of 2 halves the factor and this doubles it back. A weight
        // of 0 leaves an empty column and a coordinate of 0.
        inner1 = Vec3(x[0][0], x[1][0], x[2][0]).MultiplyComponents(weights);
        // The second inner point sits at column 1 + k for coordinate k, hence the diagonal picks
        // 1, 2, 3.
        inner2 = Vec3(x[0][1], x[1][2], x[2][3]);

        // Newton step toward the closest curve point of each sample; the error is measured at
        // the parameters before the step.
        double error = 0.0;
        for (int i = 0; i < n; ++i) {
            const double t = u[i];
            const CurveSegments::Bernstein bw(t);
            const BernsteinDerivatives dw(t);
            const Vec3 q = Blend(first, inner1, inner2, last, bw.w0, bw.w1, bw.w2, bw.w3);
            const Vec3 q1 = Blend(first, inner1, inner2, last, dw.d0, dw.d1, dw.d2, dw.d3);
            const Vec3 q2 = Blend(first, inner1, inner2, last, dw.dd0, dw.dd1, dw.dd2, dw.dd3);
            const Vec3 diff = q.Subtract(points[i]);
            error += diff.Length();
            // At the closest point the offset is perpendicular to the tangent, so the step seeks
            // the root of diff · q1. The denominator is that product's derivative; where it is
            // zero the parameter stays put.
            const double num = diff.Dot(q1);
            const double den = q1.LengthSquared() + diff.Dot(q2);
            const double next = den != 0.0 ? t - num / den : t;
            u[i] = std::clamp(next, 0.0, 1.0);
        }
        // Separate Newton steps can carry neighbours past each other. Sorting restores ascending
        // parameters along the run: 0.4, 0.3 becomes 0.3, 0.4, with the earlier point taking the
        // smaller one.
        std::sort(u.begin(), u.end());
        // The error is a sum of distances over all points, so this absolute limit depends on the
        // data's scale and point count. The inner points returned are the ones this error was
        // measured on.
        if (std::fabs(error - prevError) < 0.001)
            break;
        prevError = error;
    }
    return {first, last, inner1, inner2};
}

std::vector<Vec3> FitCubicBezierToPoints(const std::vector<Vec3>& points, Vec3 weights, int iterations)
{
    return FitCubicBezierToPointsIndexed(points.data(), static_cast<int>(points.size()), weights, iterations);
}

bool FitSegmentTangents(const pts<Vec3>* points, int pointCount, int maxIterations, ControlPoint<Vec3>* keys,
                        int keyCount)
{
    // Tested before the pointers, so null arrays with counts this small count as success.
    if (pointCount < 3 || keyCount < 1)
        return true;
    if (points == nullptr || keys == nullptr) {
        spdlog::error("FitSegmentTangents: no points or no keys given");
        return false;
    }
    // Key 0's own index is not read: the first run starts at point 0.
    for (int k = 1; k < keyCount; ++k) {
        if (keys[k].index < 0 || keys[k].index >= pointCount) {
            spdlog::error("FitSegmentTangents: key {} names sample {} of {}; keys left unchanged", k,
                          keys[k].index, pointCount);
            return false;
        }
    }
    std::vector<Vec3> run;
    for (int k = 0; k + 1 < keyCount; ++k) {
        const int s = k == 0 ? 0 : keys[k].index;
        const int e = keys[k + 1].index;
        const int gap = e - s;
        // Also takes zero or negative gaps, when indices repeat or run backwards. With end values
        // 0 and 10 the handles are 2 and 8. Key values stay as they were on this path.
        if (gap <= 3) {
            const Vec3 d = points[e].value.Subtract(points[s].value).Divide(5.0);
            keys[k].tanOut = points[s].value.Add(d);
            keys[k + 1].tanIn = points[e].value.Subtract(d);
            continue;
        }
        run.clear();
        // Both ends are included, so neighbouring runs share their key's point: indices 0, 5, 9
        // give runs of 6 and 5 points.
        for (int i = s; i <= e; ++i)
            run.push_back(points[i].value);
        const std::vector<Vec3> r =
            FitCubicBezierToPointsIndexed(run.data(), static_cast<int>(run.size()), Vec3(1, 1, 1), maxIterations);
        keys[k].value = r[0];
        keys[k + 1].value = r[1];
        keys[k].tanOut = r[2];
        keys[k + 1].tanIn = r[3];
        // Only a fitted first or last run collapses the outer handle; a chord run leaves it alone.
        if (k == 0)
            keys[0].tanIn = keys[0].value;
        if (k == keyCount - 2)
            keys[k + 1].tanOut = keys[k + 1].value;
    }
    return true;
}

bool FitKeysToSamples(const pts<Vec2f>* samples, int sampleCount, int maxIterations, ControlPoint<Vec2f>* keys,
                      int keyCount)
{
    if (sampleCount < 0 || keyCount < 0 || (sampleCount > 0 && samples == nullptr)
        || (keyCount > 0 && keys == nullptr)) {
        spdlog::error("FitKeysToSamples: bad sample or key array");
        return false;
    }
    // With z at 0 throughout, the third coordinate adds nothing to the fit and is dropped on the
    // way back.
    auto toVec3 = [](const Vec2f& v) { return Vec3(v.x, v.y, 0.0); };
    std::vector<pts<Vec3>> points(static_cast<size_t>(sampleCount));
    for (int i = 0; i < sampleCount; ++i)
        points[i] = {toVec3(samples[i].value), samples[i].knot};
    // The fit runs on copies, so a refusal returns before the caller's keys are touched.
    std::vector<ControlPoint<Vec3>> work(static_cast<size_t>(keyCount));
    for (int i = 0; i < keyCount; ++i) {
        const ControlPoint<Vec2f>& key = keys[i];
        ControlPoint<Vec3>& w = work[i];
        w.value = toVec3(key.value);
        w.tanIn = toVec3(key.tanIn);
        w.tanOut = toVec3(key.tanOut);
        w.knot = key.knot;
        w.knotTanIn = key.knotTanIn;
        w.knotTanOut = key.knotTanOut;
        w.selected = key.selected;
        w.tanInSelected = key.tanInSelected;
        w.tanOutSelected = key.tanOutSelected;
        w.index = key.index;
    }
    if (!FitSegmentTangents(points.data(), sampleCount, maxIterations, work.data(), keyCount))
        return false;
    // The fit may have moved the copies' values onto sample points; those are deliberately not
    // copied back.
    for (int i = 0; i < keyCount; ++i) {
        keys[i].tanIn = {static_cast<float>(work[i].tanIn.x), static_cast<float>(work[i].tanIn.y)};
        keys[i].tanOut = {static_cast<float>(work[i].tanOut.x), static_cast<float>(work[i].tanOut.y)};
        keys[i].knotTanIn = work[i].knotTanIn;
        keys[i].knotTanOut = work[i].knotTanOut;
    }
    return true;
}

bool FitVec3CPsToSamples(const std::vector<pts<Vec3>>& samples, int iterations,
                         std::vector<ControlPoint<Vec3>>& keys)
{
    // Runs before the size test, so the keys come back sorted even when nothing is fitted. The key
    // with the lowest knot then stands for sample 0, whatever its index says.
    std::stable_sort(keys.begin(), keys.end(), KnotLess<Vec3>);
    if (samples.size() < 3 || keys.size() < 2)
        return true;
    return FitSegmentTangents(samples.data(), static_cast<int>(samples.size()), iterations, keys.data(),
                              static_cast<int>(keys.size()));
}

} // namespace TAVO::Math
