#pragma once
// The key editor's picture: the gathered records drawn on the render thread into a 1920 x 1080
// off-screen texture, markers and segments each with one instanced draw from a buffer texture.
#include "renderer/core/KeyEditorDrawData.h"

#include <QOpenGLExtraFunctions>

#include <memory>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class Sphere;
class PolyLine;
class Sprite;

// An off-screen RGBA16F target drawn inside the viewport's frame: the frame buffer, viewport, depth
// test and clear colour the frame had are put back after each drawing.
class OffscreenPicture : protected QOpenGLExtraFunctions {
public:
    GLuint GetTexture() const { return texture; }
    GLuint GetFramebuffer() const { return framebuffer; }

protected:
    // False (logged critical under name) when the frame buffer is incomplete.
    bool CreateTarget(int width, int height, const char* name);
    void ReleaseTarget();
    void BeginDrawing(float r, float g, float b, float a);
    void EndDrawing();
    // Binds the buffer texture on the last image unit and sets the drawing uniforms of program.
    int BindRecords(GLuint bufferTexture);

    GLuint framebuffer = 0;
    GLuint texture = 0;
    int targetWidth = 0;
    int targetHeight = 0;

private:
    GLint previousFramebuffer = 0;
    GLint previousViewport[4] = {};
    GLfloat previousClear[4] = {};
    GLboolean previousDepthTest = GL_FALSE;
};

class KeyEditorPicture : public OffscreenPicture {
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 1080;

    KeyEditorPicture();
    ~KeyEditorPicture();
    // GPU set-up with the marker and segment programs; false (logged critical, nothing drawn after)
    // when the frame buffer is incomplete. The context is current.
    bool Initialize(QOpenGLShaderProgram* markerProgram, QOpenGLShaderProgram* lineProgram);
    void Release();
    // Uploads the records (at most MaxDrawRecords of each) and draws them; the default frame buffer
    // is bound after.
    void Draw(const GatheredRecords& records, const KeyEditorView& view);

private:
    bool ready = false;
    QOpenGLShaderProgram* markerProgram = nullptr;
    QOpenGLShaderProgram* lineProgram = nullptr;
    GLuint keyBuffer = 0;
    GLuint keyTexture = 0;
    GLuint lineBuffer = 0;
    GLuint lineTexture = 0;
    std::unique_ptr<Sphere> marker;
    std::unique_ptr<PolyLine> segment;
};

// The timeline's ticks: a 1920 x 50 picture with one small quad per key position, on the key editor's
// time axis, green or white when selected.
class TickPicture : public OffscreenPicture {
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 50;

    TickPicture();
    ~TickPicture();
    bool Initialize(QOpenGLShaderProgram* markerProgram);
    void Release();
    // itemHeight: the tick item's height in pixels (0 when unknown).
    void Draw(const std::vector<std::pair<float, float>>& keyPositions, const KeyEditorView& view, int itemHeight);

private:
    bool ready = false;
    QOpenGLShaderProgram* markerProgram = nullptr;
    GLuint tickBuffer = 0;
    GLuint tickTexture = 0;
    std::unique_ptr<Sprite> marker;
    std::vector<float> records;
};

} // namespace TAVO::Renderer
