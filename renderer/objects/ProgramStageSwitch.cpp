#include "renderer/objects/ProgramStageSwitch.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>

#include <spdlog/spdlog.h>

#include <array>
#include <vector>

namespace TAVO::Renderer {

namespace {

enum class Scalar { Float, Int, UInt };

// How a uniform type is read and written: scalar kind, components, and for matrices columns x rows.
struct UniformShape {
    Scalar scalar = Scalar::Int; // samplers and images are int units
    int components = 1;
    int columns = 0, rows = 0;
};

UniformShape ShapeOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT: return {Scalar::Float, 1};
    case GL_FLOAT_VEC2: return {Scalar::Float, 2};
    case GL_FLOAT_VEC3: return {Scalar::Float, 3};
    case GL_FLOAT_VEC4: return {Scalar::Float, 4};
    case GL_INT_VEC2: case GL_BOOL_VEC2: return {Scalar::Int, 2};
    case GL_INT_VEC3: case GL_BOOL_VEC3: return {Scalar::Int, 3};
    case GL_INT_VEC4: case GL_BOOL_VEC4: return {Scalar::Int, 4};
    case GL_UNSIGNED_INT: return {Scalar::UInt, 1};
    case GL_UNSIGNED_INT_VEC2: return {Scalar::UInt, 2};
    case GL_UNSIGNED_INT_VEC3: return {Scalar::UInt, 3};
    case GL_UNSIGNED_INT_VEC4: return {Scalar::UInt, 4};
    case GL_FLOAT_MAT2: return {Scalar::Float, 4, 2, 2};
    case GL_FLOAT_MAT3: return {Scalar::Float, 9, 3, 3};
    case GL_FLOAT_MAT4: return {Scalar::Float, 16, 4, 4};
    case GL_FLOAT_MAT2x3: return {Scalar::Float, 6, 2, 3};
    case GL_FLOAT_MAT2x4: return {Scalar::Float, 8, 2, 4};
    case GL_FLOAT_MAT3x2: return {Scalar::Float, 6, 3, 2};
    case GL_FLOAT_MAT3x4: return {Scalar::Float, 12, 3, 4};
    case GL_FLOAT_MAT4x2: return {Scalar::Float, 8, 4, 2};
    case GL_FLOAT_MAT4x3: return {Scalar::Float, 12, 4, 3};
    default: return {Scalar::Int, 1}; // int, bool, samplers
    }
}

struct UniformValue {
    QByteArray name;
    UniformShape shape;
    std::array<GLfloat, 16> floats{};
    std::array<GLint, 4> ints{};
    std::array<GLuint, 4> uints{};
};

using AttributeLocation = ProgramStageSwitch::AttributeLocation;

// Every active uniform with a location (array elements one by one) and its current value.
std::vector<UniformValue> ReadUniforms(QOpenGLExtraFunctions& f, GLuint program)
{
    std::vector<UniformValue> values;
    GLint count = 0, longest = 0;
    f.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    f.glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<char> text(static_cast<std::size_t>(std::max(longest, 1)) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        f.glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(text.size()), &length, &size, &type,
                             text.data());
        QByteArray name(text.data(), length);
        if (name.startsWith("gl_"))
            continue;
        if (size > 1 && name.endsWith("[0]"))
            name.chop(3);
        for (GLint element = 0; element < size; ++element) {
            UniformValue value;
            value.name = size > 1 ? name + '[' + QByteArray::number(element) + ']' : name;
            value.shape = ShapeOf(type);
            const GLint location = f.glGetUniformLocation(program, value.name.constData());
            if (location < 0)
                continue; // a member of a uniform block
            switch (value.shape.scalar) {
            case Scalar::Float: f.glGetUniformfv(program, location, value.floats.data()); break;
            case Scalar::Int: f.glGetUniformiv(program, location, value.ints.data()); break;
            case Scalar::UInt: f.glGetUniformuiv(program, location, value.uints.data()); break;
            }
            values.push_back(std::move(value));
        }
    }
    return values;
}

void WriteUniforms(QOpenGLExtraFunctions& f, GLuint program, const std::vector<UniformValue>& values)
{
    for (const UniformValue& v : values) {
        const GLint at = f.glGetUniformLocation(program, v.name.constData());
        if (at < 0)
            continue;
        const UniformShape& s = v.shape;
        if (s.columns > 0) {
            const GLfloat* m = v.floats.data();
            switch (s.columns * 10 + s.rows) {
            case 22: f.glProgramUniformMatrix2fv(program, at, 1, GL_FALSE, m); break;
            case 33: f.glProgramUniformMatrix3fv(program, at, 1, GL_FALSE, m); break;
            case 44: f.glProgramUniformMatrix4fv(program, at, 1, GL_FALSE, m); break;
            case 23: f.glProgramUniformMatrix2x3fv(program, at, 1, GL_FALSE, m); break;
            case 24: f.glProgramUniformMatrix2x4fv(program, at, 1, GL_FALSE, m); break;
            case 32: f.glProgramUniformMatrix3x2fv(program, at, 1, GL_FALSE, m); break;
            case 34: f.glProgramUniformMatrix3x4fv(program, at, 1, GL_FALSE, m); break;
            case 42: f.glProgramUniformMatrix4x2fv(program, at, 1, GL_FALSE, m); break;
            default: f.glProgramUniformMatrix4x3fv(program, at, 1, GL_FALSE, m); break;
            }
            continue;
        }
        switch (s.scalar) {
        case Scalar::Float:
            switch (s.components) {
            case 1: f.glProgramUniform1fv(program, at, 1, v.floats.data()); break;
            case 2: f.glProgramUniform2fv(program, at, 1, v.floats.data()); break;
            case 3: f.glProgramUniform3fv(program, at, 1, v.floats.data()); break;
            default: f.glProgramUniform4fv(program, at, 1, v.floats.data()); break;
            }
            break;
        case Scalar::Int:
            switch (s.components) {
            case 1: f.glProgramUniform1iv(program, at, 1, v.ints.data()); break;
            case 2: f.glProgramUniform2iv(program, at, 1, v.ints.data()); break;
            case 3: f.glProgramUniform3iv(program, at, 1, v.ints.data()); break;
            default: f.glProgramUniform4iv(program, at, 1, v.ints.data()); break;
            }
            break;
        case Scalar::UInt:
            switch (s.components) {
            case 1: f.glProgramUniform1uiv(program, at, 1, v.uints.data()); break;
            case 2: f.glProgramUniform2uiv(program, at, 1, v.uints.data()); break;
            case 3: f.glProgramUniform3uiv(program, at, 1, v.uints.data()); break;
            default: f.glProgramUniform4uiv(program, at, 1, v.uints.data()); break;
            }
            break;
        }
    }
}

