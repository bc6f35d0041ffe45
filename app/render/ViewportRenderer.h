#pragma once
// ViewportRenderer: what the shell asks of the renderer. The viewport item hands it its size and
// origin and has it draw one frame per window frame on the Qt Quick render thread; the controller
// raises flags that the next frame reads, asks it to close at shut-down, and gives it the cursor
// pictures and the two off-screen pictures' renderers. Until the real renderer plugs in (it derives
// from this class and replaces the instance with SetGlobalRenderer), a frame is the viewport's
// rectangle cleared to the background colour.
//
// Threads: Render and the frame-buffer renderers run on the render thread; everything else on the
// GUI thread. Sizes, origin and flags are atomics, because the render thread reads them.
// Render holds GlobalSceneMutex for the whole frame, so the caller must not hold it.
#include "core/math/Vec3.h"

#include <QObject>
#include <QPixmap>
#include <QQuickFramebufferObject>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace TAVO::Renderer {
class TAVORenderer;
}

namespace TAVO::Application {

// The mouse and keys as the controller forwards them (device pixels).
struct ViewportInput {
    int mouseX = 0;
    int mouseY = 0;
    bool left = false;
    bool middle = false;
    bool right = false;
    float wheel = 0.0f;
    bool wheelMoved = false;
    bool keyHeld = false;
    bool pressedAndHeld = false;
    bool manipulateCamera = false;
    bool increaseScaleHeld = false;
    bool decreaseScaleHeld = false;
};

// How the view is drawn, as the controller's settings set it.
struct ViewportLook {
    int wireframeStyle = 0;
    std::array<float, 4> background{};
    std::array<float, 4> extra{};
    bool showExtra = false;
    bool localGizmo = false;
    // The display-scale factor the next frame applies (replaced, not multiplied, by a new request).
    double pendingScale = 1.0;
    bool scalePending = false;
    int ikRunRequests = 0;
    int gizmoRescales = 0;
};

class ViewportRenderer : public QObject {
    Q_OBJECT
public:
    ViewportRenderer();
    ~ViewportRenderer() override;

    // --- Render thread ---
    // One whole frame into the window's framebuffer, before the QML items are drawn over it. The
    // first frame marks the renderer initialised and emits RendererInitialized; the first frame after
    // RequestClose releases what the renderer holds and emits ClosingAndExiting instead of drawing.
    virtual void Render();
    // A renderer of the key editor's (timeline ticks') picture into the item's frame buffer. Qt owns
    // and deletes what these return.
    virtual QQuickFramebufferObject::Renderer* MakeKeyEditorFBORenderer();
    virtual QQuickFramebufferObject::Renderer* MakeTimeLineTickFBORenderer();

    // --- View (any thread) ---
    void SetRendererSize(int width, int height);
    void SetRendererXY(int x, int y);
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    int GetX() const { return X; }
    int GetY() const { return Y; }
    virtual void SetScreenWH(double width, double height);
    void SetWindowsScaleFactor(float factor) { WindowsScaleFactor = factor; }
    float GetWindowsScaleFactor() const { return WindowsScaleFactor; }

    // --- Life cycle ---
    bool IsInitialized() const { return Initialized; }
    // The next frame releases the renderer's GL state and emits ClosingAndExiting.
    void RequestClose() { CloseRequested = true; }
    int FramesDrawn() const { return Frames; }

