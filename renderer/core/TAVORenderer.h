#pragma once
// TAVORenderer: the one OpenGL 4.3 renderer of the 3D viewport. It owns every GPU resource of the
// viewport (programs, frame buffers, texture buffers, icon textures, the instanced shape templates),
// the renderables standing for scene-graph nodes, and everything other threads leave for the next
// frame (deferred-work flags, mouse and key state, modes and settings).
//
// Threads and locking:
// - Render (the frame), Initialize, DeInitialize, SetRendererSize and SetRendererXY run on the Qt
//   Quick render thread with the viewport's context current. Render holds GlobalSceneMutex from its
//   first step to its end; nothing it calls takes that mutex again.
// - The setters, flag setters and slots run on the GUI thread (or a worker holding the scene mutex).
//   They do no GL work: single values are atomics; ApplyZoomKeys and ReleaseScaleKeys take the scene
//   mutex themselves. The switches that walk the renderable list (SetShowMapping, SetShowMirroring,
//   SetWeightPaintMode) expect their caller to hold the scene mutex (the controller's commands);
//   SGReInitialized stores flags and leaves the renderables and templates to the next frame.
// - The construction makes no GL call and logs nothing.
//
// Subsystems that are not built yet are reached through no-op hooks (gizmos, key editor and timeline
// ticks, physics, the controller's ghost refresh) or through the steps in RendererLaterSteps.cpp.
#include "core/curves/CurveKeys.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/records/Color.h"
#include "renderer/core/FrameDemand.h"
#include "renderer/core/RendererCompanions.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/PolyLine.h"
#include "renderer/objects/ProgramStageSwitch.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/objects/Sphere.h"
#include "renderer/renderables/CurveHandles.h"

#include <QObject>
#include <QOpenGLExtraFunctions>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QOpenGLShaderProgram;
class QOpenGLTexture;
class QPixmap;

namespace TAVO::SceneObj {
class Camera;
}
namespace TAVO::SG {
class SGBaseNode;
class SGBaseAttribute;
}

namespace TAVO::Renderer {

using Math::Mat4x4;
using Math::Vec3;
using TAVO::Color;

class BaseRenderable;
class GhostGlobalRenderable;
class HollowRenderable;
class MeshRenderable;
class MeshRenderObject;
class RetargeterRenderable;
class SimpleRenderable;
class TrajectoryRenderable;

// The flag that Render ran Initialize, GLFunctionsResolved that SetRendererSize resolved the GL
// functions, and the display size the instanced templates were last built for (process-wide).
extern std::atomic<bool> RendererFirstFrameDone;
extern std::atomic<bool> GLFunctionsResolved;
extern double AppliedDisplayScale;

// A GL buffer object and the RGBA32F buffer texture over it.
struct TextureBuffer {
    GLuint buffer = 0;
    GLuint texture = 0;
};

// The instanced shape templates, in the order ReInitAllInstancedRenderObjects builds them.
struct InstancedShapes {
    Torus jointTorus;
    Cube jointCubeA;
    Cube jointCubeB;
    Sprite boneSprite;
    Sphere hitMarkerSphere;
    Sprite effectorSprite;
    Torus cpTorus;
    Sphere cpSphere;
    Torus tangentTorus;
    Cube tangentCubeA;
    Cube tangentCubeB;
    Sprite transformSprite;
    Sprite transLineSprite;
};

class TAVORenderer : public QObject, protected QOpenGLExtraFunctions {
    Q_OBJECT
public:
    TAVORenderer();
    ~TAVORenderer() override;

    // ---- Life cycle (render thread, context current) ----
    // One frame (see RendererFrame.cpp); the first call runs Initialize.
    void Render();
    // First-frame GPU set-up; ends early (logged) when a shader group cannot be read.
    void Initialize();
    // Releases every GPU object; the renderer is then closed.
    void DeInitialize();
    void ClearRenderables();
    // Deselects every renderable and scene node (scene mutex held by the caller).
    void ClearSelection();
    void ResetSketch();
    void ClearSolverRenderObjects();
    // The first call resolves the GL functions and checks for OpenGL 4.3; a lower version logs, asks
    // the application to quit, and keeps Initialize from ever running.
    void SetRendererSize(QSize size);
    void SetRendererXY(double x, double y);
    // The viewport's size in device pixels as the shell measures it (any thread); the next frame
    // applies a changed size through SetRendererSize.
    void RequestRendererSize(int width, int height)
    {
        _RequestedWidth = width;
        _RequestedHeight = height;
    }
    QSize GetRequestedSize() const { return QSize(_RequestedWidth, _RequestedHeight); }
    // Every camera's "Aspect" follows the viewport's size (the requested one once the shell handed it
    // over). The caller holds the scene mutex.
    void UpdateCameraAspect();
    // Frames drawn since start (the renderer initialised), counted at each frame's end.
    int FramesDrawn() const { return _FramesDrawn; }
    // Frames since start that drew the key-editor and timeline-tick pictures anew.
    int PicturesDrawn() const { return _PicturesDrawn; }
    // Where the shader groups are read from (":/Shaders/" by default; tests point it elsewhere).
    void SetShaderRoot(QString root) { shaderRoot = std::move(root); }

