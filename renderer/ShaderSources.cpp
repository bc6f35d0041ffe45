/*
 * Feeds GLSL text from the Qt resources into a shader program, one stage at a time, and then links
 * it.
 */
#include "renderer/ShaderSources.h"

#include "renderer/Resources.h"

#include <QFile>
#include <QOpenGLShaderProgram>

namespace TAVO::Renderer {

bool AddShaderFromResource(QOpenGLShaderProgram& program, QOpenGLShader::ShaderType type, const QString& path)
{
    // Must come before the open, since the path may lie in a resource that is not registered yet.
    LoadRendererResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Qt may put off compiling until the link, so an error can first show there.
    return program.addCacheableShaderFromSourceCode(type, file.readAll());
}

bool BuildProgramFromResources(QOpenGLShaderProgram& program,
                               std::initializer_list<std::pair<QOpenGLShader::ShaderType, QString>> stages)
{
    for (const auto& [type, path] : stages)
        if (!AddShaderFromResource(program, type, path))
            return false;
    return program.link();
}

} // namespace TAVO::Renderer
