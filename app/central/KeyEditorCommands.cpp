// The controller's key-editor commands and queries, each a forward to the one KeyEditorModel, and the
// key-editor hooks the other commands call (cut, clearing the selection, the interpolation an import
// ends with).
#include "app/central/CommandHooks.h"
#include "app/central/KeyEditorModel.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UnbakeCommands.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/OffscreenPictureItems.h"

#include "core/Globals.h"
#include "renderer/core/KeyEditorDrawData.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <mutex>

namespace TAVO::Central {

namespace {

KeyEditorModel& Model()
{
    return KeyEditorModel::Instance();
}

// The commands that change keys emit UpdateGUISignal first, as the panels expect.
void RefreshPanelsFirst()
{
    // The signal goes out before the calling command takes GlobalSceneMutex, so a directly
    // connected slot runs without that command holding the lock. Keep this order when adding a
    // command that uses it.
    emit SG::SceneGraph::GetInstance()->UpdateGUISignal(true);
}

} // namespace

// Hooks with Locked in their name run under the caller's GlobalSceneMutex and must not take it
// again. ActiveCurveUUIDs and SetKeyInterpolation take it themselves, so their callers must not
// hold it.
void RegisterKeyEditorHooks()
{
    namespace H = CommandHooks;
    // The model's answer, whether any key went, is dropped here; deleteSelectedCPs passes it on.
    H::DeleteSelectedKeysLocked.Register([] { (void)Model().DeleteSelectedCPsLocked(); });
    H::ClearKeySelectionLocked.Register([] { Model().ClearCPsSelectionLocked(); });
    // Un-baking works on the listed curves whose label button is on (the jobs call this on their
    // worker thread, without the mutex).
    Unbake::ActiveCurveUUIDs.Register([] {
        std::vector<std::string> active;
        // The length, the node lookups and the button states are read under one lock, so that a
        // listed curve can't be deleted between the null test and reading its UUID. Listed curves
        // that no longer exist are left out.
        std::scoped_lock lock(GlobalSceneMutex);
        const int count = Model().ACsLength();
        for (int ac = 0; ac < count; ++ac)
            if (SG::SGInterpBezierAC<double>* node = Model().CurveAtLocked(ac); node && Model().IsACButtonActiveLocked(ac))
                active.push_back(node->GetUUIDText());
        return active;
    });
    // Goes the same way as SetInterpType but leaves the ghosts as they are; a caller that needs
    // them current has to update them itself.
    H::SetKeyInterpolation.Register([](int code) {
        std::scoped_lock lock(GlobalSceneMutex);
        Model().SetInterpTypeLocked(code);
    });
    // The key-editor item shows the renderer's picture, handing its size over first (nothing once the
    // renderer is released).
    Application::KeyEditorPictureSource.Register([](int width, int height) {
        // The renderer reference below is obtained through this object, so it is used only while
        // the object is in scope. An empty PictureSource is the answer when there is no renderer.
        const Application::LiveRenderer live;
        if (!live.get())
            return Application::PictureSource{};
        Renderer::TAVORenderer& renderer = *live.get();
        renderer.GetKeyEditorRenderer().SetItemSize(width, height);
        const auto [s, t] = renderer.GetKeyEditorRenderer().GetTexCoordExtent(width, height, renderer.GetWindowsScaleFactor());
        return Application::PictureSource{renderer.GetKeyEditorRenderer().GetTexture(), s, t};
    });
    Application::TickPictureSource.Register([](int width, int height) {
        const Application::LiveRenderer live;
        if (!live.get())
            return Application::PictureSource{};
        Renderer::TAVORenderer& renderer = *live.get();
        renderer.GetTickRenderer().SetItemSize(width, height);
        // The horizontal extent is asked of the key-editor renderer, not of the tick renderer, so
        // that for the same item size ticks and curves cover the same share of their textures'
        // width and stay aligned in time.
        const auto [s, t] = renderer.GetKeyEditorRenderer().GetTexCoordExtent(width, height, renderer.GetWindowsScaleFactor());
        (void)t; // the ticks fill the item's height
        return Application::PictureSource{renderer.GetTickRenderer().GetTexture(), s, 1.0f};
    });
    // Both pictures are drawn together, only by a viewport frame asked to redraw them: the count of
    // those frames tells the items when to repaint (a frame of the view alone, as while the camera
    // moves, leaves them as they are).
    Application::OffscreenPicturesStamp.Register([]() -> long long { return Application::GlobalRenderer().PicturesDrawn(); });
    // The frame's key-editor drawing: the listed curves that still exist, looked up under the mutex.
    Renderer::KeyEditorCurvesLocked.Register([] {
        // Built anew on each call. Vanished curves are skipped, so an entry's position may differ
        // from its index in the model's list: with curve 1 of 0, 1, 2 gone, entry 1 is curve 2.
        // The button state and interpolation type are therefore fetched with the list index here.
        std::vector<Renderer::KeyEditorCurve> curves;
        const int count = Model().ACsLength();
        for (int ac = 0; ac < count; ++ac)
            if (SG::SGInterpBezierAC<double>* node = Model().CurveAtLocked(ac))
                curves.push_back({node, node->GetUUID(), KeyEditorModel::LabelOfLocked(*node, true),
                                  Model().IsACButtonActiveLocked(ac), Model().GetInterpType(ac)});
        return curves;
    });
}

// A call made while a job runs is dropped, not queued, so the list stays old until something calls
// this again.
void TAVOCentral::UpdateACs()
{
    // A job reading the list (key reduction) keeps it as it was.
    if (WorkerBusy)
        return;
    Model().UpdateACs();
}

// Buttons are addressed by their label text, whereas the curve queries below take an index into
// the list.
bool TAVOCentral::GetACsButtonActive(QString label)
{
    return Model().GetACsButtonActive(label);
}

void TAVOCentral::SetACsButtonActive(QString label, bool val)
{
    Model().SetACsButtonActive(label, val);
}

void TAVOCentral::SetSendIKChainACs(bool val)
{
    Model().SetSendIKChainACs(val);
}

// Like the other plain queries, this takes no scene lock here; only commands that forward to a
// model method ending in Locked take GlobalSceneMutex first.
int TAVOCentral::GetInterpType(int acindex)
{
    return Model().GetInterpType(acindex);
}

int TAVOCentral::GetInterpTypeForGUI()
{
    return Model().GetInterpTypeForGUI();
}

int TAVOCentral::InterpAt(int acindex)
{
    return Model().InterpAt(acindex);
}

int TAVOCentral::selectedSingleCPindex()
{
    return Model().SelectedSingleCPindex();
}

int TAVOCentral::selectedSingleACindex()
{
    return Model().GetSelectedSingleACindex();
}

double TAVOCentral::selectedSingleKnot()
{
    return Model().GetSelectedSingleKnot();
}

double TAVOCentral::selectedSingleValue()
{
    return Model().GetSelectedSingleValue();
}

void TAVOCentral::RenderKeyEditor()
{
    // Only asks for a redraw; the picture changes when a later viewport frame draws it.
    Application::GlobalRenderer().RequestKeyEditorRedraw();
}

void TAVOCentral::SetKeyEditorFactors(QList<float> values)
{
    Application::GlobalRenderer().SetKeyEditorFactors(std::vector<float>(values.begin(), values.end()));
}

// The answer says what the box selected: 0 nothing, 1 keys, 2 handles, 3 whole curves. With
// onlyCPs it can only be 0 or 1.
int TAVOCentral::boxSelectACs(double knot1, double point1, double knot2, double point2, bool onlyCPs)
{
    std::scoped_lock lock(GlobalSceneMutex);
    return Model().BoxSelectACsLocked(knot1, point1, knot2, point2, onlyCPs);
}

// Answers four values: whether something was hit, the key's time, the key's value, and whether the
// part hit is selected. A miss gives false, -1, -1, false, so test the first value before using
// the others.
QVariantList TAVOCentral::cpUnderBoxACs(double knot1, double point1, double knot2, double point2, bool notangents,
                                        bool unSelected)
{
    std::scoped_lock lock(GlobalSceneMutex);
    return Model().CPUnderBoxACsLocked(knot1, point1, knot2, point2, notangents, unSelected);
}

// Call this once when a drag starts. moveSelectedCPs and moveSelectedTangents measure from the
// positions stashed here, so without it they would start from an older drag's positions.
int TAVOCentral::updatePrevSelected()
{
    std::scoped_lock lock(GlobalSceneMutex);
    return Model().UpdatePrevSelectedLocked();
}

// The distances are totals since the drag began, not steps since the last call. With knotabs,
// distKnot is the new time itself, while distVal is still an offset. No store point is taken by
// the move.
void TAVOCentral::moveSelectedCPs(double distKnot, double distVal, bool knotabs, bool valabs, double softKnotInfluence,
                                  bool softall)
{
    (void)valabs;
    (void)softall;
    RefreshPanelsFirst();
    std::scoped_lock lock(GlobalSceneMutex);
    Model().MoveSelectedCPsLocked(distKnot, distVal, knotabs, softKnotInfluence);
}

// Unlike moveSelectedCPs, the distances are added to the key's present position: two calls with a
// distKnot of 2 move it by 4. Each successful call also asks for a store point.
void TAVOCentral::moveSelectedSigleCP(int acindex, int index, double distKnot, double distVal)
{
    RefreshPanelsFirst();
    std::scoped_lock lock(GlobalSceneMutex);
    Model().MoveSelectedSingleCPLocked(acindex, index, distKnot, distVal);
}

// Distances are totals from the stash, as for moving keys, but only selected handles move and
// their keys stay in place.
void TAVOCentral::moveSelectedTangents(double distKnot, double distVal)
{
    std::scoped_lock lock(GlobalSceneMutex);
    Model().MoveSelectedTangentsLocked(distKnot, distVal);
}

bool TAVOCentral::deleteSelectedCPs()
{
    std::scoped_lock lock(GlobalSceneMutex);
    return Model().DeleteSelectedCPsLocked();
}

void TAVOCentral::SetTangentType(int tangentType)
{
    std::scoped_lock lock(GlobalSceneMutex);
    // The curves change before the ghosts are recomputed, and one lock covers both, so the ghosts
    // can't be built from a half-changed scene.
    Model().SetTangentTypeLocked(tangentType);
    // The ghosts show the changed curves.
    UpdateGhostsLocked(false, 0.0, 0.0, 1.0, 0, true, false);
}

void TAVOCentral::SetInterpType(int val)
{
    std::scoped_lock lock(GlobalSceneMutex);
    Model().SetInterpTypeLocked(val);
    UpdateGhostsLocked(false, 0.0, 0.0, 1.0, 0, true, false);
}

// The curve indices used by the queries below run from 0 to one less than this. Deleting all keys
// of a curve takes it off the list and shifts the later indices, so don't keep an index across a
// deletion.
int TAVOCentral::ACsLength()
{
    return Model().ACsLength();
}

QVariantList TAVOCentral::ACLabels()
{
    return Model().ACLabels();
}

QVariantList TAVOCentral::ACsButtonLabels()
{
    return Model().ACsButtonLabels();
}

QString TAVOCentral::ACUUID(int i)
{
    return QString::fromStdString(Model().ACUUID(i));
}

int TAVOCentral::CPslength(int i)
{
    return Model().CPslength(i);
}

QVariant TAVOCentral::CPPointLen(int i)
{
    return Model().CPPointLen(i);
}

// clang-format off
QVariant TAVOCentral::CPValueAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::Value); }
// In these accessors i is the curve's index in the list and j the key's index on that curve. A
// handle's position is split over two fields: KnotTanIn is its time and TanIn its value, and
// likewise for the out handle.
QVariant TAVOCentral::CPKnotAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::Knot); }
QVariant TAVOCentral::CPTanInAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::TanIn); }
QVariant TAVOCentral::CPTanOutAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::TanOut); }
QVariant TAVOCentral::CPKnotTanInAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::KnotTanIn); }
QVariant TAVOCentral::CPKnotTanOutAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::KnotTanOut); }
QVariant TAVOCentral::CPSelectedAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::Selected); }
QVariant TAVOCentral::CPTanInSelectedAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::TanInSelected); }
QVariant TAVOCentral::CPTanOutSelectedAt(int i, int j) { return Model().KeyFieldAt(i, j, KeyField::TanOutSelected); }
// From here the same fields are read for a whole curve at once, one list per field.
QVariantList TAVOCentral::CPPoints(int i) { return Model().KeyFields(i, KeyField::Value); }
QVariantList TAVOCentral::CPKnots(int i) { return Model().KeyFields(i, KeyField::Knot); }
QVariantList TAVOCentral::CPTanIns(int i) { return Model().KeyFields(i, KeyField::TanIn); }
QVariantList TAVOCentral::CPTanOuts(int i) { return Model().KeyFields(i, KeyField::TanOut); }
QVariantList TAVOCentral::CPKnotTanIns(int i) { return Model().KeyFields(i, KeyField::KnotTanIn); }
QVariantList TAVOCentral::CPKnotTanOuts(int i) { return Model().KeyFields(i, KeyField::KnotTanOut); }
QVariantList TAVOCentral::CPSelected(int i) { return Model().KeyFields(i, KeyField::Selected); }
QVariantList TAVOCentral::CPTanInSelected(int i) { return Model().KeyFields(i, KeyField::TanInSelected); }
QVariantList TAVOCentral::CPTanOutSelected(int i) { return Model().KeyFields(i, KeyField::TanOutSelected); }
QVariantList TAVOCentral::CPIndices(int i) { return Model().CPIndices(i); }
QVariant TAVOCentral::SplineLen(int i) { return Model().SplineLen(i); }
QVariantList TAVOCentral::SplinePoints(int i) { return Model().SplinePoints(i); }
QVariantList TAVOCentral::SplineKnots(int i) { return Model().SplineKnots(i); }
QVariant TAVOCentral::SplinePointAt(int i, int j) { return Model().SplinePointAt(i, j); }
QVariant TAVOCentral::SplineKnotAt(int i, int j) { return Model().SplineKnotAt(i, j); }
// clang-format on

} // namespace TAVO::Central
