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
    void SetPickBox(float x1, float y1, float x2, float y2) override
    {
        ViewportRenderer::SetPickBox(x1, y1, x2, y2);
        renderer.SetPickBox(true, x1, y1, x2, y2);
    }
    void RequestPhysicsStart() override { renderer.RequestPhysicsStart(); }
    void SetUsePhysicsMats(bool use) override
    {
        ViewportRenderer::SetUsePhysicsMats(use);
        renderer.SetUsePhysicsMats(use);
    }

    Renderer::TAVORenderer& Get() { return renderer; }

private:
    Renderer::TAVORenderer renderer;
    QSize lastSize;
    bool closeForwarded = false;
};

} // namespace TAVO::Application
