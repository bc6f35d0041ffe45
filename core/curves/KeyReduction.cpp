/*
 * Thins densely keyed curves by choosing key positions and fitting Bezier handles to the dense
 * data. ReduceKeysInRange picks the keys to keep from the existing ones, while RebuildKeysAtTimes
 * takes the key times from its caller and evaluates the curve there. Both turn the data into Vec2f
 * samples, with the value in x and the time in y, run the same fit on working keys that point into
 * those samples, and convert back to double keys. ReplaceKeysInRange is the last step, merging
 * such a result into the full key list. An empty result from the first two means that nothing
 * should be replaced.
 */
#include "core/curves/KeyReduction.h"

#include "core/curves/BezierFit.h"
#include "core/curves/KeySimplification.h"
#include "core/curves/Vec2f.h"
#include "core/math/Vec3.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace TAVO::Animation {

namespace {

using Math::ControlPoint;
using Math::Vec2f;

constexpr int kFitIterations = 10;

// A working key standing on sample `index` at (value, time).
ControlPoint<Vec2f> WorkingKey(Vec2f point, double knot, int index)
{
    ControlPoint<Vec2f> key;
    // Both handles start on the key itself, with zero length, until the fit moves them.
    key.value = key.tanIn = key.tanOut = point;
    key.knot = key.knotTanIn = key.knotTanOut = knot;
    key.index = index;
    return key;
}

// The handle's time is the fitted point's time; values come from the single-precision copies.
std::vector<ControlPoint<double>> ToCurveKeys(const std::vector<ControlPoint<Vec2f>>& working)
{
    std::vector<ControlPoint<double>> keys;
    keys.reserve(working.size());
    for (const ControlPoint<Vec2f>& w : working) {
        ControlPoint<double> key;
        key.value = w.value.x;
        key.tanIn = w.tanIn.x;
        key.tanOut = w.tanOut.x;
        // The key's time comes from knot and not from value.y, which was narrowed to float; only
        // the handle times carry that rounding.
        key.knot = w.knot;
        key.knotTanIn = w.tanIn.y;
        key.knotTanOut = w.tanOut.y;
        // The working index pointed into the temporary samples and means nothing once they are
        // gone.
        key.index = -1;
        keys.push_back(key);
    }
    return keys;
}

// Length in the value-time plane, so it mixes value units with frames.
float Distance(Vec2f a, Vec2f b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Moves handle toward p to half of limit when it reaches further than limit.
void LimitHandle(Vec2f& handle, Vec2f p, float limit)
{
    const float length = Distance(handle, p);
    if (!(length > limit))
        return;
    // A handle 6 away from p with a limit of 4 gets scale 4 / 2 / 6 = 1/3 and ends 2 away, in the
    // same direction. The length is above a limit that is itself a distance, so the division never
    // meets zero.
    const float scale = limit / 2.0f / length;
    handle = Vec2f{p.x + (handle.x - p.x) * scale, p.y + (handle.y - p.y) * scale};
}

} // namespace

std::vector<ControlPoint<double>> ReduceKeysInRange(const Math::CPs<double>& keys, float start, float end,
                                                    float quality)
{
    if (keys.cps.size() <= 3)
        return {};
    std::vector<Math::pts<Vec2f>> samples;
    for (const ControlPoint<double>& key : keys.cps)
        if (double(start) <= key.knot && key.knot <= double(end))
            samples.push_back({Vec2f{static_cast<float>(key.value), static_cast<float>(key.knot)}, key.knot});
    const int count = static_cast<int>(samples.size());
    if (count <= 3)
        return {};
    std::vector<Math::Vec3> points;
    points.reserve(samples.size());
    // The simplifier works on Vec3, so time goes into y and z stays 0; its distances therefore
    // count time as well as value.
    for (const Math::pts<Vec2f>& s : samples)
        points.emplace_back(s.value.x, s.value.y, 0.0);
    std::set<int> kept;
    Math::SimplifyKeysByRefit(points.data(), count, kept, quality, quality, 3.0);
    std::vector<ControlPoint<Vec2f>> working;
    working.reserve(kept.size());
    // The set iterates in ascending order, so the working keys follow the order of the samples
    // they index.
    for (int index : kept)
        working.push_back(WorkingKey(samples[index].value, samples[index].knot, index));
    Math::FitKeysToSamples(samples.data(), count, kFitIterations, working.data(), static_cast<int>(working.size()));
    return ToCurveKeys(working);
}

std::vector<ControlPoint<double>> RebuildKeysAtTimes(const InterpBezierAC<double>& curve,
                                                     const std::vector<double>& keyTimes)
{
    if (keyTimes.size() < 3)
        return {};
    const double first = keyTimes.front();
    const double last = keyTimes.back();
    const std::vector<ControlPoint<double>>& keys = curve.GetKeysRef().cps;
    const auto inner = std::count_if(keys.begin(), keys.end(),
                                     [&](const ControlPoint<double>& k) { return first < k.knot && k.knot < last; });
    if (inner <= 2)
        return {};

    struct Entry {
        double value;
        double knot;
        bool keyTime;
    };
    std::vector<Entry> entries;
    // A key that falls exactly on a requested time is left out, because the next loop adds that
    // time with the evaluated value; otherwise the sample would appear twice. The binary search
    // relies on keyTimes being ascending.
    for (const ControlPoint<double>& k : keys)
        if (first < k.knot && k.knot < last && !std::binary_search(keyTimes.begin(), keyTimes.end(), k.knot))
            entries.push_back({k.value, k.knot, false});
    for (double t : keyTimes)
        entries.push_back({curve.Evaluate(t, Math::InterpolationType::Bezier, true), t, true});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.knot < b.knot; });

    std::vector<Math::pts<Vec2f>> samples;
    std::vector<ControlPoint<Vec2f>> working;
    samples.reserve(entries.size());
    for (const Entry& e : entries) {
        const Vec2f point{static_cast<float>(e.value), static_cast<float>(e.knot)};
        // The index is taken before the sample is pushed, so it names the sample added just below.
        // With keys at 0, 5, 10, 15, 20 and key times 0, 10, 20, the samples stand at all five
        // times and the working keys get indices 0, 2 and 4.
        if (e.keyTime)
            working.push_back(WorkingKey(point, e.knot, static_cast<int>(samples.size())));
        samples.push_back({point, e.knot});
    }
    if (working.size() <= 2)
        return {};
    Math::FitKeysToSamples(samples.data(), static_cast<int>(samples.size()), kFitIterations, working.data(),
                           static_cast<int>(working.size()));
    // A handle past its neighbouring key would make the segment turn back in time.
    for (std::size_t q = 1; q + 1 < working.size(); ++q) {
        ControlPoint<Vec2f>& key = working[q];
        LimitHandle(key.tanIn, key.value, Distance(key.value, working[q - 1].value));
        LimitHandle(key.tanOut, key.value, Distance(working[q + 1].value, key.value));
    }
    return ToCurveKeys(working);
}

Math::CPs<double> ReplaceKeysInRange(const Math::CPs<double>& keys, double first, double last,
                                     const std::vector<ControlPoint<double>>& replacement)
{
    Math::CPs<double> result;
    // Keys exactly at first or last are dropped too, since the replacement is expected to bring
    // its own end keys. An empty replacement would delete the whole range, so test for it before
    // calling.
    for (const ControlPoint<double>& k : keys.cps)
        if (k.knot < first || k.knot > last)
            result.cps.push_back(k);
    result.cps.insert(result.cps.end(), replacement.begin(), replacement.end());
    std::stable_sort(result.cps.begin(), result.cps.end(), Math::KnotLess<double>);
    return result;
}

} // namespace TAVO::Animation