    // ---- Controller-facing setters (GUI thread) ----
    // The two colour setters take GlobalSceneMutex: the caller must not hold it.
    void SetBackgroundColor(float r, float g, float b, float a);
    void SetExtraColor(float r, float g, float b, float a);
    void SetWireframeStyle(int style) { _WireframeStyle = style; FrameDemand::NoteChange(); }
    void SetShowExtra(bool show);
    void SetSelectionMode(int mode) { _SelectionMode = mode; FrameDemand::NoteChange(); }
    // Ignored while weight painting.
    void SetMultipleSelection(bool on);
    void SetSketchMode(bool on) { _SketchMode = on; FrameDemand::NoteChange(); }
    bool GetSketchMode() const { return _SketchMode; }
    // The kind of the temporary effector a drag makes: both parts while set, else the gizmo's own.
    void SetBothTempEffectors(bool on) { _BothTempEffectors = on; FrameDemand::NoteChange(); }
    bool GetBothTempEffectors() const { return _BothTempEffectors; }
    void SetLocalGlobalGizmo(bool on);
    // Takes GlobalSceneMutex: the caller must not hold it.
    void SetPressedAndHeld(bool on);
    // The gizmo handler's rotate-FK flag: on arms the temporary-effector conversion, off its removal.
    void SetRotateFKMode(bool on);
    bool GetRotateFKMode() const { return _GizmoHandler.IsRotateFKMode(); }
    void CycleFKRotationAxis() { _GizmoHandler.CycleFKRotationAxis(); }
    Vec3 GetFKRotationAxis() const { return _GizmoHandler.GetFKRotationAxis(); }
    // Creation by clicking; switching a mode off forgets what the creation was building. The caller
    // holds the scene mutex (the frame reads those ids).
    void SetCreateJoints(bool on);
    void SetCreateTrans(bool on);
    bool GetCreateJoints() const { return _CreateJoints; }
    bool GetCreateTrans() const { return _CreateTrans; }
    void SetSkelNewScene(bool on) { _SkelNewScene = on; FrameDemand::NoteChange(); }
    bool GetSkelNewScene() const { return _SkelNewScene; }
    // Control held during joint creation: kept, read by nothing yet.
    void SetControlInCreateJoints(bool on) { _ControlInCreateJoints = on; FrameDemand::NoteChange(); }
    bool GetControlInCreateJoints() const { return _ControlInCreateJoints; }
    void SetTransParentMode(const std::string& nodeId, bool on);
    bool GetTransParentMode() const { return _TransParentMode; }
    void SetGhostSkeletonCount(int count) { _GhostSkeletonCount = count; FrameDemand::NoteChange(); }
    // Walk the renderable list: the caller holds the scene mutex.
    void SetShowMapping(bool show);
    bool GetShowMapping() const { return _ShowMapping; }
    void SetShowMirroring(bool show);
    void SetWeightPaintMode(bool on);
    void SetUseXMirror(bool on) { _UseXMirror = on; FrameDemand::NoteChange(); }
    bool GetUseXMirror() const { return _UseXMirror; }
    bool GetControlInWeightMode() const { return _ControlInWeightMode; }
    void SetControlInWeightMode(bool on) { _ControlInWeightMode = on; FrameDemand::NoteChange(); }
    void SetKeyEditorFactors(const std::vector<float>& factors);
    void SetCursorPixmaps(const std::map<std::string, QPixmap>* pixmaps) { _CursorPixmaps = pixmaps; }
    void SetWindowsScaleFactor(float factor) { _WindowsScaleFactor = factor; FrameDemand::NoteChange(); }
    void SetManipulateCamera(bool on) { _ManipulateCamera = on; FrameDemand::NoteChange(); }
    // FK gizmo mode: on arms the removal of the temporary effectors, off their conversion at the
    // next drag.
    void SetIKFKGizmoMode(bool on);
    bool GetIKFKGizmoMode() const { return _IKFKGizmoMode; }
    void SetIncreaseScaleHeld(bool held) { _IncreaseScaleHeld = held; FrameDemand::NoteChange(); }
    void SetDecreaseScaleHeld(bool held) { _DecreaseScaleHeld = held; FrameDemand::NoteChange(); }
    void SetMouse(int x, int y);
    int GetMouseX() const { return _MouseX; }
    int GetMouseY() const { return _MouseY; }
    bool IsMouseLeftPressed() const { return _MouseLeftPressed; }
    bool IsMouseCenterPressed() const { return _MouseCenterPressed; }
    bool IsMouseRightPressed() const { return _MouseRightPressed; }
    bool HasWheelMoved() const { return _WheelMoved; }
    bool GetManipulateCamera() const { return _ManipulateCamera; }
    bool GetLocalGlobalGizmo() const { return _LocalGlobalGizmo; }
    int GetWireframeStyle() const { return _WireframeStyle; }
    int GetSelectionMode() const { return _SelectionMode; }
    bool GetUsePhysicsMats() const { return _UsePhysicsMats; }
    bool IsPhysicsStartRequested() const { return _PhysicsStartRequested; }
    // Whether a simulation thread is kept (render thread; until the frame after it ended).
    bool IsPhysicsRunning() const { return _PhysicsThread != nullptr; }
    float GetWindowsScaleFactor() const { return _WindowsScaleFactor; }
    const std::map<std::string, QPixmap>* GetCursorPixmaps() const { return _CursorPixmaps; }
    void SetPickBox(bool request, float a, float b, float c, float d);
    bool IsBoxPickRequested() const { return _BoxPickRequested; }
    std::array<float, 4> GetPickBox() const { return _PickBox; }
    void SetMouseRightPressed(bool pressed);
    void SetScreenWH(double w, double h);
    void SetGizmosScale();
    // Take GlobalSceneMutex: the caller must not hold it.
    void ApplyZoomKeys(int key);
    // Has every node a renderable shows stash its values at its next update (a mesh refreshes its
    // interim bind-pose stash).
    void StashValues();
    void ReleaseScaleKeys();
    void ScaleRenderables(double factor);
    // Called on the GUI thread: the names of the nodes a click creation is building are cleared
    // by the next frame, before anything in it reads them.
    void ClearTempEffectorNames();
    void RequestPhysicsStart() { _PhysicsStartRequested = true; FrameDemand::NoteChange(); }
    void SetUsePhysicsMats(bool on) { _UsePhysicsMats = on; FrameDemand::NoteChange(); }
    // Weight-paint settings.
    void SetPixelRadius(float v) { _PixelRadius = v; FrameDemand::NoteChange(); }
    float GetPixelRadius() const { return _PixelRadius; }
    void SetWeightPaintAutoNormalize(bool v) { _AutoNormalize = v; FrameDemand::NoteChange(); }
    bool GetWeightPaintAutoNormalize() const { return _AutoNormalize; }
    void SetWeightPaintThroughAll(bool v) { _ThroughAll = v; FrameDemand::NoteChange(); }
    bool GetWeightPaintThroughAll() const { return _ThroughAll; }
    void SetWeightPaintStrength(float v) { _PaintStrength = v; FrameDemand::NoteChange(); }
    float GetWeightPaintStrength() const { return _PaintStrength; }
    void SetWeightPaintMaxWeight(float v) { _MaxWeight = v; FrameDemand::NoteChange(); }
    float GetWeightPaintMaxWeight() const { return _MaxWeight; }

    // ---- Flag setters (any thread) ----
    void FlagPoseChanged() { _PoseChanged = true; FrameDemand::NoteChange(); }
    void FlagBindPoseChanged() { _BindPoseChanged = true; FrameDemand::NoteChange(); }
    void FlagGhostsChanged() { _GhostsChanged = true; FrameDemand::NoteChange(); }
    void FlagPinsChanged() { _PinsChanged = true; FrameDemand::NoteChange(); }
    void FlagRefPosChanged() { _RefPosChanged = true; FrameDemand::NoteChange(); }
    void FlagMeshDataChanged() { _MeshDataChanged = true; FrameDemand::NoteChange(); }
    void FlagEffectorsChanged() { _EffectorsChanged = true; FrameDemand::NoteChange(); }
    void FlagOverlayImagesChanged() { _OverlaysChanged = true; FrameDemand::NoteChange(); }
    void FlagStructureChanged()
    {
        _StructureChanged = true;
        _PoseChanged = true;
        FrameDemand::NoteChange();
    }
    void RequestClose() { _CloseRequested = true; FrameDemand::NoteChange(); }
    // The frame's consumption of a flag: whether it was raised since the last take.
    bool TakeStructureChanged() { return _StructureChanged.exchange(false); }
    bool TakePoseChanged() { return _PoseChanged.exchange(false); }
    bool TakeGhostsChanged() { return _GhostsChanged.exchange(false); }
    bool TakeCameraChanged() { return _CameraChanged.exchange(false); }
    void RequestKeyEditorRedraw() { _KeyEditorRedraw = true; FrameDemand::NoteChange(); }
    const TAVOKeyEditorRenderer& GetKeyEditorRenderer() const { return _KeyEditorRenderer; }
    const TAVOTimeLineTickRenderer& GetTickRenderer() const { return _TickRenderer; }
    TAVOKeyEditorRenderer& GetKeyEditorRenderer() { return _KeyEditorRenderer; }
    TAVOTimeLineTickRenderer& GetTickRenderer() { return _TickRenderer; }
    void RequestClickPick() { _ClickPickRequested = true; FrameDemand::NoteChange(); }

