#include "renderer/core/KeyEditorPicture.h"

#include "renderer/core/RendererCompanions.h"

#include "core/utils/GLUtils.h"
#include "renderer/objects/PolyLine.h"
#include "renderer/objects/Sphere.h"

#include <QOpenGLShaderProgram>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace TAVO::Renderer {

namespace {

constexpr int BufferFloats = static_cast<int>(MaxDrawRecords * 8);

// The drawing space: x right over 1920 units, y down over 1080, no view transform.
QMatrix4x4 DrawingSpace()
{
    QMatrix4x4 m;
    m.ortho(0.0f, 1920.0f, 1080.0f, 0.0f, 100.0f, -100.0f);
    return m;
}

} // namespace

KeyEditorPicture::KeyEditorPicture() = default;

KeyEditorPicture::~KeyEditorPicture() = default;

bool KeyEditorPicture::Initialize(QOpenGLShaderProgram* markers, QOpenGLShaderProgram* lines)
{
    initializeOpenGLFunctions();
    markerProgram = markers;
    lineProgram = lines;
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, Width, Height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete)
        spdlog::warn("TAVOKeyEditorRenderer: _FBO FRAME BUFFER CREATED NO PROBLEM!");
    else
        spdlog::critical("TAVOKeyEditorRenderer: _FBO FRAME BUFFER ERROR");
    Common::CreateTextureBuffer(keyBuffer, keyTexture, BufferFloats);
    Common::CreateTextureBuffer(lineBuffer, lineTexture, BufferFloats);
    if (!markerProgram || !lineProgram) {
        spdlog::critical("TAVOKeyEditorRenderer: no programs to draw with");
        return false;
    }
    marker = std::make_unique<Sphere>();
    marker->Build(markerProgram, 3.5999999999999996, 4, 4);
    segment = std::make_unique<PolyLine>();
    segment->Build(lineProgram, {{-1000, 0, 0}, {-1000, 0, 0}, {1000, 0, 0}, {1000, 0, 0}}, 2.0, 1, 10);
    ready = complete;
    return ready;
}

void KeyEditorPicture::Release()
{
    if (!QOpenGLContext::currentContext())
        return;
    if (marker)
        marker->ReleaseGL();
    if (segment)
        segment->ReleaseGL();
    for (GLuint* buffer : {&keyBuffer, &lineBuffer})
        if (*buffer)
            glDeleteBuffers(1, buffer);
    for (GLuint* name : {&keyTexture, &lineTexture, &texture})
        if (*name)
            glDeleteTextures(1, name);
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    keyBuffer = lineBuffer = keyTexture = lineTexture = texture = framebuffer = 0;
    ready = false;
}

void KeyEditorPicture::Draw(const GatheredRecords& records, const KeyEditorView& view)
{
    if (!ready || !view.valid)
        return;
    const std::size_t keys = std::min(records.keyCount, MaxDrawRecords);
    const std::size_t lines = std::min(records.lineCount, MaxDrawRecords);
    if (keys > 0)
        Common::WriteTextureBuffer(keyBuffer, records.keyFloats.data(), keys * 8);
    if (lines > 0)
        Common::WriteTextureBuffer(lineBuffer, records.lineFloats.data(), lines * 8);

    const float aspect = view.height > 0.0f ? (view.width / view.height) * 0.5625f : 1.7777778f;
    const QVector4D scaleTrans(view.scaleTrans[0], view.scaleTrans[1], view.scaleTrans[2], view.scaleTrans[3]);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const int unit = std::max(units - 1, 0);

    // Drawn inside the viewport's frame: its frame buffer, viewport, depth test and clear colour are
    // put back after.
    GLint previousFramebuffer = 0;
    GLint previousViewport[4] = {};
    GLfloat previousClear[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, Width, Height);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const auto drawPass = [&](QOpenGLShaderProgram* program, GLuint bufferTexture, const char* sampler,
                              std::size_t count, auto&& draw) {
        if (count == 0)
            return;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_BUFFER, bufferTexture);
        program->bind();
        program->setUniformValue("mvp", DrawingSpace());
        program->setUniformValue("Viewport", QVector2D(Width, Height));
        program->setUniformValue("aspect", aspect);
        program->setUniformValue("ScaleTrans", scaleTrans);
        program->setUniformValue(sampler, unit);
        program->setUniformValue("Thickness", 2.0f);
        program->setUniformValue("MiterLimit", 0.5f);
        program->release();
        draw(static_cast<int>(count));
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
    };
    drawPass(markerProgram, keyTexture, "CPTex", keys, [&](int n) { marker->DrawInstanced(n); });
    drawPass(lineProgram, lineTexture, "CPLineTex", lines, [&](int n) { segment->DrawInstanced(n); });

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

// ---- The renderer's companion: gathering, then the picture ----

TAVOKeyEditorRenderer::TAVOKeyEditorRenderer() = default;

TAVOKeyEditorRenderer::~TAVOKeyEditorRenderer() = default;

void TAVOKeyEditorRenderer::Initialize(QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram* markers,
                                       QOpenGLShaderProgram* lines)
{
    picture = std::make_unique<KeyEditorPicture>();
    picture->Initialize(markers, lines);
}

void TAVOKeyEditorRenderer::Release()
{
    if (picture)
        picture->Release();
}

void TAVOKeyEditorRenderer::Render()
{
    GatherCurves();
    if (picture)
        picture->Draw(records, KeyEditorView::From(GetFactors()));
}

std::pair<float, float> TAVOKeyEditorRenderer::GetTexCoordExtent(int width, int height, float windowScale) const
{
    const KeyEditorView view = KeyEditorView::From(GetFactors());
    if (!view.valid || view.width <= 0.0f || view.height <= 0.0f || windowScale <= 0.0f)
        return {1.0f, 1.0f};
    return {std::min(1.0f, static_cast<float>(width) / (windowScale * view.width)),
            std::min(1.0f, static_cast<float>(height) / (windowScale * view.height))};
}

GLuint TAVOKeyEditorRenderer::GetTexture() const
{
    return picture ? picture->GetTexture() : 0;
}

} // namespace TAVO::Renderer
