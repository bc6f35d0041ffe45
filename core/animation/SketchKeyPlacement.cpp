/*
 * Picks the sharply bent points of a stroke as keys and fits Bezier handles in two passes. The
 * first pass fits the candidates only to rank them for the spacing test. The second makes fresh
 * keys from the chosen indices and fits those in stroke order, so no handle of the first pass
 * reaches the result.
 */
#include "core/animation/SketchKeyPlacement.h"

#include "core/animation/PathKeyRules.h"
#include "core/curves/BezierFit.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace TAVO::Animation {

using Math::ControlPoint;
using Math::Vec3;

namespace {
constexpr int FitIterations = 10;
}

// The index must name a stroke point; it is not checked here. FitSketchKeys finds the stroke point
// through key.index and sorts by key.knot.
ControlPoint<Vec3> MakeStrokeKey(const std::vector<Vec3>& stroke, int index)
{
    ControlPoint<Vec3> key;
    key.value = stroke[static_cast<size_t>(index)];
    key.tanIn = Vec3();
    key.tanOut = Vec3();
    key.knot = static_cast<double>(index);
    key.index = index;
    return key;
}

bool FitSketchKeys(const std::vector<Vec3>& stroke, int iterations, std::vector<ControlPoint<Vec3>>& keys)
{
    const int n = static_cast<int>(stroke.size());
    if (n <= 2)
        return true;
    // All indices are checked before the first write, which is what leaves the keys unchanged on
    // refusal.
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].index < 0 || keys[k].index >= n) {
            spdlog::error("FitSketchKeys: key {} names stroke point {} of {}; keys left unchanged", k, keys[k].index, n);
            return false;
        }
    }
    for (size_t h = 0; h + 1 < keys.size(); ++h) {
        const int a = h == 0 ? 0 : keys[h].index;
        const int b = keys[h + 1].index;
        // Also takes pairs listed backwards: indices 9 then 4 give -5, which is no run to fit.
        if (b - a < 3) {
            keys[h].value = stroke[static_cast<size_t>(a)];
            keys[h + 1].value = stroke[static_cast<size_t>(b)];
            keys[h].tanOut = stroke[static_cast<size_t>(a)];
            keys[h + 1].tanIn = stroke[static_cast<size_t>(b)];
            continue;
        }
        // Keys at 0 and 5 hand over points 0 to 4. A key between two pairs is written by both, and
        // the value from the later pair stands.
        const std::vector<Vec3> fit =
            Math::FitCubicBezierToPointsIndexed(stroke.data() + a, b - a, Vec3(1, 1, 1), iterations);
        keys[h].value = fit[0];
        keys[h + 1].value = fit[1];
        keys[h].tanOut = fit[2];
        keys[h + 1].tanIn = fit[3];
        if (h == 0)
            keys[0].tanIn = keys[0].value;
        if (h + 2 == keys.size())
            keys[h + 1].tanOut = keys[h + 1].value;
    }
    // Handles are positions, not offsets, so one within 1e-5 of the origin counts as unset.
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        if (keys[k].tanIn.Length() < 1e-5)
            keys[k].tanIn = keys[k].value;
        if (keys[k].tanOut.Length() < 1e-5)
            keys[k].tanOut = keys[k].value;
    }
    std::stable_sort(keys.begin(), keys.end(), Math::KnotLess<Vec3>);
    return true;
}

std::vector<ControlPoint<Vec3>> PlaceSketchKeys(const std::vector<Vec3>& stroke, double minSpacing)
{
    const int n = static_cast<int>(stroke.size());
    if (n < 3)
        return {};

    // (curvature, index), the ends marked as sharpest.
    std::vector<std::pair<double, int>> entries;
    entries.reserve(static_cast<size_t>(n));
    entries.emplace_back(1000.0, 0);
    double sum = 0.0;
    for (int l = 1; l + 1 < n; ++l) {
        const double c = PathCurvature(stroke[l - 1], stroke[l], stroke[l + 1]);
        entries.emplace_back(c, l);
        sum += c;
    }
    entries.emplace_back(1000.0, n - 1);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    // The sum leaves out the 1000 of the ends, but the count includes them. Curvatures 0.1, 0.5
    // and 0 in a stroke of five give 0.7 * 0.6 / 5 = 0.084, so two inner points pass. If all are
    // 0, only the ends do.
    const double threshold = 0.7 * sum / static_cast<double>(entries.size());

    std::vector<ControlPoint<Vec3>> candidates;
    for (const auto& [curvature, index] : entries)
        if (curvature > threshold)
            candidates.push_back(MakeStrokeKey(stroke, index));
    FitSketchKeys(stroke, FitIterations, candidates);
    // The order decides which of two close candidates survives, since the loop below keeps the
    // first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
        return x.tanIn.Length() + x.tanOut.Length() > y.tanIn.Length() + y.tanOut.Length();
    });

    // The ends go in first, so no candidate can crowd them out. With minSpacing 10, candidate 20
    // is dropped if a chosen index lies from 15 to 24.
    std::vector<int> chosen{0, n - 1};
    for (const ControlPoint<Vec3>& candidate : candidates) {
        int from = 0, to = -1;
        const bool crowded = KeyWindowRange(candidate.index, minSpacing, n, from, to)
            && std::any_of(chosen.begin(), chosen.end(), [&](int c) { return c >= from && c <= to; });
        if (!crowded)
            chosen.push_back(candidate.index);
    }
    // The fit works on neighbours in the list, so the indices must ascend.
    std::sort(chosen.begin(), chosen.end());

    std::vector<ControlPoint<Vec3>> keys;
    keys.reserve(chosen.size());
    for (int index : chosen)
        keys.push_back(MakeStrokeKey(stroke, index));
    FitSketchKeys(stroke, FitIterations, keys);
    return keys;
}

} // namespace TAVO::Animation
