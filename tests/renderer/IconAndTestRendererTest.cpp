// The icon distance field (CPU), and the test renderer's frame protocol: the red channel's
// alternation across the counter's wrap (headless) and its set-up, frames and close under a context.
#include "renderer/core/IconDistanceField.h"
#include "renderer/core/TestRenderer.h"
#include "tests/renderer/GLTestContext.h"

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace TAVO::Renderer {
namespace {

TEST(IconDistanceFieldTest, BrightShapeIsAboveTheMiddleAndItsSurroundingBelow)
{
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(32, 32), 16, 16);
    painter.end();
    IconDistanceField(icon);
    // 128 + 3 × the whole-pixel distance inside, 128 − 3 × the distance outside.
    EXPECT_NEAR(qRed(icon.pixel(32, 32)), 128 + 3 * 15, 3); // centre, about 15 pixels inside
    EXPECT_GT(qRed(icon.pixel(32, 20)), 128);
    EXPECT_LT(qRed(icon.pixel(32, 10)), 128); // 6 pixels outside
    EXPECT_NEAR(qRed(icon.pixel(2, 2)), 128 - 3 * 26, 3); // corner, about 26 pixels outside
    EXPECT_NEAR(qRed(icon.pixel(32, 16)), 128, 6); // on the edge
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 255);
    EXPECT_EQ(qGreen(icon.pixel(32, 32)), qRed(icon.pixel(32, 32)));
}

TEST(IconDistanceFieldTest, AllBrightImageBecomesWhite)
{
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    IconDistanceField(icon);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(qRed(icon.pixel(x, y)), 255);
}

TEST(DistanceTransformTest, CellsPointAtTheNearestFeatureOrStayUnreached)
{
    DistanceGrid seeded(6, 7);
    seeded.At(0, 0) = DistanceOffset{0, 0};
    DistanceTransformPass(seeded);
    EXPECT_EQ(seeded.Get(3, 4).dx, -3);
    EXPECT_EQ(seeded.Get(3, 4).dy, -4);
    EXPECT_EQ(seeded.Get(5, 6).dx, -5);
    EXPECT_EQ(seeded.Get(5, 6).dy, -6);
    EXPECT_EQ(seeded.Get(-1, 0).dx, 9999) << "off the grid reads the outside value";

    // Without features every cell stays about as far as the unreached value.
    DistanceGrid empty(4, 3);
    DistanceTransformPass(empty);
    for (const DistanceOffset& cell : empty.cells)
        EXPECT_GT(cell.Squared(), 2 * 9990 * 9990);
}

TEST(TestRendererCounterTest, RedAlternatesAcrossTheWrap)
{
    struct Step {
        int before, after;
        float red;
    };
    for (const Step& s : {Step{0, 1, 1.0f}, Step{1, 2, 0.5f}, Step{98, 99, 1.0f}, Step{99, 0, 0.5f}, Step{0, 1, 1.0f}}) {
        EXPECT_EQ(TestOpenGLRenderer::NextCounter(s.before), s.after);
        EXPECT_FLOAT_EQ(TestOpenGLRenderer::RedForCounter(s.after), s.red);
    }
}

using TestRendererGLTest = Testing::GLTest;

TEST_F(TestRendererGLTest, InitialisesOnceDrawsTheTriangleAndClosesOnce)
{
    TestOpenGLRenderer renderer;
    QSignalSpy initialized(&renderer, &TestBaseRenderer::RendererInitialized);
    QSignalSpy closed(&renderer, &TestBaseRenderer::ClosingAndExiting);
    renderer.Render(); // before Initialize: nothing, the counter included
    EXPECT_EQ(TestOpenGLRenderer::FrameCounter(), 0);
    renderer.Initialize();
    renderer.Initialize();
    EXPECT_EQ(initialized.count(), 1);

    QOpenGLFramebufferObject fbo(32, 32);
    fbo.bind();
    renderer._Width = renderer._Height = 32;
    std::vector<int> reds;
    for (int frame = 0; frame < 2; ++frame) {
        renderer.Render();
        reds.push_back(qRed(fbo.toImage().pixel(16, 16)));
    }
    EXPECT_EQ(TestOpenGLRenderer::FrameCounter(), 2);
    EXPECT_EQ(reds[0], 255);
    EXPECT_NEAR(reds[1], 128, 1);
    EXPECT_NEAR(qRed(fbo.toImage().pixel(1, 1)), 51, 1); // the clear colour outside the triangle
    EXPECT_EQ(gl->Error(), 0u);

    renderer._CloseRequested = true;
    renderer.Render();
    renderer.Render();
    fbo.release();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(renderer._Initialized);
    EXPECT_EQ(TestOpenGLRenderer::FrameCounter(), 2);
}

} // namespace
} // namespace TAVO::Renderer
