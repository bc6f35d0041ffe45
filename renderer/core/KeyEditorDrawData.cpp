/*
 * Turns the listed animation curves into float records for instanced drawing. GatherCurves derives
 * a view from the factor list; GatherKeyEditorRecords then samples the curves on the task pool and
 * merges their key and line records on the calling thread. Samples are cached by curve UUID and
 * reused until the keys, factors or interpolation code change.
 */
#include "renderer/core/KeyEditorDrawData.h"

#include "renderer/core/RendererCompanions.h"

#include "core/curves/CurveSegments.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Renderer {

using Math::ControlPoint;
using Math::CPs;
using Math::pts;

KeyEditorView KeyEditorView::From(const std::vector<float>& factors)
{
    KeyEditorView view;
    // A view with fewer than eleven factors keeps an empty list, so StartZoom and EndZoom, which
    // index elements 9 and 10, may only be called on a valid one.
    if (factors.size() < 11)
        return view;
    view.valid = true;
    view.factors.assign(factors.begin(), factors.begin() + 11);
    const auto& f = view.factors;
    view.width = f[7];
    view.height = f[8];
    // The bracketed terms in single precision, the scaling to the drawing space in double.
    const double toWidth = f[7] != 0.0f ? 1920.0 / f[7] : 0.0;
    const double toHeight = f[8] != 0.0f ? 1080.0 / f[8] : 0.0;
    const float perFrame = f[1] != 0.0f ? f[0] / f[1] : 0.0f;
    // Example: f[0] = 10, f[1] = 2, f[2] = 0, f[5] = 24 and f[7] = 960 give toWidth 2, perFrame 5
    // and shift -120, so x = time * 10 - 240 and the start time 24 lands on x = 0.
    const float shift = f[1] != 0.0f ? (-f[5] * f[0]) / f[1] - f[2] : -f[2];
    // The value scale is negative because y grows downwards in the drawing space; 540 is half of
    // 1080, so value 0 sits at mid-height when f[4] is 0.
    view.scaleTrans = {static_cast<float>(perFrame * toWidth), -3.0f * f[3], static_cast<float>(shift * toWidth),
                       static_cast<float>(f[4] * toHeight + 540.0)};
    return view;
}

int ChannelOfLabel(const std::string& label)
{
    static const std::pair<const char*, int> channels[] = {{"RotX", 0},   {"TransX", 0}, {"ScaleX", 0},
                                                           {"RotY", 1},   {"TransY", 1}, {"ScaleY", 1},
                                                           {"RotZ", 2},   {"TransZ", 2}, {"ScaleZ", 2}};
    for (const auto& [name, channel] : channels)
        if (label == name)
            return channel;
    return -1;
}

