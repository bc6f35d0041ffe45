#include "core/curves/KeySimplification.h"

#include "core/curves/CurveKeys.h"
#include "core/curves/CurveSegments.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TAVO::Math {

namespace {

// Value at the left-out point t of the Bezier span from key t − 1 to key t + 1 with chord
// handles at one fifth of the chord: the same arithmetic as fitting those handles and
// evaluating the curve there, so the kept set equals the literal leave-one-out selection.
Vec3 LeaveOneOutValue(const Vec3& before, const Vec3& after)
{
    ControlPoint<Vec3> a, b;
    a.value = before;
    b.value = after;
    const Vec3 d = after.Subtract(before).Divide(5.0);
    a.tanOut = before.Add(d);
    b.tanIn = after.Subtract(d);
    return CurveSegments::BezierSegment(a, b, 0.5);
}

} // namespace

void SimplifyKeysByRefit(const Vec3* points, int n, std::set<int>& out, double tolerance, double curvatureFactor,
                         double window)
{
    if (n <= 0)
        return;
    if (points == nullptr) {
        spdlog::error("SimplifyKeysByRefit: no points given for a count of {}", n);
        return;
    }

    double meanStep = 0.0;
    for (int i = 1; i < n; ++i)
        meanStep += points[i].Subtract(points[i - 1]).Length();
    meanStep /= n;
    if (meanStep < 1e-5)
        meanStep = 0.01;

    std::vector<char> marked(static_cast<size_t>(n), 0);
    marked[0] = 1;
    marked[n - 1] = 1;

    const double limit = meanStep * tolerance;
    for (int t = 1; t + 1 < n; ++t) {
        const Vec3 v = LeaveOneOutValue(points[t - 1], points[t + 1]);
        if (points[t].Subtract(v).Length() > limit)
            marked[t] = 1;
    }

    if (n >= 3) {
        std::vector<double> kappa(static_cast<size_t>(n), 0.0);
        kappa[0] = kappa[n - 1] = 1000.0;
        double sum = 0.0;
        for (int i = 1; i + 1 < n; ++i) {
            const Vec3 d1 = points[i].Subtract(points[i - 1]);
            const Vec3 d2 = points[i + 1].Subtract(points[i].Scale(2.0)).Add(points[i - 1]);
            const double len = d1.Length();
            kappa[i] = len == 0.0 ? 0.0 : d1.Cross(d2).Length() / (len * len * len);
            sum += kappa[i];
        }
        double meanKappa = sum / n;
        if (meanKappa < 1e-5)
            meanKappa = 0.01;
        // Beyond 2n + 2 every index of the list is examined anyway.
        const double w = std::min(window, 2.0 * n + 2.0);
        for (int i = 0; i < n; ++i) {
            if (!(kappa[i] > curvatureFactor * meanKappa))
                continue;
            bool nearKept = false;
            for (int j = 0; j <= w - 1.0 && !nearKept; ++j) {
                const double at = std::trunc(i + j - w * 0.5);
                if (at >= 0.0 && at <= n - 1)
                    nearKept = marked[static_cast<size_t>(at)] != 0;
            }
            if (!nearKept)
                marked[i] = 1;
        }
    }

    for (int i = 0; i < n; ++i)
        if (marked[i])
            out.insert(i);
}

} // namespace TAVO::Math
