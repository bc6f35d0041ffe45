// The GLSL sources in the resources compile and link into the programs the drawables use.
#include "renderer/ShaderSources.h"
#include "tests/renderer/GLTestContext.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace TAVO::Renderer {
namespace {

// Adds nothing to GLTest: it only gives these tests a suite name of their own, while the context
// and gl come from the base.
class ShaderSourcesGLTest : public Testing::GLTest {};

TEST_F(ShaderSourcesGLTest, ProgramsLinkAndDeclareTheirInputs)
{
    const auto basic = Testing::MakeBasicProgram();
    const auto thick = Testing::MakeThickLineProgram();
    const auto main = Testing::MakeMainProgram();
    ASSERT_TRUE(basic && thick && main);
    // attributeLocation answers -1 for a name that is missing or that the linker dropped as
    // unused, so 0 or more means the linked program really reads the input.
    for (QOpenGLShaderProgram* program : {basic.get(), thick.get()}) {
        EXPECT_GE(program->attributeLocation("position"), 0);
        EXPECT_GE(program->attributeLocation("color"), 0);
    }
    EXPECT_GE(main->attributeLocation("texcoord"), 0);
    EXPECT_GE(main->uniformLocation("textureStensil"), 0);
    EXPECT_GE(thick->uniformLocation("Thickness"), 0);
    EXPECT_EQ(gl->Error(), 0u);
}

// Active uniforms of a linked program: name (arrays as "name[0]") and element count.
std::map<std::string, int> ActiveUniforms(QOpenGLShaderProgram& program)
{
    // Needs a current context, since currentContext() returns null without one.
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    GLint count = 0;
    gl->glGetProgramiv(program.programId(), GL_ACTIVE_UNIFORMS, &count);
    std::map<std::string, int> found;
    for (GLint i = 0; i < count; ++i) {
        // GL writes at most 127 characters and a terminator here. The length it reports leaves the
        // terminator out, so a longer name would be stored cut off.
        char name[128] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl->glGetActiveUniform(program.programId(), static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
        found[std::string(name, static_cast<std::size_t>(length))] = size;
    }
    return found;
}

TEST_F(ShaderSourcesGLTest, GizmoProgramsDeclareWhatTheHandlerSets)
{
    struct Case {
        const char* vertex;
        const char* pixel;
        int parts;
        bool orient;
    };
    // The third value is the expected element count of drawing, the fourth tells whether camUp and
    // faceCamera must be present.
    for (const Case& c : {Case{":/Shaders/TransGizmoVertex.glsl", ":/Shaders/TransGizmoPixel.glsl", 19, false},
                          Case{":/Shaders/OrientGizmoVertex.glsl", ":/Shaders/OrientGizmoPixel.glsl", 4, true}}) {
        QOpenGLShaderProgram program;
        ASSERT_TRUE(BuildProgramFromResources(
            program, {{QOpenGLShader::Vertex, c.vertex}, {QOpenGLShader::Fragment, c.pixel}}))
            << c.vertex;
        EXPECT_GE(program.attributeLocation("position"), 0) << c.vertex;
        EXPECT_GE(program.attributeLocation("color"), 0) << c.vertex;
        const auto uniforms = ActiveUniforms(program);
        for (const char* name : {"mvp", "modelmat", "closeDepth", "useOrtho", "WTTex", "dataTex", "constantSize",
                                 "camEye", "size", "hoverColor", "selectColor"})
            EXPECT_EQ(uniforms.count(name), 1u) << c.vertex << ": " << name;
        // Asserted rather than expected, because at() on the next line throws for a missing key.
        ASSERT_EQ(uniforms.count("drawing[0]"), 1u) << c.vertex;
        EXPECT_EQ(uniforms.at("drawing[0]"), c.parts) << c.vertex;
        // Checked in both directions: with orient false the count has to be 0, so a program that
        // gains one of these two uniforms fails as well.
        EXPECT_EQ(uniforms.count("camUp"), c.orient ? 1u : 0u) << c.vertex;
        EXPECT_EQ(uniforms.count("faceCamera"), c.orient ? 1u : 0u) << c.vertex;
    }
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(ShaderSourcesGLTest, MissingSourceIsRefused)
{
    QOpenGLShaderProgram program;
    // Both ways in have to report the missing resource by returning false: adding a single stage
    // and building a whole program from a list.
    EXPECT_FALSE(AddShaderFromResource(program, QOpenGLShader::Vertex, ":/Shaders/NoSuchShader.glsl"));
    EXPECT_FALSE(BuildProgramFromResources(program, {{QOpenGLShader::Fragment, ":/Shaders/NoSuchShader.glsl"}}));
}

} // namespace
} // namespace TAVO::Renderer
