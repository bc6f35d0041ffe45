/*
 * Produces a frame of the 3D view while holding the scene mutex. Work arrives as flags and input
 * fields; Render consumes them step by step, changing the scene and its renderables, and then
 * draws. The passes paint into an offscreen opaque target, and a last copy puts that picture into
 * the window. One camera snapshot, taken before the input is handled, feeds the uniforms, the pick
 * and the passes. Order matters throughout: renderables are rebuilt before they are picked, meshes
 * skinned before they are drawn, and opaque things drawn before transparent ones. If no new
 * picture is wanted, the kept one is copied again.
 */
#include "renderer/core/TAVORenderer.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/utils/Geometry.h"
#include "core/utils/HighResTimer.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/GhostGlobalRenderable.h"
#include "renderer/renderables/ImageOverlayRenderable.h"
#include "renderer/renderables/PostureRenderables.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <mutex>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

QMatrix4x4 ToQMatrix(const Mat4x4& m)
{
    float values[16];
    // Narrowed to float in the same order: m.m[3] ends up in row 0, column 3.
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(m.m[i]);
    return QMatrix4x4(values); // row-major input: element (i, j) = m[i][j]
}

QVector4D ToQVector(const Color& c)
{
    return QVector4D(c.r, c.g, c.b, c.a);
}

// Binds the program, runs set, releases it.
template <class F>
void WithProgram(QOpenGLShaderProgram* program, F&& set)
{
    // The uniform calls act on the bound program, and release leaves none bound. Calls must
    // therefore not be nested: after an inner one, the outer one's remaining uniforms would have
    // no program to go to.
    program->bind();
    set(*program);
    program->release();
}

} // namespace

SGBaseNode* TAVORenderer::DefaultCameraNode()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* node = graph->GetSGNode(graph->GetDefaultCamera());
    // A default camera whose object is a camera shows that a camera node exists; only otherwise are
    // the nodes searched for one (a walk over every node).
    const bool camera = node && SG::ObjectModel::TypeOf(node->GetObject().get()) == ToInt(NodeType::Camera);
    // A default node whose object is no camera is still returned as long as some camera node
    // exists. Callers can't take a camera object for granted, which is why ReadFrameCamera tests
    // its cast.
    if (!node || (!camera && graph->GetUUIDsOfType(ToInt(NodeType::Camera)).empty()))
        return nullptr;
    return node;
}

TAVORenderer::FrameCamera TAVORenderer::ReadFrameCamera()
{
    FrameCamera cam;
    SGBaseNode* node = DefaultCameraNode();
    // Without a node the struct keeps its defaults. Code that casts rays tests cam.camera before
    // using it.
    if (!node)
        return cam;
    cam.nodeId = node->GetUUID();
    const Mat4x4 projection = node->ValueOf<Mat4x4>("ProjectionMatrixOut", Mat4x4());
    cam.view = node->ValueOf<Mat4x4>("ModelViewMatrixOut", Mat4x4());
    // Projection times view, so a point goes through the view first. Both matrices are the node's
    // outputs, while the eye, target and clip distances below come from the camera object.
    cam.mvp = projection.Multiply(cam.view);
    // The pointer owns nothing: it lasts as long as the scene keeps the camera object, so a
    // snapshot must not be held beyond the frame and its lock.
    cam.camera = dynamic_cast<SceneObj::Camera*>(node->GetObject().get());
    if (cam.camera) {
        cam.eye = cam.camera->GetEye();
        cam.center = cam.camera->GetTarget();
        cam.up = cam.camera->GetUp();
        cam.ortho = cam.camera->IsOrthographic();
        cam.zNear = static_cast<float>(cam.camera->GetNear());
        cam.zFar = static_cast<float>(cam.camera->GetFar());
    }
    return cam;
}

