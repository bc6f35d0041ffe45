// Copy and paste: a joint with its recruited parent chain, and the selected keys of animation curves,
// through the process's own clipboard (never the system's).
#include "app/central/CommandHooks.h"
#include "app/central/ParentClimb.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/json/ValueJson.h"

#include <QJsonObject>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

namespace TAVO::Central {

namespace {

using Keys = Math::CPs<double>;
using Key = Math::ControlPoint<double>;

// The copy list holds one name more than the paste list. Paste reads "RecruitmentLevel" back from
// the record to decide how many parents to write, but the target joint keeps its own level because
// the paste list leaves that name out.
const std::vector<std::string> JointCopyList = {"TransX", "TransY", "TransZ", "Rotation", "RecruitmentLevel"};
const std::vector<std::string> JointPasteList = {"TransX", "TransY", "TransZ", "Rotation"};

// A key counts as selected when its point or either tangent handle is. Copying, counting and
// overwriting share this test, so a key picked by one handle alone is copied whole.
bool AnySelection(const Key& key)
{
    return key.selected || key.tanInSelected || key.tanOutSelected;
}

// Builds one clipboard entry for a curve: its uuid, so that Paste can find the curve again, and
// the selected keys in curve order. "ACSelected" stays true when no key fails the test, which
// includes a curve without keys.
QJsonObject CurveKeysRecord(const std::string& uuid, const Keys& keys)
{
    QJsonArray picked;
    bool all = true;
    for (size_t i = 0; i < keys.cps.size(); ++i) {
        all = all && AnySelection(keys.cps[i]);
        if (AnySelection(keys.cps[i]))
            picked.append(QJsonObject{{"Index", static_cast<int>(i)},
                                      {"CPData", SG::ControlPointDoubleToJson(keys.cps[i])}});
    }
    return QJsonObject{{"Type", ToInt(TAVO::NodeType::InterpBezierAC)},
                       {"ACUUID", QString::fromStdString(uuid)},
                       {"ACSelected", all},
                       {"CPs", picked}};
}

// Entries whose "CPData" cannot be read are skipped, so the result may be shorter than the
// record's list or empty. The order of the record is kept, which Paste relies on when it takes the
// front key as the first one.
std::vector<Key> KeysOf(const QJsonObject& record)
{
    std::vector<Key> keys;
    for (const QJsonValue& entry : record.value("CPs").toArray()) {
        Key key;
        if (SG::JsonToControlPointDouble(entry.toObject().value("CPData"), key))
            keys.push_back(key);
    }
    return keys;
}

// Pasted keys replace the key at the same time (within 1e-6) or join in time order. True when the
// list changed.
bool MergeKeys(Keys& target, const std::vector<Key>& pasted)
{
    for (const Key& key : pasted) {
        // The search covers keys inserted earlier in this same loop too, so of two pasted keys at
        // one time the later one stays. A replaced key takes over everything from the pasted one,
        // including its exact time and its selection.
        const auto same = std::find_if(target.cps.begin(), target.cps.end(),
                                       [&](const Key& k) { return std::abs(k.knot - key.knot) <= 1e-6; });
        if (same != target.cps.end()) {
            *same = key;
        } else {
            target.cps.push_back(key);
            std::sort(target.cps.begin(), target.cps.end(), Math::KnotLess<double>);
        }
    }
    return !pasted.empty();
}

// Onto a curve with some keys selected: those keys take the pasted values and selection, pairwise.
bool OverwriteSelectedKeys(Keys& target, const std::vector<Key>& pasted)
{
    // Counts the pasted keys used so far and is also the index of the next one. With keys 1, 4 and
    // 6 of the curve selected and two keys pasted, key 1 takes the first, key 4 the second, and
    // key 6 stays as it was.
    size_t next = 0;
    for (Key& key : target.cps) {
        if (next >= pasted.size())
            break;
        if (!AnySelection(key))
            continue;
        const Key& from = pasted[next++];
        // The knot and the tangents' knots are left alone, so the overwritten keys stay at their
        // own times and the list needs no new sort.
        key.value = from.value;
        key.tanIn = from.tanIn;
        key.tanOut = from.tanOut;
        key.selected = from.selected;
        key.tanInSelected = from.tanInSelected;
        key.tanOutSelected = from.tanOutSelected;
    }
    return next > 0;
}

// The keys have to be stored before "ForceUpdate" is read. The value read is dropped; the read is
// made for the evaluation it sets off, which then works on the new keys.
void WriteKeys(SG::SGBaseNode& curve, const Keys& keys)
{
    curve.SetValueOf("ControlPoints", keys);
    curve.ValueOf<bool>("ForceUpdate");
}

// The n-th joint above the joint (0 = its parent); null when the walk ends first.
SG::SGBaseNode* ParentOf(SG::SceneGraph& graph, SG::SGBaseNode& node)
{
    // Goes one step up by the stored "Parent" uuid, whatever type of node that names. Paste calls
    // it again for each further level.
    return graph.GetSGNode(node.StoredValueOf<std::string>("Parent"));
}

} // namespace

// One array for the whole process, created on the first call and handed out by reference, so what
// Copy stores is what a later Paste reads.
QJsonArray& GlobalClipboard()
{
    static QJsonArray clipboard;
    return clipboard;
}

// Runs the whole copy under the scene mutex and then notifies the renderer and the panels. The
// result is true only when curve keys were copied; a copy of joints alone returns false. Cutting
// affects keys only, so joints are copied and stay in place.
bool TAVOCentral::Copy(bool cut)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    // Reading the selection and the copied records evaluates nodes; the key editor's operations
    // expect the mutex held too.
    const bool keysCopied = [&] {
        // The lock ends with the lambda, so the renderer flags and the signals below are sent
        // after this call has released the mutex.
        std::scoped_lock lock(GlobalSceneMutex);
        return CopyLocked(cut);
    }();
    Application::GlobalRenderer().FlagPoseChanged();
    Application::GlobalRenderer().FlagEffectorsChanged();
    emit graph.UpdateGUISignal(false);
    emit graph.UpdateACsSignal(true);
    return keysCopied;
}