    void FlagCameraChanged()
    {
        _CameraChanged = true;
        _PoseChanged = true;
        FrameDemand::NoteChange();
    }
    // Solves IK now with the default IK handler, on the caller's thread (scene mutex held), and
    // raises the pose flag.
    void RequestIKRun();
    // The next frame multiplies the display scale of joints and bones by factor; a second request
    // before that frame replaces the first.
    void RequestScaleFactor(double factor)
    {
        _PendingScaleFactor = factor;
        _ScaleFactorPending = true;
        FrameDemand::NoteChange();
    }

    // ---- Reads ----
    bool IsComputeShaderLinked() const { return _ComputeShaderLinked; }
    bool IsInitialized() const { return _RendererInitialized; }
    double GetAvgFrameTimeMs() const { return _AvgFrameTimeMs; }
    bool GetMultipleSelection() const { return _MultipleSelection; }
    bool GetWeightPaintMode() const { return _WeightPaintMode; }
    // Whether a pin (preferred-posture) refresh waits for the next frame.
    bool IsPinsChangePending() const { return _PinsChanged; }
    bool IsRefPosChangePending() const { return _RefPosChanged; }
    int GetGhostSkeletonCount() const { return _GhostSkeletonCount; }
    // The ghost drawing of the scene, or null before the first ghosts.
    GhostGlobalRenderable* GetGhostRenderable() const { return _GhostRenderable.get(); }
    double GetPendingScaleFactor() const { return _PendingScaleFactor; }
    bool IsScaleFactorPending() const { return _ScaleFactorPending; }
    bool IsScaleKeyEvent() const { return _ScaleKeyEvent; }
    int GetJointCount() const { return _JointCount; }
    QSize GetSize() const { return _Size; }
    const std::vector<BaseRenderable*>& GetRenderables() const { return _Renderables; }
    // The gizmo handler, for tests (render thread or scene mutex held).
    GizmoHandler& GetGizmoHandler() { return _GizmoHandler; }
    // Adds a renderable the renderer then owns (scene presentation; scene mutex held).
    void AddRenderable(std::unique_ptr<BaseRenderable> renderable);
    GLuint GetOpaqueColorTexture() const { return _OpaqueColorTex; }
    // The off-screen opaque picture of the last frame, top row first (render thread, context current).
    QImage GrabOffscreenImage();
    // The GL debug-output callback's text for one message; empty for the ignored ids.
    static std::string DebugMessageText(GLenum source, GLenum type, GLuint id, GLenum severity,
                                        const std::string& message);

    // ---- Visibility gather and instanced passes (render thread, inside the frame) ----
    void DrawSceneRenderables();
    void DrawControlPoints(bool trajectories);
    void DrawTangents(bool trajectories);
    void DrawJoints();
    void DrawBones();
    void DrawTransforms();
    void DrawTransformLines();
    void ReInitAllInstancedRenderObjects();


public slots:
    void SGValuesChanged();
    void SGStructureChanged();
    void SGReInitialized();

signals:
    void ClosingAndExiting();
    void RendererInitialized();
    void FinishedSketching();
    void texturesLoaded();
    void pickedNothing();
    void clearedRenderables();

private:
    // Frame-local camera values (Render step 6).
    struct FrameCamera {
        Mat4x4 mvp;
        Mat4x4 view;
        Vec3 eye, center, up;
        bool ortho = false;
        float zNear = 0.01f;
        float zFar = 2000.0f;
        SceneObj::Camera* camera = nullptr;
        std::string nodeId;
    };
    FrameCamera ReadFrameCamera();
    // The default camera node, provided that a camera node exists; null otherwise.
    SG::SGBaseNode* DefaultCameraNode();
    void SetFrameUniforms(const FrameCamera& cam, int maxUnits);
    void RunDeferredWork();
    // After a scene re-initialisation: the corner axes follow the new orient cube, the shape
    // templates lose their placement.
    void ResetRenderObjectsForNewScene();
    void RunClickPick(const FrameCamera& cam);
    void RunMouseButtons(const FrameCamera& cam);
    void RunPerFrameRefresh();
    void DrawScenePasses(const FrameCamera& cam);
    void RunPhysicsStep();
    // A run that the close stopped: joins its thread, then shuts it down. The caller does not hold
    // the scene mutex (the thread may be waiting for it).
    void ReleaseStoppedPhysics();
    void DrawTransparentPass(const FrameCamera& cam);
    void DrawScreenOverlays(const FrameCamera& cam);
    // Left button held: the pencil, eraser, move or scale tool (selection modes 3 to 6) on every overlay.
    void RunOverlayTools();
    void DrawCornerAxes(const FrameCamera& cam);
    // The whole window cleared to the background colour, first of all the frame's GL work: nothing
    // draws into the window before the final copy, and a clear issued right after the window's own
    // one (Qt Quick's, before the frame) is merged into it by a tiled rasteriser instead of being a
    // second pass over every sample.
    void ClearWindowToBackground();
    // The picture copied into the view's rectangle of the window, which ClearWindowToBackground
    // cleared earlier in the frame.
    void FinalCopy(const FrameCamera& cam);
    // A frame in which nothing changed: the last frame's picture copied into the window again.
    void RepresentLastPicture();
    // Whether the frame that just ended left work for the next one (FrameDemand).
    bool WorkLeftForNextFrame() const;
    void PanCamera();
    void AddSketchSample();
    void FinishSketch(bool kind);
    // What SGReInitialized leaves for the frame (scene mutex held): the display scale, the pending
    // scale step, the instance counts and the gizmo scale of the new scene.
    void ApplySceneReInitialized();
    // What SGValuesChanged leaves for the frame: the default camera store's stored view, when updated.
    void ApplyStoredCameraView();
    // The creation-mode setters: store, forget the creation ids when a mode ends, refresh.
    void SetCreationMode(std::atomic<bool>& mode, bool on);
    // Resolves this object's GL entry points once (each renderer object has its own table).
    void ResolveFunctions();

    // Set-up parts (RendererSetup.cpp).
    // Reads, compiles and links a program from shader files; a define, when given, is made in every
    // stage right after its version line.
    bool ReadGroup(QOpenGLShaderProgram* program, std::initializer_list<std::pair<int, const char*>> stages,
                   const char* message, const char* define = nullptr);
    void CreateTransparencyFrameBuffers();
    void CreateMeshFrameBuffers();
    void CreateIconTextures();
    void CreateCornerAxes();
    void CreateTextureBuffers();

