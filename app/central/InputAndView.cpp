// The viewport's mouse and keys, forwarded to the renderer (the next frame picks, drags and moves the
// camera), and the view and renderer settings of the panels. Mouse input is ignored while a job runs,
// so a press never reaches a scene the job is changing.
#include "app/central/CommandHooks.h"
#include "app/central/Cursors.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "ik/handler/IKHandler.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace TAVO::Central {

namespace {

using Application::GlobalRenderer;
using SG::SceneGraph;

// The controller's own copy: it decides the cursor and whether the panels refresh.
bool ManipulateCamera = false;
// The wireframe style the next changeWireframeStyle applies.
int NextWireframeStyle = 1;

void RefreshPanels()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    emit graph.UpdateGUISignal(true);
    emit graph.UpdateACsSignal(true);
}

std::array<float, 4> Rgba(const QColor& colour)
{
    return {static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
            static_cast<float>(colour.blueF()), static_cast<float>(colour.alphaF())};
}

} // namespace

// --- Mouse and keys ---

void TAVOCentral::setMouse(int x, int y)
{
    if (WorkerBusy)
        return;
    const float s = GlobalRenderer().GetWindowsScaleFactor();
    GlobalRenderer().SetMouse(static_cast<int>(static_cast<float>(x) * s), static_cast<int>(static_cast<float>(y) * s));
}

void TAVOCentral::setMouseLeftPressed()
{
    if (WorkerBusy)
        return;
    std::scoped_lock lock(GlobalSceneMutex);
    if (ManipulateCamera)
        pushCursor(QStringLiteral("CamTilt"));
    GlobalRenderer().SetMouseLeftPressed(true);
    if (!ManipulateCamera)
        RefreshPanels();
}

void TAVOCentral::setMouseLeftReleased()
{
    if (WorkerBusy)
        return;
    // The pose the drag left is keyed before the release reaches the renderer (which takes the store
    // point); keying waits for the scene mutex itself.
    if (AutoKey)
        CommandHooks::CreateKeyForSelected();
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    GlobalRenderer().SetMouseLeftPressed(false);
    GlobalRenderer().OnMouseLeftReleased();
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::RefPos)))
        if (const SG::SGBaseNode* posture = graph.GetSGNode(uuid))
            (void)posture->ValueOf<bool>("ForceUpdate");
    if (ManipulateCamera)
        popCursor();
    else
        RefreshPanels();
}

void TAVOCentral::setMouseCenterPressed()
{
    if (WorkerBusy)
        return;
    pushCursor(QStringLiteral("CamPan"));
    GlobalRenderer().SetMouseCenterPressed(true);
}

void TAVOCentral::setMouseCenterReleased()
{
    if (WorkerBusy)
        return;
    GlobalRenderer().SetMouseCenterPressed(false);
    // The pan's offsets become the cameras' stashed views (takes the scene mutex).
    GlobalRenderer().FinishCameraMove();
    popCursor();
}

void TAVOCentral::setMouseRightPressed()
{
    if (!WorkerBusy)
        GlobalRenderer().SetMouseRightPressed(true);
}

void TAVOCentral::setMouseRightReleased()
{
    if (WorkerBusy)
        return;
    GlobalRenderer().SetMouseRightPressed(false);
    GlobalRenderer().FinishCameraMove();
}

void TAVOCentral::setMouseWheel(float val)
{
    if (!WorkerBusy)
        GlobalRenderer().SetMouseWheel(val);
}

void TAVOCentral::keyPressed(int key)
{
    // Takes the scene mutex itself.
    GlobalRenderer().ApplyZoomKeys(key);
}

void TAVOCentral::keyReleased()
{
    GlobalRenderer().ReleaseScaleKeys();
}

void TAVOCentral::setPressedAndHeld(bool val)
{
    if (WorkerBusy)
        return;
    // The renderer takes the scene mutex itself: it reads the hovered renderable, which the frame writes.
    GlobalRenderer().SetPressedAndHeld(val);
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void TAVOCentral::setManipulateCamera(bool val)
{
    ManipulateCamera = val;
    GlobalRenderer().SetManipulateCamera(val);
}

// --- View and renderer settings ---

void TAVOCentral::IncreaseRenderableScale()
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        GlobalRenderer().RequestScaleFactor(1.1);
    }
    Show("gray", "Increased joint/bone scale", false);
}

void TAVOCentral::DecreaseRenderableScale()
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        GlobalRenderer().RequestScaleFactor(1.0 / 1.1);
    }
    Show("gray", "Decreased joint/bone scale", false);
}

