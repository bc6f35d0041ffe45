// Editing the key editor's curves in place: box selection, the under-pointer query, clearing, the
// drag's stash, moving keys (with soft selection) and handles, deleting keys, tangent types and the
// interpolation of every curve. The caller holds GlobalSceneMutex throughout.
#include "app/central/KeyEditorModel.h"

#include "app/central/CommandMessages.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/animation/Euler2QuatNode.h"
#include "core/curves/CurveKeys.h"
#include "core/curves/CurveSampling.h"
#include "core/curves/InterpolationType.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace TAVO::Central {

namespace {

using Math::ControlPoint;
using Math::CPs;
using SG::SceneGraph;
using SG::SGBaseNode;
using CurveNode = SG::SGInterpBezierAC<double>;
using KeysAttribute = SG::SGAttribute<CPs<double>>;

KeysAttribute* KeysAttributeOf(CurveNode& curve)
{
    return curve.GetAttributeAs<CPs<double>>("ControlPoints");
}

// Points into the attribute's stored value, so edits through it take effect without SetValue.
// Nothing else hears of them, which is why an edit has to be followed by Record. Null when the
// curve has no such attribute.
CPs<double>* KeysOf(CurveNode& curve)
{
    KeysAttribute* attribute = KeysAttributeOf(curve);
    return attribute ? attribute->GetValueRef() : nullptr;
}

// An in-place edit told to undo and to evaluation, as SetValue would.
void Record(CurveNode& curve)
{
    // Keys that aren't an input attribute get neither an undo record nor a dirty mark.
    KeysAttribute* attribute = KeysAttributeOf(curve);
    if (!attribute || attribute->GetDirection() != SG::AttributeDirection::Input)
        return;
    SceneGraph::GetInstance()->GetUndoHistory().RecordInputChange(curve, *attribute);
    // Marking comes before the callers' ReEvaluate, so that the evaluation sees the curve as
    // changed and doesn't keep its old result.
    curve.MarkDirty(true);
}

// The read is made for the evaluation it sets off; the value itself is of no use and is dropped.
void ReEvaluate(SGBaseNode& node)
{
    (void)node.ValueOf<bool>("ForceUpdate");
}

// Every Euler node and curve rewrites its output on its next update.
void ForceOutputs(SceneGraph& graph)
{
    // Covers the whole scene, not just the listed curves. It only raises flags; the outputs are
    // rewritten when the nodes next update.
    for (const int type : {ToInt(NodeType::Euler2QuatNode), ToInt(NodeType::InterpBezierAC)})
        for (const std::string& uuid : graph.GetUUIDsOfType(type))
            if (SGBaseNode* node = graph.GetSGNode(uuid))
                node->SetValueOf<bool>("ForceUpdateOutput", true);
}

// The renderer refreshes and solves again; the caller holds the scene mutex.
void RefreshRenderer()
{
    Application::GlobalRenderer().FlagPoseChanged();
    Application::GlobalRenderer().RequestIKRun();
}

// The settings node's selection queue, edited on a copy and written back once.
struct SelectionQueue {
    SG::SGAttribute<std::vector<std::string>>* attribute = nullptr;
    std::vector<std::string> uuids;

