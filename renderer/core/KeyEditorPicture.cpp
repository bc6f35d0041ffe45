/*
 * Draws the gathered key and line records, and the timeline's ticks, into off-screen textures.
 * OffscreenPicture owns the target and saves and restores the surrounding GL state; the two
 * pictures built on it upload records into buffer textures and draw one instance per record
 * between BeginDrawing and EndDrawing. The renderer classes at the end feed them the current
 * factors and hand out the resulting textures. Initialize has to succeed before a picture draws,
 * and Release needs a current context to free anything.
 */
#include "renderer/core/KeyEditorPicture.h"

#include "renderer/core/RendererCompanions.h"

#include "core/utils/GLUtils.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/PolyLine.h"
#include "renderer/objects/Sphere.h"

#include <QOpenGLShaderProgram>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

namespace TAVO::Renderer {

namespace {

constexpr int BufferFloats = static_cast<int>(MaxDrawRecords * 8);

// The drawing space: x right over 1920 units, y down over the picture's height, no view transform.
QMatrix4x4 DrawingSpace(float height)
{
    QMatrix4x4 m;
    // Passing the height as bottom and 0 as top turns the y axis over: y = 0 is the upper edge
    // and, at a height of 1080, y = 540 is the centre.
    m.ortho(0.0f, 1920.0f, height, 0.0f, 100.0f, -100.0f);
    return m;
}

void SetDrawingUniforms(QOpenGLShaderProgram& program, const char* sampler, int unit, float height, float aspect,
                        const std::array<float, 4>& scaleTrans)
{
    // setUniformValue writes to the bound program, so the bind comes first; the values stay in the
    // program after the release. Qt ignores a uniform name the program does not have, so markers
    // and lines can share this list.
    program.bind();
    program.setUniformValue("mvp", DrawingSpace(height));
    program.setUniformValue("Viewport", QVector2D(1920.0f, height));
    program.setUniformValue("aspect", aspect);
    program.setUniformValue("ScaleTrans", QVector4D(scaleTrans[0], scaleTrans[1], scaleTrans[2], scaleTrans[3]));
    program.setUniformValue(sampler, unit);
    program.setUniformValue("Thickness", 2.0f);
    program.setUniformValue("MiterLimit", 0.5f);
    program.release();
}

} // namespace

// Leaves texture 2D and frame buffer 0 bound to nothing of this picture. When the result is false
// the GL names still exist, and ReleaseTarget frees them.
bool OffscreenPicture::CreateTarget(int width, int height, const char* name)
{
    initializeOpenGLFunctions();
    targetWidth = width;
    targetHeight = height;
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    // The default minifying filter expects mipmaps; with only level 0 allocated the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete)
        spdlog::warn("{}: _FBO FRAME BUFFER CREATED NO PROBLEM!", name);
    else
        spdlog::critical("{}: _FBO FRAME BUFFER ERROR", name);
    return complete;
}

void OffscreenPicture::ReleaseTarget()
{
    if (texture)
        glDeleteTextures(1, &texture);
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    // Zeroed names make a second release do nothing and let GetTexture report 0.
    texture = framebuffer = 0;
}

// The saved state sits in members, one set per picture, so each call needs its EndDrawing before
// the next BeginDrawing on the same object.
void OffscreenPicture::BeginDrawing(float r, float g, float b, float a)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
    previousDepthTest = glIsEnabled(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, targetWidth, targetHeight);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The target has a colour attachment only, so drawing order alone decides what covers what.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void OffscreenPicture::EndDrawing()
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
    if (previousDepthTest)
        glEnable(GL_DEPTH_TEST);
    // Blending is switched off whatever it was before BeginDrawing; code that draws afterwards
    // with blending has to enable it itself.
    glDisable(GL_BLEND);
}

// Returns the unit for the caller to pass on as the sampler uniform, for example 31 when there are
// 32 units. That unit stays active, which the unbinding after the draws relies on.
int OffscreenPicture::BindRecords(GLuint bufferTexture)
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    const int unit = std::max(units - 1, 0);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_BUFFER, bufferTexture);
    return unit;
}