    // --- Flags for the next frame (GUI or worker thread) ---
    virtual void FlagStructureChanged() { StructureChanged = true; }
    virtual void FlagBindPoseChanged() { BindPoseChanged = true; }
    virtual void FlagMeshDataChanged() { MeshDataChanged = true; }
    virtual void FlagGhostsChanged() { GhostsChanged = true; }
    virtual void FlagPoseChanged() { PoseChanged = true; }
    virtual void FlagEffectorsChanged() { EffectorsChanged = true; }
    virtual void FlagCameraChanged() { CameraChanged = true; }
    // The camera's zoom follows the keys' state on the next frame.
    virtual void ApplyZoomKeys() {}
    // Several renderables may be picked at once (the Shift key's mode).
    virtual void SetMultipleSelection(bool multiple) { MultipleSelection = multiple; }
    bool GetMultipleSelection() const { return MultipleSelection; }
    // The rectangle (window pixels) whose renderables the next frame selects.
    virtual void SetPickBox(float x1, float y1, float x2, float y2)
    {
        std::scoped_lock lock(PickBoxMutex);
        PickBox = {x1, y1, x2, y2};
        PickBoxActive = true;
    }
    std::array<float, 4> GetPickBox() const
    {
        std::scoped_lock lock(PickBoxMutex);
        return PickBox;
    }
    unsigned GetSelectionMode() const { return SelectionMode; }
    // Weight painting, and Ctrl held during it (joints are picked instead of painted). The posing
    // commands set them; the caller holds the scene mutex.
    virtual void SetWeightPaintMode(bool on) { WeightPaintMode = on; }
    virtual bool GetWeightPaintMode() const { return WeightPaintMode; }
    virtual void SetControlInWeightMode(bool on) { ControlInWeightMode = on; }
    virtual bool GetControlInWeightMode() const { return ControlInWeightMode; }
    // The next frame frames the camera on the selection (everything when nothing is selected).
    virtual void FrameSelection() { ++FrameSelectionRequests; }
    int GetFrameSelectionRequests() const { return FrameSelectionRequests; }
    // Every camera stores its current view; the caller holds the scene mutex.
    virtual void StashCameraViews() {}
    // Multiplies the display scale of joints, bones and gizmos at once.
    virtual void ScaleGizmos(double factor) { DisplayScale = DisplayScale * factor; }
    double GetDisplayScale() const { return DisplayScale; }
    virtual void ClearTempEffectorNames() {}
    virtual void UpdateCameraAspect() {}
    virtual void SetSelectionMode(unsigned mode) { SelectionMode = mode; }
    virtual void ClearSelection() {}
    // Skeletons drawn from the physics simulation's matrices (the controller's usePhysicsMats).
    virtual void SetUsePhysicsMats(bool use) { UsePhysicsMats = use; }
    bool GetUsePhysicsMats() const { return UsePhysicsMats; }
    // The next frame starts the ragdoll simulation (the controller's CallExtraFunc).
    virtual void RequestPhysicsStart() { PhysicsStartRequested = true; }
    bool TakePhysicsStartRequest() { return PhysicsStartRequested.exchange(false); }
    // Whether a flag was raised since the last call; clears it (the frame and tests consume them).
    bool TakeStructureChanged() { return StructureChanged.exchange(false); }
    bool TakeGhostsChanged() { return GhostsChanged.exchange(false); }
    bool TakePoseChanged() { return PoseChanged.exchange(false); }
    bool TakeEffectorsChanged() { return EffectorsChanged.exchange(false); }
    bool TakeCameraChanged() { return CameraChanged.exchange(false); }

    // --- Posing modes and flags: the TAVORenderer keeps them (this seam only forwards) ---
    // The renderer that keeps them: the window's, or one made on first use without a window.
    virtual Renderer::TAVORenderer& Real();
    void SetBothTempEffectors(bool on);
    bool GetBothTempEffectors();
    void SetIKFKGizmoMode(bool on);
    bool GetIKFKGizmoMode();
    void SetRotateFKMode(bool on);
    bool GetRotateFKMode();
    void CycleFKRotationAxis();
    Math::Vec3 GetFKRotationAxis();
    void SetCreateJoints(bool on);
    bool GetCreateJoints();
    void SetCreateTrans(bool on);
    bool GetCreateTrans();
    void SetSkelNewScene(bool on);
    bool GetSkelNewScene();
    void SetControlInCreateJoints(bool on);
    bool GetControlInCreateJoints();
    void FlagPinsChanged();
    void FlagRefPosChanged();
    bool IsPinsChangePending();
    bool IsRefPosChangePending();

    // --- Mouse and keys (GUI thread; the next frame reads them) ---
    ViewportInput GetInput() const
    {
        std::scoped_lock lock(StateMutex);
        return Input;
    }
    virtual void SetMouse(int x, int y) { WithInput([&](ViewportInput& in) { in.mouseX = x, in.mouseY = y; }); }
    virtual void SetMouseLeftPressed(bool down) { WithInput([&](ViewportInput& in) { in.left = down; }); }
    virtual void SetMouseCenterPressed(bool down) { WithInput([&](ViewportInput& in) { in.middle = down; }); }
    virtual void SetMouseRightPressed(bool down) { WithInput([&](ViewportInput& in) { in.right = down; }); }
    virtual void SetMouseWheel(float value)
    {
        WithInput([&](ViewportInput& in) { in.wheel = value, in.wheelMoved = true; });
    }
    virtual void SetPressedAndHeld(bool held) { WithInput([&](ViewportInput& in) { in.pressedAndHeld = held; }); }
    virtual void SetManipulateCamera(bool on) { WithInput([&](ViewportInput& in) { in.manipulateCamera = on; }); }
    virtual void SetIncreaseScaleHeld(bool held)
    {
        WithInput([&](ViewportInput& in) { in.increaseScaleHeld = held; });
    }
    virtual void SetDecreaseScaleHeld(bool held)
    {
        WithInput([&](ViewportInput& in) { in.decreaseScaleHeld = held; });
    }
    // A key went down: the key-held flag, and one display-scale step while a scale key is held (the
    // decrease key wins). Takes the scene mutex: the caller must not hold it.
    virtual void PressKey(int key);
    // The key went up. Takes the scene mutex: the caller must not hold it.
    virtual void ReleaseKey();