    // Takes a copy of the queue as it is now. Without a settings node or attribute the copy is
    // empty and Write does nothing, so callers need no test of their own.
    SelectionQueue()
    {
        SceneGraph& graph = *SceneGraph::GetInstance();
        SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        attribute = settings ? settings->GetAttributeAs<std::vector<std::string>>("SelectionQueue") : nullptr;
        if (attribute)
            uuids = attribute->GetValue();
    }
    // A curve already queued keeps its place and isn't entered twice, so one Remove is enough to
    // take it out.
    void Add(const std::string& uuid)
    {
        if (std::find(uuids.begin(), uuids.end(), uuid) == uuids.end())
            uuids.push_back(uuid);
    }
    bool Remove(const std::string& uuid)
    {
        const auto found = std::find(uuids.begin(), uuids.end(), uuid);
        if (found == uuids.end())
            return false;
        uuids.erase(found);
        return true;
    }
    // Replaces the whole queue with the copy. Two instances edited side by side would undo each
    // other's changes, so write one before making the next.
    void Write()
    {
        if (attribute)
            attribute->SetValue(uuids);
    }
};

// The edges belong to the box, and the corners must come in ascending order: with knot1 = 10 and
// knot2 = 4 no time satisfies both tests, and the box holds nothing.
struct Box {
    double knot1, point1, knot2, point2;
    bool Contains(double knot, double value) const
    {
        return knot1 <= knot && knot <= knot2 && point1 <= value && value <= point2;
    }
};

// Whether segments p1-p2 and q1-q2 meet (single precision; parallel segments never do).
bool SegmentsIntersect(float p1x, float p1y, float p2x, float p2y, float q1x, float q1y, float q2x, float q2y)
{
    const float rx = p2x - p1x, ry = p2y - p1y;
    const float sx = q2x - q1x, sy = q2y - q1y;
    // Solves p1 + t·r = q1 + u·s by cross products; the segments meet when t and u both lie in 0
    // to 1, ends included. For (0,0)-(4,4) and (2,0)-(2,10), d is 40, t is 20/40 = 0.5 and u is
    // 8/40 = 0.2, which is the point (2,2). A zero d also covers a segment of no length.
    const float d = rx * sy - ry * sx;
    if (d == 0.0f)
        return false;
    const float t = (sx * (p1y - q1y) - sy * (p1x - q1x)) / d;
    const float u = (rx * (p1y - q1y) - ry * (p1x - q1x)) / d;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// Tests the sampled curve piece by piece against the four edges. The point test catches pieces
// lying wholly inside, which touch no edge. The last sample needs no test of its own: a piece that
// ends inside either starts inside or crosses an edge. Fewer than two samples never count as
// crossing.
bool CurveCrossesBox(const std::vector<Math::pts<double>>& points, const Box& box)
{
    const auto f = [](double v) { return static_cast<float>(v); };
    const float k1 = f(box.knot1), k2 = f(box.knot2), v1 = f(box.point1), v2 = f(box.point2);
    // Written as i + 1 < size because size - 1 would wrap around to a huge number for an empty
    // list.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        if (box.Contains(a.knot, a.value))
            return true;
        const float ax = f(a.knot), ay = f(a.value), bx = f(b.knot), by = f(b.value);
        if (SegmentsIntersect(ax, ay, bx, by, k1, v1, k1, v2) || SegmentsIntersect(ax, ay, bx, by, k2, v1, k2, v2)
            || SegmentsIntersect(ax, ay, bx, by, k1, v1, k2, v1) || SegmentsIntersect(ax, ay, bx, by, k1, v2, k2, v2))
            return true;
    }
    return false;
}

// The Euler-to-quaternion node a curve drives, or null.
SGBaseNode* DrivenEulerNode(CurveNode& curve)
{
    SG::SGBaseAttribute* out = curve.GetAttribute("OutVal");
    if (!out)
        return nullptr;
    // Only the first destination is looked at. A curve that drives something else first, or
    // nothing, gives null.
    const auto& destinations = out->GetDestinations();
    SGBaseNode* owner = !destinations.empty() && destinations.front() ? destinations.front()->GetOwnerNode() : nullptr;
    return owner && owner->GetType() == ToInt(NodeType::Euler2QuatNode) ? owner : nullptr;
}

} // namespace