void TAVORenderer::Render()
{
    // The first GetInstance builds the default scene under the scene mutex: make sure it ran before
    // the frame takes that mutex.
    SceneGraph::GetInstance();
    // Declared before the lock, so that it runs once the frame has released the mutex.
    struct AfterFrame {
        TAVORenderer& renderer;
        // Joining a thread can take long. Done under the mutex, it would hold up everyone else
        // waiting for the scene, and would never end if that thread were itself waiting for the
        // mutex. The destructor also covers the early returns below.
        ~AfterFrame() { renderer.ReleaseStoppedPhysics(); }
    } afterFrame{*this};
    std::scoped_lock lock(GlobalSceneMutex);
    // exchange reads and clears in one step, so a request raised just after it stays up for the
    // next frame.
    if (_ClearTempEffectorNamesPending.exchange(false)) {
        _CreationNodeID.clear();
        _JointCreationID.clear();
        _TransformCreationID.clear();
    }
    ApplySceneReInitialized();
    ApplyStoredCameraView();
    const QSize requested = GetRequestedSize();
    // The new size is taken over here, inside the frame, so it can't change between two passes. A
    // request with a zero or negative side is ignored and the old size stays.
    if (requested.width() > 0 && requested.height() > 0 && requested != _Size)
        SetRendererSize(requested);
    // Set-up waits for the first frame because it needs the GL context current. The flag goes up
    // whatever Initialize achieved, so a failed set-up isn't repeated on each frame; the test
    // below then ends the frame.
    if (!RendererFirstFrameDone && !_OpenGLTooOld) {
        Initialize();
        RendererFirstFrameDone = true;
    }
    if (!_RendererInitialized)
        return;
    // Qt may draw into a framebuffer of its own instead of number 0, and it can change between
    // frames. It is asked for each time, before the clear and the final copy bind it.
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        defaultFramebuffer = context->defaultFramebufferObject();
    Common::HighResTimer timer;
    timer.Start();
    // A close is carried out inside a frame because GL calls need the current context. The signal
    // follows DeInitialize, so its receivers hear of it once the teardown has run.
    if (_CloseRequested) {
        DeInitialize();
        _CloseRequested = false;
        emit ClosingAndExiting();
        return;
    }
    // Both the kept and the new picture need this clear, since the final copy fills its own
    // viewport rectangle and no more of the window.
    ClearWindowToBackground();
    // Nothing it shows changed since the last frame: that frame's picture is shown again.
    if (_PictureKept && !FrameDemand::Wanted()) {
        RepresentLastPicture();
        return;
    }
    FrameDemand::FrameStarted();
    // Runs before the camera is read and the mouse handled, so that picking and dragging meet
    // renderables that match the scene.
    RunDeferredWork();

    const FrameCamera cam = ReadFrameCamera();
    if (_RefreshGizmo) {
        RemoveTempEffectorLines(cam.eye, cam.center, cam.up);
        RestoreRecruitmentLevels();
        _RefreshGizmo = false;
        _GizmoHandler.SetLocalSpace(_LocalGlobalGizmo);
    }
    // Copied once so that the passes agree on the style even if the setting changes while the
    // frame is drawn.
    _FrameWireframeStyle = _WireframeStyle.load();
    _FrameHeatMap = _ShowExtra || _WeightPaintMode;
    // Keeps those of the two optional paths that are not taken: if just MainOutlinePath is, the
    // mask leaves MainMeshMapsPath.
    const unsigned fragmentPathsOut = (MainOutlinePath | MainMeshMapsPath) & ~_MainStages.TakenFragmentPaths();
    _MainStages.Use({_FrameWireframeStyle != 0, _FrameHeatMap ? 0u : MainHeatMapPath, fragmentPathsOut});
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    SetFrameUniforms(cam, maxUnits);

    // While joints or transforms are being created, the click is neither picked nor cleared here.
    if (_ClickPickRequested && !_CreateJoints && !_CreateTrans)
        RunClickPick(cam);
    if (_BoxPickRequested) {
        BoxSelect(_PickBox[0], _PickBox[1], _PickBox[2], _PickBox[3]);
        _BoxPickRequested = false;
    }
    if (!_ManipulateCamera) {
        if (_CreateJoints)
            UpdateJointCreation();
        if (_CreateTrans)
            UpdateTransformCreation();
    }
    // Follows the pick, so a drag starts from the selection and gizmo state that this frame's
    // click left.
    RunMouseButtons(cam);

    if (_MouseCenterPressed)
        PanCamera();
    const bool left = _MouseLeftPressed, centre = _MouseCenterPressed;
    // The left and centre buttons count on the frame they go down, found by comparing with the
    // last frame's state; the right button counts for as long as it is held.
    if ((left && !_PrevMouseLeftPressed) || (centre && !_PrevMouseCenterPressed) || _MouseRightPressed ||
        _WheelMoved || _ScaleKeyEvent) {
        const int hovered = _HoveredRenderable ? _HoveredRenderable->GetObjectTypeId() : 0;
        // Pressing on a control point or tangent keeps the sketch, so that its curve can still be
        // edited. With nothing hovered the type is 0 and the sketch is reset.
        if (hovered != ToInt(NodeType::CP) && hovered != ToInt(NodeType::Tangent))
            ResetSketch();
    }
    // Stored after the comparison above; stored earlier, a press would never look new.
    _PrevMouseLeftPressed = left;
    _PrevMouseCenterPressed = centre;
    _WheelMoved = false;

    RunPerFrameRefresh();
    DrawScenePasses(cam);
    RunPhysicsStep();

    shapes.hitMarkerSphere.Draw();
    // closeDepth is changed for the sketch line alone. Uniforms stay in a program until
    // overwritten, so without the second loop the gizmos and ghosts would be drawn with this value
    // too.
    for (QOpenGLShaderProgram* program : {_MainProgram, _ThickLineProgram})
        WithProgram(program, [](QOpenGLShaderProgram& p) { p.setUniformValue("closeDepth", 0.05f); });
    _SketchLine->DrawThick(true);
    for (QOpenGLShaderProgram* program : {_MainProgram, _ThickLineProgram})
        WithProgram(program, [](QOpenGLShaderProgram& p) { p.setUniformValue("closeDepth", -1.0f); });
    // GL keeps an error until it is asked for, so this may stem from a call much earlier in the
    // frame. One call returns one error; further ones can stay for the next frame.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        spdlog::critical("Drawing GL ERROR: {0}", error);

    _GizmoHandler.SyncGizmos(_MainProgram, _Renderables, _SelectionMode, cam.eye, cam.center, cam.up, 1.0,
                             _LocalGlobalGizmo, _PressedAndHeld);
    _GizmoHandler.Draw(_MainProgram, cam.eye, cam.center, cam.up, cam.ortho);
    if (_GhostRenderable) {
        SceneGraph* graph = SceneGraph::GetInstance();
        if (SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
            settings && settings->ValueOf<bool>("GhostsVisible")) {
            // Blending is switched on for the ghosts alone and off again after them. The
            // transparent pass turns it on for itself.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            _GhostRenderable->Update(cam.eye, cam.center, cam.up, false, false);
            glDisable(GL_BLEND);
        }
    }

    DrawTransparentPass(cam);
    DrawScreenOverlays(cam);
    DrawCornerAxes(cam);
    FinalCopy(cam);
    // Set after the whole picture is finished, so the early returns above can't mark a half-drawn
    // one as kept. The projection kind is stored with it because the repeated copy needs it.
    _PictureKept = true;
    _PictureOrtho = cam.ortho;
    // Tells the frame demand whether something is still open, so the next call doesn't take the
    // kept picture while a request waits.
    FrameDemand::FrameEnded(WorkLeftForNextFrame());

    timer.Stop();
    const double elapsed = timer.Elapsed(3);
    // A running average in which the newest frame weighs one tenth: an average of 20 and a frame
    // of 30 give 20 - 2 + 3 = 21. Frames that repeat the kept picture don't enter it. The GPU may
    // still be working when the timer stops, so this is the time spent on this thread.
    _AvgFrameTimeMs = _AvgFrameTimeMs - _AvgFrameTimeMs / 10.0 + elapsed / 10.0;
    ++_FramesDrawn;
}

