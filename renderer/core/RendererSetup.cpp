/*
 * Builds the OpenGL state the renderer draws with. Initialize drives it on a current context: it
 * allocates the programs, then fills them from shader files through ReadGroup, and creates
 * framebuffers, icons, corner axes and texture buffers along the way. The order matters, because
 * renderables are built with programs that are already filled and the gizmo handler receives
 * texture buffers that must exist by then. An unreadable shader file ends the run early, with
 * _RendererInitialized still false and no RendererInitialized signal. GL errors are polled and
 * logged during setup, while driver messages go to the debug callback only once it is installed
 * near the end.
 */
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/camera/Camera.h"
#include "core/utils/GLUtils.h"
#include "renderer/Resources.h"
#include "renderer/core/IconDistanceField.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "renderer/renderables/SplineRenderable.h"
#include "scenegraph/core/SceneGraph.h"

#include <QFile>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <spdlog/spdlog.h>

#include <iostream>
#include <sstream>

namespace TAVO::Renderer {

namespace {

// Called by the GL driver, which may do so from a thread of its own unless synchronous debug
// output is enabled, so it works from its arguments alone and touches no renderer state. The text
// is flushed at once so that it is not lost if the process dies right after.
void GLAPIENTRY GLDebugMessageCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                       const GLchar* message, const void*)
{
    // A null message becomes an empty string, since constructing std::string from a null pointer
    // is undefined.
    const std::string text = TAVORenderer::DebugMessageText(source, type, id, severity, message ? message : "");
    if (!text.empty())
        std::cout << text << std::flush;
}

// Capacities in floats, in the order of TAVORenderer's texture-buffer enumeration.
constexpr int TextureBufferFloats[] = {
    2097152, 2097152, 2097152, 1048576, 1048576, 1048576, 524288, 524288, // trajectories
    16384,   16384,   16384,   8192,    8192,    8192,    4096,   4096,   // splines
    65536,   32768,   65536,   32768,   16384,   16384,                   // joints, transforms, lines
    2097152, 3145728, 2097152, 3145728, 2097152, 1572864, 524288, 786432, // gizmos
};
// Checks only the number of entries (8 + 8 + 6 + 8), not their order. A new buffer needs its
// capacity at the same position here as in the enumeration, because CreateTextureBuffers pairs the
// two by index.
static_assert(std::size(TextureBufferFloats) == 30);

// Needs a current GL context, because the texture is created and filled here. The caller gets a
// raw pointer and has to keep it. The result is never null: an unreadable image gives a plain
// white 16x16 texture instead.
QOpenGLTexture* MakeIconTexture(const QString& path, bool distanceField)
{
    QImage image(path);
    if (image.isNull()) {
        // A missing picture still takes its place in the list, so that indices keep their meaning.
        spdlog::warn("Cannot load icon image {}", path.toStdString());
        image = QImage(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::white);
    }
    // QImage stores its top row first, while GL takes the first row as the bottom of the texture,
    // so the picture is flipped vertically before the upload.
    image = image.mirrored(false, true);
    if (distanceField)
        IconDistanceField(image);
    auto* texture = new QOpenGLTexture(image, QOpenGLTexture::GenerateMipMaps);
    texture->setMinificationFilter(QOpenGLTexture::Nearest);
    texture->setMagnificationFilter(QOpenGLTexture::Linear);
    return texture;
}

// Appends in the order of the names without clearing the list, so a picture's position among the
// names is its index in a list that started empty. Each picture loaded here goes through
// IconDistanceField.
void LoadIcons(std::vector<QOpenGLTexture*>& list, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        list.push_back(MakeIconTexture(QString(":/qml/Images/") + name, true));
}

} // namespace