void SampleForKeyEditor(const CPs<double>& keys, const KeyEditorView& view, int code, EditorSamples& cache)
{
    // Sorting a copy first lets the same keys in another order match the cache; the stable sort
    // keeps keys of equal time in their given order.
    CPs<double> sorted = keys;
    std::stable_sort(sorted.cps.begin(), sorted.cps.end(), Math::KnotLess<double>);
    if (cache.built && cache.code == code && cache.factors == view.factors && Math::CPsEqual(cache.keys, sorted))
        return;
    cache.built = true;
    cache.code = code;
    cache.factors = view.factors;
    cache.keys = std::move(sorted);
    ++cache.rebuilds;
    cache.points.clear();
    const auto& k = cache.keys.cps;
    if (k.empty() || !view.valid)
        return;

    const float c = view.scaleTrans[0];
    // Example: 10 units per frame give a step of 0.5, so w takes 0.1 and 0.6; 100 units give 0.05,
    // raised to 0.1.
    double step = c > 0.0f ? 5.0 / c : 0.9;
    step = std::clamp(step, 0.1, 0.9);
    const double startZoom = view.StartZoom();
    const double endZoom = view.EndZoom();
    // The window: from the key before the first one past the zoom start to the first key past its end.
    std::size_t first = 0;
    // Example: keys at 0, 10, 20 and 30 with a zoom from 12 to 18 give first = 1 and end = 3, so
    // the segment from 10 to 20 that crosses the window is sampled whole.
    for (std::size_t i = 1; i < k.size(); ++i)
        if (k[i].knot > startZoom) {
            first = i - 1;
            break;
        }
    std::size_t end = k.size();
    for (std::size_t i = 0; i + 1 < k.size(); ++i)
        if (k[i].knot > endZoom) {
            end = i + 1;
            break;
        }
    end = std::max(end, first + 1);

    std::vector<pts<double>> points;
    points.push_back({k[first].value, k[first].knot});
    for (std::size_t i = first + 1; i < end; ++i) {
        const ControlPoint<double>& a = k[i - 1];
        const ControlPoint<double>& b = k[i];
        // Time and value differences are both scaled by c. At c = 10, two keys of equal value one
        // frame apart give exactly 10 and stay a straight line; two frames apart they give 20 and
        // are subdivided.
        const double d = std::hypot(b.knot - a.knot, b.value - a.value) * c;
        if (code == 0 && d > 10.0) {
            // The handle times are limited so that the out-handle does not pass the next key and
            // the in-handle does not fall before the previous one.
            const double h1 = std::min(static_cast<float>(a.knotTanOut), static_cast<float>(b.knot));
            const double h2 = std::max(static_cast<float>(b.knotTanIn), static_cast<float>(a.knot));
            for (double w = 0.1; w < 1.0; w += step) {
                const Math::CurveSegments::Bernstein bw(w);
                points.push_back({Math::CurveSegments::BezierSegment(a, b, w),
                                  bw.w0 * a.knot + bw.w1 * h1 + bw.w2 * h2 + bw.w3 * b.knot});
            }
        }
        points.push_back({b.value, b.knot});
    }
    // Example: 1,500 points give every = 2, which leaves 750.
    if (points.size() > 1000) {
        const std::size_t every = (points.size() + 999) / 1000;
        for (std::size_t i = 0; i < points.size(); i += every)
            cache.points.push_back(points[i]);
    } else {
        cache.points = std::move(points);
    }
}

CurveRecords BuildCurveDrawData(const KeyEditorCurve& curve, const CPs<double>& sortedKeys,
                                const std::vector<pts<double>>& samples, const KeyEditorView& view)
{
    CurveRecords out;
    if (!curve.active || !view.valid)
        return out;
    const auto channel = static_cast<float>(ChannelOfLabel(curve.label));
    const auto code = static_cast<float>(curve.code);
    const float sx = view.scaleTrans[0];
    const double startZoom = view.StartZoom();
    const double endZoom = view.EndZoom();
    const auto f = [](double v) { return static_cast<float>(v); };
    const auto& k = sortedKeys.cps;
    for (std::size_t j = 0; j < k.size(); ++j) {
        const ControlPoint<double>& key = k[j];
        if (key.knot < startZoom || key.knot > endZoom)
            continue;
        out.keys.push_back({f(key.knot), f(key.value), channel, key.selected ? 1.0f : 0.0f, code, 0, 0, 0});
        // The end keys lack a neighbour on one side; leaving them here also keeps k[j - 1] and k[j
        // + 1] below in range.
        if (j == 0 || j + 1 == k.size() || curve.code != 0)
            continue;
        const double u = std::hypot(key.knot - k[j - 1].knot, key.value - k[j - 1].value);
        const double v = std::hypot(k[j + 1].knot - key.knot, k[j + 1].value - key.value);
        const bool longSpan = f(u * sx) > 10.0f || f(v * sx) > 10.0f;
        if (!longSpan || !(key.selected || key.tanInSelected || key.tanOutSelected))
            continue;
        out.keys.push_back({f(key.knotTanIn), f(key.tanIn), 3.0f, key.tanInSelected ? 1.0f : 0.0f, 0, 0, 0, 0});
        out.keys.push_back({f(key.knotTanOut), f(key.tanOut), 3.0f, key.tanOutSelected ? 1.0f : 0.0f, 0, 0, 0, 0});
        out.lines.push_back({f(key.knot), f(key.value), 3.0f, -1.0f, f(key.knotTanIn), f(key.tanIn), 3.0f, -1.0f});
        out.lines.push_back({f(key.knot), f(key.value), 3.0f, -1.0f, f(key.knotTanOut), f(key.tanOut), 3.0f, -1.0f});
    }
    // n samples make n - 1 segments. Comparing i + 1 with the size avoids the unsigned wrap that
    // size - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        out.lines.push_back({f(samples[i].knot), f(samples[i].value), channel, code, f(samples[i + 1].knot),
                             f(samples[i + 1].value), channel, code});
    // Handle records count towards the limit too. Example: 1,200 records give every = 3, which
    // leaves 400.
    if (sx < 5.0f && out.keys.size() > 500) {
        const std::size_t every = (out.keys.size() + 499) / 500;
        std::vector<DrawRecord> kept;
        for (std::size_t i = 0; i < out.keys.size(); i += every)
            kept.push_back(out.keys[i]);
        out.keys = std::move(kept);
    }
    return out;
}