bool TAVORenderer::WorkLeftForNextFrame() const
{
    // Flags raised after their step ran, input still held, strokes and drags, running physics and
    // video overlays (their pictures move without the scene changing).
    const bool flags = _StructureChanged || _PoseChanged || _BindPoseChanged || _GhostsChanged || _PinsChanged ||
        _RefPosChanged || _MeshDataChanged || _EffectorsChanged || _OverlaysChanged || _OverlayAspectChanged ||
        _KeyEditorRedraw || _ClickPickRequested || _BoxPickRequested || _PhysicsStartRequested || _RefreshGizmo ||
        _ClearRenderablesRequested || _ResetRenderObjectsPending || _ScaleFactorPending || _WheelMoved;
    // The previous-button flags bring one more frame after a release. RunMouseButtons needs it, as
    // it finishes strokes and pending fits once the buttons are up.
    const bool input = _MouseLeftPressed || _MouseCenterPressed || _MouseRightPressed || _ScaleKeyEvent ||
        _PrevMouseLeftPressed || _PrevMouseCenterPressed;
    const bool overlays = std::any_of(_Renderables.begin(), _Renderables.end(),
                                      [](BaseRenderable* r) { return r->GetObjectTypeId() == ToInt(NodeType::ImageOverlay); });
    return flags || input || _Sketching || _PFIKPending || _PhysicsThread || overlays;
}

void TAVORenderer::RepresentLastPicture()
{
    // The state the final copy runs in at the end of a frame that draws.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // FinalCopy reads nothing but the projection kind from the camera, so the scene's camera isn't
    // read for a repeated picture.
    FrameCamera cam;
    cam.ortho = _PictureOrtho;
    FinalCopy(cam);
}

void TAVORenderer::RunDeferredWork()
{
    // The steps run from coarse to fine: a reset or clearing empties the old set before
    // UpdateRenderables fills it again, and the later steps work on the result.
    if (_ResetRenderObjectsPending.exchange(false))
        ResetRenderObjectsForNewScene();
    if (_ClearRenderablesRequested) {
        ClearRenderables();
        _ClearRenderablesRequested = false;
    }
    // Remembered because the flag is cleared before RefreshGhostRenderable needs to know of it.
    const bool structureChanged = _StructureChanged;
    if (_StructureChanged) {
        UpdateRenderables();
        _StructureChanged = false;
    }
    // Comes after the rebuild, so that objects added since the last frame have their renderables
    // when the selection is framed.
    if (_FramingPending.exchange(false))
        FrameSelection();
    if (_PinsChanged) {
        UpdatePinRenderables();
        _PinsChanged = false;
    }
    RefreshGhostRenderable(structureChanged);
    if (_RefPosChanged) {
        for (BaseRenderable* r : _Renderables)
            if (r->GetObjectTypeId() == ToInt(NodeType::RefPos))
                if (auto* postures = dynamic_cast<PosRenderables*>(r))
                    postures->RefreshPostures();
        _RefPosChanged = false;
    }
}

void TAVORenderer::RefreshGhostRenderable(bool structureChanged)
{
    // A changed set of meshes or skeleton joints needs new ghost copies and a new joint mapping, so a
    // deleted mesh stops drawing and a new one joins.
    const bool stale = _GhostRenderable && structureChanged && !_GhostRenderable->MatchesScene();
    // MatchesScene is asked here just after a structural change; otherwise the changed-ghosts flag
    // alone decides.
    if (!_GhostsChanged && !stale)
        return;
    const int skeletons =
        static_cast<int>(SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Skeleton)).size());
    // New copies are made when the number of skeletons differs, none exist yet or they no longer
    // fit the scene. In other cases the present ones stay and get new transforms.
    if (skeletons != _GhostSkeletonCount || !_GhostRenderable || !_GhostRenderable->MatchesScene()) {
        // Freed before the new object is built; assigning straight away would hold both sets of
        // copies at once.
        _GhostRenderable.reset();
        _GhostRenderable = std::make_unique<GhostGlobalRenderable>(_GhostProgram);
        _GhostRenderable->UpdateJointMapping();
    }
    _GhostRenderable->UpdateGhostTransforms();
    _GhostSkeletonCount = skeletons;
    _GhostsChanged = false;
}