// Turns one driver message into a printable block. An empty result means the message is to be
// dropped, which is how the callback knows to print nothing.
std::string TAVORenderer::DebugMessageText(GLenum source, GLenum type, GLuint id, GLenum severity,
                                           const std::string& message)
{
    // Messages with these ids are left out whatever their type or severity.
    if (id == 131169 || id == 131185 || id == 131204 || id == 131218)
        return {};
    std::ostringstream out;
    out << "---------------\n" << "Debug message (" << id << "): " << message << "\n";
    switch (source) {
    case GL_DEBUG_SOURCE_API: out << "Source: API"; break;
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: out << "Source: Window System"; break;
    case GL_DEBUG_SOURCE_SHADER_COMPILER: out << "Source: Shader Compiler"; break;
    case GL_DEBUG_SOURCE_THIRD_PARTY: out << "Source: Third Party"; break;
    case GL_DEBUG_SOURCE_APPLICATION: out << "Source: Application"; break;
    case GL_DEBUG_SOURCE_OTHER: out << "Source: Other"; break;
    default: break;
    }
    out << "\n";
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: out << "Type: Error"; break;
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: out << "Type: Deprecated Behaviour"; break;
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: out << "Type: Undefined Behaviour"; break;
    case GL_DEBUG_TYPE_PORTABILITY: out << "Type: Portability"; break;
    case GL_DEBUG_TYPE_PERFORMANCE: out << "Type: Performance"; break;
    case GL_DEBUG_TYPE_MARKER: out << "Type: Marker"; break;
    case GL_DEBUG_TYPE_PUSH_GROUP: out << "Type: Push Group"; break;
    case GL_DEBUG_TYPE_POP_GROUP: out << "Type: Pop Group"; break;
    // An unlisted type is still labelled, unlike an unlisted source, which leaves its line blank.
    default: out << "Type: Other"; break;
    }
    out << "\n";
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: out << "Severity: high"; break;
    case GL_DEBUG_SEVERITY_MEDIUM: out << "Severity: medium"; break;
    case GL_DEBUG_SEVERITY_LOW: out << "Severity: low"; break;
    // GL_DEBUG_SEVERITY_NOTIFICATION has no case of its own and ends up here, as would an unknown
    // value.
    default: out << "Severity: notification"; break;
    }
    out << "\n\n";
    return out.str();
}

// Reads the files of all stages first and only then adds them to the program, so a missing file
// leaves the program without any of its shaders. True means that the files were read, not that
// they compiled or linked. The optional define lets the same files yield a second variant of a
// program.
bool TAVORenderer::ReadGroup(QOpenGLShaderProgram* program,
                             std::initializer_list<std::pair<int, const char*>> stages, const char* message,
                             const char* define)
{
    LoadRendererResources();
    std::vector<QByteArray> sources;
    for (const auto& [type, file] : stages) {
        QFile source(shaderRoot + file);
        if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
            spdlog::critical("{}", message);
            return false;
        }
        sources.push_back(source.readAll());
        if (define) {
            // GLSL wants #version ahead of everything but comments and blank space, so the define
            // goes in as the second line. With "#version 330" the newline is at index 12 and the
            // insertion at 13. Without a newline indexOf gives -1 and the define lands at 0, so a
            // shader file must carry its #version on the first line.
            const qsizetype afterVersion = sources.back().indexOf('\n') + 1;
            sources.back().insert(afterVersion, QByteArray("#define ") + define + '\n');
        }
    }
    // The second pass walks the stages in the same order as the first, so the running index
    // matches each source to its stage type.
    std::size_t i = 0;
    for (const auto& [type, file] : stages)
        program->addCacheableShaderFromSourceCode(QOpenGLShader::ShaderType(type), sources[i++]);
    program->link(); // only the compute program's link result matters
    return true;
}

