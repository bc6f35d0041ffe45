// The key editor's drawing records on the CPU: the view's mapping, the samples kept per curve and when
// they are rebuilt, key markers inside the zoom window, handles of selected middle keys, thinning
// when zoomed out.
#include "renderer/core/KeyEditorDrawData.h"

#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using Math::ControlPoint;
using Math::CPs;
using Renderer::KeyEditorView;

// time spacing, division, offset, y scale, y offset, start, end, W, H, zoom start, zoom end
std::vector<float> Factors(float spacing, float division, float zoomStart = 0.0f, float zoomEnd = 10000.0f)
{
    return {spacing, division, 0.0f, 1.0f, 0.0f, 0.0f, 100.0f, 1920.0f, 1080.0f, zoomStart, zoomEnd};
}

CPs<double> Keys(std::initializer_list<std::pair<double, double>> knotValues)
{
    CPs<double> keys;
    for (const auto& [knot, value] : knotValues) {
        ControlPoint<double> key;
        key.knot = knot;
        key.value = key.tanIn = key.tanOut = value;
        key.knotTanIn = knot - 1.0;
        key.knotTanOut = knot + 1.0;
        keys.cps.push_back(key);
    }
    return keys;
}

Renderer::KeyEditorCurve Curve(int code = 0, bool active = true)
{
    Renderer::KeyEditorCurve curve;
    curve.uuid = "c";
    curve.label = "RotY";
    curve.active = active;
    curve.code = code;
    return curve;
}

TEST(KeyEditorDrawData, TheViewMapsTimesAndValuesIntoTheDrawingSpace)
{
    const KeyEditorView view = KeyEditorView::From({100, 10, 20, 2, 30, 5, 100, 960, 540, 0, 100});
    ASSERT_TRUE(view.valid);
    EXPECT_FLOAT_EQ(view.scaleTrans[0], 20.0f);   // (100 / 10) * 1920 / 960
    EXPECT_FLOAT_EQ(view.scaleTrans[1], -6.0f);   // -3 * y scale
    EXPECT_FLOAT_EQ(view.scaleTrans[2], -140.0f); // ((-5 * 100) / 10 - 20) * 1920 / 960
    EXPECT_FLOAT_EQ(view.scaleTrans[3], 600.0f);  // 30 * 1080 / 540 + 540
    EXPECT_FALSE(KeyEditorView::From({1, 2, 3}).valid);
}

TEST(KeyEditorDrawData, MarkersInsideTheWindowHandlesOfSelectedMiddleKeysOnly)
{
    const KeyEditorView view = KeyEditorView::From(Factors(100, 10, 0, 20)); // 10 units per frame
    CPs<double> keys = Keys({{0, 0}, {10, 5}, {20, 0}, {30, 0}});
    Renderer::EditorSamples cache;
    Renderer::SampleForKeyEditor(keys, view, 0, cache);
    // Nothing selected: the three keys inside [0, 20] (both ends included), no handle.
    auto records = Renderer::BuildCurveDrawData(Curve(), cache.keys, cache.points, view);
    ASSERT_EQ(records.keys.size(), 3u);
    EXPECT_EQ(records.keys[0][2], 1.0f); // RotY: the Y channel
    // The middle key selected: its two handles (kind 3) and two handle lines.
    keys.cps[1].selected = true;
    Renderer::SampleForKeyEditor(keys, view, 0, cache);
    records = Renderer::BuildCurveDrawData(Curve(), cache.keys, cache.points, view);
    ASSERT_EQ(records.keys.size(), 5u);
    EXPECT_EQ(records.keys[2][2], 3.0f);
    EXPECT_EQ(records.keys[2][0], 9.0f);
    // The first key selected instead, or a slerp curve: no handles.
    keys.cps[1].selected = false;
    keys.cps[0].selected = true;
    Renderer::SampleForKeyEditor(keys, view, 0, cache);
    EXPECT_EQ(Renderer::BuildCurveDrawData(Curve(), cache.keys, cache.points, view).keys.size(), 3u);
    keys.cps[1].selected = true;
    EXPECT_EQ(Renderer::BuildCurveDrawData(Curve(1), cache.keys, cache.points, view).keys.size(), 3u);
    // A switched-off curve draws nothing; a single key draws its marker and no segment.
    EXPECT_TRUE(Renderer::BuildCurveDrawData(Curve(0, false), cache.keys, cache.points, view).keys.empty());
    Renderer::EditorSamples single;
    Renderer::SampleForKeyEditor(Keys({{5, 1}}), view, 0, single);
    records = Renderer::BuildCurveDrawData(Curve(), single.keys, single.points, view);
    EXPECT_EQ(records.keys.size(), 1u);
    EXPECT_TRUE(records.lines.empty());
}

TEST(KeyEditorDrawData, ZoomedOutAbout500MarkersPerCurve)
{
    CPs<double> keys;
    for (int i = 0; i < 1200; ++i)
        keys.cps.push_back(Keys({{static_cast<double>(i), 0.0}}).cps.front());
    for (const auto& [spacing, drawn] : std::vector<std::pair<float, size_t>>{{20, 400}, {50, 1200}}) {
        const KeyEditorView view = KeyEditorView::From(Factors(spacing, 10)); // 2 and 5 units per frame
        Renderer::EditorSamples cache;
        Renderer::SampleForKeyEditor(keys, view, 0, cache);
        EXPECT_EQ(Renderer::BuildCurveDrawData(Curve(), cache.keys, cache.points, view).keys.size(), drawn) << spacing;
    }
}

// Samples are rebuilt when the keys, the view or the code changed, and only then; keys changed and
// changed back (an undo and a redo) give the samples again, never an empty curve.
TEST(KeyEditorDrawData, SamplesFollowKeysViewAndCode)
{
    const KeyEditorView view = KeyEditorView::From(Factors(100, 10));
    CPs<double> keys = Keys({{0, 0}, {10, 50}});
    keys.cps[0].tanOut = 40.0;
    Renderer::EditorSamples cache;
    Renderer::SampleForKeyEditor(keys, view, 0, cache);
    const auto first = cache.points;
    ASSERT_GT(first.size(), 2u); // a long Euler span is subdivided
    Renderer::SampleForKeyEditor(keys, view, 0, cache);
    EXPECT_EQ(cache.rebuilds, 1u);
    CPs<double> moved = keys;
    moved.cps[1].value = 60.0;
    Renderer::SampleForKeyEditor(moved, view, 0, cache);
    Renderer::SampleForKeyEditor(keys, view, 0, cache);
    EXPECT_EQ(cache.rebuilds, 3u);
    ASSERT_EQ(cache.points.size(), first.size());
    EXPECT_EQ(cache.points.back().value, 50.0);
    Renderer::SampleForKeyEditor(keys, KeyEditorView::From(Factors(100, 10, 0, 5)), 0, cache);
    EXPECT_EQ(cache.rebuilds, 4u);
    Renderer::SampleForKeyEditor(keys, view, 3, cache); // a step curve: straight segments
    EXPECT_EQ(cache.points.size(), 2u);
}

} // namespace
} // namespace TAVO::Testing