void TAVORenderer::SetFrameUniforms(const FrameCamera& cam, int maxUnits)
{
    const QMatrix4x4 mvp = ToQMatrix(cam.mvp);
    const QMatrix4x4 mv = ToQMatrix(cam.view);
    // Two sizes are in use: _ScreenWidth by _ScreenHeight for the offscreen target, _Width by
    // _Height for the window area and the mouse.
    const QVector2D viewportSize(static_cast<float>(_ScreenWidth.load()), static_cast<float>(_ScreenHeight.load()));
    const float aspect = static_cast<float>(static_cast<double>(_Width) / _Height);
    // The mouse counts down from the top, the shader's coordinate up from the bottom: at height
    // 800, a mouse y of 200 becomes 0.75.
    const QVector2D brush(static_cast<float>(_MouseX) / _Width, 1.0f - static_cast<float>(_MouseY) / _Height);
    const int ortho = cam.ortho ? 1 : 0;
    // Uniforms keep their values between frames, and later steps change some of these: the
    // overlays and corner axes replace mvp, the transparent pass switches useshadowmap off, and
    // the final copy clears useOrtho. Writing them afresh here undoes that, so a uniform changed
    // for one pass needs its normal value in this list.
    WithProgram(_MainProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", mvp);
        p.setUniformValue("mv", mv);
        p.setUniformValue("wireframestyle", _FrameWireframeStyle);
        p.setUniformValue("closeDepth", -1.0f);
        p.setUniformValue("useOrtho", ortho);
        p.setUniformValue("showExtra", _FrameHeatMap && _ShowExtra ? 1 : 0);
        p.setUniformValue("uViewportSize", viewportSize);
        p.setUniformValue("isSkinning", 0);
        p.setUniformValue("dataSize", 2);
        // The data textures take the highest units, for example 31, 30 and 29 of 32. That keeps
        // them clear of units 0 and 1, which the composite uses for its pictures.
        p.setUniformValue("jointWTs_tex", maxUnits - 1);
        p.setUniformValue("bindMats_tex", maxUnits - 2);
        p.setUniformValue("jointData_tex", maxUnits - 3);
        p.setUniformValue("useshadowmap", 1);
        p.setUniformValue("rollShutter", 0);
        p.setUniformValue("freqangle", _FreqAngle);
        p.setUniformValue("transPass", 0);
        p.setUniformValue("edgeDetect", 0);
        p.setUniformValue("currentSize", static_cast<float>(RenderableDisplayScale));
        p.setUniformValue("useCurrentSize", 0);
    });
    for (QOpenGLShaderProgram* program : {_QuadProgram, _CopyProgram})
        WithProgram(program, [&](QOpenGLShaderProgram& p) {
            // A radius of 54 gives 0.05 whatever the window's height. The compute program takes
            // the same quotient times 3.2, here 0.16, so the drawn ring and the painted area grow
            // together; a change to one needs the other.
            p.setUniformValue("circlerad", _PixelRadius / 1080.0f);
            p.setUniformValue("circlewidth", 0.002f);
        });
    // A program that didn't link can't be bound, so its uniforms are left alone.
    if (_ComputeShaderLinked)
        WithProgram(_ComputeProgram, [&](QOpenGLShaderProgram& p) {
            p.setUniformValue("mvp", mvp);
            p.setUniformValue("mv", mv);
            p.setUniformValue("mousePos", brush);
            p.setUniformValue("radius", (_PixelRadius / 1080.0f) * 3.2f);
            p.setUniformValue("autoNormalize", _AutoNormalize ? 1 : 0);
            p.setUniformValue("throughAll", _ThroughAll ? 1 : 0);
            p.setUniformValue("aspect", aspect);
            p.setUniformValue("cameye", QVector3D(cam.eye.x, cam.eye.y, cam.eye.z));
            p.setUniformValue("camcenter", QVector3D(cam.center.x, cam.center.y, cam.center.z));
            p.setUniformValue("znear", cam.zNear);
            p.setUniformValue("zfar", cam.zFar);
            p.setUniformValue("maxWeight", _MaxWeight.load());
            p.setUniformValue("strength", _PaintStrength * 0.05f);
        });
    WithProgram(_BasicProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", mvp);
        p.setUniformValue("useOrtho", ortho);
        p.setUniformValue("closeDepth", -1.0f);
    });
    WithProgram(_ThickLineProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", mvp);
        p.setUniformValue("mv", mv);
        p.setUniformValue("Viewport", QVector2D(_Width, _Height));
        p.setUniformValue("useOrtho", ortho);
        p.setUniformValue("aspect", 1.0f);
    });
    WithProgram(_GhostProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", mvp);
        p.setUniformValue("closeDepth", -1.0f);
        p.setUniformValue("useOrtho", ortho);
        p.setUniformValue("isSkinning", 0);
        p.setUniformValue("ghostJointWTs_tex", maxUnits - 1);
        p.setUniformValue("bindMats_tex", maxUnits - 2);
    });
    WithProgram(_InstancedProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", mvp);
        p.setUniformValue("useOrtho", ortho);
        p.setUniformValue("renderBone", 0);
        p.setUniformValue("renderTransLine", 0);
        p.setUniformValue("closeDepth", -1.0f);
        p.setUniformValue("hoverColor", ToQVector(_HoverColor));
        p.setUniformValue("selectColor", ToQVector(_SelectColor));
        p.setUniformValue("recruitColor", ToQVector(_RecruitColor));
        p.setUniformValue("pinnedColor", ToQVector(_PinnedColor));
        p.setUniformValue("animatedColor", ToQVector(_AnimatedColor));
    });
    for (QOpenGLShaderProgram* program : {_TransGizmoProgram, _OrientGizmoProgram})
        WithProgram(program, [&](QOpenGLShaderProgram& p) {
            p.setUniformValue("mvp", mvp);
            p.setUniformValue("useOrtho", ortho);
            p.setUniformValue("closeDepth", -1.0f);
            p.setUniformValue("hoverColor", ToQVector(_HoverColor));
            p.setUniformValue("selectColor", ToQVector(_SelectColor));
        });
}

void TAVORenderer::RunClickPick(const FrameCamera& cam)
{
    // Every camera keeps its view as the base of a gesture; the pick itself runs once, with the
    // default camera's ray (once per camera, a later camera's miss would undo an earlier hit).
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Camera))) {
        if (SGBaseNode* node = graph->GetSGNode(id)) {
            // The value read next is dropped; the read is made for its effect on the node, right
            // after the request is set.
            node->SetValueOf("StashCurrentView", true);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }
    // Cleared before the exits below, so a click used by a gizmo or by painting is spent and isn't
    // picked again in the next frame.
    _ClickPickRequested = false;
    if (!cam.camera || _ManipulateCamera || _SketchMode)
        return;
    cam.camera->ComputePickRay(_MouseX, _MouseY, _Width, _Height);
    const Vec3 origin = cam.camera->GetPickRayOrigin(_MouseX, _MouseY, _Width, _Height);
    const Vec3 direction = cam.camera->GetPickRayDirection(_MouseX, _MouseY, _Width, _Height);
    // The gizmo is tried first: a handle wins over an object behind it, and the selection stays as
    // it is.
    if (_GizmoHandler.PressHitTest(_SelectionMode, origin, direction))
        return;
    // While painting weights (Control not held) a press paints: it neither picks nor clears the
    // joint being painted.
    if (_WeightPaintMode && !_ControlInWeightMode)
        return;
    const bool picked = PickUnderMouse(origin, direction);
    // A click on nothing empties the selection, except during multiple selection, where a miss
    // must not lose what was gathered.
    if (!picked && !_MultipleSelection) {
        emit pickedNothing();
        _GizmoHandler.MarkActivePressed();
        ClearSelection();
        emit graph->UpdateGUISignal(false);
        if (!_ManipulateCamera)
            emit graph->UpdateACsSignal(false);
    }
}