void TAVORenderer::Initialize()
{
    // A call without a current context does nothing and can be repeated later; after a successful
    // run further calls return here.
    if (_RendererInitialized || !QOpenGLContext::currentContext())
        return;
    ResolveFunctions();
    // The list holds the addresses of the members, so that each new program is stored in the
    // renderer itself. They are still empty at this point and are filled group by group below.
    for (QOpenGLShaderProgram** program :
         {&_BasicProgram, &_MainProgram, &_ShadowProgram, &_CubeMapProgram, &_ThickLineProgram, &_GhostProgram,
          &_InstancedProgram, &_CPInstancedProgram, &_InstancedLineProgram, &_TransGizmoProgram, &_OrientGizmoProgram,
          &_QuadProgram, &_CopyProgram, &_ComputeProgram})
        *program = new QOpenGLShaderProgram;
    constexpr int VS = QOpenGLShader::Vertex, GS = QOpenGLShader::Geometry, FS = QOpenGLShader::Fragment;
    constexpr const char* noShaders = "Cannot find Shaders!!!";

    // Both programs come from the same two files; only the PICTURE_COPY define tells them apart,
    // so an edit to either file affects both.
    if (!ReadGroup(_QuadProgram, {{VS, "QuadVS.glsl"}, {FS, "QuadFS.glsl"}}, noShaders) ||
        !ReadGroup(_CopyProgram, {{VS, "QuadVS.glsl"}, {FS, "QuadFS.glsl"}}, noShaders, "PICTURE_COPY"))
        return;
    {
        QFile compute(shaderRoot + "ComputeShader.glsl");
        if (!compute.open(QIODevice::ReadOnly | QIODevice::Text)) {
            spdlog::critical("Cannot find Compute Shader!!!");
            return;
        }
        // Raised first and lowered again if linking fails. Unlike a missing file, a failed link
        // does not stop the setup: the rest of the renderer comes up and the flag records that the
        // compute program cannot be used.
        _ComputeShaderLinked = true;
        _ComputeProgram->addCacheableShaderFromSourceCode(QOpenGLShader::Compute, compute.readAll());
        if (!_ComputeProgram->link()) {
            spdlog::warn("COMPUTE SHADER WAS NOT LINKED - CANNOT USE WEIGHT PAINT MODE");
            spdlog::warn("Qt Linker Error Log : {}", _ComputeProgram->log().toStdString());
            _ComputeShaderLinked = false;
        }
    }
    Common::CheckGLError();
    CreateTransparencyFrameBuffers();
    CreateMeshFrameBuffers();
    // The cursor picture is used as it is, without the distance field that the icons get.
    _WeightPaintCursorTex = MakeIconTexture(":/qml/Images/WeightPaintCursor.png", false);

    if (!ReadGroup(_BasicProgram, {{VS, "Vertex.glsl"}, {FS, "Pixel.glsl"}}, noShaders))
        return;
    _GroundGrid = new GroundGrid;
    _GroundGrid->Build(_BasicProgram, 20, 20, 1, 1);
    {
        // The main program does not go through ReadGroup: its three sources are read here and
        // handed to _MainStages, which prepares _MainProgram from them.
        QByteArray sources[3];
        const char* files[3] = {"WireFrameVertexNS.glsl", "WireFrameGeometryNS.glsl", "WireFramePixelNS.glsl"};
        for (int i = 0; i < 3; ++i) {
            QFile source(shaderRoot + files[i]);
            if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
                spdlog::critical("Cannot find WireFrame Shaders!!!");
                return;
            }
            sources[i] = source.readAll();
        }
        // Assigning a fresh object first discards whatever the member held before Prepare fills
        // it.
        _MainStages = ProgramStageSwitch();
        _MainStages.Prepare(_MainProgram, sources[0], sources[1], sources[2], "DIRECT_TO_FRAGMENT",
                            {"WITHOUT_HEAT_MAP"}, {"WITHOUT_OUTLINE", "WITHOUT_MESH_MAPS"});
    }
    if (!ReadGroup(_ShadowProgram, {{VS, "ShadowVertex.glsl"}, {FS, "ShadowPixel.glsl"}},
                   "Cannot find Shadow Shaders!!!"))
        return;
    if (!ReadGroup(_CubeMapProgram,
                   {{VS, "CubeMapVertex.glsl"}, {GS, "CubeMapGeometry.glsl"}, {FS, "CubeMapPixel.glsl"}},
                   "Cannot find CubeMap Shaders!!!"))
        return;
    if (!ReadGroup(_ThickLineProgram,
                   {{VS, "ThickLineVertex.glsl"}, {GS, "ThickLineGeomety.glsl"}, {FS, "ThickLinePixel.glsl"}},
                   "Cannot find Thick Line Shaders!!!"))
        return;
    // The chain stops at the first group that cannot be read. _InstancedLineProgram shares its
    // geometry stage with _ThickLineProgram, so the inputs and outputs of that file have to fit
    // the vertex and pixel shaders of both.
    if (!ReadGroup(_GhostProgram, {{VS, "GhostVertex.glsl"}, {FS, "GhostPixel.glsl"}}, noShaders) ||
        !ReadGroup(_InstancedProgram, {{VS, "InstancedVertex.glsl"}, {FS, "InstancedPixel.glsl"}}, noShaders) ||
        !ReadGroup(_CPInstancedProgram, {{VS, "CPInstancedVS.glsl"}, {FS, "CPInstancedPS.glsl"}}, noShaders) ||
        !ReadGroup(_InstancedLineProgram,
                   {{VS, "InstancedLineVS.glsl"}, {GS, "ThickLineGeomety.glsl"}, {FS, "InstancedLinePS.glsl"}},
                   noShaders) ||
        !ReadGroup(_TransGizmoProgram, {{VS, "TransGizmoVertex.glsl"}, {FS, "TransGizmoPixel.glsl"}}, noShaders) ||
        !ReadGroup(_OrientGizmoProgram, {{VS, "OrientGizmoVertex.glsl"}, {FS, "OrientGizmoPixel.glsl"}}, noShaders))
        return;
    // glGetError clears the flag it returns, so an error logged here is not reported again further
    // down. The value is printed in decimal: GL_INVALID_OPERATION, 0x0502, appears as 1282.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        spdlog::critical("GL ERROR: {0}", error);

    // As wide as a sketch spline's line: both in the screen's device pixels.
    _SketchLine = new PolyLine;
    _SketchLine->Build(_ThickLineProgram, {Vec3(0, 0, 0)}, CurveLineThickness(7.0), 1, 10000);
    _SketchLine->SetColor(_SplineColor.r, _SplineColor.g, _SplineColor.b, _SplineColor.a);

    CreateIconTextures();
    CreateCornerAxes();
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    CreateTextureBuffers();
    // Texture and buffer names alternate, the texture on the even slot. For GizmoTBO0 + 3 they go
    // to slots 6 and 7, and the eight gizmo buffers fill all 16. CreateTextureBuffers must have
    // run before, or the names copied here would not be those of the new buffers.
    std::array<GLuint, 16> gizmoBuffers{};
    for (int i = GizmoTBO0; i <= GizmoTBO7; ++i) {
        gizmoBuffers[2 * (i - GizmoTBO0)] = _TextureBuffers[i].texture;
        gizmoBuffers[2 * (i - GizmoTBO0) + 1] = _TextureBuffers[i].buffer;
    }
    _GizmoHandler.SetInstanceBuffers(gizmoBuffers);
    _GizmoHandler.Build(_MainProgram, _TransGizmoProgram, _OrientGizmoProgram);
    // Pairs the address of each sprite member with its program, so that the new Sprite is stored
    // in the member and not in a copy of the pointer.
    for (auto [quad, program] : {std::pair{&_CompositeSprite, _QuadProgram}, std::pair{&_BlitSprite, _CopyProgram}}) {
        *quad = new Sprite;
        (*quad)->Build(program, 2, 2);
        (*quad)->SetColor(1, 1, 1, 1);
    }
    _OrthoCamera = new SceneObj::Camera("camOrtho");
    ReInitAllInstancedRenderObjects();
    _RendererInitialized = true;
    _PictureKept = false;
    FrameDemand::Reset();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        spdlog::critical("_RendererInitialized GL ERROR: {0}", error);
    else
        spdlog::warn("Renderer has been initialized now");
    // The callback is installed only now, so it does not hear about the steps above; their errors
    // show up through the glGetError checks. The key editor and tick renderers below are already
    // covered.
    glEnable(GL_DEBUG_OUTPUT);
    glDebugMessageCallback(GLDebugMessageCallback, nullptr);
    _KeyEditorRenderer.Initialize(_MainProgram, _ThickLineProgram, _CPInstancedProgram, _InstancedLineProgram);
    _TickRenderer.Initialize(_MainProgram, _ThickLineProgram, _CPInstancedProgram, _InstancedLineProgram);
    _Physics = MakePhysicsSimulation();
    _CornerSphere = new Sphere;
    _CornerSphere->Build(_MainProgram, 0.5, 10, 10);
    // The list and _CornerSphere point at the same object, so whoever deletes it through one must
    // clear the other.
    _SolverRenderObjects.push_back(_CornerSphere);
    // Emitted last, because directly connected slots run inside this call and may use anything set
    // up above.
    emit RendererInitialized();
}