    // Instanced pass parts (InstancedPasses.cpp).
    struct PassBuffers {
        GLuint wt = 0, data = 0, line = 0, tanWT = 0;
    };
    void BeginInstancedPass(const PassBuffers& buffers, const char* switchName, float closeDepth);
    void EndInstancedPass();
    // Program bound and released: "spriteLen" and "currentSize" of the line passes.
    void WithSpriteLength(float length);
    // Overwrites the start of a texture buffer with the values (at most capacityFloats of them).
    void ComputeDepthFactors(const Vec3& eye, const Vec3& target);
    // What the scene pass reads of the renderables every frame (the joints and bones it sets depth
    // factors on, each node's "Visible"), kept while the renderable list stands.
    struct FrameReads;
    struct FrameReadsDeleter {
        void operator()(FrameReads* reads) const;
    };
    FrameReads& HeldFrameReads();
    std::unique_ptr<FrameReads, FrameReadsDeleter> _FrameReads;
    std::vector<bool> ReadViewSettings();
    bool ViewSetting(const char* name);

    // One weight-paint brush step (render thread, inside the frame): the first selected joint is
    // painted (with X mirroring, its mirror joint takes the mirrored stroke) on every mesh that is
    // weight painting and bound to it; nothing without the compute program.
    void PaintWeights();

public:
    // ---- Palette ----
    Color _BackgroundColor{0.3f, 0.3f, 0.3f, 1.0f};
    Color _JointColor{0.7f, 0.7f, 0.7f, 1.0f};
    Color _TransformColor{1.0f, 0.482f, 0.0f, 1.0f};
    Color _BoneColor{0.7f, 0.7f, 0.7f, 1.0f};
    Color _TransLineColor{0.96f, 0.35f, 0.0f, 1.0f};
    Color _EffectorColor{1.0f, 0.3f, 0.172f, 1.0f};
    Color _NonStickyEffectorColor{0.3f, 0.7f, 0.172f, 1.0f};
    Color _DisabledEffectorColor{0.6f, 0.6f, 0.6f, 1.0f};
    Color _EffectorLineColor{0.0f, 1.0f, 0.0f, 1.0f};
    Color _SplineColor{1.0f, 0.65f, 0.433f, 1.0f};
    Color _ControlPointColor{0.35f, 0.0f, 0.0f, 1.0f};
    Color _Tangent1Color{0.6f, 0.0f, 0.6f, 1.0f};
    Color _Tangent2Color{0.0f, 0.6f, 0.6f, 1.0f};
    Color _RecruitColor{1.0f, 0.1f, 0.85f, 1.0f};
    Color _PinnedColor{1.0f, 0.5f, 0.85f, 1.0f};
    Color _SelectColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color _HoverColor{1.0f, 1.0f, 0.0f, 1.0f};
    Color _TrajectoryPointColor{0.4f, 156.0f / 255.0f, 242.0f / 255.0f, 1.0f};
    Color _TrajectoryColor{1.0f, 0.3f, 1.0f, 0.5f};
    Color _RetargetLineColor{0.45f, 0.7f, 0.8f, 0.5f};
    Color _RetargetLineStartColor{0.0f, 1.0f, 0.0f, 0.7f};
    Color _RetargetLineEndColor{1.0f, 0.53f, 0.0f, 0.7f};
    Color _MirroringColor{0.7f, 0.4f, 0.4f, 0.1f};
    Color _AnimatedColor{0.04f, 0.7f, 0.4f, 1.0f};
    Color _ImageOverlayColor{120.0f / 255.0f, 83.0f / 255.0f, 116.0f / 255.0f, 1.0f};

private:
    QString shaderRoot = ":/Shaders/";

    // ---- Life cycle and geometry ----
    std::atomic<bool> _RendererInitialized{false};
    QSize _Size;
    QOpenGLShaderProgram* _BasicProgram = nullptr;
    QOpenGLShaderProgram* _MainProgram = nullptr;
    // The main program's geometry stage is linked only while a wireframe style is drawn, its heat
    // maps only while weights or extra values may show, a selected mesh's outline and the mesh maps
    // while the last frame drew them (a draw that needs one links it).
    ProgramStageSwitch _MainStages;
    static constexpr unsigned MainHeatMapPath = 1u << 0;  // "WITHOUT_HEAT_MAP"
    static constexpr unsigned MainOutlinePath = 1u << 0;  // fragment: "WITHOUT_OUTLINE"
    static constexpr unsigned MainMeshMapsPath = 1u << 1; // fragment: "WITHOUT_MESH_MAPS"
    QOpenGLShaderProgram* _ShadowProgram = nullptr;
    QOpenGLShaderProgram* _CubeMapProgram = nullptr;
    QOpenGLShaderProgram* _ThickLineProgram = nullptr;
    QOpenGLShaderProgram* _GhostProgram = nullptr;
    QOpenGLShaderProgram* _InstancedProgram = nullptr;
    QOpenGLShaderProgram* _CPInstancedProgram = nullptr;
    QOpenGLShaderProgram* _InstancedLineProgram = nullptr;
    QOpenGLShaderProgram* _TransGizmoProgram = nullptr;
    QOpenGLShaderProgram* _OrientGizmoProgram = nullptr;
    QOpenGLShaderProgram* _QuadProgram = nullptr;
    // The quad program's copy alone, for the final copy.
    QOpenGLShaderProgram* _CopyProgram = nullptr;
    QOpenGLShaderProgram* _ComputeProgram = nullptr;
    std::atomic<bool> _ComputeShaderLinked{false};
    std::atomic<int> _ViewportX{0};
    std::atomic<int> _ViewportY{130};
    int _Width = 0;
    int _Height = 0;
    GLuint OITOpaqueFbo = 0;
    GLuint OITTransFbo = 0;
    GLuint _OpaqueColorTex = 0;
    GLuint _DepthTex = 0;
    GLuint _AccumTex = 0;
    GLuint _RevealageTex = 0;
    GLuint _MeshPickFbo = 0;
    GLuint _MeshPickDepthTex = 0;
    int _MeshPickWidth = 0;
    int _MeshPickHeight = 0;
    GLuint _DepthPrePassFbo = 0;
    GLuint _DepthPrePassTex = 0;
    int _DepthPrePassWidth = 0;
    int _DepthPrePassHeight = 0;
    // The pre-pass target holds only its clear: no selected mesh drew into it since.
    bool _DepthPrePassBlank = false;
    // A frame drew since set-up: its picture is in _OpaqueColorTex (and whether it was orthographic).
    bool _PictureKept = false;
    bool _PictureOrtho = false;
    // A context below 4.3 was found: Initialize never runs.
    bool _OpenGLTooOld = false;
    std::atomic<int> _RequestedWidth{0};
    std::atomic<int> _RequestedHeight{0};
    std::atomic<int> _FramesDrawn{0};
    std::atomic<int> _PicturesDrawn{0};
    bool functionsResolved = false;