void TAVORenderer::RunMouseButtons(const FrameCamera& cam)
{
    // Below, the left button serves the first tool that applies: camera, sketch, 3D gizmo, 2D
    // gizmo, then the brush. The returns keep one press from driving two of them; the overlay
    // tools alone run ahead of that choice. The right button just paints, and the work after a
    // release comes last.
    const bool paintAllowed = _WeightPaintMode && !_SketchMode && !_MultipleSelection && !_ControlInWeightMode;
    if (_MouseLeftPressed) {
        RunOverlayTools();
        if (_ManipulateCamera) {
            TiltCamera();
            return;
        }
        if (_SketchMode) {
            if (_MouseMoved && !_MultipleSelection && !_CreateJoints && !_CreateTrans &&
                !_GizmoHandler.GetActiveTranslate3D() && !_GizmoHandler.GetActiveOrient3D()) {
                const int hovered = _HoveredRenderable ? _HoveredRenderable->GetObjectTypeId() : 0;
                if (hovered != ToInt(NodeType::CP) && hovered != ToInt(NodeType::Tangent)) {
                    AddSketchSample();
                    _Sketching = true;
                    // Tells FinishSketch what the release ends: false for a newly drawn stroke,
                    // true, set in the 2D gizmo branch, for moved control points. A waiting
                    // trajectory fit is dropped when a stroke begins.
                    _SketchKind = false;
                    _PFIKPending = false;
                }
            }
            return;
        }
        if (_GizmoHandler.GetActiveTranslate3D() || _GizmoHandler.GetActiveOrient3D() || _GizmoHandler.GetActiveScale3D()) {
            if (!_IKFKGizmoMode) {
                // The temporary effectors are made once, before the first movement of the drag,
                // and the flag keeps later frames from making them again. Scaling needs none.
                if (_RefreshTempEffector && !_GizmoHandler.GetActiveScale3D()) {
                    MakeTempEffectors();
                    AddTempEffectorLines(cam.eye, cam.center, cam.up);
                    _RefreshTempEffector = false;
                }
                if (!_MultipleSelection) {
                    _GizmoHandler.Drag(cam.nodeId, _MouseX, _MouseY, _Width, _Height, _IKFKGizmoMode);
                    // The solver is asked for in this mode alone; in the other branch the drag
                    // moves its target without a run.
                    RequestIKRun();
                }
            } else if (!_MultipleSelection) {
                _GizmoHandler.Drag(cam.nodeId, _MouseX, _MouseY, _Width, _Height, _IKFKGizmoMode);
            }
            _PoseChanged = true;
            // Worked out anew on each frame of the drag, while the fit itself waits for the
            // release.
            _PFIKPending = AnyTrajectoryControlPointsChanged();
            PackControlPointTransforms(true);
            return;
        }
        if (_GizmoHandler.GetActiveTranslate2D()) {
            _GizmoHandler.Drag(cam.nodeId, _MouseX, _MouseY, _Width, _Height, _IKFKGizmoMode);
            PackControlPointTransforms(false);
            _Sketching = true;
            _SketchKind = true;
            return;
        }
        if (paintAllowed) {
            std::cout << "Painting Weights\n";
            PaintWeights();
        }
        return;
    }
    if (_MouseRightPressed) {
        if (paintAllowed) {
            std::cout << "Painting Weights right down\n";
            PaintWeights();
        }
        return;
    }
    // Reached with neither the left nor the right button down, so a stroke ends on the first such
    // frame. The store point is created after FinishSketch has changed the scene, and clearing the
    // flag keeps this to once per stroke.
    if (_Sketching) {
        FinishSketch(_SketchKind);
        PackControlPointTransforms(true);
        PackControlPointTransforms(false);
        RequestIKRun();
        SceneGraph::GetInstance()->CreateStorePoint();
        emit FinishedSketching();
        _Sketching = false;
    }
    if (_PFIKPending) {
        spdlog::warn("Need to Perform PFIK NOW");
        // The ghosts are refreshed before the fit. Both run in the frame after the drag rather
        // than on each mouse move.
        UpdateGhostsAfterIK();
        FitTrajectoryControlPoints();
        PackControlPointTransforms(true);
        PackControlPointTransforms(false);
        _PFIKPending = false;
    }
    // Not reached while the left or right button is down, so during a drag the gizmo leads and
    // isn't reset to its object.
    _GizmoHandler.FollowObjects();
}

void TAVORenderer::RunPerFrameRefresh()
{
    if (_MeshDataChanged) {
        RefreshMeshData();
        _MeshDataChanged = false;
    }
    // Both sets are packed again when the renderables changed; the draws later in this frame would
    // otherwise use the old transforms.
    if (SyncSplineControlPointRenderables()) {
        PackControlPointTransforms(true);
        PackControlPointTransforms(false);
    }
    if (_ScaleFactorPending) {
        // Factors multiply: two steps of 1.1 scale a size of 1.0 to 1.21. The pending factor
        // returns to 1.0 so that the next request doesn't apply this one again.
        RenderableDisplayScale *= _PendingScaleFactor;
        _ScaleFactorPending = false;
        _PendingScaleFactor = 1.0;
    }
    UpdateHover();
    // Hands changed light colours to the light renderables, so it runs before the light uniforms
    // are written.
    UpdateRenderableStates();
    SetLightUniforms();
    // Taken before drawing: a request the interface raises meanwhile (a new view) stays for the next frame.
    if (_KeyEditorRedraw.exchange(false)) {
        _KeyEditorRenderer.Render();
        // The ticks stand at the key positions gathered by the key editor's Render, so that has to
        // run first; swapped, they would show the previous keys.
        _TickRenderer.Render(_KeyEditorRenderer.GetKeyPositions());
        ++_PicturesDrawn;
    }
}

bool TAVORenderer::ViewSetting(const char* name)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    // Without a settings node the answer is false, so the ground grid stays hidden.
    return settings && settings->ValueOf<bool>(name);
}