// Creates two framebuffers that share one depth texture, so transparent surfaces can be tested
// against the depth the opaque ones left behind. The textures are allocated without data and hold
// nothing defined until they are cleared or drawn to.
void TAVORenderer::CreateTransparencyFrameBuffers()
{
    // The atomics are read once, so all four textures get the same size even if the screen size
    // changes meanwhile.
    const int w = static_cast<int>(_ScreenWidth.load());
    const int h = static_cast<int>(_ScreenHeight.load());
    auto makeTexture = [this, w, h](GLuint& name, GLint internal, GLenum format, GLenum type, bool filters) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
        // The default minification filter expects mipmaps, and a texture with only level 0 would
        // be incomplete when sampled. The colour targets therefore get linear filters, while the
        // depth texture keeps GL's defaults.
        if (filters) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    glGenFramebuffers(1, &OITOpaqueFbo);
    glGenFramebuffers(1, &OITTransFbo);
    makeTexture(_OpaqueColorTex, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true);
    makeTexture(_DepthTex, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, false);
    glBindFramebuffer(GL_FRAMEBUFFER, OITOpaqueFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _OpaqueColorTex, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _DepthTex, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        spdlog::warn("OITOpaqueFbo FRAME BUFFER CREATED NO PROBLEM!");
    else
        spdlog::critical("OITOpaqueFbo FRAME BUFFER ERROR");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    makeTexture(_AccumTex, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true);
    makeTexture(_RevealageTex, GL_R8, GL_RED, GL_FLOAT, true);
    glBindFramebuffer(GL_FRAMEBUFFER, OITTransFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, _AccumTex, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, _RevealageTex, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _DepthTex, 0);
    // Draw buffer i receives fragment output i: "accum" (1) lands in the accumulation texture and
    // "revealage" (2) in the revealage texture; "color" (0) is dropped. The frame addresses the two
    // targets as draw buffers 1 and 2.
    const GLenum drawBuffers[3] = {GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    // The draw buffer list is stored in the framebuffer object, so it has to be set while
    // OITTransFbo is bound.
    glDrawBuffers(3, drawBuffers);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        spdlog::warn("OITTransFbo FRAME BUFFER CREATED NO PROBLEM!");
    else
        spdlog::critical("OITTransFbo FRAME BUFFER ERROR");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Creates two depth-only framebuffers, for mesh picking and for the depth pre-pass, both starting
// at 1920x1080. The size is written to the members along with the texture, and the two have to
// stay in step if either is reallocated.
void TAVORenderer::CreateMeshFrameBuffers()
{
    // Addresses of renderer members, so that one loop can create both targets and store the names
    // and sizes in place.
    struct Target {
        GLuint* fbo;
        GLuint* tex;
        int* w;
        int* h;
    };
    for (const Target& t : {Target{&_MeshPickFbo, &_MeshPickDepthTex, &_MeshPickWidth, &_MeshPickHeight},
                            Target{&_DepthPrePassFbo, &_DepthPrePassTex, &_DepthPrePassWidth, &_DepthPrePassHeight}}) {
        *t.w = 1920;
        *t.h = 1080;
        glGenFramebuffers(1, t.fbo);
        glGenTextures(1, t.tex);
        glBindTexture(GL_TEXTURE_2D, *t.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, *t.w, *t.h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        // Nearest filtering returns depths that were really written; a blend across an edge would
        // give a depth where no surface lies.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, *t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, *t.tex, 0);
        // There is no colour attachment, so drawing and reading colour are both switched off. This
        // too is state of the bound framebuffer.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            spdlog::critical("MESH RENDER OBJECT FRAME BUFFER ERROR");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    _DepthPrePassBlank = false; // a new texture holds nothing defined yet
}

void TAVORenderer::CreateIconTextures()
{
    // Takes one error flag and logs it under the given list's name. The format string arrives as a
    // parameter and is not a compile-time constant, hence fmt::runtime.
    auto check = [this](const char* message) {
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            spdlog::critical(fmt::runtime(message), error);
    };
    LoadIcons(_PinQTextures, {"PinBoth2.png", "PinTrans2.png", "PinRot2.png"});
    check("_PinQTextures GL ERROR: {0}");
    LoadIcons(_JointQTextures, {"Joint.png", "Joint2.png", "TransformIcon.png"});
    check("_JointQTextures GL ERROR: {0}");
    LoadIcons(_BoneQTextures, {"Bone.png"});
    check("_BoneQTextures GL ERROR: {0}");
    LoadIcons(_TransLineQTextures, {"TransLine.png"});
    check("_TransLineQTextures GL ERROR: {0}");
    LoadIcons(_EffectorQTextures, {"Both.png", "Trans.png", "Rot.png"});
    check("_EffectorQTextures GL ERROR: {0}");
    LoadIcons(_LightQTextures, {"Light.png", "LightDir.png"});
    check("_LightQTextures GL ERROR: {0}");
    LoadIcons(_RetargetQTextures, {"Retarget.png"});
    LoadIcons(_MirroringQTextures, {"Mirroring.png"});
    // This one check covers the mirroring icons as well as the retarget icons.
    check("_RetargetQTextures GL ERROR: {0}");
    LoadIcons(_ShutterQTextures, {"RollShutter.png"});
    check("_ShutterQTextures GL ERROR: {0}");
}

// Makes three half-transparent copies of the default orient cube, turned so that the cube's y axis
// points along x (red), y (green) and z (blue).
void TAVORenderer::CreateCornerAxes()
{
    QMatrix4x4 rotations[3];
    // rotations[1] stays the identity, since y needs no turn. The matrices are used with the
    // translation in the fourth row, so row 1 is where the y axis goes: +90 degrees about z makes
    // it (1, 0, 0), and -90 degrees about x makes it (0, 0, 1).
    rotations[0].rotate(90.0f, 0.0f, 0.0f, 1.0f);
    rotations[2].rotate(-90.0f, 1.0f, 0.0f, 0.0f);
    const Color colours[3] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.5f}};
    const std::string cube = SG::SceneGraph::GetInstance()->GetDefaultOrientCube();
    for (int i = 0; i < 3; ++i) {
        Mat4x4 m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.m[4 * r + c] = rotations[i](r, c);
        // Element 13 is row 3, column 1: a shift of 0.05 along y. It is set after the rotation is
        // copied, so it is not turned with it and is the same for all three axes.
        m.m[4 * 3 + 1] = 0.05;
        auto* axis = new SimpleRenderable(cube, _MainProgram, 3, 0.1, 3, {}, std::string(), 10);
        // An axis without a render object still joins the list, only without colour and transform,
        // so the indices 0 to 2 keep standing for x, y and z.
        if (BaseRenderObject* object = axis->GetRenderObject()) {
            object->SetColor(colours[i].r, colours[i].g, colours[i].b, colours[i].a);
            object->SetParentTransform(m);
            object->SetScaleWithRenderables(false);
        }
        _OrientCubeRenderables.push_back(axis);
    }
}

void TAVORenderer::CreateTextureBuffers()
{
    // TextureBufferCount must not exceed the 30 entries of the capacity table, or the loop would
    // read past its end.
    for (int i = 0; i < TextureBufferCount; ++i)
        Common::CreateTextureBuffer(_TextureBuffers[i].buffer, _TextureBuffers[i].texture, TextureBufferFloats[i]);
    // New buffers hold none of the records yet.
    _UploadedRecords.fill(0);
}

} // namespace TAVO::Renderer