    // ---- Input state ----
    std::atomic<bool> _MouseLeftPressed{false};
    std::atomic<bool> _MouseCenterPressed{false};
    std::atomic<bool> _MouseRightPressed{false};
    std::atomic<bool> _WheelMoved{false};
    bool _PrevMouseLeftPressed = false;
    bool _PrevMouseCenterPressed = false;
    std::atomic<bool> _ScaleKeyEvent{false};
    std::atomic<int> _MouseX{0};
    std::atomic<int> _MouseY{0};
    int _LastSketchX = 0;
    int _LastSketchY = 0;
    std::atomic<int> _PressX{0};
    std::atomic<int> _PressY{0};
    std::atomic<float> _WheelDelta{0.0f};
    double _PendingScaleFactor = 1.0;
    bool _ScaleFactorPending = false;

    // ---- Modes and settings ----
    std::atomic<bool> _StoredSplineChanged{false};
    std::atomic<bool> _LocalGlobalGizmo{false};
    std::atomic<bool> _ManipulateCamera{false};
    std::atomic<bool> _SketchMode{false};
    std::atomic<bool> _MultipleSelection{false};
    std::atomic<bool> _IncreaseScaleHeld{false};
    std::atomic<bool> _DecreaseScaleHeld{false};
    std::atomic<bool> _IKFKGizmoMode{false};
    std::atomic<bool> _BothTempEffectors{false};
    std::atomic<bool> _PressedAndHeld{false};
    std::atomic<bool> _WeightPaintMode{false};
    std::atomic<bool> _ControlInWeightMode{false};
    std::atomic<bool> _CreateJoints{false};
    std::atomic<bool> _CreateTrans{false};
    std::atomic<bool> _SkelNewScene{false};
    std::atomic<bool> _ControlInCreateJoints{false};
    std::string _CreationNodeID;
    std::atomic<bool> _RefreshTempEffector{false};
    std::atomic<bool> _ClearTempEffectorNamesPending{false};
    std::atomic<bool> _RefreshGizmo{false};
    std::atomic<int> _SelectionMode{0};
    std::atomic<int> _WireframeStyle{0};
    // The style read once at the start of a frame: every pass and the main program's stages follow it.
    int _FrameWireframeStyle = 0;
    // Whether the frame linked the heat maps (read once with the style): "showExtra" and
    // "weightPaintingMode" are switched on only when it did.
    bool _FrameHeatMap = true;
    Color _ExtraColor{0.0f, 0.0f, 0.0f, 0.0f};
    double _GizmosScale = 1.0;
    std::atomic<double> _ScreenWidth{0.0};
    std::atomic<double> _ScreenHeight{0.0};
    std::atomic<bool> _ShowExtra{false};
    std::atomic<bool> _TransParentMode{false};
    bool _ShowMapping = true; // scene mutex
    std::string _TransParentNodeID;
    std::atomic<bool> _UsePhysicsMats{false};
    const std::map<std::string, QPixmap>* _CursorPixmaps = nullptr;
    std::atomic<float> _WindowsScaleFactor{0.0f};
    std::atomic<float> _PixelRadius{40.0f};
    std::atomic<bool> _AutoNormalize{true};
    std::atomic<bool> _ThroughAll{false};
    std::atomic<bool> _UseXMirror{false};
    std::atomic<float> _PaintStrength{1.0f};
    std::atomic<float> _MaxWeight{1.0f};

    // ---- Deferred-work flags ----
    std::atomic<bool> _CloseRequested{false};
    std::atomic<bool> _ClearRenderablesRequested{true};
    std::atomic<bool> _StructureChanged{true};
    std::atomic<bool> _GhostsChanged{false};
    std::atomic<bool> _PinsChanged{false};
    std::atomic<bool> _EffectorsChanged{true};
    std::atomic<bool> _MouseMoved{true};
    std::atomic<bool> _SketchResetPending{false};
    bool _Sketching = false;
    std::atomic<bool> _BindPoseChanged{false};
    std::atomic<bool> _PoseChanged{false};
    std::atomic<bool> _CameraChanged{false};
    std::atomic<bool> _OverlaysChanged{false};
    std::atomic<bool> _OverlayAspectChanged{false};
    std::atomic<bool> _RefPosChanged{false};
    std::atomic<bool> _AddTrajCP{false};
    std::atomic<bool> _MeshDataChanged{false};
    std::atomic<bool> _InUpdateRenderables{false};
    bool _SketchKind = false;
    bool _PFIKPending = false;
    std::atomic<bool> _KeyEditorRedraw{false};
    std::atomic<bool> _ClickPickRequested{false};
    std::atomic<bool> _BoxPickRequested{false};
    std::array<float, 4> _PickBox{};
    std::atomic<bool> _PhysicsStartRequested{false};
    std::atomic<bool> _ResetRenderObjectsPending{false};
    std::atomic<bool> _SceneReInitialized{false};
    std::atomic<bool> _FramingPending{false};
    std::atomic<bool> _StoredViewCheckPending{false};

    // ---- GPU resources ----
    // In creation order; the names are those of the members they stand for.
    enum TB : int {
        TrajCPWT, TrajTan1WT, TrajTan2WT, TrajCPData, TrajTan1Data, TrajTan2Data, TrajTan1Line, TrajTan2Line,
        SplineCPWT, SplineTan1WT, SplineTan2WT, SplineCPData, SplineTan1Data, SplineTan2Data, SplineTan1Line,
        SplineTan2Line, JointWT, JointData, TransformWT, TransformData, BoneLine, TransLineData, GizmoTBO0,
        GizmoTBO1, GizmoTBO2, GizmoTBO3, GizmoTBO4, GizmoTBO5, GizmoTBO6, GizmoTBO7, TextureBufferCount
    };
    std::array<TextureBuffer, TextureBufferCount> _TextureBuffers{};
    std::array<int, 8> _InstanceCounts{};
    int _JointCount = 0;
    int _TransformCount = 0;
    int _BoneCount = 0;
    int _TransLineCount = 0;
    std::vector<QOpenGLTexture*> _PinQTextures, _EffectorQTextures, _JointQTextures, _LightQTextures,
        _BoneQTextures, _ShutterQTextures, _RetargetQTextures, _MirroringQTextures, _TransLineQTextures;
    QOpenGLTexture* _WeightPaintCursorTex = nullptr;

    // ---- Drawables ----
    GroundGrid* _GroundGrid = nullptr;
    PolyLine* _SketchLine = nullptr;
    std::vector<SimpleRenderable*> _OrientCubeRenderables;
    std::vector<BaseRenderObject*> _SolverRenderObjects;
    Sphere* _CornerSphere = nullptr;
    Sprite* _CompositeSprite = nullptr;
    Sprite* _BlitSprite = nullptr;
    SceneObj::Camera* _OrthoCamera = nullptr;
    InstancedShapes shapes;
    float _BoneSpriteLen = 0.12f;
    float _TangentSize = 0.01f;

