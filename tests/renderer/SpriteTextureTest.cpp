// A sprite draws untextured without textures, and with textures the one its index names: with the
// main program the texture is a distance-field stencil (texels at or above 0.5 are cut away). Drawn into
// frame buffer objects, as the renderer draws.
#include "renderer/objects/FlatPrimitives.h"
#include "tests/renderer/GLTestContext.h"

#include <QImage>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <gtest/gtest.h>

#include <memory>

namespace TAVO::Renderer {
namespace {

constexpr int Side = 16;

class SpriteTextureTest : public Testing::GLTest {};

std::unique_ptr<QOpenGLTexture> Plain(Qt::GlobalColor colour)
{
    QImage image(4, 4, QImage::Format_RGBA8888);
    image.fill(colour);
    return std::make_unique<QOpenGLTexture>(image);
}

TEST_F(SpriteTextureTest, DrawsTheTextureItsIndexNames)
{
    auto program = Testing::MakeMainProgram();
    ASSERT_TRUE(program);
    const auto cutAway = Plain(Qt::white);
    const auto kept = Plain(Qt::black);
    EXPECT_EQ(gl->Error(), 0u) << "textures";
    Sprite sprite;
    sprite.Build(program.get(), 1.0, 1.0); // half the picture across
    sprite.SetColor(0.0, 1.0, 0.0, 1.0);
    auto centreGreen = [&] {
        const QImage image = Testing::DrawIntoImage(gl->Context(), Side, [&sprite] { sprite.Draw(); });
        return image.pixelColor(Side / 2, Side / 2).green();
    };

    EXPECT_GT(centreGreen(), 200) << "no textures: drawn in its colour";
    EXPECT_EQ(gl->Error(), 0u) << "untextured";
    sprite.SetTextures({cutAway.get(), kept.get()});
    sprite.SetTextureIndex(0);
    EXPECT_LT(centreGreen(), 50) << "the white stencil cuts the quad away";
    EXPECT_EQ(gl->Error(), 0u) << "textured";
    sprite.SetTextureIndex(1);
    EXPECT_GT(centreGreen(), 200) << "the black stencil keeps it";
    const QImage corner = Testing::DrawIntoImage(gl->Context(), Side, [&sprite] { sprite.Draw(); });
    EXPECT_LT(corner.pixelColor(0, 0).green(), 50) << "outside the quad";
    sprite.SetTextureIndex(5); // outside the list: untextured
    sprite.DrawInstanced(2);
    EXPECT_EQ(gl->Error(), 0u) << "untextured instanced";
    sprite.SetTextureIndex(1);
    const QImage instanced = Testing::DrawIntoImage(gl->Context(), Side, [&sprite] { sprite.DrawInstanced(2); });
    EXPECT_GT(instanced.pixelColor(Side / 2, Side / 2).green(), 200);
    EXPECT_EQ(gl->Error(), 0u) << "textured instanced";
    sprite.ReleaseGL();
    EXPECT_EQ(gl->Error(), 0u);
}

} // namespace
} // namespace TAVO::Renderer
