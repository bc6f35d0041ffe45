#pragma once
// The viewport drawn by the real renderer: hands the shell's size, origin, flags and close request to
// the one TAVORenderer and relays its signals. Installed by the entry point with SetGlobalRenderer.
#include "app/render/ViewportRenderer.h"
#include "renderer/core/TAVORenderer.h"

#include <QSize>

namespace TAVO::Application {

class TAVOViewportRenderer : public ViewportRenderer {
    Q_OBJECT
public:
    TAVOViewportRenderer();
    ~TAVOViewportRenderer() override;

    // Render thread: size and origin first (under the scene mutex: the size writes the cameras'
    // aspect), then the renderer's frame, which takes the scene mutex itself.
    void Render() override;

    void FlagStructureChanged() override { renderer.FlagStructureChanged(); }
    void FlagBindPoseChanged() override { renderer.FlagBindPoseChanged(); }
    void FlagMeshDataChanged() override { renderer.FlagMeshDataChanged(); }
    void FlagGhostsChanged() override { renderer.FlagGhostsChanged(); }
    void ClearTempEffectorNames() override { renderer.ClearTempEffectorNames(); }
    void SetSelectionMode(unsigned mode) override { renderer.SetSelectionMode(static_cast<int>(mode)); }
    // The caller holds the scene mutex.
    void ClearSelection() override { renderer.ClearSelection(); }
    void SetScreenWH(double width, double height) override;
    // The controller's selection, picking and physics requests; the base keeps its own copy too.
    void FlagPoseChanged() override
    {
        ViewportRenderer::FlagPoseChanged();
        renderer.FlagPoseChanged();
    }
    void FlagEffectorsChanged() override
    {
        ViewportRenderer::FlagEffectorsChanged();
        renderer.FlagEffectorsChanged();
    }
    void SetMultipleSelection(bool multiple) override
    {
        ViewportRenderer::SetMultipleSelection(multiple);
        renderer.SetMultipleSelection(multiple);
    }
    void SetWeightPaintMode(bool on) override { renderer.SetWeightPaintMode(on); }
    bool GetWeightPaintMode() const override { return renderer.GetWeightPaintMode(); }
    void SetControlInWeightMode(bool on) override { renderer.SetControlInWeightMode(on); }
    bool GetControlInWeightMode() const override { return renderer.GetControlInWeightMode(); }
    void SetPickBox(float x1, float y1, float x2, float y2) override
    {
        ViewportRenderer::SetPickBox(x1, y1, x2, y2);
        renderer.SetPickBox(true, x1, y1, x2, y2);
    }
    // The camera requests; the caller holds the scene mutex where the renderer asks for it.
    void FlagCameraChanged() override
    {
        ViewportRenderer::FlagCameraChanged();
        renderer.FlagCameraChanged();
    }
    void FrameSelection() override
    {
        ViewportRenderer::FrameSelection();
        renderer.FrameSelection();
    }
    void StashCameraViews() override { renderer.StashCameraViews(); }
    void ScaleGizmos(double factor) override
    {
        ViewportRenderer::ScaleGizmos(factor);
        renderer.ScaleRenderables(factor);
    }
    void RequestPhysicsStart() override { renderer.RequestPhysicsStart(); }
    void SetUsePhysicsMats(bool use) override
    {
        ViewportRenderer::SetUsePhysicsMats(use);
        renderer.SetUsePhysicsMats(use);
    }

    // Mouse and keys: the base keeps its copy for the controller, the renderer acts on them.
    void SetMouse(int x, int y) override
    {
        ViewportRenderer::SetMouse(x, y);
        renderer.SetMouse(x, y);
    }
    void SetMouseLeftPressed(bool down) override
    {
        ViewportRenderer::SetMouseLeftPressed(down);
        renderer.SetMouseLeftPressed(down);
        // The release's second half (camera stash, store point) follows under the same lock.
        if (!down)
            renderer.OnMouseLeftReleased();
    }
    void SetMouseCenterPressed(bool down) override
    {
        ViewportRenderer::SetMouseCenterPressed(down);
        renderer.SetMouseCenterPressed(down);
        if (!down)
            renderer.FinishCameraMove();
    }
    void SetMouseRightPressed(bool down) override
    {
        ViewportRenderer::SetMouseRightPressed(down);
        renderer.SetMouseRightPressed(down);
        if (!down)
            renderer.FinishCameraMove();
    }
    void SetMouseWheel(float value) override
    {
        ViewportRenderer::SetMouseWheel(value);
        renderer.SetMouseWheel(value);
    }
    void SetPressedAndHeld(bool held) override
    {
        ViewportRenderer::SetPressedAndHeld(held);
        renderer.SetPressedAndHeld(held);
    }
    void SetManipulateCamera(bool on) override
    {
        ViewportRenderer::SetManipulateCamera(on);
        renderer.SetManipulateCamera(on);
    }
    void SetIncreaseScaleHeld(bool held) override
    {
        ViewportRenderer::SetIncreaseScaleHeld(held);
        renderer.SetIncreaseScaleHeld(held);
    }
    void SetDecreaseScaleHeld(bool held) override
    {
        ViewportRenderer::SetDecreaseScaleHeld(held);
        renderer.SetDecreaseScaleHeld(held);
    }
    // The renderer's key handlers take the scene mutex themselves.
    void PressKey(int key) override { renderer.ApplyZoomKeys(key); }
    void ReleaseKey() override { renderer.ReleaseScaleKeys(); }
    void ApplyZoomKeys() override { renderer.ApplyZoomKeys(0); }

    // View settings.
    void SetWireframeStyle(int style) override
    {
        ViewportRenderer::SetWireframeStyle(style);
        renderer.SetWireframeStyle(style);
    }
    void SetBackgroundColor(const std::array<float, 4>& rgba) override
    {
        ViewportRenderer::SetBackgroundColor(rgba);
        renderer.SetBackgroundColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    void SetExtraColor(const std::array<float, 4>& rgba) override
    {
        ViewportRenderer::SetExtraColor(rgba);
        renderer.SetExtraColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    void SetShowExtra(bool show) override
    {
        ViewportRenderer::SetShowExtra(show);
        renderer.SetShowExtra(show);
    }
    void SetLocalGlobalGizmo(bool local) override
    {
        ViewportRenderer::SetLocalGlobalGizmo(local);
        renderer.SetLocalGlobalGizmo(local);
    }
    void RequestScaleFactor(double factor) override
    {
        ViewportRenderer::RequestScaleFactor(factor);
        renderer.RequestScaleFactor(factor);
    }
    void SetGizmosScale() override { renderer.SetGizmosScale(); }
    void RequestIKRun() override { renderer.RequestIKRun(); }
    double GetAvgFrameRenderTimeMs() const override { return renderer.GetAvgFrameTimeMs(); }
    bool GetComputeShaderLinked() const override { return renderer.IsComputeShaderLinked(); }

    Renderer::TAVORenderer& Get() { return renderer; }
    Renderer::TAVORenderer& Real() override { return renderer; }

private:
    Renderer::TAVORenderer renderer;
    QSize lastSize;
    bool closeForwarded = false;
};

} // namespace TAVO::Application