    // ---- Renderables ----
    std::vector<QOpenGLTexture*> _ImageTextures;
    std::vector<BaseRenderable*> _Renderables;
    std::vector<std::unique_ptr<BaseRenderable>> ownedRenderables;
    BaseRenderable* _HoveredRenderable = nullptr;
    std::atomic<int> _GhostSkeletonCount{-1};
    std::unique_ptr<GhostGlobalRenderable> _GhostRenderable;
    // Runs the ghost step of the deferred work (structureChanged: the renderables were rebuilt).
    void RefreshGhostRenderable(bool structureChanged);
    std::string _JointCreationID, _TransformCreationID, _TransformCreationParentID;

    // ==== Scene presentation: renderables that follow the scene graph and the instance buffers
    // (ScenePresentation.cpp, InstancePacking.cpp, RenderableStates.cpp, PinRenderables.cpp,
    // DeferredRequests.cpp). Render thread inside the frame, or a test: the caller holds the scene
    // mutex unless a comment says otherwise. ====
public:
    // Creates the renderables of nodes that have none, prunes those whose node is gone, refits
    // trajectories and repacks every instance buffer. Returns at once when nothing it depends on
    // changed since the last run (see StructureInputs).
    void UpdateRenderables();
    void CreateRenderablesForNode(const std::string& parentId, const std::string& nodeId);
    void PruneRenderables();
    static bool RenderableHasNodeID(const std::string& nodeId, BaseRenderable* renderable);
    // The renderable shows that effector (first) for that joint (second).
    static bool EffectorRenderableMatches(const std::pair<std::string, std::string>& ids, BaseRenderable* renderable);
    // The joints a pin at jointId holds: exactly maxDepth levels below it, or chain ends above that;
    // nothing for maxDepth 0. An entry already present keeps its depth.
    static void CollectPinTargets(const std::string& jointId, int depth, int maxDepth,
                                  std::map<std::string, int>& targets);
    // Colours and joint marks; acts only while the effectors-changed flag is set, and clears it.
    void UpdateRenderableStates();
    void MarkJointChains(const std::string& jointId);
    // Refits the flagged trajectories on the task pool (one task per trajectory, in batches of the
    // hardware thread count), then rebuilds each one's key renderables and line, in list order.
    void RefreshTrajectoryRenderables();
    // One refit task: touches only that trajectory's node. Returns true.
    static bool RefreshTrajectoryPointsTask(TrajectoryRenderable* trajectory);
    // Every sketch spline's key renderables follow its keys; true when one was rebuilt (the frame then
    // repacks the curve key transforms).
    bool SyncSplineControlPointRenderables();
    // Priority 1..5 → 1.0 .. 0.2; 0 and below as priority 1 (new effectors have 0); 6 and above 0.
    static double EffectorPriorityFactor(int priority);
    void UpdatePinRenderables();
    // Take the scene mutex: the caller must not hold it. The last request before a frame decides.
    void IncreaseRenderableScale();
    void DecreaseRenderableScale();
    // Distance of each renderable from the camera along the view axis, normalised to 0 … 0.4.
    static std::map<BaseRenderable*, double> ComputeViewDepths(const std::vector<BaseRenderable*>& renderables,
                                                               const Vec3& eye, const Vec3& target);

    // The instance records the packers upload (16 floats per matrix, 8 per state, 4 per pair),
    // clamped to the buffers' fixed capacities; one log line per new overflow. The joint and
    // transform records are kept between calls: each call rewrites only the records whose inputs
    // moved (see HeldInstances in InstancePacking.cpp).
    const std::vector<float>& JointMatrixRecords();
    const std::vector<float>& JointStateRecords();
    std::vector<float> BonePairRecords();
    const std::vector<float>& TransformMatrixRecords();
    const std::vector<float>& TransformStateRecords();
    std::vector<float> TransformLinePairRecords();
    struct CurveRecords {
        std::vector<float> cpMatrices, cpStates, firstMatrices, secondMatrices, firstStates, secondStates,
            firstPairs, secondPairs;
    };
    // The control points and tangent handles of trajectories (true) or sketch splines (false), kept
    // between calls and rewritten where their inputs moved (see HeldCurves in InstancePacking.cpp).
    const CurveRecords& ControlPointRecords(bool trajectories);
    static constexpr int JointCapacity = 4096;
    static constexpr int PairCapacity = 4096;
    static constexpr int SplineCapacity = 1024;
    static constexpr int TrajectoryCapacity = 131072;

    // Packers: build the records above and upload them (context current).
    void PackJointTransforms();
    void PackJointData();
    void PackBonePairs();
    void PackTransformTransforms();
    void PackTransformData();
    void PackTransformLinePairs();
    void PackControlPointTransforms(bool trajectories);
    void PackControlPointData(bool trajectories);