void TAVORenderer::DrawScenePasses(const FrameCamera& cam)
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The transparent pass turns depth writes off, and a depth clear obeys that mask. Left off,
    // the clears below would keep the last frame's depth.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    // A fragment that passes both tests writes 1, as far as the stencil write mask allows, and
    // pixels already holding 1 are refused.
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    WithProgram(_ThickLineProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", ToQMatrix(cam.mvp));
        p.setUniformValue("useOrtho", cam.ortho ? 1 : 0);
        p.setUniformValue("Viewport", QVector2D(_Width, _Height));
        p.setUniformValue("closeDepth", -1.0f);
    });
    // Only selected meshes draw into the pre-pass target, and only their outlines read it: with none
    // to draw and the target still holding its last clear, clearing it again would change nothing.
    const bool prePassDraws = AnyShownMeshEntry(OpaqueMeshes, true) || AnyShownMeshEntry(LateMeshes, true);
    if (prePassDraws || !_DepthPrePassBlank) {
        glBindFramebuffer(GL_FRAMEBUFFER, _DepthPrePassFbo);
        glViewport(0, 0, _DepthPrePassWidth, _DepthPrePassHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawMeshDepth(OpaqueMeshes);
        DrawMeshDepth(LateMeshes);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Blank means cleared with nothing drawn since. The last frame with a selected mesh leaves
        // this false, so when the selection goes one more clear removes its depth.
        _DepthPrePassBlank = !prePassDraws;
    }

    // The pre-pass above may have set black and its own viewport size, so the clear colour and the
    // viewport are given again for this target.
    glClearColor(_BackgroundColor.r, _BackgroundColor.g, _BackgroundColor.b, _BackgroundColor.a);
    glBindFramebuffer(GL_FRAMEBUFFER, OITOpaqueFbo);
    glViewport(0, 0, static_cast<int>(_ScreenWidth.load()), static_cast<int>(_ScreenHeight.load()));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    _GroundGrid->SetVisible(ViewSetting("GroundVisible"));
    _GroundGrid->Draw();
    // Done right before the meshes are drawn, so a pose changed by this frame's drag or sketch
    // already shows in this picture.
    if (_PoseChanged) {
        UpdateMeshSkinning();
        _PoseChanged = false;
    }
    if (_BindPoseChanged) {
        UpdateMeshBindMatrices();
        _BindPoseChanged = false;
    }
    DrawMeshes(0);
    // A tiled software rasteriser (llvmpipe) starts on a pass only when it is flushed: flushed here,
    // it draws the ground and the meshes while this thread records the joints and helpers.
    glFlush();
    DrawSceneRenderables();
    // Blending mixes with what is already in the target, so these helpers follow the ground, the
    // meshes and the opaque renderables.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawControlPoints(true);
    DrawTangents(true);
    DrawControlPoints(false);
    DrawTangents(false);
    DrawJoints();
    DrawBones();
    DrawTransforms();
    DrawTransformLines();
    DrawMeshes(2);
}

void TAVORenderer::RunPhysicsStep()
{
    if (_PhysicsStartRequested) {
        // A second start while the simulation runs would replace a running thread: skip it.
        if (_Physics && !_PhysicsThread) {
            _Physics->Init();
            const auto skeletons = SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Skeleton));
            if (!skeletons.empty()) {
                std::cout << "ADDING SKELETON TO PHYSICS\n";
                // Just the first skeleton found joins the simulation. With none in the scene the
                // thread is started all the same.
                _Physics->AddSkeleton(skeletons.front(), 2);
                std::cout << "DONE ADDING SKELETON TO PHYSICS\n";
            }
            try {
                // The thread holds a plain pointer to the simulation, so _Physics must live until
                // the thread is joined.
                _PhysicsThread = std::make_unique<std::thread>([physics = _Physics.get()] { physics->SimulateThread(); });
            } catch (const std::system_error& e) {
                // If no thread could be made, _PhysicsThread stays null. Shutdown follows the Init
                // above, and a later request can try again.
                spdlog::critical("Cannot start the physics thread: {}", e.what());
                _Physics->Shutdown();
            }
        }
        // The request is spent even if there is no simulation or one is already running; it
        // doesn't wait for the next chance.
        _PhysicsStartRequested = false;
    }
    if (_Physics && _PhysicsThread && _Physics->GetSelectedOrSimulationDone()) {
        try {
            // Joined first, because Shutdown must not run under a thread still inside the
            // simulation. Resetting the pointer afterwards lets a new start through.
            if (_PhysicsThread->joinable())
                _PhysicsThread->join();
        } catch (const std::system_error& e) {
            spdlog::critical("Cannot join the physics thread: {}", e.what());
        }
        _Physics->Shutdown();
        _PhysicsThread.reset();
    }
}

void TAVORenderer::ReleaseStoppedPhysics()
{
    // Thread before simulation: the thread works through a plain pointer to the object that is
    // shut down and freed below. With neither set, as after an ordinary frame, nothing happens.
    if (_StoppedPhysicsThread) {
        try {
            if (_StoppedPhysicsThread->joinable())
                _StoppedPhysicsThread->join();
        } catch (const std::system_error& e) {
            spdlog::critical("Cannot join the physics thread: {}", e.what());
        }
        _StoppedPhysicsThread.reset();
    }
    if (_StoppedPhysics) {
        _StoppedPhysics->Shutdown();
        _StoppedPhysics.reset();
    }
}

void TAVORenderer::DrawTransparentPass(const FrameCamera& cam)
{
    (void)cam;
    // Layers behind one another must both count, whatever order they are drawn in, so they are
    // tested against the depth but don't write it.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Without a transparent fragment the revealage stays 1 everywhere and the composite discards
    // every pixel (its brush ring included): the accumulation and the composite would change nothing.
    // The state they leave is set all the same.
    const bool transparentShown = AnyShownMeshEntry(TransparentMeshes, false);
    if (transparentShown) {
        glBindFramebuffer(GL_FRAMEBUFFER, OITTransFbo);
        // Buffer 1 sums the layers, starting from 0. Buffer 2 is multiplied by one minus each
        // layer's value, starting from 1: two layers of 0.5 leave 0.25, the share of the
        // background that still shows.
        glBlendFunci(1, GL_ONE, GL_ONE);
        glBlendFunci(2, GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glBlendEquation(GL_FUNC_ADD);
        const GLfloat zero[4] = {0, 0, 0, 0};
        const GLfloat one[4] = {1, 1, 1, 1};
        glClearBufferfv(GL_COLOR, 1, zero);
        glClearBufferfv(GL_COLOR, 2, one);
        WithProgram(_MainProgram, [](QOpenGLShaderProgram& p) { p.setUniformValue("transPass", 1); });
        DrawMeshes(TransparentMeshes);
        // Put back at once, as the same program draws the overlays and corner axes later.
        WithProgram(_MainProgram, [](QOpenGLShaderProgram& p) { p.setUniformValue("transPass", 0); });
    } else {
        glBlendEquation(GL_FUNC_ADD);
    }

    // From here on depth no longer decides: overlays drawn later cover earlier ones.
    // DrawScenePasses returns to GL_LESS in the next frame.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_BLEND);
    // The call without an index sets the blend factors of all draw buffers, which also ends the
    // separate ones of the accumulation.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindFramebuffer(GL_FRAMEBUFFER, OITOpaqueFbo);
    // Hides the brush ring while the mouse serves something other than painting.
    const bool showCircle = !(_ControlInWeightMode || _ManipulateCamera || _MouseCenterPressed ||
                              _MultipleSelection || _SketchMode);
    WithProgram(_QuadProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("accumTexture", 0);
        p.setUniformValue("revealageTexture", 1);
    });
    // The copy into the window draws with the ring settings given here.
    for (QOpenGLShaderProgram* program : {_QuadProgram, _CopyProgram})
        WithProgram(program, [&](QOpenGLShaderProgram& p) {
            p.setUniformValue("weightPaintingMode", _WeightPaintMode ? 1 : 0);
            p.setUniformValue("aspect", static_cast<float>(static_cast<double>(_Width) / _Height));
            p.setUniformValue("mousePos", QVector2D(static_cast<float>(_MouseX) / _Width,
                                                    1.0f - static_cast<float>(_MouseY) / _Height));
            p.setUniformValue("showCircle", showCircle ? 1 : 0);
        });
    if (transparentShown) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _AccumTex);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, _RevealageTex);
        WithProgram(_QuadProgram, [](QOpenGLShaderProgram& p) { p.setUniformValue("compositePass", 1); });
        // No texture id is passed, since the composite reads two textures, bound by hand to units
        // 0 and 1 just above.
        _CompositeSprite->DrawTextured(-1);
        WithProgram(_QuadProgram, [](QOpenGLShaderProgram& p) { p.setUniformValue("compositePass", 0); });
    }
    // The next transparent pass renders into these textures again; still bound for reading, they
    // could be sampled while being written. Unit 0 is left active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    WithProgram(_MainProgram, [](QOpenGLShaderProgram& p) {
        // The overlays and corner axes are drawn without the shadow map; SetFrameUniforms turns it
        // on again for the next scene.
        p.setUniformValue("useshadowmap", 0);
        p.setUniformValue("usecubemap", 0);
        p.setUniformValue("cubemap", 0);
    });
}