// Constructor and destructor are defined here because the unique_ptr members need the complete
// Sphere and PolyLine types, which the header only declares. The destructor does not delete the GL
// names; Release does.
KeyEditorPicture::KeyEditorPicture() = default;

KeyEditorPicture::~KeyEditorPicture() = default;

bool KeyEditorPicture::Initialize(QOpenGLShaderProgram* markers, QOpenGLShaderProgram* lines)
{
    markerProgram = markers;
    lineProgram = lines;
    const bool complete = CreateTarget(Width, Height, "TAVOKeyEditorRenderer");
    Common::CreateTextureBuffer(keyBuffer, keyTexture, BufferFloats);
    Common::CreateTextureBuffer(lineBuffer, lineTexture, BufferFloats);
    // The target and buffers are made before this test, so Release has names to free even after a
    // failed set-up. ready stays false then and Draw returns at once.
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
    // Without a current context nothing can be deleted; the names are kept, so a later call with a
    // context can still free them.
    if (!QOpenGLContext::currentContext())
        return;
    if (marker)
        marker->ReleaseGL();
    if (segment)
        segment->ReleaseGL();
    for (GLuint* buffer : {&keyBuffer, &lineBuffer})
        if (*buffer)
            glDeleteBuffers(1, buffer);
    for (GLuint* name : {&keyTexture, &lineTexture})
        if (*name)
            glDeleteTextures(1, name);
    keyBuffer = lineBuffer = keyTexture = lineTexture = 0;
    ReleaseTarget();
    ready = false;
}

void KeyEditorPicture::Draw(const GatheredRecords& records, const KeyEditorView& view)
{
    if (!ready || !view.valid)
        return;
    // The counts are capped at the size the buffer textures were created with. Each record is 8
    // floats, hence the factor in the uploads.
    const std::size_t keys = std::min(records.keyCount, MaxDrawRecords);
    const std::size_t lines = std::min(records.lineCount, MaxDrawRecords);
    if (keys > 0)
        Common::WriteTextureBuffer(keyBuffer, records.keyFloats.data(), keys * 8);
    if (lines > 0)
        Common::WriteTextureBuffer(lineBuffer, records.lineFloats.data(), lines * 8);

    // 0.5625 is 1080 / 1920, so the result is the stretch of the picture when shown in the editor:
    // 1600 x 900 gives 1, 800 x 225 gives 2.
    const float aspect = view.height > 0.0f ? (view.width / view.height) * 0.5625f : 1.7777778f;
    // The clear happens even with no records, so removed curves do not linger in the texture.
    BeginDrawing(0.2f, 0.2f, 0.2f, 1.0f);
    if (keys > 0) {
        SetDrawingUniforms(*markerProgram, "CPTex", BindRecords(keyTexture), Height, aspect, view.scaleTrans);
        marker->DrawInstanced(static_cast<int>(keys));
    }
    if (lines > 0) {
        // Lines reuse the image unit of the markers, so this binding replaces the key records and
        // has to follow the marker draw.
        SetDrawingUniforms(*lineProgram, "CPLineTex", BindRecords(lineTexture), Height, aspect, view.scaleTrans);
        segment->DrawInstanced(static_cast<int>(lines));
    }
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    EndDrawing();
}

TickPicture::TickPicture() = default;

TickPicture::~TickPicture() = default;

bool TickPicture::Initialize(QOpenGLShaderProgram* markers)
{
    markerProgram = markers;
    const bool complete = CreateTarget(Width, Height, "TAVOTimeLineTickRenderer");
    Common::CreateTextureBuffer(tickBuffer, tickTexture, BufferFloats);
    if (!markerProgram) {
        spdlog::critical("TAVOTimeLineTickRenderer: no program to draw with");
        return false;
    }
    marker = std::make_unique<Sprite>();
    marker->Build(markerProgram, 4.0, 10.0);
    Mat4x4 half;
    half.m[12] = 0.5;
    marker->SetParentTransform(half);
    ready = complete;
    return ready;
}

