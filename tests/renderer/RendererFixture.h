#pragma once
// A TAVORenderer drawing into an offscreen 4.3 core context, on the default scene (or an empty one).
// Each CTest test is its own process, so the process-wide first-frame flag starts clear in each.
#include "core/math/Mat4x4.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/GLTestContext.h"

#include <QSize>

#include <memory>

namespace TAVO::Testing {

class RendererGLTest : public GLTest {
protected:
    static constexpr int Width = 320;
    static constexpr int Height = 240;

    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        renderer = std::make_unique<Renderer::TAVORenderer>();
        renderer->SetScreenWH(Width, Height);
        renderer->SetRendererXY(0, 0);
        renderer->SetRendererSize(QSize(Width, Height));
    }
    void TearDown() override
    {
        if (renderer && renderer->IsInitialized())
            renderer->DeInitialize();
        renderer.reset();
    }

    // Pixel (column, row from the top) where the default camera shows the world point p.
    static QPoint ScreenPoint(const Math::Vec3& p)
    {
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
        const Math::Mat4x4 mvp = camera->ValueOf<Math::Mat4x4>("ProjectionMatrixOut", Math::Mat4x4())
                                     .Multiply(camera->ValueOf<Math::Mat4x4>("ModelViewMatrixOut", Math::Mat4x4()));
        const Math::Vec3 ndc = mvp.TransformPointProjective(p);
        return QPoint(static_cast<int>((ndc.x + 1) / 2 * Width), static_cast<int>((1 - ndc.y) / 2 * Height));
    }

    std::unique_ptr<Renderer::TAVORenderer> renderer;
};

} // namespace TAVO::Testing