// Tries three targets in turn and stops at the first that hits: keys, then handles, then whole
// curves whose line passes through the box. Only curves with an active label button take part. The
// selection grows: keys outside the box keep their flags, so clear first for a fresh selection.
int KeyEditorModel::BoxSelectACsLocked(double knot1, double point1, double knot2, double point2, bool onlyCPs)
{
    const Box box{knot1, point1, knot2, point2};
    const int count = ACsLength();
    int result = 0;

    // One pass over the listed curves: mark(key) selects what the box holds of a key and says
    // whether it held anything; a curve with a hit is queued and recorded. Answers whether any hit.
    const auto pass = [&](auto&& mark) {
        // Each pass starts from the queue the previous one wrote back, so additions aren't lost
        // between passes.
        SelectionQueue queue;
        bool any = false;
        for (int ac = 0; ac < count; ++ac) {
            CurveNode* curve = CurveAtLocked(ac);
            if (!curve || !IsACButtonActiveLocked(ac))
                continue;
            bool hit = false;
            // mark stands left of the || so that it runs for each key; the other way round, the
            // first hit would keep the remaining keys from being marked.
            if (CPs<double>* keys = KeysOf(*curve))
                for (ControlPoint<double>& key : keys->cps)
                    hit = mark(key) || hit;
            if (hit) {
                any = true;
                queue.Add(curve->GetUUID());
                Record(*curve);
            }
            ReEvaluate(*curve);
        }
        queue.Write();
        return any;
    };
    if (pass([&](ControlPoint<double>& key) {
            if (!box.Contains(key.knot, key.value))
                return false;
            key.selected = true;
            return true;
        }))
        result = 1;

    if (!onlyCPs && result == 0) {
        if (pass([&](ControlPoint<double>& key) {
                bool hit = false;
                // Selecting a handle deselects its key; otherwise a key move would carry the key
                // along as well. Both handles of one key can be selected by the same box.
                if (box.Contains(key.knotTanIn, key.tanIn)) {
                    key.tanInSelected = true;
                    key.selected = false;
                    hit = true;
                }
                if (box.Contains(key.knotTanOut, key.tanOut)) {
                    key.tanOutSelected = true;
                    key.selected = false;
                    hit = true;
                }
                return hit;
            }))
            result = 2;

        if (result == 0) {
            SelectionQueue whole;
            for (int ac = 0; ac < count; ++ac) {
                CurveNode* curve = CurveAtLocked(ac);
                const auto object = curve ? curve->GetCurve() : nullptr;
                if (!object || !IsACButtonActiveLocked(ac))
                    continue;
                // The samples are brought up to date before the test, so that the box is compared
                // with the curve's present shape.
                Math::UpdateSplinePoints(*object, true);
                if (!CurveCrossesBox(object->GetSamplesRef(), box))
                    continue;
                // A curve hit between its keys has all of them selected, so that it moves as a
                // whole.
                if (CPs<double>* keys = KeysOf(*curve))
                    for (ControlPoint<double>& key : keys->cps)
                        key.selected = true;
                whole.Add(curve->GetUUID());
                Record(*curve);
                ReEvaluate(*curve);
                result = 3;
            }
            whole.Write();
        }
    }
    // Asked for even when the box hit nothing.
    StorePointUnlessPlayingLocked();
    return result;
}

// Changes nothing and answers with the first match in list order: on each key, the key itself,
// then the in handle, then the out handle. Without unSelected, only parts already selected count.
QVariantList KeyEditorModel::CPUnderBoxACsLocked(double knot1, double point1, double knot2, double point2,
                                                 bool notangents, bool unSelected)
{
    const Box box{knot1, point1, knot2, point2};
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        CPs<double>* keys = curve && IsACButtonActiveLocked(ac) ? KeysOf(*curve) : nullptr;
        if (!keys)
            continue;
        for (const ControlPoint<double>& key : keys->cps) {
            const auto answer = [&](double knot, double value, bool flag) {
                return box.Contains(knot, value) && (unSelected || flag);
            };
            bool flag = key.selected;
            bool found = answer(key.knot, key.value, flag);
            if (!found && !notangents) {
                flag = key.tanInSelected;
                found = answer(key.knotTanIn, key.tanIn, flag);
                if (!found) {
                    flag = key.tanOutSelected;
                    found = answer(key.knotTanOut, key.tanOut, flag);
                }
            }
            // The position is the key's own even when a handle was hit, while the flag belongs to
            // the part hit. With a key at (10, 2) and its in handle at (8, 2), a small box around
            // (8, 2) gives true, 10, 2 and the in handle's flag.
            if (found)
                return {true, key.knot, key.value, flag};
        }
    }
    return {false, -1, -1, false};
}

