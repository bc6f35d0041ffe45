/*
 * Keeps one program object usable while its attached stages change, by reading its uniforms,
 * relinking it and writing the values back. Prepare has to succeed first: it builds the full set,
 * whose attribute locations become the reference for later links. Use then compiles missing
 * variants on demand, caches them by bit keys and falls back to the full set when a variant fails;
 * Take reaches the same path for a single fragment bit. The record of what is linked drives both
 * the early exits and the choice of stages to detach, so it has to match what is attached.
 */
#include "renderer/objects/ProgramStageSwitch.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <vector>

namespace TAVO::Renderer {

namespace {

using Scalar = ProgramStageSwitch::Scalar;
using UniformShape = ProgramStageSwitch::UniformShape;
using UniformValue = ProgramStageSwitch::UniformValue;
using AttributeLocation = ProgramStageSwitch::AttributeLocation;

// For a matrix, components counts all its floats, and columns stays 0 for everything else, which
// is how WriteUniforms tells the two apart. GL names matrices columns first, so GL_FLOAT_MAT2x3
// gives 2 columns, 3 rows and 6 floats.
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

// Every active uniform with a location (array elements one by one) and its current value, into `values`.
void ReadUniforms(QOpenGLExtraFunctions& f, GLuint program, std::map<QByteArray, UniformValue>& values)
{
    GLint count = 0, longest = 0;
    f.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    f.glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // The reported length includes the terminator and is 0 when nothing is active; the floor of 1
    // keeps the buffer non-empty in that case too.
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
        // GL reports an array once, under its first element's name. For "w[0]" with size 3 the
        // suffix is cut, and the loop below builds "w[0]", "w[1]" and "w[2]". An array of size 1
        // keeps the name as reported.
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
            // The key is copied out first because value.name leaves with value. Assigning over old
            // entries without clearing the map keeps the values of uniforms that the present link
            // has dropped.
            QByteArray key = value.name;
            values.insert_or_assign(std::move(key), std::move(value));
        }
    }
}