// The caller holds GlobalSceneMutex. The clipboard is emptied first, so copying with nothing
// suitable selected leaves it empty and does not keep the earlier content. Records follow the
// order of the selection queue, which matters because Paste judges the clipboard by its last
// record.
bool TAVOCentral::CopyLocked(bool cut)
{
    QJsonArray& clipboard = GlobalClipboard();
    clipboard = QJsonArray();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    const auto queue = settings ? settings->ValueOf<std::vector<std::string>>("SelectionQueue")
                                : std::vector<std::string>();
    bool jointCopied = false;
    bool keysCopied = false;
    ParentClimb climb(graph);
    for (const std::string& uuid : queue) {
        SG::SGBaseNode* node = graph.GetSGNode(uuid);
        if (!node)
            continue;
        const int type = node->GetType();
        if (type == ToInt(TAVO::NodeType::Joint)) {
            const int level = static_cast<int>(node->ValueOf<unsigned>("RecruitmentLevel"));
            const auto name = [](SG::SGBaseNode& n) { return n.GetObject() ? n.GetObject()->GetName() : std::string(); };
            spdlog::critical("Copying: {0}", name(*node));
            QJsonObject record = node->WriteToJsonForCopy(JointCopyList);
            QJsonArray recruited;
            // The level comes from the scene file: the climb, not the level, bounds the copy.
            climb.Restart();
            SG::SGBaseNode* above = climb.Up(*node);
            // The position in the array is the distance from the joint: entry 0 is the parent,
            // entry 1 the grandparent. A level of 3 on a joint with only two nodes to climb to
            // gives two entries. Paste walks upwards in the same order.
            for (int i = 0; i < level && above; ++i) {
                recruited.append(above->WriteToJsonForCopy(JointCopyList));
                spdlog::critical("Recruited: {0}", name(*above));
                above = climb.Up(*above);
            }
            // The parents are nested in the joint's own record, so the clipboard has one entry per
            // selected joint, however long its chain.
            record.insert("RecruitedJoints", recruited);
            clipboard.append(record);
            jointCopied = true;
        } else if (type == ToInt(TAVO::NodeType::InterpBezierAC)) {
            clipboard.append(CurveKeysRecord(uuid, node->ValueOf<Keys>("ControlPoints")));
            keysCopied = true;
            // Drops the joint message when a curve follows the joint in the queue. A joint and
            // then a curve reports only the control points; a curve and then a joint reports both.
            jointCopied = false;
        } else {
            // An unsupported node adds a message and nothing else; the loop goes on with the rest
            // of the selection.
            Show("orange", "Cannot copy this type of an object", true);
        }
    }
    if (jointCopied)
        Show("gray", "Copied joint chain", false);
    if (keysCopied) {
        Show("gray", "Copied control points", false);
        // The key editor's operations take their own store points.
        if (cut)
            CommandHooks::DeleteSelectedKeysLocked();
        CommandHooks::ClearKeySelectionLocked();
    }
    return keysCopied;
}

