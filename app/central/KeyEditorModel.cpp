// The key editor's list of curves, its labels and buttons, the single selected key and the read-only
// queries of the interface.
#include "app/central/KeyEditorModel.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/curves/CurveSampling.h"
#include "core/curves/InterpolationType.h"
#include "core/animation/Euler2QuatNode.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <spdlog/spdlog.h>

#include <set>

namespace TAVO::Central {

namespace {

using Math::CPs;
using SG::SceneGraph;
using SG::SGBaseNode;
using CurveNode = SG::SGInterpBezierAC<double>;

bool IsType(SGBaseNode& node, NodeType type)
{
    return node.GetType() == ToInt(type);
}

// The curve node's keys in place (null when it has none to give).
CPs<double>* KeysOf(CurveNode& curve)
{
    auto* attribute = curve.GetAttributeAs<CPs<double>>("ControlPoints");
    return attribute ? attribute->GetValueRef() : nullptr;
}

// An index equal to the size is rejected, so an empty list has no valid index, and callers can
// cast an accepted index to an unsigned type.
bool ValidIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Appends the curves with a key that drive any attribute of the node (attributes in name order).
void AppendDrivingCurves(SceneGraph& graph, SGBaseNode& node, std::vector<std::string>& curves)
{
    const std::string uuid = node.GetUUID();
    for (const auto& [name, attribute] : node.GetAttributes()) {
        (void)attribute;
        for (const std::string& driver : graph.GetConnectedNodes(uuid, name, "OutVal")) {
            // The cast gives null both for a UUID that finds no node and for a driver of another
            // type, such as an Euler-to-quaternion node, so both are skipped by the test below.
            auto* curve = dynamic_cast<CurveNode*>(graph.GetSGNode(driver));
            const auto object = curve ? curve->GetCurve() : nullptr;
            if (object && !object->GetKeysRef().cps.empty())
                curves.push_back(driver);
        }
    }
}

// Either sign is enough: the object's name, on a node of any type, or the TempEffector flag, which
// counts on an IK effector alone.
bool IsTemporaryEffector(SGBaseNode& node)
{
    const auto& object = node.GetObjectRef();
    if (object && object->GetName() == "TmpEffector")
        return true;
    return IsType(node, NodeType::IKEffector) && node.StoredValueOf<bool>("TempEffector", false);
}

// The fallback has the same kind as what FieldOf returns, a bool for the three flags and a number
// for the rest, so the interface needs no special case for a missing key.
QVariant DefaultOf(KeyField field)
{
    switch (field) {
    case KeyField::Selected:
    case KeyField::TanInSelected:
    case KeyField::TanOutSelected:
        return QVariant(false);
    default:
        return QVariant(0);
    }
}

QVariant FieldOf(const Math::ControlPoint<double>& key, KeyField field)
{
    switch (field) {
    case KeyField::Value:
        return key.value;
    case KeyField::Knot:
        return key.knot;
    case KeyField::TanIn:
        return key.tanIn;
    case KeyField::TanOut:
        return key.tanOut;
    case KeyField::KnotTanIn:
        return key.knotTanIn;
    case KeyField::KnotTanOut:
        return key.knotTanOut;
    case KeyField::Selected:
        return static_cast<bool>(key.selected);
    case KeyField::TanInSelected:
        return static_cast<bool>(key.tanInSelected);
    case KeyField::TanOutSelected:
        return static_cast<bool>(key.tanOutSelected);
    }
    // Reached just for a value outside the enumerators, since the switch names each of them and
    // has no default.
    return QVariant(0);
}

} // namespace

// GetInterpType maps these pairs back, so the two switches must change together: code 2 gives {2,
// 3}, which is read back as 2, and code 3 gives {6, 1}, read back as 3.
InterpPair InterpPairOf(int code)
{
    switch (code) {
    case 1:
        return {2, 2};
    case 2:
        return {2, 3};
    case 3:
        return {6, 1};
    case 4:
        return {7, 1};
    default:
        return {2, 1};
    }
}

SceneLockUnlessHeld::SceneLockUnlessHeld()
{
    if (!SceneMutex::HeldHere()) {
        GlobalSceneMutex.lock();
        // Remembered so that the destructor releases just what this guard took. A guard nested
        // under another holder leaves the mutex held for that holder.
        locked = true;
    }
}

SceneLockUnlessHeld::~SceneLockUnlessHeld()
{
    if (locked)
        GlobalSceneMutex.unlock();
}

KeyEditorModel& KeyEditorModel::Instance()
{
    static KeyEditorModel model;
    return model;
}

void KeyEditorModel::UpdateACs()
{
    SceneLockUnlessHeld lock;
    UpdateACsLocked();
}

// Works in two passes: first the nodes that count as selected are gathered, then the curves
// driving them. The graph is read throughout, so GlobalSceneMutex must be held.
void KeyEditorModel::UpdateACsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<SGBaseNode*> nodes;
    // The set drops duplicates while the vector keeps the order of discovery. A joint that is both
    // selected and recruited by a selected descendant is therefore listed once, where it was first
    // met.
    std::set<SGBaseNode*> seen;
    const auto add = [&](SGBaseNode* node) {
        if (node && seen.insert(node).second)
            nodes.push_back(node);
    };
    for (const auto& [uuid, entry] : graph.GetSGNodeMap()) {
        (void)uuid;
        SGBaseNode* node = entry;
        if (!node || !node->HasAttribute("SelectedOut") || !node->StoredValueOf<bool>("SelectedOut", false))
            continue;
        // A node that fails this test is not listed itself, but the chain and mesh steps below
        // still run for it.
        if (node->GetObjectRef() && !IsTemporaryEffector(*node))
            add(node);
        if (sendIKChainACs != 0.0 && IsType(*node, NodeType::Joint)) {
            SGBaseNode* step = node;
            // Climbs one parent per level. A parent that is not a joint uses up a level without
            // being listed: with level 2, a transform as parent and a joint above it, just that
            // upper joint is added.
            for (auto level = node->ValueOf<unsigned>("RecruitmentLevel", 0u); level > 0; --level) {
                step = graph.GetSGNode(step->ValueOf<std::string>("Parent", ""));
                // Ends the climb at the top of the hierarchy, so a level larger than the chain's
                // depth is harmless and step is not null when the next pass reads its parent.
                if (!step)
                    break;
                if (IsType(*step, NodeType::Joint))
                    add(step);
            }
        }
        if (IsType(*node, NodeType::Mesh)) {
            SGBaseNode* parent = graph.GetSGNode(node->ValueOf<std::string>("Parent", ""));
            if (parent && IsType(*parent, NodeType::Transform))
                add(parent);
        }
    }

