/*
 * Brings up the OpenGL entry points for a renderer and takes down everything it holds, plus the
 * resets between: renderables, selection, sketch stroke and solver objects. The first sizing
 * checks the context version and resolves the functions, so it comes before any other GL work
 * here. DeInitialize frees GL objects while a context is current and leaves pointers and names
 * null, ready for another set-up. The physics thread is only asked to stop there, and is parked
 * for a later join. Renderables sit in two parallel lists, one of raw pointers for iteration and
 * one that owns them, and both must change together.
 */
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/utils/GLUtils.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/GhostGlobalRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGCamStore.h"
#include "scenegraph/nodes/SGSketchSpline.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QSurfaceFormat>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace TAVO::Renderer {

std::atomic<bool> RendererFirstFrameDone{false};
// Shared by all renderers of the process: the first successful sizing sets it, and later ones skip
// the version check but still resolve functions for their own object.
std::atomic<bool> GLFunctionsResolved{false};
// Different from every display scale, so the first Initialize builds the instanced templates.
double AppliedDisplayScale = 0.0;

using SG::SceneGraph;

TAVORenderer::TAVORenderer()
{
    RenderableDisplayScale = 1.0;
    FrameDemand::Reset();
}

// After a normal DeInitialize the lists below are empty and the physics pointers null, so the
// loops and the join do nothing. They matter when no context was current and DeInitialize was
// skipped; the objects are then deleted without ReleaseGL.
TAVORenderer::~TAVORenderer()
{
    if (_RendererInitialized) {
        spdlog::critical("Error: Somehow TAVORenderer Desctructor is called when the Renderer is still Initialized. "
                         "Focefully closing the Renderer, expect errors!");
        // GL names are only released with a current context; otherwise the process exit frees them.
        if (QOpenGLContext::currentContext())
            DeInitialize();
        else
            _RendererInitialized = false;
    }
    // The stop request has to precede the join, which blocks until the thread's function returns.
    if (_Physics && _PhysicsThread)
        _Physics->RequestStop();
    if (_PhysicsThread && _PhysicsThread->joinable())
        _PhysicsThread->join();
    ReleaseStoppedPhysics();
    for (SimpleRenderable* axis : _OrientCubeRenderables)
        delete axis;
    for (BaseRenderObject* object : _SolverRenderObjects)
        delete object;
}

// Needs a current context on the first call: having none takes the same path as a version that is
// too old. The size is stored in either case.
void TAVORenderer::SetRendererSize(QSize size)
{
    FrameDemand::NoteChange();
    // A context below 4.3 is refused once; later sizes only store themselves.
    if (!GLFunctionsResolved && !_OpenGLTooOld) {
        try {
            QOpenGLContext* context = QOpenGLContext::currentContext();
            if (!context)
                throw std::runtime_error("no current OpenGL context");
            const QSurfaceFormat format = context->format();
            // Pairs compare major first, then minor: 3.3 and 4.2 are refused, while 4.3, 4.6 and
            // 5.0 pass.
            if (format.version() < qMakePair(4, 3)) {
                const std::string found = std::to_string(format.majorVersion()) + "." +
                                          std::to_string(format.minorVersion());
                throw std::runtime_error(found);
            }
            ResolveFunctions();
            auto text = [this](GLenum name) {
                // glGetString returns null on failure, and building a std::string from null is
                // undefined, so null becomes an empty string.
                const GLubyte* s = glGetString(name);
                return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
            };
            std::cout << "Vendor: " << text(GL_VENDOR) << "\n"
                      << "Renderer: " << text(GL_RENDERER) << "\n"
                      << "Version: " << text(GL_VERSION) << "\n"
                      << "Glsl_ver: " << text(GL_SHADING_LANGUAGE_VERSION) << "\n"
                      << "ModuleType: " << static_cast<int>(QOpenGLContext::openGLModuleType()) << std::endl;
            // Set before the error check, so a GL error is logged but does not undo the set-up.
            GLFunctionsResolved = true;
            const GLenum error = glGetError();
            if (error != GL_NO_ERROR)
                spdlog::critical("initializeOpenGLFunctions() GL ERROR: {0}", error);
        } catch (const std::exception& e) {
            spdlog::critical("Cannot Initialize OpenGL, need a minimum of OpenGL 4.3 : {} ", e.what());
            _OpenGLTooOld = true;
            // quit() only asks the event loop to end and then returns, so the rest of this
            // function still runs.
            QCoreApplication::quit();
        }
    }
    if (GLFunctionsResolved && QOpenGLContext::currentContext())
        ResolveFunctions(); // another renderer of this process printed the identity lines
    _Size = size;
    _Width = size.width();
    _Height = size.height();
    UpdateCameraAspect();
}

// Resolves once per object, so SetRendererSize can call it on every resize.
void TAVORenderer::ResolveFunctions()
{
    if (functionsResolved)
        return;
    initializeOpenGLFunctions();
    functionsResolved = true;
}

