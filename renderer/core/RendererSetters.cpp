#include "renderer/core/TAVORenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/MeshRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGCamStore.h"

#include <spdlog/spdlog.h>

#include <iostream>
#include <mutex>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

// ---- Scene-graph slots ----

void TAVORenderer::SGReInitialized()
{
    FrameDemand::NoteChange();
    spdlog::info("SCENE GRAPH REINITIALIZED SLOT CALLED");
    _ClearRenderablesRequested = true;
    _StructureChanged = true;
    _EffectorsChanged = true;
    _RefPosChanged = true;
    _PoseChanged = true;
    // The corner axes and the shape templates are the frame's: it re-points and resets them. The
    // scene graph may emit this from a worker thread, queued to the GUI thread without the scene
    // mutex, so everything else that a frame reads is reset by the next frame too.
    _ResetRenderObjectsPending = true;
    _SceneReInitialized = true;
    _GhostSkeletonCount = -1;
}

void TAVORenderer::ApplyStoredCameraView()
{
    if (!_StoredViewCheckPending.exchange(false))
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    if (auto* store = dynamic_cast<SG::SGCamStore*>(graph->GetSGNode(graph->GetDefaultCamStore()))) {
        _StoredSplineChanged = store->RestoreCameraView();
        if (_StoredSplineChanged)
            if (SGBaseNode* spline = graph->GetSGNode(graph->GetDefaultSpline()))
                (void)spline->ValueOf<bool>("ForceUpdate");
    }
}

void TAVORenderer::ApplySceneReInitialized()
{
    if (!_SceneReInitialized.exchange(false))
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    if (SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode()))
        _GizmosScale = settings->ValueOf<double>("GizmosScale", 1.0);
    _PendingScaleFactor = 1.0;
    RenderableDisplayScale = 1.0;
    _ScaleFactorPending = false;
    _InstanceCounts = {};
    _JointCount = 0;
    _BoneCount = 0;
    _TransLineCount = 0;
    // The new scene's cameras start with their default aspect.
    UpdateCameraAspect();
}

void TAVORenderer::ResetRenderObjectsForNewScene()
{
    const std::string cube = SceneGraph::GetInstance()->GetDefaultOrientCube();
    for (SimpleRenderable* axis : _OrientCubeRenderables)
        axis->SetNodeID(cube);
    for (BaseRenderObject* shape : std::initializer_list<BaseRenderObject*>{
             &shapes.cpTorus, &shapes.effectorSprite, &shapes.cpSphere, &shapes.tangentTorus, &shapes.jointTorus,
             &shapes.jointCubeA, &shapes.jointCubeB, &shapes.boneSprite, &shapes.transformSprite,
             &shapes.transLineSprite}) {
        shape->SetParentTransform(Mat4x4());
        shape->SetLocalTransform(Mat4x4());
    }
}

void TAVORenderer::SGStructureChanged()
{
    FrameDemand::NoteChange();
    _StructureChanged = true;
    _EffectorsChanged = true;
    _RefPosChanged = true;
    _PoseChanged = true;
    _OverlaysChanged = true;
    SceneGraph* graph = SceneGraph::GetInstance();
    // A file loading on a worker refreshes the panels when it is done; until then the graph is half
    // built and the panels must not read it.
    if (graph->GetIsLoadingFile())
        return;
    emit graph->UpdateGUISignal(false);
    if (!_ManipulateCamera && !_InUpdateRenderables)
        emit graph->UpdateACsSignal(false);
}

void TAVORenderer::SGValuesChanged()
{
    FrameDemand::NoteChange();
    _PinsChanged = true;
    _EffectorsChanged = true;
    _RefPosChanged = true;
    _PoseChanged = true;
    _OverlaysChanged = true;
    // The stored camera path is restored by the next frame, under the scene mutex: this slot may run
    // queued from a worker's job, without the mutex.
    _StoredViewCheckPending = true;
    SceneGraph* graph = SceneGraph::GetInstance();
    if (graph->GetIsLoadingFile())
        return;
    emit graph->UpdateGUISignal(false);
    if (!_ManipulateCamera)
        emit graph->UpdateACsSignal(false);
}

