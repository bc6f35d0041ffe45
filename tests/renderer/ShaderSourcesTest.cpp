// The GLSL sources in the resources compile and link into the programs the drawables use.
#include "renderer/ShaderSources.h"
#include "tests/renderer/GLTestContext.h"

#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

namespace TAVO::Renderer {
namespace {

class ShaderSourcesGLTest : public Testing::GLTest {};

TEST_F(ShaderSourcesGLTest, ProgramsLinkAndDeclareTheirInputs)
{
    const auto basic = Testing::MakeBasicProgram();
    const auto thick = Testing::MakeThickLineProgram();
    const auto main = Testing::MakeMainProgram();
    ASSERT_TRUE(basic && thick && main);
    for (QOpenGLShaderProgram* program : {basic.get(), thick.get()}) {
        EXPECT_GE(program->attributeLocation("position"), 0);
        EXPECT_GE(program->attributeLocation("color"), 0);
    }
    EXPECT_GE(main->attributeLocation("texcoord"), 0);
    EXPECT_GE(main->uniformLocation("textureStensil"), 0);
    EXPECT_GE(thick->uniformLocation("Thickness"), 0);
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(ShaderSourcesGLTest, MissingSourceIsRefused)
{
    QOpenGLShaderProgram program;
    EXPECT_FALSE(AddShaderFromResource(program, QOpenGLShader::Vertex, ":/Shaders/NoSuchShader.glsl"));
    EXPECT_FALSE(BuildProgramFromResources(program, {{QOpenGLShader::Fragment, ":/Shaders/NoSuchShader.glsl"}}));
}

} // namespace
} // namespace TAVO::Renderer