void TAVORenderer::SetRendererXY(double x, double y)
{
    FrameDemand::NoteChange();
    // The casts drop the fraction towards zero: 10.9 becomes 10 and -0.5 becomes 0.
    _ViewportX = static_cast<int>(x);
    _ViewportY = static_cast<int>(y);
}

namespace {

void DestroyTextures(std::vector<QOpenGLTexture*>& list)
{
    for (QOpenGLTexture* texture : list) {
        texture->destroy();
        delete texture;
    }
    list.clear();
}

// Takes the pointer by reference to null the caller's own variable, which makes a second call do
// nothing. ReleaseGL must run while the object still exists.
template <class T>
void ReleaseAndDelete(T*& object)
{
    if (!object)
        return;
    object->ReleaseGL();
    delete object;
    object = nullptr;
}

} // namespace

// Expects a current context. The caller may hold the scene mutex, so nothing here may wait for the
// physics thread.
void TAVORenderer::DeInitialize()
{
    _PictureKept = false;
    if (_WeightPaintCursorTex) {
        _WeightPaintCursorTex->destroy();
        delete _WeightPaintCursorTex;
        _WeightPaintCursorTex = nullptr;
    }
    for (auto* list : {&_PinQTextures, &_EffectorQTextures, &_JointQTextures, &_LightQTextures, &_BoneQTextures,
                       &_ShutterQTextures, &_RetargetQTextures, &_MirroringQTextures, &_TransLineQTextures})
        DestroyTextures(*list);
    ReleaseAndDelete(_SketchLine);
    ReleaseAndDelete(_GroundGrid);
    for (SimpleRenderable* axis : _OrientCubeRenderables) {
        axis->ReleaseRenderObjects();
        delete axis;
    }
    _OrientCubeRenderables.clear();
    for (BaseRenderObject* object : _SolverRenderObjects) {
        object->ReleaseGL();
        delete object;
    }
    _SolverRenderObjects.clear();
    _CornerSphere = nullptr;
    // The shapes are members, not heap objects: their GL data is released but they are never
    // deleted, and they stay usable for the next set-up.
    for (BaseRenderObject* shape : std::initializer_list<BaseRenderObject*>{
             &shapes.hitMarkerSphere, &shapes.cpTorus, &shapes.effectorSprite, &shapes.tangentCubeA, &shapes.cpSphere,
             &shapes.tangentTorus, &shapes.tangentCubeB, &shapes.jointTorus, &shapes.jointCubeA, &shapes.jointCubeB,
             &shapes.boneSprite, &shapes.transformSprite, &shapes.transLineSprite})
        shape->ReleaseGL();
    AppliedDisplayScale = 0.0; // nothing is built now: a later set-up builds the templates again
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        QOpenGLExtraFunctions* f = context->extraFunctions();
        for (TextureBuffer& tb : _TextureBuffers) {
            f->glDeleteTextures(1, &tb.texture);
            f->glDeleteBuffers(1, &tb.buffer);
        }
        // The glDelete calls ignore the name 0, so targets that were never created need no test.
        const GLuint textures[4] = {_OpaqueColorTex, _DepthTex, _AccumTex, _RevealageTex};
        f->glDeleteTextures(4, textures);
        f->glDeleteFramebuffers(1, &OITOpaqueFbo);
        f->glDeleteFramebuffers(1, &OITTransFbo);
        // The pairs hold pointers to the members so that the loop can zero the members themselves,
        // not copies.
        for (auto [fbo, tex] : {std::pair{&_MeshPickFbo, &_MeshPickDepthTex}, {&_DepthPrePassFbo, &_DepthPrePassTex}}) {
            f->glDeleteTextures(1, tex);
            f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            f->glDeleteFramebuffers(1, fbo);
            *fbo = 0;
            *tex = 0;
        }
    }
    _GizmoHandler.ReleaseGL();
    ClearRenderables();
    // A clear requested earlier has just been carried out; left set, the request would still be
    // pending after the next set-up.
    _ClearRenderablesRequested = false;
    for (QOpenGLShaderProgram** program :
         {&_BasicProgram, &_MainProgram, &_ShadowProgram, &_CubeMapProgram, &_ThickLineProgram, &_GhostProgram,
          &_InstancedProgram, &_CPInstancedProgram, &_InstancedLineProgram, &_TransGizmoProgram, &_OrientGizmoProgram,
          &_QuadProgram, &_CopyProgram, &_ComputeProgram}) {
        delete *program;
        *program = nullptr;
    }
    _MainStages = ProgramStageSwitch(); // its stages went with the main program
    delete _OrthoCamera;
    _OrthoCamera = nullptr;
    delete _CompositeSprite;
    _CompositeSprite = nullptr;
    delete _BlitSprite;
    _BlitSprite = nullptr;
    // Outside the context block on purpose: the names are forgotten even when no context was there
    // to delete them.
    OITOpaqueFbo = OITTransFbo = 0;
    _OpaqueColorTex = _DepthTex = _AccumTex = _RevealageTex = 0;
    _TextureBuffers = {};
    _KeyEditorRenderer.Release();
    _TickRenderer.Release();
    if (_Physics && _PhysicsThread) {
        // The thread may be waiting for the scene mutex that the caller holds: it is asked to stop
        // here and joined once the mutex is free.
        _Physics->RequestStop();
        _StoppedPhysics = std::move(_Physics);
        _StoppedPhysicsThread = std::move(_PhysicsThread);
    }
    // After the move above this pointer is already null; the reset matters only for physics
    // without a thread.
    _Physics.reset();
    _RendererInitialized = false;
    spdlog::info("RENDERER DE-INITIALIZED");
}

