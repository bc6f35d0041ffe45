#pragma once
// A shader program that links one of several stage sets: vertex, geometry and fragment stages, or a
// vertex stage that feeds the fragment stage directly. The main program needs its geometry stage
// only for the wireframe styles (it gives each corner its distance to the opposite edge); on a
// software rasteriser that stage costs several times the vertex stage, so the frame links it only
// while a wireframe style is drawn.
// The program object stays the same (every drawable holds it). A switch relinks it and carries every
// uniform value and attribute location across, so nothing drawn with it sees a difference except
// the missing edge distances, which the fragment stage reads only in a wireframe style.
// The vertex stage's paths that no draw of a frame takes (the heat maps while no weights or extra
// values are shown) are compiled out the same way, as one define each, and so are the fragment
// stage's (a selected mesh's outline, a mesh's normal, specular and alpha maps). A draw about to take
// a fragment path that is out links it first (Take), so no draw goes without what it needs.
// Render thread, context current. The stages are children of the program and go with it.
#include <QByteArray>

#include <array>
#include <map>
#include <vector>

class QOpenGLShader;
class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class ProgramStageSwitch {
public:
    // What a frame links: the geometry stage or not, and which vertex-stage paths are compiled out
    // (bit i: the i-th path define of Prepare is defined). A path may be left out only while no draw
    // takes it: the compiled text of every other path is the same, so those draws do not change. A
    // variant keeps every attribute input active, since a vertex array set up while it is linked
    // looks its locations up.
    struct Stages {
        bool geometry = true;
        unsigned pathsOut = 0;
        unsigned fragmentPathsOut = 0; // bit i: the i-th fragment path define of Prepare is defined
        bool operator==(const Stages&) const = default;
    };

    // Compiles the stages and links the program with the geometry stage and every path. The other
    // vertex stages are the same source with `directDefine` (no geometry stage) and the left-out
    // paths' defines defined, the other fragment stages the same source with the left-out fragment
    // paths' defines, each compiled when first asked for. False, with the compiler's log at
    // critical level, when a stage of the full set does not compile or the program does not link;
    // the switch then stays on the full set.
    bool Prepare(QOpenGLShaderProgram* program, const QByteArray& vertexSource, const QByteArray& geometrySource,
                 const QByteArray& fragmentSource, const char* directDefine, std::vector<QByteArray> pathDefines = {},
                 std::vector<QByteArray> fragmentPathDefines = {});
    // Relinks with the wanted stages when the linked ones differ. A set that does not compile or link
    // is logged and not tried again; the full set is linked in its place.
    void Use(Stages wanted);
    bool HasGeometry() const { return linked.geometry; }
    // For a draw about to take fragment path bit `path`: links its full text when it is left out (the
    // stage choice and the other paths as linked), and notes that it was taken.
    void Take(unsigned path);
    // The fragment paths taken since the last call.
    unsigned TakenFragmentPaths()
    {
        const unsigned paths = taken;
        taken = 0;
        return paths;
    }
    Stages Linked() const { return linked; }
    // Links every path whatever a frame asks (the stage choice stays), so that a picture can be
    // compared with the full program's.
    void KeepEveryPath(bool keep) { keepEveryPath = keep; }

    // What a relink carries across.
    struct AttributeLocation {
        QByteArray name;
        int location = -1;
    };
    enum class Scalar { Float, Int, UInt };
    // How a uniform type is read and written: scalar kind, components, and for matrices columns x rows.
    struct UniformShape {
        Scalar scalar = Scalar::Int; // samplers and images are int units
        int components = 1;
        int columns = 0, rows = 0;
    };
    struct UniformValue {
        QByteArray name;
        UniformShape shape;
        std::array<float, 16> floats{};
        std::array<int, 4> ints{};
        std::array<unsigned, 4> uints{};
    };

private:
    // The vertex or fragment stage of that set, compiled on first use; null when it does not compile.
    QOpenGLShader* VertexStage(Stages stages);
    QOpenGLShader* FragmentStage(Stages stages);
    QOpenGLShader* CompileVariant(bool vertexStage, QByteArray source, const std::vector<QByteArray>& defines,
                                  unsigned out);
    // Links the wanted set with every attribute at its full-program location; false when it does not
    // link or a location moved.
    bool Relink(Stages wanted);

    QOpenGLShaderProgram* program = nullptr;
    QByteArray vertexSource;
    QByteArray fragmentSource;
    QByteArray directDefine;
    std::vector<QByteArray> pathDefines;
    std::vector<QByteArray> fragmentPathDefines;
    std::map<unsigned, QOpenGLShader*> vertexStages;   // by Key(); null: does not compile
    std::map<unsigned, QOpenGLShader*> fragmentStages; // by fragmentPathsOut; null: does not compile
    std::vector<unsigned long long> failedSets;        // by SetKey(): does not link
    QOpenGLShader* geometry = nullptr;
    // Every attribute of the full program: a path left out makes some inactive, and their arrays
    // were set up with these locations.
    std::vector<AttributeLocation> attributes;
    // The last value of every uniform any linked set had: one that a left-out path made inactive gets
    // its value back when the path returns.
    std::map<QByteArray, UniformValue> uniforms;
    Stages linked;
    bool prepared = false;
    bool keepEveryPath = false;
    unsigned taken = 0;
};

} // namespace TAVO::Renderer