// Clears the flags on all listed curves, including those whose label button is off.
void KeyEditorModel::ClearCPsSelectionLocked()
{
    SelectionQueue queue;
    bool removed = false;
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        if (!curve)
            continue;
        if (CPs<double>* keys = KeysOf(*curve))
            for (ControlPoint<double>& key : keys->cps)
                key.selected = key.tanInSelected = key.tanOutSelected = false;
        // The queue tells which curves had been selected; only those are recorded for undo.
        if (queue.Remove(curve->GetUUID())) {
            removed = true;
            Record(*curve);
        }
        ReEvaluate(*curve);
    }
    // When no listed curve was queued, the queue isn't rewritten and no store point is taken, so
    // repeated clearing adds no undo steps.
    if (removed) {
        queue.Write();
        StorePointUnlessPlayingLocked();
    }
}

int KeyEditorModel::UpdatePrevSelectedLocked()
{
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        if (!curve)
            continue;
        auto* stash = curve->GetAttributeAs<bool>("StashLocalParams");
        if (!stash)
            continue;
        // The flag only asks for the stash; the evaluation that follows carries it out, so the
        // positions are in place before the first move. The count returned includes listed curves
        // that were skipped.
        stash->SetValue(true);
        stash->MarkDirty();
        ReEvaluate(*curve);
    }
    return count;
}

