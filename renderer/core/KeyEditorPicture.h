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

class KeyEditorPicture : protected QOpenGLExtraFunctions {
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
    GLuint GetTexture() const { return texture; }
    GLuint GetFramebuffer() const { return framebuffer; }

private:
    bool ready = false;
    QOpenGLShaderProgram* markerProgram = nullptr;
    QOpenGLShaderProgram* lineProgram = nullptr;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLuint keyBuffer = 0;
    GLuint keyTexture = 0;
    GLuint lineBuffer = 0;
    GLuint lineTexture = 0;
    std::unique_ptr<Sphere> marker;
    std::unique_ptr<PolyLine> segment;
};

} // namespace TAVO::Renderer
