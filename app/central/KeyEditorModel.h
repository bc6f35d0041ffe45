#pragma once
// The key (curve) editor's state: the curves of the current selection it lists (by UUID, so that an
// undo, a new scene or a delete that frees a node leaves no dangling entry; each use looks the node
// up and skips a missing one), the label buttons that switch curves on and off, the single selected
// key, and the reading and editing of those curves' keys. One process-wide instance.
//
// Locking: GlobalSceneMutex before the model's own mutex, never the reverse. Operations whose name
// ends in "Locked" expect the caller to hold GlobalSceneMutex. UpdateACs and SelectedSingleCPindex run
// both inside locked commands (the interface's synchronous reaction to UpdateACsSignal) and on their
// own: they lock only when this thread does not hold the mutex already. The queries lock the same way.
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
template <class T>
class SGInterpBezierAC;
} // namespace TAVO::SG

namespace TAVO::Central {

// The interpolation codes the editor exchanges with the interface: 0 Euler angles on Bezier curves,
// 1 quaternion slerp, 2 quaternion squad, 3 step previous, 4 step next.
struct InterpPair {
    int curveType; // the curves' InterpolationType
    int e2qType;   // their Euler-to-quaternion node's E2QInterpolationType
};
// The pair of a code; a code outside 0-4 gives code 0's pair.
InterpPair InterpPairOf(int code);

// One field of a key, as the per-key queries name it.
enum class KeyField { Value, Knot, TanIn, TanOut, KnotTanIn, KnotTanOut, Selected, TanInSelected, TanOutSelected };

class KeyEditorModel {
public:
    static KeyEditorModel& Instance();

    // --- The listed curves ---
    // Rebuilds the list from the selection: the selected nodes (not the drag's temporary effector),
    // with the IK-chain switch the joints their selected joints recruit, a selected mesh's parent
    // transform; per node, every attribute in name order, the curves (with a key) driving it, and for
    // joints, transforms and effectors those driving their rotation's Euler-to-quaternion node.
    void UpdateACs();
    // A copy of the listed curves' UUIDs.
    std::vector<std::string> GetACs() const;
    // Empties the list (a new scene, an opened file).
    void ForgetACs();
    // The listed curve node at an AC index, or null (outside the list, or its node is gone). The
    // caller holds GlobalSceneMutex.
    SG::SGInterpBezierAC<double>* CurveAtLocked(int acindex) const;

    // --- Labels and buttons ---
    // The label of a listed curve (the attribute its OutVal drives; empty for none or several). The
    // caller holds GlobalSceneMutex.
    static std::string LabelOfLocked(SG::SGBaseNode& curve, bool logSeveral);
    bool IsACButtonActiveLocked(int acindex) const;
    bool GetACsButtonActive(const QString& label) const;
    void SetACsButtonActive(const QString& label, bool val);
    void SetSendIKChainACs(bool val);
    bool GetSendIKChainACs() const { return sendIKChainACs != 0.0; }

    // --- Interpolation ---
    int GetInterpType(int acindex);
    int GetInterpTypeForGUI();
    int InterpAt(int acindex);

    // --- The single selected key ---
    // Recomputes it: the key index when exactly one key of the listed curves is selected, else -1.
    int SelectedSingleCPindex();
    int GetSelectedSingleACindex() const { return selectedSingleACindex; }
    double GetSelectedSingleKnot() const { return selectedSingleKnot; }
    double GetSelectedSingleValue() const { return selectedSingleValue; }

    // --- Queries for the interface ---
    int ACsLength() const;
    QVariantList ACLabels() const { return acLabels; }
    // The distinct non-empty labels, sorted; rebuilds the per-curve labels; new labels start active.
    QVariantList ACsButtonLabels();
    std::string ACUUID(int i);
    int CPslength(int i);
    QVariant CPPointLen(int i);
    // A key's field (int 0, or false for a flag, when there is nothing to read).
    QVariant KeyFieldAt(int i, int j, KeyField field);
    // The field of every key of curve i, in stored order.
    QVariantList KeyFields(int i, KeyField field);
    QVariantList CPIndices(int i);
    // SplineLen and SplinePoints re-sample the curve first; the others read the current samples.
    QVariant SplineLen(int i);
    QVariantList SplinePoints(int i);
    QVariantList SplineKnots(int i);
    QVariant SplinePointAt(int i, int j);
    QVariant SplineKnotAt(int i, int j);

    // --- Editing (KeyEditorEditing.cpp); the caller holds GlobalSceneMutex ---
    // 0 nothing, 1 keys, 2 tangent handles, 3 whole curves selected by the box (additive).
    int BoxSelectACsLocked(double knot1, double point1, double knot2, double point2, bool onlyCPs);
    // [true, knot, value, flag] of the first key (or handle) in the box, else [false, -1, -1, false].
    QVariantList CPUnderBoxACsLocked(double knot1, double point1, double knot2, double point2, bool notangents,
                                     bool unSelected);
    void ClearCPsSelectionLocked();
    // Stashes every listed curve's keys for the drag that follows; the number of listed curves.
    int UpdatePrevSelectedLocked();
    // Moves the selected keys by the offsets from their stashed positions (with knotabs to the knot
    // distKnot), with soft selection of the neighbours within softKnotInfluence. No store point.
    void MoveSelectedCPsLocked(double distKnot, double distVal, bool knotabs, double softKnotInfluence);
    void MoveSelectedSingleCPLocked(int acindex, int index, double distKnot, double distVal);
    void MoveSelectedTangentsLocked(double distKnot, double distVal);
    // True when a key was removed; emptied curves and Euler nodes left without curves are deleted.
    bool DeleteSelectedCPsLocked();
    void SetTangentTypeLocked(int tangentType);
    void SetInterpTypeLocked(int code);

private:
    KeyEditorModel() = default;
    void UpdateACsLocked();
    int SelectedSingleCPindexLocked();
    // The times (or values) of curve i's samples, re-sampled first on request; only >= 0 keeps that one.
    QVariantList Samples(int i, bool resample, bool times, int only);

    mutable std::mutex mutex; // guards curves
    double sendIKChainACs = 0.0;
    std::vector<std::string> curves; // UUIDs of the listed curve nodes
    int selectedSingleACindex = 0;
    int selectedSingleCPindex = -1;
    double selectedSingleValue = -1.0;
    double selectedSingleKnot = 0.0;
    QVariantList acLabels;
    std::map<std::string, bool> acButtonActive;
};

// Locks GlobalSceneMutex unless the calling thread holds it already.
class SceneLockUnlessHeld {
public:
    SceneLockUnlessHeld();
    ~SceneLockUnlessHeld();
    SceneLockUnlessHeld(const SceneLockUnlessHeld&) = delete;
    SceneLockUnlessHeld& operator=(const SceneLockUnlessHeld&) = delete;

private:
    bool locked = false;
};

// Registers the key-editor hooks of CommandHooks.h.
void RegisterKeyEditorHooks();

} // namespace TAVO::Central
