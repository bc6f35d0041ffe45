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
#include <QObject>
#include <QPixmap>
#include <QQuickFramebufferObject>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace TAVO::Application {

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
    // The next frame frames the camera on the selection (everything when nothing is selected).
    virtual void FrameSelection() {}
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
    mutable std::mutex PickBoxMutex;
    std::array<float, 4> PickBox{};
    std::atomic<bool> PickBoxActive{false};
    std::atomic<bool> PhysicsStartRequested{false};
    std::atomic<int> Frames{0};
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
