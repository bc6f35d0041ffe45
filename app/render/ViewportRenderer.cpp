#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "renderer/core/TAVORenderer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <spdlog/spdlog.h>

#include <mutex>

namespace TAVO::Application {

namespace {

// The background the viewport is cleared to (the interface's dark grey).
constexpr float kBackground[4] = {0.22f, 0.22f, 0.24f, 1.0f};

// Clears the frame buffer it draws into; stands for the key-editor and tick pictures until the
// renderer draws them.
class ClearedFBORenderer : public QQuickFramebufferObject::Renderer {
public:
    void render() override
    {
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override
    {
        return new QOpenGLFramebufferObject(size);
    }
};

std::unique_ptr<ViewportRenderer>& Instance()
{
    static std::unique_ptr<ViewportRenderer> renderer;
    return renderer;
}

} // namespace

ViewportRenderer::ViewportRenderer() = default;
ViewportRenderer::~ViewportRenderer() = default;

void ViewportRenderer::Render()
{
    std::scoped_lock lock(GlobalSceneMutex);
    if (Closed)
        return;
    if (CloseRequested) {
        Closed = true;
        emit ClosingAndExiting();
        return;
    }
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions* gl = context->functions();
    const int w = Width, h = Height;
    if (w > 0 && h > 0) {
        gl->glViewport(X, Y, w, h);
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(X, Y, w, h);
        gl->glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
    }
    StructureChanged = false;
    ValuesChanged = false;
    ++Frames;
    if (!Initialized.exchange(true))
        emit RendererInitialized();
}

QQuickFramebufferObject::Renderer* ViewportRenderer::MakeKeyEditorFBORenderer()
{
    return new ClearedFBORenderer;
}

QQuickFramebufferObject::Renderer* ViewportRenderer::MakeTimeLineTickFBORenderer()
{
    return new ClearedFBORenderer;
}

void ViewportRenderer::SetRendererSize(int width, int height)
{
    Width = width;
    Height = height;
}

void ViewportRenderer::SetRendererXY(int x, int y)
{
    X = x;
    Y = y;
}

void ViewportRenderer::SetScreenWH(double width, double height)
{
    spdlog::warn("Setting Screen Width x Height : {0}x{1}", width, height);
}

void ViewportRenderer::PressKey(int)
{
    std::scoped_lock sceneLock(GlobalSceneMutex);
    std::scoped_lock lock(StateMutex);
    Input.keyHeld = true;
    if (Input.increaseScaleHeld)
        Look.pendingScale = 1.1, Look.scalePending = true;
    if (Input.decreaseScaleHeld)
        Look.pendingScale = 1.0 / 1.1, Look.scalePending = true;
}

void ViewportRenderer::ReleaseKey()
{
    std::scoped_lock sceneLock(GlobalSceneMutex);
    WithInput([](ViewportInput& in) { in.keyHeld = false; });
}

Renderer::TAVORenderer& ViewportRenderer::Real()
{
    static Renderer::TAVORenderer renderer;
    return renderer;
}

void ViewportRenderer::SetBothTempEffectors(bool on) { Real().SetBothTempEffectors(on); }
bool ViewportRenderer::GetBothTempEffectors() { return Real().GetBothTempEffectors(); }
void ViewportRenderer::SetIKFKGizmoMode(bool on) { Real().SetIKFKGizmoMode(on); }
bool ViewportRenderer::GetIKFKGizmoMode() { return Real().GetIKFKGizmoMode(); }
void ViewportRenderer::SetRotateFKMode(bool on) { Real().SetRotateFKMode(on); }
bool ViewportRenderer::GetRotateFKMode() { return Real().GetRotateFKMode(); }
void ViewportRenderer::CycleFKRotationAxis() { Real().CycleFKRotationAxis(); }
Math::Vec3 ViewportRenderer::GetFKRotationAxis() { return Real().GetFKRotationAxis(); }
void ViewportRenderer::SetCreateJoints(bool on) { Real().SetCreateJoints(on); }
bool ViewportRenderer::GetCreateJoints() { return Real().GetCreateJoints(); }
void ViewportRenderer::SetCreateTrans(bool on) { Real().SetCreateTrans(on); }
bool ViewportRenderer::GetCreateTrans() { return Real().GetCreateTrans(); }
void ViewportRenderer::SetSkelNewScene(bool on) { Real().SetSkelNewScene(on); }
bool ViewportRenderer::GetSkelNewScene() { return Real().GetSkelNewScene(); }
void ViewportRenderer::SetControlInCreateJoints(bool on) { Real().SetControlInCreateJoints(on); }
bool ViewportRenderer::GetControlInCreateJoints() { return Real().GetControlInCreateJoints(); }
void ViewportRenderer::FlagPinsChanged() { Real().FlagPinsChanged(); }
void ViewportRenderer::FlagRefPosChanged() { Real().FlagRefPosChanged(); }
bool ViewportRenderer::IsPinsChangePending() { return Real().IsPinsChangePending(); }
bool ViewportRenderer::IsRefPosChangePending() { return Real().IsRefPosChangePending(); }

ViewportRenderer& GlobalRenderer()
{
    auto& renderer = Instance();
    if (!renderer)
        renderer = std::make_unique<ViewportRenderer>();
    return *renderer;
}

void SetGlobalRenderer(std::unique_ptr<ViewportRenderer> renderer)
{
    auto& current = Instance();
    // Frames on Qt Quick's render thread read this pointer first and count themselves last: reading
    // the count orders the last frame before the pointer is replaced.
    if (current)
        (void)current->FramesDrawn();
    current = std::move(renderer);
}

} // namespace TAVO::Application