    // Reads for the presentation's callers and tests.
    const std::map<std::string, BaseRenderable*>& GetJointRenderables() const { return _JointRenderables; }
    const std::map<std::string, BaseRenderable*>& GetEffectorRenderables() const { return _EffectorRenderables; }
    const std::vector<std::string>& GetSkeletonIDs() const { return _SkeletonIDs; }
    const std::vector<std::string>& GetIKHandlerIDs() const { return _IKHandlerIDs; }
    int GetStructureUpdateCount() const { return _StructureUpdates; }
    BaseRenderable* GetHoveredRenderable() const { return _HoveredRenderable; }
    void SetHoveredRenderable(BaseRenderable* renderable) { _HoveredRenderable = renderable; }
    // Other holders of renderable pointers (mesh draw lists, temporary effector lines) register here
    // to forget renderables before they are deleted.
    void AddRenderableForgetter(std::function<void(const std::unordered_set<BaseRenderable*>&)> forget);

private:
    // Node id → renderables with that node id: answers the creation walk's questions as a search of
    // the list would, without the search.
    struct RenderableIndex {
        std::unordered_map<std::string, std::vector<BaseRenderable*>> byNode;
        void Rebuild(const std::vector<BaseRenderable*>& renderables);
        void Add(BaseRenderable* renderable);
        void Forget(const std::unordered_set<BaseRenderable*>& gone);
        bool HasNode(const std::string& nodeId) const;
        bool HasEffector(const std::pair<std::string, std::string>& ids) const;
    };
    // Removes from every holder, releases and deletes the renderables (already out of _Renderables).
    void DestroyRenderables(const std::unordered_set<BaseRenderable*>& gone);
    // Node kinds whose renderable classes live in their own files (lights, splines, trajectories).
    void CreateRenderableOfLaterKind(SG::SGBaseNode& node);
    // The retarget map's lines and markers (RetargetPresentation.cpp). Every retargeter renderable
    // gets the list and brings its lines in step with its node's "Mapping"; lines made while the
    // show-mapping switch is off start hidden.
    void UpdateRetargetMappings();
    void LinkRetargetLines(RetargeterRenderable& retargeter);
    // A marker whose joint is gone leaves with pruning although its retargeter node exists.
    static bool IsOrphanRetargetMarker(BaseRenderable* renderable);
    // Lines and retargeter renderables drop their pointers to renderables about to be deleted.
    void ForgetRetargetRenderables(const std::unordered_set<BaseRenderable*>& gone);
    // Which joints and transforms carry animation curves: asked once per structure or state change,
    // not per instance per frame.
    void RefreshAnimatedNodes();
    // The same after the wiring alone changed at those input attributes: only joints reconnected
    // are asked again, unless a change can reach further (a transform, a rotation converter).
    void RefreshAnimatedNodesAfterWiring(const std::vector<SG::SGBaseAttribute*>& reconnected);
    bool IsAnimated(const std::string& nodeId) const { return _AnimatedNodes.count(nodeId) != 0; }
    // Clamps count to capacity, logging once per new overflow of that buffer.
    int ClampInstances(int count, int capacity, const char* what);
    void UploadRecords(int buffer, const std::vector<float>& values);
    // The same, only when the records changed since this buffer's last upload (version: the
    // records' own, which grows with every change).
    void UploadChangedRecords(int buffer, const std::vector<float>& values, std::uint64_t version);
    // The joint and transform renderables with what they read every frame, and the records last
    // written; rebuilt when the renderable list, the node registry or the wiring changed.
    struct HeldInstances;
    struct HeldInstancesDeleter {
        void operator()(HeldInstances* held) const;
    };
    HeldInstances& Held();
    void GatherTransformInstances();
    struct HeldCurves;
    struct HeldCurvesDeleter {
        void operator()(HeldCurves* held) const;
    };
    HeldCurves& HeldCurvesOf(bool trajectories);
    void RefreshCurveMatrices(HeldCurves& held, bool trajectories);
    void RefreshCurveStates(HeldCurves& held, bool trajectories);
    // What the last structure update depended on (ScenePresentation.cpp): while it holds,
    // UpdateRenderables returns at once.
    struct StructureInputs;
    struct StructureInputsDeleter {
        void operator()(StructureInputs* inputs) const;
    };
    bool StructureUnchanged();
    // After a change of connections alone: the passes of a structure update that the change can
    // matter to, when no node it re-parented brings a node the walk would make a renderable for;
    // false (nothing done) when the full update is needed.
    bool UpdateAfterWiringOnly();
    // The control-point, joint, bone, transform and transform-line buffers, in that order.
    void PackInstanceBuffers();
    // Whether the creation walk, visiting that node, would make something (a renderable, a listed
    // skeleton or handler), and whether it or a node below it would.
    bool WalkWouldMake(SG::SGBaseNode& node);
    bool SubtreeWouldMake(SG::SGBaseNode& node, bool reached, int depth);
    // A trajectory renderable came or went, or one's keys or refit request moved.
    bool TrajectoriesChanged();
    void RememberStructureInputs();

    // The renderable list as curve renderables add and remove their key renderables, and retargeter
    // renderables their lines and markers.
    class CurveKeyList final : public RenderableList {
    public:
        explicit CurveKeyList(TAVORenderer& renderer_) : renderer(renderer_) {}
        void Append(std::unique_ptr<BaseRenderable> renderable) override;
        void Remove(const std::vector<BaseRenderable*>& renderables) override;
        bool Contains(const BaseRenderable* renderable) const override;

    private:
        TAVORenderer& renderer;
    };

    CurveKeyList _CurveKeyList{*this};
    RenderableIndex _Index;
    std::map<std::string, BaseRenderable*> _JointRenderables, _EffectorRenderables;
    std::vector<std::string> _SkeletonIDs, _IKHandlerIDs, _LightIDs; // the mesh ids are with the meshes
    std::unordered_set<std::string> _AnimatedNodes;
    std::uint64_t _AnimatedStamp = 1; // grows with every RefreshAnimatedNodes
    // Grows whenever a renderable joins or leaves the list.
    std::uint64_t _RenderablesVersion = 1;
    std::unique_ptr<HeldInstances, HeldInstancesDeleter> _HeldInstances;
    std::unique_ptr<StructureInputs, StructureInputsDeleter> _StructureInputs;
    std::array<std::unique_ptr<HeldCurves, HeldCurvesDeleter>, 2> _HeldCurves; // trajectories, splines
    // Per texture buffer: the version of the records it holds (0: none since it was created).
    std::array<std::uint64_t, TextureBufferCount> _UploadedRecords{};
    std::vector<std::function<void(const std::unordered_set<BaseRenderable*>&)>> _RenderableForgetters;
    std::map<std::string, int> _LoggedOverflow;
    int _StructureUpdates = 0;
    // ==== end of scene presentation ====


    // ==== Mouse: picking, box selection, hover, temporary effectors, creation by clicking, camera
    // gestures and framing, trajectory refit (Picking.cpp, Hover.cpp, TemporaryEffectors.cpp,
    // ClickCreation.cpp, CameraControl.cpp, TrajectoryRefit.cpp). Unless a comment says otherwise the
    // caller holds the scene mutex: the frame on the render thread, or the controller on the GUI thread. ====
public:
    // Left press (true): press position, stashes, click-pick request, key insertion on a trajectory.
    // Left release (false), first half: effectors stop moving with the gizmo.
    void SetMouseLeftPressed(bool pressed);
    // Left release, second half: camera stash, overlay pixels into their nodes, undo store point.
    void OnMouseLeftReleased();
    // Middle button (takes the scene mutex on a press: the caller must not hold it).
    void SetMouseCenterPressed(bool pressed);
    // Middle or right release: stash every camera's view and take a store point (takes the mutex).
    void FinishCameraMove();
    // Wheel: zoom every camera by 0.1 × v and stash at once (takes the mutex).
    void SetMouseWheel(float v);
    // The frame's mouse steps, public for the tests that drive them without a frame.
    bool PickUnderMouse(Vec3 origin, Vec3 direction);
    bool BoxSelect(double x1, double y1, double x2, double y2);
    void RemoveRenderablesFromSelectionQueue();
    void UpdateHover();
    void TiltCamera();
    void SetCameraZoom(double zoom);
    void StashCameraViews();
    // Points every camera at the selection (or at everything but lights and transforms); with nothing
    // to frame the cameras stay as they are.
    void FrameSelection();
    void StashLocalParams();
    // Temporary effectors for the selected joints and pinned ends, and their lines; a second creation
    // first releases the first set.
    void MakeTempEffectors();
    void AddTempEffectorLines(Vec3 eye, Vec3 center, Vec3 up);
    void RemoveTempEffectorLines(Vec3 eye, Vec3 center, Vec3 up);
    // Deletes the temporary effectors and restores the raised recruitment levels, last to first.
    void RestoreRecruitmentLevels();
    BaseRenderable* FindRenderable(const std::string& nodeId) const;
    // Node ids of the temporary effectors (ids, not pointers: a new scene may have deleted them).
    const std::vector<std::string>& GetTempEffectors() const { return _TempEffectors; }
    const std::vector<std::string>& GetTempPinEffectors() const { return _TempPinEffectors; }
    const std::vector<BaseRenderable*>& GetTempEffectorLines() const { return _TempEffectorLines; }
    void UpdateJointCreation();
    void UpdateTransformCreation();
    // The click point on the plane through the node (or the origin) facing the camera, as a
    // translation matrix.
    Mat4x4 GetClickPointOnViewPlane(const std::string& nodeId);
    // The node's X-mirror partner within tolerance × the display scale, or "".
    std::string FindOppositeNode(const std::string& nodeId, double tolerance, bool transforms);
    bool AnyTrajectoryControlPointsChanged();
    void FitTrajectoryControlPoints();
    void SetAddTrajCPMode(bool on) { _AddTrajCP = on; }
    bool IsHitMarkerVisible() const;
    const std::string& GetTrajToAddID() const { return _TrajToAddID; }
    const std::vector<BaseRenderable*>& GetStashedSelection() const { return _StashedSelection; }

private:
    // The renderables the click pick and the box selection consider (kind and settings switch).
    struct PickSwitches {
        bool transform = true, joint = true, effector = true, light = true, mesh = true, controlPoint = true;
    };
    PickSwitches ReadPickSwitches();
    bool PickCandidate(BaseRenderable* r, const PickSwitches& switches) const;
    // Runs a joint or transform creation on the frame the left button went down.
    bool LeftJustPressed() const { return _MouseLeftPressed && !_PrevMouseLeftPressed; }
    std::string PickLastOfKind(int kind);
    std::string MakeCreatedNode(int kind, const std::string& name, const std::string& parent, const Vec3& translation,
                                int anatomicalType, const std::string& skeleton);