void TAVORenderer::RunOverlayTools()
{
    const int mode = _SelectionMode;
    // Leaves for modes without an overlay tool, and for an empty window before the divisions
    // below.
    if (mode < 3 || mode > 6 || _Width <= 0 || _Height <= 0)
        return;
    const double x = static_cast<double>(_MouseX) / _Width, y = static_cast<double>(_MouseY) / _Height;
    // Measured from the press and not from the last frame, so each call gives the whole movement
    // and rounding doesn't add up. With width 1000, a drag from 200 to 450 gives 0.25, or a scale
    // of 1.25. Upward movement counts as positive, unlike the pencil's y, which runs down.
    const double dx = static_cast<double>(_MouseX - _PressX) / _Width;
    const double dy = static_cast<double>(_PressY - _MouseY) / _Height;
    const double aspect = static_cast<double>(_Width) / _Height;
    for (BaseRenderable* r : _Renderables) {
        auto* overlay = r->GetObjectTypeId() == ToInt(NodeType::ImageOverlay) ? dynamic_cast<ImageOverlayRenderable*>(r)
                                                                              : nullptr;
        if (!overlay)
            continue;
        switch (mode) {
        case 3: overlay->PencilAt(x, y); break;
        case 4: overlay->EraserAt(x, y); break;
        case 5: overlay->MoveFromStash(dx, dy, aspect); break;
        default: overlay->ScaleFromStash(dx + 1.0, dy + 1.0, aspect); break;
        }
    }
}

void TAVORenderer::DrawScreenOverlays(const FrameCamera& cam)
{
    (void)cam;
    // The opaque target is still bound from the transparent pass, so overlays and corner axes
    // become part of the kept picture.
    glViewport(0, 0, static_cast<int>(_ScreenWidth.load()), static_cast<int>(_ScreenHeight.load()));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    const float aspect = static_cast<float>(static_cast<double>(_Width) / _Height);
    // The overlays get a fixed camera on the z axis, so they keep their place when the scene's
    // camera moves. It is set again each frame to follow the window's aspect.
    _OrthoCamera->SetOrthographic(aspect, 0.025, 100);
    _OrthoCamera->LookAt(Vec3(0, 0, 1), Vec3(0, 0, 0), Vec3(0, 1, 0));
    const Mat4x4 mvp = _OrthoCamera->GetProjectionMatrix().Multiply(_OrthoCamera->GetViewMatrix());
    WithProgram(_MainProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", ToQMatrix(mvp));
        p.setUniformValue("wireframestyle", _FrameWireframeStyle);
        p.setUniformValue("closeDepth", -1.0f);
        p.setUniformValue("uViewportSize",
                          QVector2D(static_cast<float>(_ScreenWidth.load()), static_cast<float>(_ScreenHeight.load())));
    });
    for (BaseRenderable* r : _Renderables) {
        auto* overlay = r->GetObjectTypeId() == ToInt(NodeType::ImageOverlay) ? dynamic_cast<ImageOverlayRenderable*>(r)
                                                                              : nullptr;
        if (!overlay)
            continue;
        SGBaseNode* node = r->Node();
        if (!node || node->ValueOf<bool>("IsInViewport"))
            continue; // drawn in the scene by the per-renderable update
        // Both flags are tested for each overlay and cleared after the loop; cleared inside it,
        // the change would reach the first overlay alone.
        if (_OverlayAspectChanged)
            overlay->SetAspect(aspect);
        if (_OverlaysChanged) {
            overlay->UpdateImage();
            overlay->RefreshRenderObject();
        }
        overlay->Update(Vec3(), Vec3(), Vec3(), false, false);
    }
    _OverlayAspectChanged = false;
    _OverlaysChanged = false;
}