void TAVORenderer::ClearRenderables()
{
    std::cout << "ClearRenderables() - Checking GL Error\n";
    Common::CheckGLError();
    _GizmoHandler.ClearGizmos();
    // The renderables are deleted too: every holder forgets them first.
    const std::unordered_set<BaseRenderable*> all(_Renderables.begin(), _Renderables.end());
    // The raw list is emptied while the copy in the set still tells DestroyRenderables which
    // objects are going.
    _Renderables.clear();
    ++_RenderablesVersion;
    DestroyRenderables(all);
    // Destroys whatever the owning list still holds; from here no pointer taken from the old list
    // may be used.
    ownedRenderables.clear();
    _HoveredRenderable = nullptr;
    _JointRenderables.clear();
    _EffectorRenderables.clear();
    for (auto* ids : {&_SkeletonIDs, &_IKHandlerIDs, &_MeshIDs, &_LightIDs})
        ids->clear();
    for (QOpenGLTexture* texture : _ImageTextures) {
        // Unbinds the texture before its GL storage is destroyed.
        texture->release();
        texture->destroy();
        delete texture;
    }
    _ImageTextures.clear();
    _GhostRenderable.reset();
    // Emitted last, so directly connected slots find the lists already empty.
    emit clearedRenderables();
}

// The raw pointer must be read before the move, which leaves the unique_ptr null.
void TAVORenderer::AddRenderable(std::unique_ptr<BaseRenderable> renderable)
{
    _Renderables.push_back(renderable.get());
    ownedRenderables.push_back(std::move(renderable));
    ++_RenderablesVersion;
}

// Clears selection in two places that must agree: the display state of the renderables of the
// listed kinds, then the stored flag on the scene nodes.
void TAVORenderer::ClearSelection()
{
    FrameDemand::NoteChange();
    SceneGraph* graph = SceneGraph::GetInstance();
    RemoveRenderablesFromSelectionQueue();
    _EffectorsChanged = true;
    _GizmoHandler.ResetActiveState();
    static constexpr int kinds[] = {2, 3, 6, 10, 12, 16, 19, 27, 28, 29, 30, 34, 35, 36, 37};
    for (BaseRenderable* renderable : _Renderables)
        if (std::find(std::begin(kinds), std::end(kinds), renderable->GetObjectTypeId()) != std::end(kinds))
            renderable->SetSelection(false, false);
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Scene))) {
        SG::SGBaseNode* node = graph->GetSGNode(id);
        // Only nodes that are selected are written, so the others get no needless update.
        if (node && node->ValueOf<bool>("SelectedIn")) {
            node->SetValueOf("SelectedIn", false);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }
}

// The early return leaves the request flags as they are. With the camera changed and a stored path
// active, nothing is cleared now, but the change is still pending for a later call once the path
// flag drops.
void TAVORenderer::ResetSketch()
{
    // A pan or right drag (the reset request) or a camera jump, projection change or zoom (the
    // camera-changed flag) leaves the old stroke out of place; a stored camera path keeps it.
    if ((!_SketchResetPending && !_CameraChanged) || _StoredSplineChanged)
        return;
    _CameraChanged = false;
    if (_SketchLine)
        _SketchLine->Clear();
    SceneGraph* graph = SceneGraph::GetInstance();
    // A missing node gives null, which dynamic_cast passes through, so one test covers both a
    // missing node and one of another type.
    if (auto* spline = dynamic_cast<SG::SGSketchSpline*>(graph->GetSGNode(graph->GetDefaultSpline())))
        spline->ClearSketch();
    _SketchResetPending = false;
    if (SG::SGBaseNode* store = graph->GetSGNode(graph->GetDefaultCamStore())) {
        store->SetValueOf("StoredSplineUpdated", false);
        (void)store->ValueOf<bool>("ForceUpdate");
    }
}

// The list owns its objects through raw pointers. GL data goes first, then the object, and
// _CornerSphere is nulled together with the list, as in DeInitialize.
void TAVORenderer::ClearSolverRenderObjects()
{
    for (BaseRenderObject* object : _SolverRenderObjects) {
        object->ReleaseGL();
        delete object;
    }
    _SolverRenderObjects.clear();
    _CornerSphere = nullptr;
}

} // namespace TAVO::Renderer