    std::vector<std::string> listed;
    for (SGBaseNode* node : nodes) {
        AppendDrivingCurves(graph, *node, listed);
        const bool effector = IsType(*node, NodeType::IKEffector);
        // Rotation curves do not feed the node directly: they drive an Euler node whose Quat
        // output feeds the rotation. This takes the extra hop, entering through RotGoal on an
        // effector and Rotation on a joint or transform.
        if (effector || IsType(*node, NodeType::Joint) || IsType(*node, NodeType::Transform))
            for (const std::string& e2q : graph.GetConnectedNodes(node->GetUUID(), effector ? "RotGoal" : "Rotation", "Quat"))
                if (SGBaseNode* euler = graph.GetSGNode(e2q))
                    AppendDrivingCurves(graph, *euler, listed);
    }
    // The new list is built in a local vector and published in one move, so a reader sees either
    // the old list or the new one whole, and the graph searches run without this mutex.
    std::scoped_lock lock(mutex);
    curves = std::move(listed);
}

std::vector<std::string> KeyEditorModel::GetACs() const
{
    std::scoped_lock lock(mutex);
    return curves;
}

void KeyEditorModel::ForgetACs()
{
    std::scoped_lock lock(mutex);
    curves.clear();
}

SG::SGInterpBezierAC<double>* KeyEditorModel::CurveAtLocked(int acindex) const
{
    // The UUID is copied out so that the model's mutex is released before the graph is searched.
    std::string uuid;
    {
        std::scoped_lock lock(mutex);
        if (!ValidIndex(acindex, curves.size()))
            return nullptr;
        uuid = curves[static_cast<std::size_t>(acindex)];
    }
    return dynamic_cast<CurveNode*>(SceneGraph::GetInstance()->GetSGNode(uuid));
}

// A sole destination that is null also gives an empty label. The flag lets ACsButtonLabels report
// several destinations while IsACButtonActiveLocked stays quiet.
std::string KeyEditorModel::LabelOfLocked(SGBaseNode& curve, bool logSeveral)
{
    SG::SGBaseAttribute* out = curve.GetAttribute("OutVal");
    if (!out)
        return {};
    const auto& destinations = out->GetDestinations();
    if (destinations.size() == 1 && destinations.front())
        return destinations.front()->GetName();
    if (destinations.size() > 1 && logSeveral)
        spdlog::critical("Found More than 1 node connected to AnimCurve OutVAL");
    return {};
}

bool KeyEditorModel::IsACButtonActiveLocked(int acindex) const
{
    CurveNode* curve = CurveAtLocked(acindex);
    if (!curve)
        return false;
    // A label without an entry counts as inactive here but as active in GetACsButtonActive. Once
    // ACsButtonLabels has registered the label, both give the same answer. It does not register
    // the empty label of an unlabelled curve.
    const auto found = acButtonActive.find(LabelOfLocked(*curve, false));
    return found != acButtonActive.end() && found->second;
}