    struct RecruitmentBackup {
        std::string jointUUID;
        int level = 0;
    };
    std::vector<std::string> _TempEffectors, _TempPinEffectors;
    std::vector<BaseRenderable*> _TempEffectorLines;
    bool _TempLineForgetterAdded = false;
    std::vector<RecruitmentBackup> _SavedRecruitmentLevels;
    std::vector<BaseRenderable*> _StashedSelection;
    std::string _TrajToAddID;
    Math::ControlPoint<Vec3> _TrajCPToAdd;
    Math::ControlPoint<Math::Quaternion> _TrajRotCPToAdd;
    // ==== end of mouse ====

    // ---- Companions ----
    GizmoHandler _GizmoHandler;
    TAVOKeyEditorRenderer _KeyEditorRenderer;
    TAVOTimeLineTickRenderer _TickRenderer;
    std::unique_ptr<PhysicsSimulation> _Physics;
    std::unique_ptr<std::thread> _PhysicsThread;
    // Handed over by DeInitialize while a run goes on, released after the frame (ReleaseStoppedPhysics).
    std::unique_ptr<PhysicsSimulation> _StoppedPhysics;
    std::unique_ptr<std::thread> _StoppedPhysicsThread;
    double _AvgFrameTimeMs = 0.0;
    // The window's frame buffer, where the frame's final copy goes (0 for an on-screen window).
    GLuint defaultFramebuffer = 0;
    float _FreqAngle = 0.0f;

    // ==== Meshes: renderables, textures, lights and the mesh passes (MeshPasses.cpp, MeshTextures.cpp) ====
public:
    // One part of a mesh renderable in a mesh draw list.
    struct MeshDrawEntry {
        MeshRenderable* renderable = nullptr;
        MeshRenderObject* part = nullptr;
    };
    // The three mesh lists, rebuilt every frame by SortMeshParts: parts with partly transparent
    // diffuse texels (drawn in the transparent pass), others with an alpha map (drawn after the
    // instanced passes), and the rest (drawn first).
    enum MeshList : int { OpaqueMeshes = 0, TransparentMeshes = 1, LateMeshes = 2 };
    const std::vector<MeshDrawEntry>& GetMeshList(MeshList list) const;
    // The main shading program (tests read its uniforms).
    QOpenGLShaderProgram* GetMainProgram() const { return _MainProgram; }
    // Which stages and paths the main program links (tests compare the pictures of the sets).
    ProgramStageSwitch& GetMainStages() { return _MainStages; }
    // The instanced shape templates (a benchmark draws the joint pass's own triangles from them).
    const InstancedShapes& GetInstancedShapes() const { return shapes; }
    // Number of lights the shading reads this frame ("nooflights").
    int GetShadingLightCount() const { return _ShadingLightCount; }
    // Render thread, scene mutex held, context current:
    // The renderable of a mesh node, registered in the renderable list and the mesh ids.
    MeshRenderable* MakeMeshRenderable(const std::string& nodeId);
    // Turns the embedded images of every Material node under the node into GL textures, once per
    // material; an image that does not decode keeps its place as a null placeholder.
    void LoadMaterialTextures(const std::string& nodeId);
    // Mesh data changed: each visible mesh's parts take the node's current records.
    void RefreshMeshData();
    // Camera and enabled lights into the main program ("nooflights" at most 5), then SortMeshParts.
    void SetLightUniforms();
    // Every part gets its node's world transform and goes into one of the three lists.
    void SortMeshParts();
    // The depth pre-pass (selected meshes only) and the mesh pass over one list.
    void DrawMeshDepth(int list);
    void DrawMeshes(int list);
    // Every mesh node learns which joint instance each of its bind entries is (the joint renderables
    // in list order), so the heat map finds the selected joints; again only after a structure change.
    void HandJointOrderToMeshes();
    // The pose and bind-pose refreshes of every mesh renderable.
    void UpdateMeshSkinning();
    void UpdateMeshBindMatrices();

private:
    std::vector<MeshRenderable*> MeshRenderables() const;
    const std::vector<MeshDrawEntry>& MeshListOf(int list) const;
    // Drops the draw-list entries (renderables are about to go).
    void ForgetMeshEntries();
    // One frame's setting of "MeshVisible" for the mesh passes.
    bool MeshesShown();
    // The mesh passes' common walk: joint data bound; for each entry whose node is visible, the part
    // takes the node's world transform and, when the node has its mesh, the joint mapping, and then
    // draw(entry, selected) runs.
    template <class Draw>
    void ForEachShownMeshEntry(int list, Draw&& draw);
    // Whether that walk would reach the draw for any entry of the list (only selected ones when
    // asked), without its side effects: a pass with nothing to draw can leave its target alone.
    bool AnyShownMeshEntry(int list, bool selectedOnly);
    std::vector<MeshDrawEntry> _OpaqueMeshList, _TransparentMeshList, _LateMeshList;
    std::vector<std::string> _MeshIDs;
    std::vector<std::string> _MeshJointOrder;
    int _MeshJointOrderUpdate = -1;
    int _ShadingLightCount = 0;
    // ==== End of meshes ====
};

} // namespace TAVO::Renderer