void TickPicture::Release()
{
    if (!QOpenGLContext::currentContext())
        return;
    if (marker)
        marker->ReleaseGL();
    if (tickBuffer)
        glDeleteBuffers(1, &tickBuffer);
    if (tickTexture)
        glDeleteTextures(1, &tickTexture);
    tickBuffer = tickTexture = 0;
    ReleaseTarget();
    ready = false;
}

void TickPicture::Draw(const std::vector<std::pair<float, float>>& keyPositions, const KeyEditorView& view,
                       int itemHeight)
{
    if (!ready || !view.valid)
        return;
    const std::size_t count = std::min(keyPositions.size(), MaxDrawRecords);
    // clear keeps the capacity, so a steady number of ticks does not allocate again each frame.
    records.clear();
    records.reserve(count * 8);
    // Kind 4 sets ticks apart from the channels 0 to 2 and the handles' 3; the second element of
    // the pair is the selected flag.
    for (std::size_t i = 0; i < count; ++i)
        records.insert(records.end(), {keyPositions[i].first, 0.0f, 4.0f, keyPositions[i].second, 0, 0, 0, 0});
    if (count > 0)
        Common::WriteTextureBuffer(tickBuffer, records.data(), records.size());
    const float aspect = itemHeight > 0 ? view.width / static_cast<float>(itemHeight) : 1.0f;
    BeginDrawing(0.0f, 0.0f, 0.0f, 0.0f);
    if (count > 0) {
        // The ticks follow the editor's time axis; their y is always the top.
        const std::array<float, 4> scaleTrans = {view.scaleTrans[0], 1.0f, view.scaleTrans[2], 0.0f};
        SetDrawingUniforms(*markerProgram, "CPTex", BindRecords(tickTexture), Height, aspect, scaleTrans);
        marker->DrawInstanced(static_cast<int>(count));
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    EndDrawing();
}

// ---- The renderer's companion: gathering, then the picture ----

TAVOKeyEditorRenderer::TAVOKeyEditorRenderer() = default;

TAVOKeyEditorRenderer::~TAVOKeyEditorRenderer() = default;

void TAVOKeyEditorRenderer::Initialize(QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram* markers,
                                       QOpenGLShaderProgram* lines)
{
    // The picture is kept even when its set-up fails: Draw then does nothing and Release can still
    // clean up.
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
    // Gathering fills records, so it has to come before the draw.
    GatherCurves();
    if (picture)
        picture->Draw(records, KeyEditorView::From(GetFactors()));
}

// The share of the texture that a window of this size covers, at most 1 per axis. Example: width
// 800, scale 1 and a view width of 1600 give 0.5. Unusable sizes give the full texture and avoid a
// division by zero.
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

TAVOTimeLineTickRenderer::TAVOTimeLineTickRenderer() = default;

TAVOTimeLineTickRenderer::~TAVOTimeLineTickRenderer() = default;

void TAVOTimeLineTickRenderer::Initialize(QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram* markers,
                                          QOpenGLShaderProgram*)
{
    picture = std::make_unique<TickPicture>();
    picture->Initialize(markers);
}

void TAVOTimeLineTickRenderer::Release()
{
    if (picture)
        picture->Release();
}

void TAVOTimeLineTickRenderer::Render(const std::vector<std::pair<float, float>>& keyPositions)
{
    ticks = keyPositions;
    std::vector<float> copy;
    {
        // The lock covers the copy only, so whoever sets the factors does not wait for the GL
        // work.
        std::scoped_lock lock(factorsMutex);
        copy = factors;
    }
    if (picture)
        picture->Draw(ticks, KeyEditorView::From(copy), itemSize.Height());
}

GLuint TAVOTimeLineTickRenderer::GetTexture() const
{
    return picture ? picture->GetTexture() : 0;
}

} // namespace TAVO::Renderer