bool KeyEditorModel::GetACsButtonActive(const QString& label) const
{
    const auto found = acButtonActive.find(label.toStdString());
    return found == acButtonActive.end() || found->second;
}

void KeyEditorModel::SetACsButtonActive(const QString& label, bool val)
{
    acButtonActive[label.toStdString()] = val;
}

void KeyEditorModel::SetSendIKChainACs(bool val)
{
    // Set before the signal goes out, because UpdateACsLocked reads it and may run synchronously
    // in response. The switch does not change the list by itself.
    sendIKChainACs = val ? 1.0 : 0.0;
    emit SceneGraph::GetInstance()->UpdateACsSignal(false);
}

int KeyEditorModel::GetInterpType(int acindex)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(acindex);
    if (!curve)
        return 0;
    const int a = static_cast<int>(curve->ValueOf<Math::InterpolationType>("InterpolationType", Math::InterpolationType::Bezier));
    // Stays 1 when the curve's first destination is not on an Euler-to-quaternion node, so such a
    // curve of type 6 gives code 3 and one of type 2 gives code 0.
    int b = 1;
    if (SG::SGBaseAttribute* out = curve->GetAttribute("OutVal")) {
        const auto& destinations = out->GetDestinations();
        SGBaseNode* owner = !destinations.empty() && destinations.front() ? destinations.front()->GetOwnerNode() : nullptr;
        if (owner && IsType(*owner, NodeType::Euler2QuatNode))
            b = static_cast<int>(owner->ValueOf<Math::E2QInterpolationType>("E2QInterpolationType",
                                                                            static_cast<Math::E2QInterpolationType>(1)));
    }
    // Finds the code from both types: a = 2 with b = 3 gives 2, and a = 7 with b = 1 gives 4. A
    // pair without a code of its own, such as a = 6 with b = 2, falls back to 0.
    switch (a) {
    case 2:
        return b == 2 ? 1 : b == 3 ? 2 : 0;
    case 6:
        return b == 1 ? 3 : 0;
    case 7:
        return b == 1 ? 4 : 0;
    default:
        return 0;
    }
}

// Returns the default IK handler's attribute as it is, without the code mapping of GetInterpType.
// Without a handler the result is 2.
int KeyEditorModel::GetInterpTypeForGUI()
{
    SceneLockUnlessHeld lock;
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* handler = graph.GetSGNode(graph.GetDefaultIKHandler());
    return handler ? handler->ValueOf<int>("TimelineInterpolationType", 2) : 2;
}

int KeyEditorModel::InterpAt(int acindex)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(acindex);
    if (!curve)
        return 0;
    // This is the raw curve type, not an editor code: a curve for which GetInterpType gives 3
    // gives 6 here.
    return static_cast<int>(curve->StoredValueOf<Math::InterpolationType>("InterpolationType", Math::InterpolationType::Bezier));
}

int KeyEditorModel::SelectedSingleCPindex()
{
    SceneLockUnlessHeld lock;
    return SelectedSingleCPindexLocked();
}

int KeyEditorModel::SelectedSingleCPindexLocked()
{
    // Reset first, so that with no selected key, or several, the index stays at -1 and no earlier
    // key is reported as selected.
    selectedSingleACindex = 0;
    selectedSingleCPindex = -1;
    selectedSingleValue = -1.0;
    int found = 0;
    int acFound = 0;
    int cpFound = -1;
    Math::ControlPoint<double> key;
    const int count = ACsLength();
    for (int ac = 0; ac < count && found < 2; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        CPs<double>* keys = curve ? KeysOf(*curve) : nullptr;
        if (!keys)
            continue;
        for (std::size_t i = 0; i < keys->cps.size(); ++i)
            if (keys->cps[i].selected) {
                // A second selected key settles the answer, so this leaves the inner loop and the
                // found < 2 test ends the outer one. With keys selected on curves 0 and 2, found
                // reaches 2 and the result is -1.
                if (++found > 1)
                    break;
                acFound = ac;
                cpFound = static_cast<int>(i);
                key = keys->cps[i];
            }
    }
    if (found != 1)
        return -1;
    selectedSingleACindex = acFound;
    selectedSingleCPindex = cpFound;
    selectedSingleValue = key.value;
    selectedSingleKnot = key.knot;
    return cpFound;
}

int KeyEditorModel::ACsLength() const
{
    std::scoped_lock lock(mutex);
    return static_cast<int>(curves.size());
}