    // --- View settings (GUI thread) ---
    ViewportLook GetLook() const
    {
        std::scoped_lock lock(StateMutex);
        return Look;
    }
    virtual void SetWireframeStyle(int style) { WithLook([&](ViewportLook& look) { look.wireframeStyle = style; }); }
    virtual void SetBackgroundColor(const std::array<float, 4>& rgba)
    {
        WithLook([&](ViewportLook& look) { look.background = rgba; });
    }
    virtual void SetExtraColor(const std::array<float, 4>& rgba)
    {
        WithLook([&](ViewportLook& look) { look.extra = rgba; });
    }
    virtual void SetShowExtra(bool show) { WithLook([&](ViewportLook& look) { look.showExtra = show; }); }
    virtual void SetLocalGlobalGizmo(bool local) { WithLook([&](ViewportLook& look) { look.localGizmo = local; }); }
    // The caller holds the scene mutex.
    virtual void RequestScaleFactor(double factor)
    {
        WithLook([&](ViewportLook& look) { look.pendingScale = factor, look.scalePending = true; });
    }
    // The gizmos follow the settings node's "GizmosScale"; the caller holds the scene mutex.
    virtual void SetGizmosScale() { WithLook([](ViewportLook& look) { ++look.gizmoRescales; }); }
    // The IK may run on the next frame; the caller holds the scene mutex.
    virtual void RequestIKRun() { WithLook([](ViewportLook& look) { ++look.ikRunRequests; }); }
    virtual double GetAvgFrameRenderTimeMs() const { return 0.0; }
    virtual bool GetComputeShaderLinked() const { return false; }

    // --- Cursors and off-screen pictures (GUI thread) ---
    // The cursor pictures in use; the map outlives the renderer's use of it.
    void SetCursorPixmaps(const std::map<std::string, QPixmap>* pixmaps) { CursorPixmaps = pixmaps; }
    const std::map<std::string, QPixmap>* GetCursorPixmaps() const { return CursorPixmaps; }
    // The frame-buffer renderer that now draws the key editor (timeline ticks); not owned.
    void SetKeyEditorFBORenderer(QQuickFramebufferObject::Renderer* renderer) { KeyEditorRenderer = renderer; }
    void SetTimeLineTickFBORenderer(QQuickFramebufferObject::Renderer* renderer) { TickRenderer = renderer; }
    QQuickFramebufferObject::Renderer* GetKeyEditorFBORenderer() const { return KeyEditorRenderer; }
    QQuickFramebufferObject::Renderer* GetTimeLineTickFBORenderer() const { return TickRenderer; }

public slots:
    // The scene graph's notifications; a frame acts on them.
    void SGReInitialized() { StructureChanged = true; }
    void SGValuesChanged() { ValuesChanged = true; }
    void SGStructureChanged() { StructureChanged = true; }

signals:
    void RendererInitialized();
    void ClosingAndExiting();
    void FinishedSketching();
    void pickedNothing();

protected:
    template <class Change>
    void WithInput(Change&& change)
    {
        std::scoped_lock lock(StateMutex);
        change(Input);
    }
    template <class Change>
    void WithLook(Change&& change)
    {
        std::scoped_lock lock(StateMutex);
        change(Look);
    }

    mutable std::mutex StateMutex;
    ViewportInput Input;
    ViewportLook Look;
    std::atomic<int> Width{0};
    std::atomic<int> Height{0};
    std::atomic<int> X{0};
    std::atomic<int> Y{0};
    std::atomic<bool> Initialized{false};
    std::atomic<bool> CloseRequested{false};
    std::atomic<bool> Closed{false};
    std::atomic<bool> StructureChanged{false};
    std::atomic<bool> ValuesChanged{false};
    std::atomic<bool> BindPoseChanged{false};
    std::atomic<bool> MeshDataChanged{false};
    std::atomic<bool> GhostsChanged{false};
    std::atomic<bool> PoseChanged{false};
    std::atomic<bool> EffectorsChanged{false};
    std::atomic<bool> CameraChanged{false};
    std::atomic<unsigned> SelectionMode{0};
    std::atomic<bool> UsePhysicsMats{false};
    std::atomic<bool> MultipleSelection{false};
    std::atomic<bool> WeightPaintMode{false};
    std::atomic<bool> ControlInWeightMode{false};
    mutable std::mutex PickBoxMutex;
    std::array<float, 4> PickBox{};
    std::atomic<bool> PickBoxActive{false};
    std::atomic<bool> PhysicsStartRequested{false};
    std::atomic<int> Frames{0};
    std::atomic<int> FrameSelectionRequests{0};
    std::atomic<double> DisplayScale{1.0};
    std::atomic<float> WindowsScaleFactor{1.0f};
    const std::map<std::string, QPixmap>* CursorPixmaps = nullptr;
    std::atomic<QQuickFramebufferObject::Renderer*> KeyEditorRenderer{nullptr};
    std::atomic<QQuickFramebufferObject::Renderer*> TickRenderer{nullptr};
};

// The renderer of the process: a ViewportRenderer until another one is installed.
ViewportRenderer& GlobalRenderer();
// Installs the renderer the shell talks to from now on (done once, before the window exists).
void SetGlobalRenderer(std::unique_ptr<ViewportRenderer> renderer);

} // namespace TAVO::Application
