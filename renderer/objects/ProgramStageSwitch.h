#pragma once
// A shader program that links one of two stage sets: vertex, geometry and fragment stages, or a
// vertex stage that feeds the fragment stage directly. The main program needs its geometry stage
// only for the wireframe styles (it gives each corner its distance to the opposite edge); on a
// software rasteriser that stage costs several times the vertex stage, so the frame links it only
// while a wireframe style is drawn.
// The program object stays the same (every drawable holds it). A switch relinks it and carries every
// uniform value and attribute location across, so nothing drawn with it sees a difference except
// the missing edge distances, which the fragment stage reads only in a wireframe style.
// Render thread, context current. The stages are children of the program and go with it.
#include <QByteArray>

#include <vector>

class QOpenGLShader;
class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class ProgramStageSwitch {
public:
    // Compiles the four stages and links the program with the geometry stage. The direct vertex
    // stage is the same source compiled with `directDefine` defined. False, with the compiler's log
    // at critical level, when a stage of the geometry set does not compile or the program does not
    // link; the switch then stays on the geometry set.
    bool Prepare(QOpenGLShaderProgram* program, const QByteArray& vertexSource, const QByteArray& geometrySource,
                 const QByteArray& fragmentSource, const char* directDefine);
    // Relinks with the wanted set when the linked one differs. A set that does not link is logged,
    // the geometry set is linked again, and the switch stays there.
    void Use(bool withGeometry);
    bool HasGeometry() const { return withGeometry; }

    struct AttributeLocation {
        QByteArray name;
        int location = -1;
    };

private:
    // Links the wanted set with the attributes at the given locations; false when it does not link
    // or a location moved.
    bool Relink(bool geometryWanted, const std::vector<AttributeLocation>& attributes);

    QOpenGLShaderProgram* program = nullptr;
    QOpenGLShader* vertexToGeometry = nullptr;
    QOpenGLShader* vertexDirect = nullptr;
    QOpenGLShader* geometry = nullptr;
    bool withGeometry = true;
};

} // namespace TAVO::Renderer