void TAVORenderer::DrawCornerAxes(const FrameCamera& cam)
{
    const Vec3 viewDir = cam.eye.Subtract(cam.center);
    const double screenW = _ScreenWidth, screenH = _ScreenHeight;
    const float w = static_cast<float>(screenW / 17.0), h = static_cast<float>(screenH / 17.0);
    // A target of 1700 by 850 gives a viewport of 100 by 50 at (-21, 21): the negative x pushes it
    // partly past the left edge.
    glViewport(static_cast<int>(-screenH / 40.0), static_cast<int>(screenH / 40.0), static_cast<int>(w),
               static_cast<int>(h));
    SceneObj::Camera corner("CamNew");
    corner.SetPerspective(40.0, w / h, 0.1, 2000.0);
    // Looks at the origin from the main camera's side with the same up vector, so the axes turn
    // with the view but don't shift when it pans.
    corner.LookAt(viewDir.Scale(0.5), Vec3(0, 0, 0), cam.up);
    const Mat4x4 mvp = corner.GetProjectionMatrix().Multiply(corner.GetViewMatrix());
    WithProgram(_MainProgram, [&](QOpenGLShaderProgram& p) {
        p.setUniformValue("mvp", ToQMatrix(mvp));
        p.setUniformValue("wireframestyle", _FrameWireframeStyle);
        p.setUniformValue("closeDepth", -1.0f);
        p.setUniformValue("uViewportSize", QVector2D(w, h));
    });
    for (SimpleRenderable* axis : _OrientCubeRenderables)
        axis->Update(Vec3(0, 0, 0), viewDir, cam.up, true, false);
}

void TAVORenderer::ClearWindowToBackground()
{
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    // A clear obeys the scissor box and the colour mask, and Qt Quick may have left either set;
    // the window would then be cleared in part.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(_BackgroundColor.r, _BackgroundColor.g, _BackgroundColor.b, _BackgroundColor.a);
    // Only the colour: the copy neither tests nor writes depth or stencil. (The program's windows
    // have neither; where a target has them they keep the clear Qt Quick gave them, and clearing the
    // depth alone would read and write every sample to keep the stencil.)
    glClear(GL_COLOR_BUFFER_BIT);
}

void TAVORenderer::FinalCopy(const FrameCamera& cam)
{
    // SetFrameUniforms writes these again at the start of the next drawn frame.
    WithProgram(_MainProgram, [](QOpenGLShaderProgram& p) { p.setUniformValue("useOrtho", 0); });
    WithProgram(_ThickLineProgram, [](QOpenGLShaderProgram& p) { p.setUniformValue("useOrtho", 0); });
    WithProgram(_BasicProgram, [&](QOpenGLShaderProgram& p) { p.setUniformValue("useOrtho", cam.ortho ? 1 : 0); });
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    // In window pixels, unlike the passes before, so the copy also scales if the offscreen target
    // has another size.
    glViewport(_ViewportX, _ViewportY, _Width, _Height);
    // The copy replaces every pixel of a cleared target with an opaque one, so blending, the depth
    // and the stencil test cannot change what it writes; at the window's 4 samples each costs per
    // sample. They are left as they were for what draws after the copy. (Multisampling stays: along
    // the quad's diagonal the resolved pixels take both triangles' colours.)
    const bool blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST), stencil = glIsEnabled(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    _BlitSprite->DrawTextured(static_cast<int>(_OpaqueColorTex));
    for (const auto& [capability, enabled] : {std::pair{GLenum(GL_BLEND), blend}, std::pair{GLenum(GL_DEPTH_TEST), depth},
                                             std::pair{GLenum(GL_STENCIL_TEST), stencil}})
        if (enabled)
            glEnable(capability);
}

void TAVORenderer::AddSketchSample()
{
    ResetSketch();
    // A mouse that hasn't moved since the last sample adds no point, which keeps doubled points
    // out of the stroke.
    if (_MouseX == _LastSketchX && _MouseY == _LastSketchY)
        return;
    const FrameCamera cam = ReadFrameCamera();
    if (!cam.camera)
        return;
    Vec3 d = cam.eye.Subtract(cam.center);
    d.Normalize();
    // The stroke lies on a plane facing the camera, one unit beyond the near distance: a near of
    // 0.1 puts it 1.1 in front of the eye, where it isn't clipped. The sample is the point at
    // which the mouse ray meets that plane.
    const Vec3 q = cam.eye.Subtract(d.Scale(cam.camera->GetNear() + 1.0));
    Vec3 normal = cam.eye.Subtract(q);
    normal.Normalize();
    const Vec3 origin = cam.camera->GetPickRayOrigin(_MouseX, _MouseY, _Width, _Height);
    const Vec3 direction = cam.camera->GetPickRayDirection(_MouseX, _MouseY, _Width, _Height);
    const double t = Common::RayPlaneIntersection(q, normal, origin, direction);
    _SketchLine->SetVisible(true);
    _SketchLine->AddPoint(origin.Add(direction.Scale(t)));
    _LastSketchX = _MouseX;
    _LastSketchY = _MouseY;
}

void TAVORenderer::FinishSketch(bool kind)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    // Without a skeleton there is nothing to pose, so the stroke isn't handed on; the caller still
    // ends the sketch.
    if (graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)).empty())
        return;
    // A new stroke has to reach the spline before the solver is updated below. When control points
    // were moved there is no new stroke to hand over, and CPsChanged tells the solver so.
    if (!kind) {
        _SketchLine->SetVisible(false);
        if (auto* spline = dynamic_cast<SG::SGSketchSpline*>(graph->GetSGNode(graph->GetDefaultSpline()))) {
            spline->SetStroke(_SketchLine->GetPoints());
            (void)spline->ValueOf<bool>("ForceUpdate");
        }
        if (SGBaseNode* store = graph->GetSGNode(graph->GetDefaultCamStore())) {
            store->SetValueOf("StoredSplineUpdated", true);
            (void)store->ValueOf<bool>("ForceUpdate");
        }
    }
    if (SGBaseNode* solver = graph->GetSGNode(graph->GetDefaultSketchSolver())) {
        solver->SetValueOf<std::string>("Spline", graph->GetDefaultSpline());
        solver->SetValueOf("CPsChanged", kind);
        // The objects of the previous solve are removed before the solver is given the same
        // container and updated; otherwise they would remain beside the new ones.
        ClearSolverRenderObjects();
        if (auto* node = dynamic_cast<SG::SGSketchSolver*>(solver))
            if (Sketch::SketchSolver* sketch = node->GetSketchSolver())
                sketch->SetRenderContext(&_SolverRenderObjects, _MainProgram, _ThickLineProgram);
        (void)solver->ValueOf<bool>("ForceUpdate");
    }
    // Has the meshes skinned again later in this same frame, so they follow the solved pose.
    _PoseChanged = true;
}

} // namespace TAVO::Renderer