void KeyEditorModel::MoveSelectedCPsLocked(double distKnot, double distVal, bool knotabs, double softKnotInfluence)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        const auto object = curve ? curve->GetCurve() : nullptr;
        CPs<double>* keys = object ? KeysOf(*curve) : nullptr;
        if (!keys)
            continue;
        auto& live = keys->cps;
        // Positions come from the drag's stash, so each call with the growing total lands where one would.
        const std::vector<ControlPoint<double>>& stash = object->GetSecondaryKeysRef().cps;
        std::vector<std::size_t> selected;
        for (std::size_t i = 0; i < live.size(); ++i)
            if (live[i].selected)
                selected.push_back(i);

        // Soft selection is switched off when all keys are selected, since no unselected neighbour
        // is left to follow, and for influences up to 0.11, which also keeps the division by soft
        // below away from zero.
        double soft = softKnotInfluence;
        if (selected.size() == live.size() || soft <= 0.11)
            soft = 0.0;

        struct Move {
            std::size_t key;
            double dKnot, dValue;
        };
        std::vector<Move> moves;
        // Stash and live keys are matched by index. A key without a stashed counterpart has no
        // start position and is left where it is.
        const auto inStash = [&](std::size_t k) { return k < stash.size(); };
        for (const std::size_t e : selected) {
            if (soft != 0.0 && live.size() >= 4 && inStash(e)) {
                // How many keys to each side are considered, by index: 1 for four keys, 4 for ten.
                // The time distance then decides which of them follow.
                const std::size_t reach = std::max<std::size_t>(1, live.size() / 2 - 1); // four keys or more
                for (std::size_t t = 1; t <= reach; ++t) {
                    for (const bool before : {true, false}) {
                        // The indices are unsigned, so e - t would wrap around when fewer than t
                        // keys come before e.
                        if (before && e < t)
                            continue;
                        const std::size_t n = before ? e - t : e + t;
                        if (!inStash(n))
                            continue;
                        const double d = std::abs(stash[n].knot - stash[e].knot);
                        if (d < soft && !stash[n].selected) {
                            // The pull falls off linearly with the distance in time: with an
                            // influence of 10, a neighbour 4 away gets 1 - 4/10 = 0.6 of the move,
                            // so a distVal of 5 lifts it by 3. At the full influence it would be
                            // 0.
                            const double w = 1.0 - d / soft;
                            moves.push_back({n, w * distKnot, w * distVal});
                        }
                    }
                }
            }
            moves.push_back({e, distKnot, distVal});
        }

        bool applied = false;
        for (const Move& move : moves) {
            if (!inStash(move.key) || move.key >= live.size())
                continue;
            const ControlPoint<double>& start = stash[move.key];
            ControlPoint<double>& key = live[move.key];
            const ControlPoint<double>* prev = move.key >= 1 ? &live[move.key - 1] : nullptr;
            const ControlPoint<double>* next = move.key + 1 < live.size() ? &live[move.key + 1] : nullptr;
            // Assigned from the stash, not added to the live value. A neighbour within reach of
            // two selected keys therefore ends up with the later of its two moves, not with their
            // sum. The handles shift by the same amount and keep the key's slopes.
            key.value = start.value + move.dValue;
            key.tanIn = start.tanIn + move.dValue;
            key.tanOut = start.tanOut + move.dValue;
            if (!knotabs) {
                double knot = start.knot + move.dKnot;
                // The key stops at its neighbours' live times, and may share them, so a relative
                // move needs no sorting. With neighbours at 5 and 12, a key starting at 8 and
                // moved by 6 would reach 14 and stops at 12.
                if (prev)
                    knot = std::max(knot, prev->knot);
                if (next)
                    knot = std::min(knot, next->knot);
                // The handles follow the distance actually travelled, 4 in that case and not 6;
                // otherwise a key held back by a neighbour would see its handles drift away.
                const double used = knot - start.knot;
                key.knot = knot;
                key.knotTanIn = start.knotTanIn + used;
                key.knotTanOut = start.knotTanOut + used;
            } else {
                key.knot = distKnot;
                if (prev) {
                    // At an absolute time the handles are laid out anew, a fifth of the way
                    // towards each neighbour. With the key at time 20 and value 6 and the previous
                    // key at 10 and 1, the in handle lands at time 18 and value 5.
                    key.knotTanIn = distKnot - (distKnot - prev->knot) / 5.0;
                    key.tanIn = key.value - (key.value - prev->value) / 5.0;
                }
                if (next) {
                    key.knotTanOut = distKnot + (next->knot - distKnot) / 5.0;
                    key.tanOut = key.value + (next->value - key.value) / 5.0;
                }
            }
            applied = true;
        }
        // An absolute time can carry a key past its neighbours; evaluation, the stash and keying
        // expect the keys in time order, so the list is put back in order (flags travel with keys).
        if (applied && knotabs)
            std::stable_sort(live.begin(), live.end(), Math::KnotLess<double>);
        if (applied)
            Record(*curve);
        ReEvaluate(*curve);
    }
    // All curves are edited before the outputs are forced and the renderer is told, so that it
    // doesn't solve a pose from a partly moved set. The closing signal is emitted with the scene
    // mutex still held.
    ForceOutputs(graph);
    RefreshRenderer();
    emit graph.UpdateACsSignal(false);
}

void KeyEditorModel::MoveSelectedSingleCPLocked(int acindex, int index, double distKnot, double distVal)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    CurveNode* curve = CurveAtLocked(acindex);
    CPs<double>* keys = curve ? KeysOf(*curve) : nullptr;
    // A vanished curve or an index out of range leaves everything as it was, with no store point.
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (!keys || index < 0 || static_cast<std::size_t>(index) >= keys->cps.size())
        return;
    ControlPoint<double>& key = keys->cps[static_cast<std::size_t>(index)];
    key.value += distVal;
    key.tanIn += distVal;
    key.tanOut += distVal;
    key.knot += distKnot;
    key.knotTanIn += distKnot;
    key.knotTanOut += distKnot;
    // The time isn't held between the neighbours here, so the key can pass them and the list is
    // sorted again. Afterwards the index, and the reference above, may denote another key; callers
    // must look it up again.
    if (distKnot != 0.0)
        std::stable_sort(keys->cps.begin(), keys->cps.end(), Math::KnotLess<double>);
    Record(*curve);
    ReEvaluate(*curve);
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
    ForceOutputs(graph);
    emit graph.UpdateACsSignal(false);
}