// The type of the last clipboard record chooses the branch. Joints need a selected joint as
// target, and the recruited parents are written upwards from it. Curve keys go onto the selected
// curve if there is one, otherwise back to the curves they came from, moved to the current frame.
// Only the last node in the selection queue can be the target.
void TAVOCentral::Paste()
{
    if (IsBusyRefusing())
        return;
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        spdlog::info("Calling Central Paste");
        const QJsonArray& clipboard = GlobalClipboard();
        SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        const auto queue = settings ? settings->ValueOf<std::vector<std::string>>("SelectionQueue")
                                    : std::vector<std::string>();
        SG::SGBaseNode* target = queue.empty() ? nullptr : graph.GetSGNode(queue.back());
        const QJsonObject last = clipboard.isEmpty() ? QJsonObject() : clipboard.last().toObject();
        const int kind = clipboard.isEmpty() ? 0 : last.value("Type").toInt();
        // From here on a target that is not null has the same type as the last record. Keys on the
        // clipboard with a joint selected are therefore pasted as if nothing were selected.
        if (target && target->GetType() != kind)
            target = nullptr;

        bool changed = false;
        if (kind == ToInt(TAVO::NodeType::Joint)) {
            if (!target) {
                spdlog::warn("Cannot paste a Joint without a selected Joint");
                Show("orange", "Select a joint to paste joint chain", true);
            } else {
                // The source's level is found by searching the record's attribute list. It stays 0
                // when the attribute is not there, and then only the target joint itself is
                // written.
                int sourceLevel = 0;
                for (const QJsonValue& attribute : last.value("attributes").toArray())
                    if (attribute.toObject().value("Name").toString() == "RecruitmentLevel")
                        sourceLevel = attribute.toObject().value("Value").toInt();
                const int targetLevel = static_cast<int>(target->ValueOf<unsigned>("RecruitmentLevel"));
                target->ReadFromJsonForPaste(last, JointPasteList);
                const QJsonArray recruited = last.value("RecruitedJoints").toArray();
                SG::SGBaseNode* above = ParentOf(graph, *target);
                // The smaller level limits how far up the paste reaches: a source level of 3 and a
                // target level of 2 write two parents. The walk also stops where the parents or
                // the copied records run out.
                for (int level = 0; level < std::min(sourceLevel, targetLevel) && above && level < recruited.size();
                     ++level) {
                    above->ReadFromJsonForPaste(recruited[level].toObject(), JointPasteList);
                    above->SetValueOf("StashLocalParams", true);
                    if (SG::SGBaseAttribute* stash = above->GetAttribute("StashLocalParams"))
                        stash->MarkDirty();
                    // Read last, after the pasted values are in and the stash flag is set and
                    // marked dirty, so that the evaluation sees all of them on this parent.
                    above->ValueOf<bool>("ForceUpdate");
                    above = ParentOf(graph, *above);
                }
                Show("gray", "Pasted joint chain", false);
            }
        } else if (kind == ToInt(TAVO::NodeType::InterpBezierAC)) {
            if (target) {
                // The curve the keys were copied from must still be in the graph, although the
                // keys themselves come from the record.
                if (graph.GetSGNode(last.value("ACUUID").toString().toStdString())) {
                    Keys keys = target->ValueOf<Keys>("ControlPoints");
                    const size_t n = keys.cps.size();
                    const size_t s = static_cast<size_t>(std::count_if(keys.cps.begin(), keys.cps.end(), AnySelection));
                    const std::vector<Key> pasted = KeysOf(last);
                    // With every key selected, or no keys at all (0 equals 0), the pasted keys are
                    // merged at their copied times. With 2 of 5 selected, those two take over the
                    // pasted values. With none of 5 selected nothing changes and the user is told
                    // so.
                    if (s == n)
                        changed = MergeKeys(keys, pasted);
                    else if (s > 0)
                        changed = OverwriteSelectedKeys(keys, pasted);
                    if (changed)
                        WriteKeys(*target, keys);
                }
            } else {
                SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
                const double frame = timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
                for (const QJsonValue& value : clipboard) {
                    const QJsonObject record = value.toObject();
                    // Each record goes back to its own curve by uuid. A curve deleted since the
                    // copy is passed over and the others are still pasted.
                    SG::SGBaseNode* curve = graph.GetSGNode(record.value("ACUUID").toString().toStdString());
                    if (record.value("Type").toInt() != ToInt(TAVO::NodeType::InterpBezierAC) || !curve)
                        continue;
                    std::cout << "COMING INTO PASTING ELSE" << std::endl;
                    std::vector<Key> pasted = KeysOf(record);
                    if (pasted.empty())
                        continue;
                    // The curve's first copied key lands on the current frame.
                    const double shift = frame - pasted.front().knot;
                    // Keys copied from frames 10 and 15 and pasted at frame 40 get a shift of 30
                    // and land on 40 and 45. The tangents' knots move by the same amount, or the
                    // curve would change its shape.
                    for (Key& key : pasted) {
                        key.knot += shift;
                        key.knotTanIn += shift;
                        key.knotTanOut += shift;
                    }
                    Keys keys = curve->ValueOf<Keys>("ControlPoints");
                    if (MergeKeys(keys, pasted)) {
                        WriteKeys(*curve, keys);
                        changed = true;
                    }
                }
            }
            if (changed)
                Show("gray", "Pasted control points", true);
            else
                Show("orange", "Nothing to paste", true);
        } else {
            spdlog::warn("Paste Undefined Selected Type");
            Show("orange", "Nothing to paste", true);
        }
        // Called inside the block because the mutex must still be held here. Every branch above
        // reaches it, including those that only showed a message.
        StorePointUnlessPlayingLocked();
    }
    Application::GlobalRenderer().FlagPoseChanged();
    Application::GlobalRenderer().FlagEffectorsChanged();
    emit graph.UpdateGUISignal(false);
    emit graph.UpdateACsSignal(true);
}

} // namespace TAVO::Central
