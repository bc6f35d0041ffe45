#pragma once
// TestBaseRenderer and TestOpenGLRenderer: a minimal renderer pair with TAVORenderer's life-cycle
// protocol (Initialize and Render on the thread whose context is current, RendererInitialized at the
// end of set-up, ClosingAndExiting once a close request is carried out). TestOpenGLRenderer draws one
// triangle whose red channel alternates between 1.0 and 0.5 from frame to frame. Nothing else in the
// program uses them; they measure and check the bare cost of the frame protocol.
#include <QObject>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

namespace TAVO::Renderer {

class TestBaseRenderer : public QObject {
    Q_OBJECT
public:
    bool _Initialized = false;
    // Written by the owner: the next Render releases the GPU objects instead of drawing.
    bool _CloseRequested = false;
    int _ViewportX = 0;
    int _ViewportY = 0;
    int _Width = 0;
    int _Height = 0;

    // Stored for the owner; nothing reads them.
    virtual void SetTime(double t) { time = t; }
    virtual void SetOwner(void* o) { owner = o; }
    virtual void ReleaseScene() = 0;
    virtual void CreateScene(int kind) = 0;

signals:
    void RendererInitialized();
    void ClosingAndExiting();

public slots:
    virtual void Initialize() {}
    virtual void Render() {}

private:
    double time = 0.0;
    void* owner = nullptr;
};

class TestOpenGLRenderer : public TestBaseRenderer, public QOpenGLExtraFunctions {
    Q_OBJECT
public:
    TestOpenGLRenderer();
    ~TestOpenGLRenderer() override;

    void ReleaseScene() override {}
    // Builds the program and the triangle; the argument is not used.
    void CreateScene(int kind) override;

    // The process-wide frame counter (1, 2, ..., 99, 0, 1, ...) and the red value a counter draws.
    static int FrameCounter();
    static float RedForCounter(int counter) { return counter % 2 == 1 ? 1.0f : 0.5f; }
    static int NextCounter(int counter) { return counter + 1 == 100 ? 0 : counter + 1; }

public slots:
    void Initialize() override;
    void Render() override;

private:
    QOpenGLShaderProgram program;
    QOpenGLVertexArrayObject vao;
    QOpenGLBuffer vbo{QOpenGLBuffer::VertexBuffer};
};

} // namespace TAVO::Renderer
