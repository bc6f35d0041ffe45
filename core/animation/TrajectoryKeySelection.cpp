#include "core/animation/TrajectoryKeySelection.h"

#include "core/animation/PathKeyRules.h"
#include "core/utils/Geometry.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Animation {

namespace {

using Math::Vec3;

// Refitting the run without sample v and evaluating it at v lands on the chord midpoint of
// v's neighbours (every fitted span then covers at most two samples and gets chord handles),
// or on the neighbour for an end sample; this is that distance without the refit.
double DeviationFromNeighbours(const std::vector<Math::pts<Vec3>>& s, size_t v)
{
    const size_t n = s.size();
    if (n < 2)
        return 0.0;
    if (v == 0)
        return s[0].value.Subtract(s[1].value).Length();
    if (v == n - 1)
        return s[n - 1].value.Subtract(s[n - 2].value).Length();
    const Vec3 mid = s[v - 1].value.Add(s[v + 1].value).Scale(0.5);
    return s[v].value.Subtract(mid).Length();
}

bool KeyInWindow(const std::set<int>& keys, int i, double gap, int n)
{
    int from = 0, to = -1;
    if (!KeyWindowRange(i, gap, n, from, to))
        return false;
    const auto found = keys.lower_bound(from);
    return found != keys.end() && *found <= to;
}

} // namespace

void SelectKeyIndices(const std::vector<Math::pts<Vec3>>& samples, std::set<int>& keys, double fittingThres,
                      double thresPercent, double gap)
{
    const size_t n = samples.size();

    // Stage 1: samples the path cannot pass near without a key there.
    double meanStep = 0.0;
    for (size_t h = 2; h < n; ++h)
        meanStep += samples[h].value.Subtract(samples[h - 1].value).Length();
    meanStep = n > 0 ? meanStep / static_cast<double>(n) : 0.0;
    if (meanStep < 1e-5)
        meanStep = 0.01;
    keys.insert(0);
    keys.insert(static_cast<int>(n) - 1);
    const double limit = fittingThres * meanStep;
    for (size_t v = 0; v < n; ++v)
        if (DeviationFromNeighbours(samples, v) > limit)
            keys.insert(static_cast<int>(v));

    // Stage 2: corners, kept apart by the window.
    if (n < 3)
        return;
    std::vector<double> curvature(n, 1000.0);
    double sum = 0.0;
    for (size_t l = 1; l + 1 < n; ++l) {
        curvature[l] = PathCurvature(samples[l - 1].value, samples[l].value, samples[l + 1].value);
        sum += curvature[l];
    }
    double mean = sum / static_cast<double>(n);
    if (mean < 1e-5)
        mean = 0.01;
    const double threshold = thresPercent * mean;
    for (size_t i = 0; i < n; ++i) {
        if (!(curvature[i] > threshold))
            continue;
        if (!KeyInWindow(keys, static_cast<int>(i), gap, static_cast<int>(n)))
            keys.insert(static_cast<int>(i));
    }
}

std::vector<Math::pts<Vec3>> ContinuousEulerSamples(const std::vector<Math::pts<Math::Quaternion>>& samples)
{
    std::vector<Math::pts<Vec3>> euler;
    euler.reserve(samples.size());
    for (const Math::pts<Math::Quaternion>& sample : samples) {
        Vec3 angles = sample.value.ToEuler(Math::EulerRotationSequence::zyx);
        if (!euler.empty()) {
            const Vec3& previous = euler.back().value;
            angles = Vec3(previous.x + Common::AngleDifferenceDegrees(angles.x, previous.x),
                          previous.y + Common::AngleDifferenceDegrees(angles.y, previous.y),
                          previous.z + Common::AngleDifferenceDegrees(angles.z, previous.z));
        }
        euler.push_back({angles, sample.knot});
    }
    return euler;
}

} // namespace TAVO::Animation
