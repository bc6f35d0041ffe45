#pragma once
// The key editor's and the timeline ticks' drawing records, built on the CPU inside the frame: the view
// the interface's eleven factors describe, each listed curve's samples for the editor (kept here per
// curve, apart from the samples the curve object keeps for picking and transfer), and the key and line
// records the instanced draws read (8 floats each: time, value, kind, selected, code, 0, 0, 0 for a
// key; time, value, kind, mode for each end of a line).
#include "core/curves/CurveKeys.h"
#include "core/hooks/Hook.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TAVO::SG {
template <class T>
class SGInterpBezierAC;
}

namespace TAVO::Renderer {

// One listed curve as the controller hands it over inside the frame (the scene mutex held): its node
// (never null), UUID, the attribute it drives (its label), whether its button is on, its
// interpolation code (0 Euler, 1 slerp, 2 squad, 3 step previous, 4 step next).
struct KeyEditorCurve {
    SG::SGInterpBezierAC<double>* node = nullptr;
    std::string uuid;
    std::string label;
    bool active = false;
    int code = 0;
};
// The key editor's listed curves, registered by the controller; the caller holds the scene mutex.
constinit inline Hooks::Hook<std::vector<KeyEditorCurve>()> KeyEditorCurvesLocked{"KeyEditorCurvesLocked"};

using DrawRecord = std::array<float, 8>;
// Each buffer texture holds 8,388,608 floats: at most this many records are uploaded and drawn.
constexpr std::size_t MaxDrawRecords = 1048576;

// The view of the eleven factors: time spacing, time division, timeline offset, vertical scale,
// vertical offset, start time, end frame, editor width W, height H, zoom start, zoom end.
struct KeyEditorView {
    bool valid = false; // eleven factors arrived
    std::vector<float> factors;
    // x = time * [0] + [2], y = value * [1] + [3] in the 1920 x 1080 drawing space.
    std::array<float, 4> scaleTrans{};
    float width = 0.0f;
    float height = 0.0f;

    static KeyEditorView From(const std::vector<float>& factors);
    float StartZoom() const { return factors[9]; }
    float EndZoom() const { return factors[10]; }
};

// A curve's samples for the editor and what they were built from; rebuilt only when one of those
// changed (or there are none), so an undo that brings the keys back finds them rebuilt, not empty.
struct EditorSamples {
    bool built = false;
    Math::CPs<double> keys; // sorted by knot
    std::vector<float> factors;
    int code = -1;
    std::vector<Math::pts<double>> points;
    unsigned rebuilds = 0;
};

// Samples the keys for the editor's view: spans longer than 10 drawing units are subdivided (Euler
// curves only) with a step of 5 / units-per-frame clamped to [0.1, 0.9]; at most about 1,000 points.
void SampleForKeyEditor(const Math::CPs<double>& keys, const KeyEditorView& view, int code, EditorSamples& cache);

struct CurveRecords {
    std::vector<DrawRecord> keys;
    std::vector<DrawRecord> lines;
};
// The records of one curve (none when its button is off): the keys inside the zoom window, the handles
// of a selected middle key of an Euler curve beside a span longer than 10 units, the sampled
// segments; zoomed out (under 5 units per frame) at most about 500 key records.
CurveRecords BuildCurveDrawData(const KeyEditorCurve& curve, const Math::CPs<double>& sortedKeys,
                                const std::vector<Math::pts<double>>& samples, const KeyEditorView& view);

// The channel a label colours: 0 for X, 1 for Y, 2 for Z rotation, translation or scale; -1 otherwise.
int ChannelOfLabel(const std::string& label);

struct GatheredRecords {
    std::vector<float> keyFloats;  // at most MaxDrawRecords records
    std::vector<float> lineFloats; // at most MaxDrawRecords records
    std::size_t keyCount = 0;
    std::size_t lineCount = 0;
    std::vector<std::pair<float, float>> keyPositions; // (time, selected) of every key record but handles
};

// Builds every curve's records on the task pool and merges them in curve order. cache keeps each
// curve's samples between calls (entries of curves no longer listed are dropped).
GatheredRecords GatherKeyEditorRecords(const std::vector<KeyEditorCurve>& curves, const KeyEditorView& view,
                                       std::map<std::string, EditorSamples>& cache);

} // namespace TAVO::Renderer