void TAVORenderer::ClearTempEffectorNames()
{
    // The frame reads and writes these names on the render thread; the GUI thread only asks.
    _ClearTempEffectorNamesPending = true;
    FrameDemand::NoteChange();
}

// ---- Mode and display setters ----

// The colours are four floats each that the frame reads under the scene mutex on the render thread.
void TAVORenderer::SetBackgroundColor(float r, float g, float b, float a)
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    _BackgroundColor = Color(r, g, b, a);
}

void TAVORenderer::SetExtraColor(float r, float g, float b, float a)
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    _ExtraColor = Color(r, g, b, a);
    _EffectorsChanged = true;
}

void TAVORenderer::SetShowExtra(bool show)
{
    FrameDemand::NoteChange();
    _ShowExtra = show;
    std::cout << "Setting ShowExtra in Renderer: " << (show ? 1 : 0) << "\n";
}

void TAVORenderer::SetMultipleSelection(bool on)
{
    FrameDemand::NoteChange();
    if (!_WeightPaintMode)
        _MultipleSelection = on;
}

void TAVORenderer::SetLocalGlobalGizmo(bool on)
{
    // The frame re-orients the gizmos (the GUI thread does not touch the registries).
    FrameDemand::NoteChange();
    _LocalGlobalGizmo = on;
    _RefreshTempEffector = true;
    _RefreshGizmo = true;
}

void TAVORenderer::SetPressedAndHeld(bool on)
{
    std::scoped_lock lock(GlobalSceneMutex);
    FrameDemand::NoteChange();
    if (_MultipleSelection || !_HoveredRenderable)
        return;
    if (on) {
        _GizmoHandler.ResetActiveState();
        _ClickPickRequested = true;
        _PressedAndHeld = true;
    } else {
        _RefreshGizmo = true;
        _PressedAndHeld = false;
    }
}

void TAVORenderer::SetRotateFKMode(bool on)
{
    FrameDemand::NoteChange();
    _GizmoHandler.SetRotateFKMode(on);
    if (on)
        _RefreshTempEffector = true;
    else
        _RefreshGizmo = true;
}

void TAVORenderer::SetIKFKGizmoMode(bool on)
{
    FrameDemand::NoteChange();
    _IKFKGizmoMode = on;
    if (on)
        _RefreshGizmo = true;
    else
        _RefreshTempEffector = true;
}

void TAVORenderer::SetCreationMode(std::atomic<bool>& mode, bool on)
{
    FrameDemand::NoteChange();
    mode = on;
    if (!on)
        ClearTempEffectorNames(); // the next creation starts fresh
    if (_RendererInitialized) {
        _StructureChanged = true;
        _PoseChanged = true;
    }
}

void TAVORenderer::SetCreateJoints(bool on)
{
    SetCreationMode(_CreateJoints, on);
}

void TAVORenderer::SetCreateTrans(bool on)
{
    SetCreationMode(_CreateTrans, on);
}

void TAVORenderer::SetTransParentMode(const std::string& nodeId, bool on)
{
    FrameDemand::NoteChange();
    _TransParentMode = on;
    _TransParentNodeID = nodeId;
    std::cout << "SetTransParentMode TAVORenderer\n";
}

void TAVORenderer::SetShowMapping(bool show)
{
    FrameDemand::NoteChange();
    _ShowMapping = show;
    for (BaseRenderable* r : _Renderables) {
        const int kind = r->GetObjectTypeId();
        if (kind == ToInt(NodeType::RetargetLine) || kind == ToInt(NodeType::RetargetLineStart) ||
            kind == ToInt(NodeType::RetargetLineEnd))
            r->SetVisible(show);
    }
}