void KeyEditorModel::MoveSelectedTangentsLocked(double distKnot, double distVal)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        const auto object = curve ? curve->GetCurve() : nullptr;
        CPs<double>* keys = object ? KeysOf(*curve) : nullptr;
        if (!keys)
            continue;
        const auto& stash = object->GetSecondaryKeysRef().cps;
        bool moved = false;
        // The index has to exist in both lists, as a handle's new position is its stashed one plus
        // the total distance.
        for (std::size_t i = 0; i < keys->cps.size() && i < stash.size(); ++i) {
            ControlPoint<double>& key = keys->cps[i];
            if (key.tanInSelected) {
                key.tanIn = stash[i].tanIn + distVal;
                key.knotTanIn = stash[i].knotTanIn + distKnot;
                moved = true;
            }
            if (key.tanOutSelected) {
                key.tanOut = stash[i].tanOut + distVal;
                key.knotTanOut = stash[i].knotTanOut + distKnot;
                moved = true;
            }
        }
        if (moved)
            Record(*curve);
        ReEvaluate(*curve);
    }
    ForceOutputs(graph);
    RefreshRenderer();
}

// Removes the selected keys of all listed curves. A curve left without keys is deleted as a node,
// and so is its Euler node once no curve drives it. This happens after the loop, since taking
// curves off the list inside it would shift the indices still to come.
bool KeyEditorModel::DeleteSelectedCPsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    bool deleted = false;
    std::vector<std::string> emptied;
    std::vector<std::string> eulerNodes;
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        CPs<double>* keys = curve ? KeysOf(*curve) : nullptr;
        if (!keys)
            continue;
        const auto before = keys->cps.size();
        std::erase_if(keys->cps, [](const ControlPoint<double>& key) { return key.selected; });
        deleted = deleted || keys->cps.size() != before;
        // A curve that had no keys to begin with isn't counted as emptied, and so isn't deleted.
        if (keys->cps.empty() && before != 0) {
            emptied.push_back(curve->GetUUID());
            // The Euler node is found through the curve's connection, so it must be looked up
            // before the curve is deleted. Its UUID is kept, once per node, rather than a pointer
            // that a deletion could leave dangling.
            if (SGBaseNode* euler = DrivenEulerNode(*curve))
                if (std::find(eulerNodes.begin(), eulerNodes.end(), euler->GetUUID()) == eulerNodes.end())
                    eulerNodes.push_back(euler->GetUUID());
            // No undo record of the keys and no evaluation for a node about to be deleted.
            continue;
        }
        if (deleted)
            Record(*curve);
        ReEvaluate(*curve);
    }
    if (!emptied.empty()) {
        {
            // The model's own mutex guards the list and is taken inside the scene mutex; keep that
            // order everywhere to avoid a deadlock. It is released again before the graph is
            // touched.
            std::scoped_lock lock(mutex);
            std::erase_if(curves, [&](const std::string& uuid) {
                return std::find(emptied.begin(), emptied.end(), uuid) != emptied.end();
            });
        }
        for (const std::string& uuid : emptied)
            graph.DeleteNode(uuid, false);
        emit graph.SGStructureChanged();
        for (const std::string& uuid : eulerNodes) {
            SGBaseNode* euler = graph.GetSGNode(uuid);
            if (!euler)
                continue;
            static constexpr const char* Angles[] = {"RotX", "RotY", "RotZ"};
            // The Euler node goes only when none of its three angles has a source left. With the X
            // and Y curves deleted and Z still keyed, it stays.
            const bool driven = std::any_of(std::begin(Angles), std::end(Angles), [&](const char* name) {
                SG::SGBaseAttribute* attribute = euler->GetAttribute(name);
                return attribute && attribute->GetSourcePointer();
            });
            if (!driven)
                graph.DeleteNode(uuid, true);
        }
    }
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
    emit graph.UpdateACsSignal(false);
    return deleted;
}