// Each value whose uniform is active in the linked program.
void WriteUniforms(QOpenGLExtraFunctions& f, GLuint program, const std::map<QByteArray, UniformValue>& values)
{
    for (const auto& [name, v] : values) {
        // Looked up again by name, since a link may hand out different locations.
        const GLint at = f.glGetUniformLocation(program, v.name.constData());
        if (at < 0)
            continue;
        const UniformShape& s = v.shape;
        if (s.columns > 0) {
            const GLfloat* m = v.floats.data();
            // Columns and rows form a two-digit number, so 2 columns by 3 rows is case 23; the
            // default is the one shape left, 43. The values were read back in column order, hence
            // no transpose.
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

// Gives the active attributes with their locations, leaving out built-ins. Prepare stores the
// result as the reference, and Relink compares a fresh one with it.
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

// Takes the first line to be the #version line: "#version 330\nvoid" with define A becomes
// "#version 330\n#define A\nvoid". A source without a line break is treated as that line alone.
// Repeated calls put each new define above the earlier ones.
QByteArray WithDefine(const QByteArray& source, const char* define)
{
    // A define must follow the #version line.
    const int lineEnd = source.indexOf('\n');
    const QByteArray line = QByteArray("#define ") + define + '\n';
    if (lineEnd < 0)
        return source + '\n' + line;
    return source.left(lineEnd + 1) + line + source.mid(lineEnd + 1);
}

// The low bit is set when there is no geometry stage and the path bits sit above it: pathsOut 2
// without geometry gives 5, and the full set gives 0. The shift leaves room for 31 path bits in a
// 32-bit unsigned.
unsigned Key(ProgramStageSwitch::Stages stages)
{
    return (stages.pathsOut << 1) | (stages.geometry ? 0u : 1u);
}

// Fragment bits go in the upper half, so fragmentPathsOut 1 with a vertex key of 5 gives
// 4294967301. The cast has to come before the shift, as a 32-bit value cannot be shifted by 32.
unsigned long long SetKey(ProgramStageSwitch::Stages stages)
{
    return (static_cast<unsigned long long>(stages.fragmentPathsOut) << 32) | Key(stages);
}

} // namespace

// Resets the bookkeeping before compiling, and sets prepared only at the very end, so after a
// failure Use returns without touching the program.
bool ProgramStageSwitch::Prepare(QOpenGLShaderProgram* program_, const QByteArray& vertexSource_,
                                 const QByteArray& geometrySource, const QByteArray& fragmentSource_,
                                 const char* directDefine_, std::vector<QByteArray> pathDefines_,
                                 std::vector<QByteArray> fragmentPathDefines_)
{
    program = program_;
    vertexSource = vertexSource_;
    fragmentSource = fragmentSource_;
    directDefine = directDefine_;
    pathDefines = std::move(pathDefines_);
    fragmentPathDefines = std::move(fragmentPathDefines_);
    taken = 0;
    linked = Stages{};
    prepared = false;
    vertexStages.clear();
    fragmentStages.clear();
    failedSets.clear();
    uniforms.clear();
    auto* vertex = new QOpenGLShader(QOpenGLShader::Vertex, program);
    geometry = new QOpenGLShader(QOpenGLShader::Geometry, program);
    auto* fragment = new QOpenGLShader(QOpenGLShader::Fragment, program);
    bool ok = true;
    // Goes on after a failure so that one run logs the errors of all three stages.
    for (auto [shader, source] :
         {std::pair{vertex, &vertexSource_}, {geometry, &geometrySource}, {fragment, &fragmentSource_}})
        if (!shader->compileSourceCode(*source)) {
            spdlog::critical("A main program stage does not compile: {}", shader->log().toStdString());
            ok = false;
        }
    for (QOpenGLShader* shader : {vertex, geometry, fragment})
        program->addShader(shader);
    // linked was reset above, so both go in under key 0, and the fallback to the full set finds
    // its stages without compiling.
    vertexStages[Key(linked)] = vertex;
    fragmentStages[linked.fragmentPathsOut] = fragment;
    // link() stands first so that it runs even after a compile error and its log is available
    // below.
    ok = program->link() && ok;
    if (!ok) {
        spdlog::critical("The main program does not link: {}", program->log().toStdString());
        return false;
    }
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        attributes = ReadAttributes(*context->extraFunctions(), program->programId());
    prepared = true;
    return true;
}

// Bit i of out selects defines[i]: 5 with three defines puts in the first and the third, and bits
// beyond the list are ignored. On failure the shader is deleted and null returned, which the
// callers cache.
QOpenGLShader* ProgramStageSwitch::CompileVariant(bool vertexStage, QByteArray source,
                                                  const std::vector<QByteArray>& defines, unsigned out)
{
    for (std::size_t i = 0; i < defines.size(); ++i)
        if (out & (1u << i))
            source = WithDefine(source, defines[i].constData());
    auto* shader = new QOpenGLShader(vertexStage ? QOpenGLShader::Vertex : QOpenGLShader::Fragment, program);
    if (!shader->compileSourceCode(source)) {
        spdlog::critical("A variant of the main program's {} stage does not compile: {}",
                         vertexStage ? "vertex" : "fragment", shader->log().toStdString());
        delete shader;
        shader = nullptr;
    }
    return shader;
}

// A cached null counts as found, so a variant that failed to compile is not compiled again.
QOpenGLShader* ProgramStageSwitch::VertexStage(Stages stages)
{
    const unsigned key = Key(stages);
    if (auto it = vertexStages.find(key); it != vertexStages.end())
        return it->second;
    const QByteArray source = stages.geometry ? vertexSource : WithDefine(vertexSource, directDefine.constData());
    return vertexStages[key] = CompileVariant(true, source, pathDefines, stages.pathsOut);
}

// Keyed by the fragment bits alone, because the geometry choice does not alter the fragment text;
// sets with and without that stage share one shader.
QOpenGLShader* ProgramStageSwitch::FragmentStage(Stages stages)
{
    if (auto it = fragmentStages.find(stages.fragmentPathsOut); it != fragmentStages.end())
        return it->second;
    return fragmentStages[stages.fragmentPathsOut] =
               CompileVariant(false, fragmentSource, fragmentPathDefines, stages.fragmentPathsOut);
}

// The path is noted even when it is already linked, so TakenFragmentPaths reports it either way.
// With fragmentPathsOut 6, taking path 2 asks for 4 and leaves the other bit out.
void ProgramStageSwitch::Take(unsigned path)
{
    taken |= path;
    if (linked.fragmentPathsOut & path) {
        Stages wanted = linked;
        wanted.fragmentPathsOut &= ~path;
        Use(wanted);
    }
}

void ProgramStageSwitch::Use(Stages wanted)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Cleared before the comparison below, so a program linked with paths left out gets them back
    // at the next Use.
    if (keepEveryPath)
        wanted.pathsOut = wanted.fragmentPathsOut = 0;
    if (!prepared || !context || wanted == linked)
        return;
    // Link failures are remembered in failedSets and compile failures as null stages; both lead to
    // the full set.
    const bool failedBefore = std::find(failedSets.begin(), failedSets.end(), SetKey(wanted)) != failedSets.end();
    if (failedBefore || !VertexStage(wanted) || !FragmentStage(wanted))
        wanted = Stages{};
    // Compared a second time because the fallback may be what is already linked; otherwise every
    // request for a failed set would cost a relink.
    if (wanted == linked)
        return;
    QOpenGLExtraFunctions& f = *context->extraFunctions();
    const GLuint id = program->programId();
    // Has to happen before the relink, since linking resets uniforms to their initial values.
    ReadUniforms(f, id, uniforms);
    if (!Relink(wanted)) {
        spdlog::critical("The main program does not link with stages {}: {}", SetKey(wanted),
                         program->log().toStdString());
        failedSets.push_back(SetKey(wanted));
        Relink(Stages{});
    }
    WriteUniforms(f, id, uniforms);
}

// Needs non-null cached stages for both the linked and the wanted set; Use checks the wanted ones
// before it calls this.
bool ProgramStageSwitch::Relink(Stages wanted)
{
    program->removeShader(vertexStages[Key(linked)]);
    program->removeShader(fragmentStages[linked.fragmentPathsOut]);
    if (linked.geometry)
        program->removeShader(geometry);
    program->addShader(vertexStages[Key(wanted)]);
    program->addShader(fragmentStages[wanted.fragmentPathsOut]);
    if (wanted.geometry)
        program->addShader(geometry);
    // Updated before the link and whatever its outcome, because these stages are now the attached
    // ones and the next Relink must detach exactly them.
    linked = wanted;
    // The drawables' vertex arrays were set up with these locations.
    for (const AttributeLocation& a : attributes)
        program->bindAttributeLocation(a.name, a.location);
    // Attribute bindings take effect only at a link, so this has to follow them.
    bool ok = program->link();
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    // A set may lack attributes of the full program but not add or move one. If the full program
    // has a at 0 and b at 3, a variant with only a at 0 passes, and one with a at 1 fails.
    for (const AttributeLocation& a : ReadAttributes(f, program->programId())) {
        const auto full = std::find_if(attributes.begin(), attributes.end(),
                                       [&](const AttributeLocation& b) { return b.name == a.name; });
        ok = ok && full != attributes.end() && full->location == a.location;
    }
    return ok;
}

} // namespace TAVO::Renderer