GatheredRecords GatherKeyEditorRecords(const std::vector<KeyEditorCurve>& curves, const KeyEditorView& view,
                                       std::map<std::string, EditorSamples>& cache)
{
    GatheredRecords gathered;
    // The cache keeps only listed curves; entries are made before the tasks so none is added under them.
    for (auto it = cache.begin(); it != cache.end();)
        it = std::any_of(curves.begin(), curves.end(), [&](const KeyEditorCurve& c) { return c.uuid == it->first; })
            ? std::next(it)
            : cache.erase(it);
    std::vector<EditorSamples*> entries;
    std::vector<std::shared_ptr<const CPs<double>>> keys;
    for (const KeyEditorCurve& curve : curves) {
        // std::map keeps element addresses stable while more entries are inserted. The tasks write
        // through these pointers without a lock, so each curve needs a UUID of its own.
        entries.push_back(&cache[curve.uuid]);
        auto* attribute = curve.node ? curve.node->GetAttributeAs<CPs<double>>("ControlPoints") : nullptr;
        // The shared snapshot keeps the keys alive while the tasks read them. A curve that is off
        // gets null, so it yields no records but its cached samples stay for when it is turned on
        // again.
        keys.push_back(attribute && curve.active ? attribute->GetSnapshotNoUpdate() : nullptr);
    }
    const int count = static_cast<int>(curves.size());
    std::vector<CurveRecords> perCurve = Tasks::TaskPool::Instance().RunInBatches(count, [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        if (!keys[at])
            return CurveRecords{};
        SampleForKeyEditor(*keys[at], view, curves[at].code, *entries[at]);
        return BuildCurveDrawData(curves[at], entries[at]->keys, entries[at]->points, view);
    });

    for (const CurveRecords& records : perCurve) {
        for (const DrawRecord& r : records.keys) {
            // Records past the limit are dropped from the upload, while the positions for the
            // timeline ticks are still collected. Kind 3 marks a handle, which gets no tick.
            if (gathered.keyCount < MaxDrawRecords) {
                gathered.keyFloats.insert(gathered.keyFloats.end(), r.begin(), r.end());
                ++gathered.keyCount;
            }
            if (r[2] != 3.0f)
                gathered.keyPositions.emplace_back(r[0], r[3]);
        }
        for (const DrawRecord& r : records.lines)
            if (gathered.lineCount < MaxDrawRecords) {
                gathered.lineFloats.insert(gathered.lineFloats.end(), r.begin(), r.end());
                ++gathered.lineCount;
            }
    }
    return gathered;
}

void TAVOKeyEditorRenderer::GatherCurves()
{
    // Nothing is drawn before the first factor list arrives.
    const KeyEditorView view = KeyEditorView::From(GetFactors());
    if (!view.valid)
        return;
    // Without a registered hook the curve list is empty, which empties both the records and the
    // sample cache.
    records = GatherKeyEditorRecords(KeyEditorCurvesLocked.IsRegistered() ? KeyEditorCurvesLocked() : std::vector<KeyEditorCurve>(),
                                     view, samples);
}

} // namespace TAVO::Renderer