// Widens its reach until something applies: first the keys that are selected or have a selected
// handle, then all keys of the listed curves, and with an empty list the curves driving joints and
// Euler nodes across the scene.
void KeyEditorModel::SetTangentTypeLocked(int tangentType)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const auto apply = [&](CurveNode& curve, bool selectedOnly) {
        CPs<double>* keys = KeysOf(curve);
        bool changed = false;
        if (keys)
            for (std::size_t i = 0; i < keys->cps.size(); ++i) {
                const ControlPoint<double>& key = keys->cps[i];
                if (selectedOnly && !key.selected && !key.tanInSelected && !key.tanOutSelected)
                    continue;
                keys->SetTangentType(static_cast<int>(i), tangentType);
                changed = true;
            }
        Record(curve);
        ReEvaluate(curve);
        return changed;
    };
    const int count = ACsLength();
    // apply stands left of the || so that it runs for each listed curve, even after an earlier one
    // has changed.
    bool changed = false;
    for (int ac = 0; ac < count; ++ac)
        if (CurveNode* curve = CurveAtLocked(ac))
            changed = apply(*curve, true) || changed;
    if (!changed) {
        if (count > 0) {
            for (int ac = 0; ac < count; ++ac)
                if (CurveNode* curve = CurveAtLocked(ac))
                    apply(*curve, false);
        } else {
            // Nothing listed: every curve that drives a joint or an Euler node of the scene.
            std::vector<std::string> drivers;
            // A curve can be met through several attributes or nodes. The set lets it in once,
            // while the vector keeps the order in which curves were found.
            std::set<std::string> seen;
            for (const int type : {ToInt(NodeType::Joint), ToInt(NodeType::Euler2QuatNode)})
                for (const std::string& uuid : graph.GetUUIDsOfType(type))
                    if (SGBaseNode* node = graph.GetSGNode(uuid))
                        for (const auto& [name, attribute] : node->GetAttributes()) {
                            (void)attribute;
                            for (const std::string& driver : graph.GetConnectedNodes(uuid, name, "OutVal"))
                                if (seen.insert(driver).second)
                                    drivers.push_back(driver);
                        }
            for (const std::string& uuid : drivers) {
                // A driver can be some other kind of node, or be gone; the cast gives null for
                // both and they are passed over.
                auto* curve = dynamic_cast<CurveNode*>(graph.GetSGNode(uuid));
                const auto object = curve ? curve->GetCurve() : nullptr;
                if (object && !object->GetKeysRef().cps.empty())
                    apply(*curve, false);
            }
        }
    }
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
}

// Applies to all curves in the scene, listed or not. A code outside 0 to 4 is logged and treated
// as 0 rather than refused.
void KeyEditorModel::SetInterpTypeLocked(int code)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    if (code < 0 || code > 4) {
        spdlog::critical("SetInterpType, interpType not defined ({0}), setting to default.", code);
        code = 0;
    }
    // One code stands for two settings, the type for the curves and the matching one for the Euler
    // nodes they drive. The handler keeps the code itself.
    const InterpPair pair = InterpPairOf(code);
    if (SGBaseNode* handler = graph.GetSGNode(graph.GetDefaultIKHandler()))
        handler->SetValueOf<int>("TimelineInterpolationType", code);
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC))) {
        auto* curve = dynamic_cast<CurveNode*>(graph.GetSGNode(uuid));
        if (!curve)
            continue;
        curve->SetValueOf("InterpolationType", static_cast<Math::InterpolationType>(pair.curveType));
        ReEvaluate(*curve);
        // The curve is evaluated before the node it feeds. Up to three curves can share an Euler
        // node, which then receives the same type again.
        if (SGBaseNode* euler = DrivenEulerNode(*curve)) {
            euler->SetValueOf("E2QInterpolationType", static_cast<Math::E2QInterpolationType>(pair.e2qType));
            ReEvaluate(*euler);
        }
    }
    StorePointUnlessPlayingLocked();
    RefreshRenderer();
}

} // namespace TAVO::Central