void TAVORenderer::SetShowMirroring(bool show)
{
    FrameDemand::NoteChange();
    for (BaseRenderable* r : _Renderables)
        if (r->GetObjectTypeId() == ToInt(NodeType::Mirroring))
            r->SetVisible(show);
}

void TAVORenderer::SetWeightPaintMode(bool on)
{
    FrameDemand::NoteChange();
    _WeightPaintMode = on;
    // On: the selected meshes are the ones painted (and lose their selection display); off: none is.
    for (BaseRenderable* r : _Renderables) {
        auto* mesh = r->GetObjectTypeId() == ToInt(NodeType::Mesh) ? dynamic_cast<MeshRenderable*>(r) : nullptr;
        if (!mesh)
            continue;
        if (!on) {
            mesh->SetWeightPainting(false);
        } else if (mesh->IsSelected()) {
            mesh->SetWeightPainting(true);
            mesh->SetSelection(false, 0);
        }
    }
}

void TAVORenderer::SetKeyEditorFactors(const std::vector<float>& factors)
{
    // The key editor sends its view on every tick of the interface's redraw timer: the same view again
    // is no change for the viewport.
    if (_KeyEditorRenderer.GetFactors() == factors)
        return;
    FrameDemand::NoteChange();
    _KeyEditorRenderer.SetFactors(factors);
    _TickRenderer.SetFactors(factors);
}

// ---- Input, size and scale ----

void TAVORenderer::SetMouse(int x, int y)
{
    FrameDemand::NoteChange();
    _MouseX = x;
    _MouseY = y;
    _MouseMoved = true;
}

void TAVORenderer::SetPickBox(bool request, float a, float b, float c, float d)
{
    FrameDemand::NoteChange();
    _PickBox = {a, b, c, d};
    _BoxPickRequested = request;
}

void TAVORenderer::SetMouseRightPressed(bool pressed)
{
    FrameDemand::NoteChange();
    _MouseRightPressed = pressed;
    _EffectorsChanged = true;
    _SketchResetPending = true;
    _PoseChanged = true;
    _StoredSplineChanged = false;
}

void TAVORenderer::SetScreenWH(double w, double h)
{
    FrameDemand::NoteChange();
    _ScreenWidth = w;
    _ScreenHeight = h;
    _KeyEditorRenderer.SetScreenSize(w, h);
    spdlog::warn("Setting Screen Width x Height : {0}x{1}", w, h);
}

void TAVORenderer::SetGizmosScale()
{
    FrameDemand::NoteChange();
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    if (!settings)
        return;
    const double s = settings->ValueOf<double>("GizmosScale", 1.0);
    _GizmoHandler.ScaleGizmoSize(s / _GizmosScale);
    _GizmosScale = settings->ValueOf<double>("GizmosScale", 1.0);
}

void TAVORenderer::ApplyZoomKeys(int)
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    if (_IncreaseScaleHeld) {
        _ScaleFactorPending = true;
        _PendingScaleFactor = 1.1;
    }
    if (_DecreaseScaleHeld) {
        _ScaleFactorPending = true;
        _PendingScaleFactor = 1.0 / 1.1;
    }
    _ScaleKeyEvent = true;
}

void TAVORenderer::ReleaseScaleKeys()
{
    FrameDemand::NoteChange();
    std::scoped_lock lock(GlobalSceneMutex);
    _ScaleKeyEvent = false;
}

void TAVORenderer::ScaleRenderables(double factor)
{
    FrameDemand::NoteChange();
    RenderableDisplayScale *= factor;
}

QImage TAVORenderer::GrabOffscreenImage()
{
    const int w = static_cast<int>(_ScreenWidth.load()), h = static_cast<int>(_ScreenHeight.load());
    if (!_RendererInitialized || w <= 0 || h <= 0)
        return {};
    QImage image(w, h, QImage::Format_RGBA8888);
    glBindFramebuffer(GL_FRAMEBUFFER, OITOpaqueFbo);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    return image.mirrored(false, true);
}

} // namespace TAVO::Renderer