void TAVOCentral::setIncreaseRenderableScale(bool val)
{
    GlobalRenderer().SetIncreaseScaleHeld(val);
}

void TAVOCentral::setDecreaseRenderableScale(bool val)
{
    GlobalRenderer().SetDecreaseScaleHeld(val);
}

void TAVOCentral::changeWireframeStyle()
{
    GlobalRenderer().SetWireframeStyle(NextWireframeStyle);
    NextWireframeStyle = (NextWireframeStyle + 1) % 3;
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

int TAVOCentral::GetWireframeStyle()
{
    return NextWireframeStyle;
}

void TAVOCentral::SetCameraProjType(int val)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        if (SG::SGBaseNode* camera = graph.GetSGNode(graph.GetDefaultCamera())) {
            camera->SetValueOf("UseOrtho", val == 1);
            if (SG::SGBaseAttribute* attribute = camera->GetAttribute("UseOrtho"))
                attribute->MarkDirty();
            (void)camera->ValueOf<bool>("ForceUpdate");
            Show("gray",
                 val == 1 ? "Camera changed to orthographic projection" : "Camera changed to prespective projection",
                 false);
        }
    }
    GlobalRenderer().ApplyZoomKeys(0);
    GlobalRenderer().FlagCameraChanged();
    emit graph.UpdateGUISignal(true);
}

void TAVOCentral::setBackgroundColor(QColor col)
{
    const std::array<float, 4> rgba = Rgba(col);
    GlobalRenderer().SetBackgroundColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void TAVOCentral::setExtraColor(QColor col)
{
    const std::array<float, 4> rgba = Rgba(col);
    GlobalRenderer().SetExtraColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void TAVOCentral::SetShowExtra(bool val)
{
    GlobalRenderer().SetShowExtra(val);
}

void TAVOCentral::setGizmosScale(double val)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    if (!settings)
        return;
    if (settings->ValueOf<double>("GizmosScale", 1.0) != val)
        settings->SetValueOf("GizmosScale", val);
    GlobalRenderer().SetGizmosScale();
}

void TAVOCentral::setLocalGlobalGizmo(bool val)
{
    GlobalRenderer().SetLocalGlobalGizmo(val);
    Show("gray", val ? "Gizmos changed to Local space" : "Gizmos changed to Global space", false);
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

void TAVOCentral::SetScreenWH(double screenW, double screenH)
{
    const double s = GetWindowsScaleFactor();
    ScreenWidthInDevicePixels() = screenW * s;
    RescaleCursors();
    GlobalRenderer().SetScreenWH(screenW * s, screenH * s);
}

void TAVOCentral::ForceUpdateRenderer()
{
    GlobalRenderer().FlagPoseChanged();
    std::scoped_lock lock(GlobalSceneMutex);
    GlobalRenderer().RequestIKRun();
}

double TAVOCentral::GetAvgFrameRenderTimeMs()
{
    return GlobalRenderer().GetAvgFrameTimeMs();
}

bool TAVOCentral::GetComputeShaderLinked()
{
    return GlobalRenderer().IsComputeShaderLinked();
}

void TAVOCentral::computeShaderDialog()
{
    if (!GetComputeShaderLinked())
        GlobalUserDialogs().Inform(
            QStringLiteral("Compute shader could not initialize"),
            QStringLiteral("Compute shader could not be initialized, weight painting tools will not be available."));
}

void TAVOCentral::SetOpenCLDevice(QString name)
{
    // The handler's device change takes the scene mutex itself; the handler object is kept alive here.
    SceneGraph& graph = *SceneGraph::GetInstance();
    const SG::SGBaseNode* node = graph.GetSGNode(graph.GetDefaultIKHandler());
    const auto handler = node ? std::dynamic_pointer_cast<IKSolver::IKHandler>(node->GetObject()) : nullptr;
    if (handler)
        handler->SetOpenCLDevice(name.toStdString());
}

void TAVOCentral::makeRendererAutoKey()
{
    if (!AutoKey)
        return;
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<std::string> moved;
    {
        // The list the finished solve left (read as stored: evaluating could solve again); keying then
        // waits for the lock itself.
        std::scoped_lock lock(GlobalSceneMutex);
        if (const SG::SGBaseNode* solver = graph.GetSGNode(graph.GetDefaultSketchSolver()))
            moved = solver->StoredValueOf<std::vector<std::string>>("MovedSGJoints");
    }
    // An empty list would key every visible object: a sketch that moved nothing keys nothing.
    if (moved.empty())
        return;
    CommandHooks::CreateKeyFor(moved);
}

} // namespace TAVO::Central
