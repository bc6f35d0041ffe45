// The key editor's picture drawn for real into its 1920 x 1080 texture and read back: markers at their
// mapped places in their channel colours (a slerp curve's orange, a selected key white), a segment
// between two keys, nothing before the first factors.
#include "GLTestContext.h"

#include "renderer/ShaderSources.h"
#include "renderer/core/KeyEditorPicture.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace TAVO::Testing {
namespace {

using Renderer::KeyEditorPicture;

class KeyEditorPictureTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        using S = QOpenGLShader;
        ASSERT_TRUE(Renderer::BuildProgramFromResources(
            markers, {{S::Vertex, ":/Shaders/CPInstancedVS.glsl"}, {S::Fragment, ":/Shaders/CPInstancedPS.glsl"}}));
        ASSERT_TRUE(Renderer::BuildProgramFromResources(lines, {{S::Vertex, ":/Shaders/InstancedLineVS.glsl"},
                                                                {S::Geometry, ":/Shaders/ThickLineGeomety.glsl"},
                                                                {S::Fragment, ":/Shaders/InstancedLinePS.glsl"}}));
        ASSERT_TRUE(picture.Initialize(&markers, &lines));
    }
    void TearDown() override
    {
        if (gl && gl->IsReady())
            picture.Release();
    }
    // The pixel at drawing-space (x, y) (y down), as 0-255 RGB.
    std::array<int, 3> Pixel(int x, int y)
    {
        QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, picture.GetFramebuffer());
        float rgba[4] = {};
        f->glReadPixels(x, KeyEditorPicture::Height - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return {static_cast<int>(rgba[0] * 255 + 0.5), static_cast<int>(rgba[1] * 255 + 0.5),
                static_cast<int>(rgba[2] * 255 + 0.5)};
    }
    // Within one step per channel: the texture holds half floats.
    static bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 1)
                return false;
        return true;
    }
    static void AddKey(Renderer::GatheredRecords& r, float time, float value, float kind, float selected, float code)
    {
        r.keyFloats.insert(r.keyFloats.end(), {time, value, kind, selected, code, 0, 0, 0});
        ++r.keyCount;
    }

    QOpenGLShaderProgram markers, lines;
    KeyEditorPicture picture;
};

TEST_F(KeyEditorPictureTest, MarkersAndSegmentsLandWhereTheViewMapsThem)
{
    // 10 units per frame, y = 540 - 3 * value: frame 20 is x 200, frame 100 x 1000.
    const auto view = Renderer::KeyEditorView::From({100, 10, 0, 1, 0, 0, 100, 1920, 1080, 0, 200});
    Renderer::GatheredRecords records;
    AddKey(records, 20, 0, 1, 0, 0);    // a Y-channel key: green
    AddKey(records, 100, 50, 0, 0, 1);  // a slerp curve's key: orange
    AddKey(records, 150, -50, 2, 1, 0); // selected: white
    records.lineFloats = {30, 20, 3, -1, 90, 20, 3, -1}; // a tangent line (kind 3, opaque)
    records.lineCount = 1;
    picture.Draw(records, view);
    EXPECT_TRUE(Near(Pixel(200, 540), {54, 179, 54})) << 200 << ',' << 540;
    EXPECT_TRUE(Near(Pixel(1000, 390), {252, 123, 3})) << 1000 << ',' << 390;
    EXPECT_TRUE(Near(Pixel(1500, 690), {255, 255, 255})) << 1500 << ',' << 690;
    // Half way along the line from (300, 480) to (900, 480): its colour; elsewhere the background.
    EXPECT_TRUE(Near(Pixel(600, 480), {245, 66, 224})) << 600 << ',' << 480;
    EXPECT_TRUE(Near(Pixel(600, 470), {51, 51, 51})) << 600 << ',' << 470;
    EXPECT_TRUE(Near(Pixel(600, 800), {51, 51, 51})) << 600 << ',' << 800;
}

} // namespace
} // namespace TAVO::Testing

namespace TAVO::Testing {
namespace {

class TickPictureTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Renderer::BuildProgramFromResources(markers, {{QOpenGLShader::Vertex, ":/Shaders/CPInstancedVS.glsl"},
                                                                  {QOpenGLShader::Fragment, ":/Shaders/CPInstancedPS.glsl"}}));
        ASSERT_TRUE(picture.Initialize(&markers));
    }
    void TearDown() override
    {
        if (gl && gl->IsReady())
            picture.Release();
    }
    QRgb Pixel(int x, int y)
    {
        QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, picture.GetFramebuffer());
        float rgba[4] = {};
        f->glReadPixels(x, Renderer::TickPicture::Height - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return qRgba(static_cast<int>(rgba[0] * 255 + 0.5), static_cast<int>(rgba[1] * 255 + 0.5),
                     static_cast<int>(rgba[2] * 255 + 0.5), static_cast<int>(rgba[3] * 255 + 0.5));
    }
    QOpenGLShaderProgram markers;
    Renderer::TickPicture picture;
};

// Ticks at the key times on the editor's time axis (10 units per frame): green, a selected one white,
// transparent between them.
TEST_F(TickPictureTest, TicksAtKeyTimesGreenAndSelectedWhite)
{
    const auto view = Renderer::KeyEditorView::From({100, 10, 0, 1, 0, 0, 100, 1920, 1080, 0, 200});
    picture.Draw({{20.0f, 0.0f}, {50.0f, 1.0f}}, view, 0);
    const QRgb green = Pixel(200, 2);
    EXPECT_NEAR(qRed(green), 50, 1);
    EXPECT_NEAR(qGreen(green), 168, 1);
    EXPECT_NEAR(qBlue(green), 82, 1);
    EXPECT_EQ(Pixel(500, 2), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(Pixel(350, 2)), 0);
    EXPECT_EQ(qAlpha(Pixel(200, 20)), 0); // 10 units tall, centred on the top edge
}

// The tick item's height scales the markers' height by the editor width over it: over an item 240
// pixels high (1920 / 240 = 8) a tick reaches down the whole strip, still only at its key time.
TEST_F(TickPictureTest, TheItemsHeightStretchesTheTicks)
{
    const auto view = Renderer::KeyEditorView::From({100, 10, 0, 1, 0, 0, 100, 1920, 1080, 0, 200});
    picture.Draw({{20.0f, 0.0f}}, view, 240);
    EXPECT_EQ(qAlpha(Pixel(200, 20)), 255);
    EXPECT_EQ(qAlpha(Pixel(200, 38)), 255);
    EXPECT_EQ(qAlpha(Pixel(230, 20)), 0);
}

} // namespace
} // namespace TAVO::Testing