QVariantList KeyEditorModel::ACsButtonLabels()
{
    if (ACsLength() == 0)
        return {};
    SceneLockUnlessHeld lock;
    acLabels.clear();
    // Sorts and removes duplicates: curves labelled B, A and B give the two buttons A and B, while
    // acLabels keeps three entries.
    std::set<QString> labels;
    const int count = ACsLength();
    for (int ac = 0; ac < count; ++ac) {
        CurveNode* curve = CurveAtLocked(ac);
        const QString label = curve ? QString::fromStdString(LabelOfLocked(*curve, true)) : QString();
        if (!label.isEmpty())
            labels.insert(label);
        // Added even when empty, so that a position in acLabels matches the AC index.
        acLabels.push_back(label);
    }
    QVariantList result;
    for (const QString& label : labels) {
        // Leaves an existing entry alone, so a button that was switched off stays off when the
        // labels are rebuilt.
        acButtonActive.try_emplace(label.toStdString(), true);
        result.push_back(label);
    }
    return result;
}

std::string KeyEditorModel::ACUUID(int i)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(i);
    return curve ? curve->StoredValueOf<std::string>("Self", "") : std::string();
}

int KeyEditorModel::CPslength(int i)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(i);
    CPs<double>* keys = curve ? KeysOf(*curve) : nullptr;
    return keys ? static_cast<int>(keys->cps.size()) : 0;
}

QVariant KeyEditorModel::CPPointLen(int i)
{
    return CPslength(i);
}

QVariant KeyEditorModel::KeyFieldAt(int i, int j, KeyField field)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(i);
    CPs<double>* keys = curve ? KeysOf(*curve) : nullptr;
    if (!keys || !ValidIndex(j, keys->cps.size()))
        return DefaultOf(field);
    return FieldOf(keys->cps[static_cast<std::size_t>(j)], field);
}

// Values are copied under the lock, so the result stays usable after later edits. For a curve with
// keys to read, its length equals CPslength.
QVariantList KeyEditorModel::KeyFields(int i, KeyField field)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(i);
    CPs<double>* keys = curve ? KeysOf(*curve) : nullptr;
    QVariantList result;
    if (!keys)
        return result;
    result.reserve(static_cast<qsizetype>(keys->cps.size()));
    for (const auto& key : keys->cps)
        result.push_back(FieldOf(key, field));
    return result;
}

// Gives one entry per sample, not per key: the knot where a sample falls on a key, else -1000.
// Keys at 0 and 10 with samples at 0, 5 and 10 give 0, -1000, 10.
QVariantList KeyEditorModel::CPIndices(int i)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(i);
    const auto object = curve ? curve->GetCurve() : nullptr;
    QVariantList result;
    if (!object)
        return result;
    const auto& keys = object->GetKeysRef().cps;
    for (const auto& point : object->GetSamplesRef()) {
        // The comparison is exact, so a sample counts as a key just when its knot equals the key's
        // knot to the last bit.
        const bool isKey = std::any_of(keys.begin(), keys.end(), [&](const auto& key) { return key.knot == point.knot; });
        result.push_back(isKey ? QVariant(point.knot) : QVariant(-1000));
    }
    return result;
}

QVariantList KeyEditorModel::Samples(int i, bool resample, bool times, int only)
{
    SceneLockUnlessHeld lock;
    CurveNode* curve = CurveAtLocked(i);
    const auto object = curve ? curve->GetCurve() : nullptr;
    QVariantList result;
    if (!object)
        return result;
    // Must come before the samples are read below, so that the result reflects the keys as they
    // are now.
    if (resample)
        Math::UpdateSplinePoints(*object, false);
    const auto& samples = object->GetSamplesRef();
    for (std::size_t j = 0; j < samples.size(); ++j)
        if (only < 0 || static_cast<std::size_t>(only) == j)
            result.push_back(times ? samples[j].knot : samples[j].value);
    return result;
}

QVariant KeyEditorModel::SplineLen(int i)
{
    return static_cast<int>(Samples(i, true, true, -1).size());
}

QVariantList KeyEditorModel::SplinePoints(int i)
{
    return Samples(i, true, false, -1);
}

// Reads what the last re-sampling left, so after a key edit SplinePoints or SplineLen has to run
// first for the knots to match the values.
QVariantList KeyEditorModel::SplineKnots(int i)
{
    return Samples(i, false, true, -1);
}

QVariant KeyEditorModel::SplinePointAt(int i, int j)
{
    // A negative j is caught here because Samples takes it to mean all samples; without the test,
    // j = -1 would return the first sample instead of 0.
    const QVariantList one = j < 0 ? QVariantList() : Samples(i, false, false, j);
    return one.isEmpty() ? QVariant(0) : one.front();
}

QVariant KeyEditorModel::SplineKnotAt(int i, int j)
{
    // Needs the same test for a negative j as SplinePointAt. A j past the end gives an empty list
    // and so 0.
    const QVariantList one = j < 0 ? QVariantList() : Samples(i, false, true, j);
    return one.isEmpty() ? QVariant(0) : one.front();
}

} // namespace TAVO::Central
