#pragma once
// Reading the renderer's GLSL sources from the resources into a program. Render thread, context current.
#include <QOpenGLShader>
#include <QString>

#include <initializer_list>
#include <utility>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

// Reads the resource whole as text and adds it to the program as a stage of that type. False when
// the resource cannot be opened or the stage does not compile (the program then lacks that stage).
bool AddShaderFromResource(QOpenGLShaderProgram& program, QOpenGLShader::ShaderType type, const QString& path);

// Adds each stage in order and links; false at the first stage that fails, or when linking fails.
bool BuildProgramFromResources(QOpenGLShaderProgram& program,
                               std::initializer_list<std::pair<QOpenGLShader::ShaderType, QString>> stages);

} // namespace TAVO::Renderer