std::vector<AttributeLocation> ReadAttributes(QOpenGLExtraFunctions& f, GLuint program)
{
    std::vector<AttributeLocation> attributes;
    GLint count = 0, longest = 0;
    f.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    f.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    std::vector<char> text(static_cast<std::size_t>(std::max(longest, 1)) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        f.glGetActiveAttrib(program, static_cast<GLuint>(i), static_cast<GLsizei>(text.size()), &length, &size, &type,
                            text.data());
        AttributeLocation a{QByteArray(text.data(), length), -1};
        if (a.name.startsWith("gl_"))
            continue;
        a.location = f.glGetAttribLocation(program, a.name.constData());
        if (a.location >= 0)
            attributes.push_back(std::move(a));
    }
    return attributes;
}

QByteArray WithDefine(const QByteArray& source, const char* define)
{
    // A define must follow the #version line.
    const int lineEnd = source.indexOf('\n');
    const QByteArray line = QByteArray("#define ") + define + '\n';
    if (lineEnd < 0)
        return source + '\n' + line;
    return source.left(lineEnd + 1) + line + source.mid(lineEnd + 1);
}

} // namespace

bool ProgramStageSwitch::Prepare(QOpenGLShaderProgram* program_, const QByteArray& vertexSource,
                                 const QByteArray& geometrySource, const QByteArray& fragmentSource,
                                 const char* directDefine)
{
    program = program_;
    withGeometry = true;
    vertexToGeometry = new QOpenGLShader(QOpenGLShader::Vertex, program);
    geometry = new QOpenGLShader(QOpenGLShader::Geometry, program);
    auto* fragment = new QOpenGLShader(QOpenGLShader::Fragment, program);
    bool ok = true;
    for (auto [shader, source] : {std::pair{vertexToGeometry, &vertexSource}, {geometry, &geometrySource},
                                  {fragment, &fragmentSource}})
        if (!shader->compileSourceCode(*source)) {
            spdlog::critical("A main program stage does not compile: {}", shader->log().toStdString());
            ok = false;
        }
    for (QOpenGLShader* shader : {vertexToGeometry, geometry, fragment})
        program->addShader(shader);
    ok = program->link() && ok;
    vertexDirect = new QOpenGLShader(QOpenGLShader::Vertex, program);
    if (!vertexDirect->compileSourceCode(WithDefine(vertexSource, directDefine))) {
        spdlog::critical("The main program's direct vertex stage does not compile: {}", vertexDirect->log().toStdString());
        delete vertexDirect;
        vertexDirect = nullptr;
    }
    if (!ok)
        spdlog::critical("The main program does not link: {}", program->log().toStdString());
    return ok;
}

void ProgramStageSwitch::Use(bool wanted)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!program || !context || wanted == withGeometry || (!wanted && !vertexDirect))
        return;
    QOpenGLExtraFunctions& f = *context->extraFunctions();
    const GLuint id = program->programId();
    const std::vector<UniformValue> uniforms = ReadUniforms(f, id);
    const std::vector<AttributeLocation> attributes = ReadAttributes(f, id);
    if (!Relink(wanted, attributes)) {
        spdlog::critical("The main program does not link without its geometry stage: {}",
                         program->log().toStdString());
        Relink(true, attributes);
        vertexDirect = nullptr; // not tried again
    }
    WriteUniforms(f, id, uniforms);
}

bool ProgramStageSwitch::Relink(bool geometryWanted, const std::vector<AttributeLocation>& attributes)
{
    program->removeShader(withGeometry ? vertexToGeometry : vertexDirect);
    if (withGeometry)
        program->removeShader(geometry);
    program->addShader(geometryWanted ? vertexToGeometry : vertexDirect);
    if (geometryWanted)
        program->addShader(geometry);
    withGeometry = geometryWanted;
    // The drawables' vertex arrays were set up with these locations.
    for (const AttributeLocation& a : attributes)
        program->bindAttributeLocation(a.name, a.location);
    bool linked = program->link();
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    for (const AttributeLocation& a : attributes)
        linked = linked && f.glGetAttribLocation(program->programId(), a.name.constData()) == a.location;
    return linked;
}

} // namespace TAVO::Renderer
