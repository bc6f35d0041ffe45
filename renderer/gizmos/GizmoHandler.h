#pragma once
// GizmoHandler: the one owner of every manipulator in the 3D view, a member of the renderer. It keeps
// four registries tying each selected renderable to the gizmo made for it (translate, screen-plane
// translate, rotate, scale), the active gizmo of each kind (the one a press or drag acts on), the names
// of the per-kind instance buffers and the gizmo programs, the local/global orientation, and the
// rotate-FK state the controller keeps here.
//
// Rules: a gizmo is in exactly the registry of its class and is destroyed only by the handler, after
// its ReleaseGL; an active entry is null or names a gizmo of its registry, and is cleared in the same
// step that destroys that gizmo. Every per-gizmo walk goes in registry order (the order of making).
//
// The global gizmo size factor is GizmoDisplayScale (renderer/objects/DisplayScale.h): the constructor
// sets it to 1, ScaleGizmoSize multiplies it, the primitives' hit tests read it through their gizmo size
// flag.
//
// Threads: everything runs on the render thread inside the frame, under the scene mutex, except the
// three rotate-FK operations (the controller's, on the GUI thread; nothing on the render thread reads
// them). GUI-thread requests that would touch the registries or the active record are stored by the
// renderer and carried out in the next frame, or taken under the scene mutex.
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "renderer/gizmos/GizmoRegistry.h"
#include "renderer/objects/HitTests.h"

#include <qopengl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class BaseRenderObject;
class BaseRenderable;
class Translate3DGizmo;
class Translate2DGizmo;
class Orient3DGizmo;
class Scale3DGizmo;
class Cone;
struct GizmoPartSets;

// The kinds drawn instanced from a shared part set.
enum class InstancedKind { Translate, Scale, Rotate };

// One frame's instance data of a kind, in registry order: a 16-float matrix (the local transform, row
// by row) and a state record (24 floats translate and scale, 12 rotate) per drawn gizmo.
struct GizmoInstances {
    std::vector<float> matrices;
    std::vector<float> records;
    int count = 0;
};

class GizmoHandler {
public:
    GizmoHandler();
    ~GizmoHandler();
    GizmoHandler(const GizmoHandler&) = delete;
    GizmoHandler& operator=(const GizmoHandler&) = delete;

    // ---- Set-up (first frame, context current) ----
    // For translate, scale, rotate and screen-plane in turn: matrix texture, matrix buffer, record
    // texture, record buffer.
    void SetInstanceBuffers(const std::array<GLuint, 16>& names) { instanceBuffers = names; }
    const std::array<GLuint, 16>& GetInstanceBuffers() const { return instanceBuffers; }
    // Stores the two gizmo programs, then builds the translate, rotate and scale part sets, and reads
    // the driver's buffer-texture limit.
    void Build(QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* translateProgram,
               QOpenGLShaderProgram* orientProgram);
    void BuildTranslateParts(QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* translateProgram);
    void BuildRotateParts(QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* orientProgram);
    void BuildScaleParts(QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* translateProgram);
    // Texels a buffer texture may have (GL_MAX_TEXTURE_BUFFER_SIZE; 65536, the least a driver offers,
    // until Build reads it). Fetches beyond it are undefined, so a kind draws at most
    // min(131072, limit / 6) gizmos (rotate: limit / 4), logging one line per new overflow.
    void SetTexelLimit(int texels);
    int GetTexelLimit() const { return texelLimit; }
    int Capacity(InstancedKind kind) const;

    // ---- Per frame ----
    // Keeps the registries in step with the selection and the tool mode (1 translate, 2 rotate, 8 scale).
    void SyncGizmos(QOpenGLShaderProgram* mainProgram, const std::vector<BaseRenderable*>& renderables, int toolMode,
                    Vec3 eye, Vec3 target, Vec3 up, double screenGizmoSize, bool localSpace, bool pressedAndHeld);
    // Draws every gizmo: each places itself for the camera (the screen-plane ones draw themselves), then
    // every part of the translate, rotate and scale sets is one instanced draw over its kind, after the
    // guides of the kind's active gizmo. Context current.
    void Draw(QOpenGLShaderProgram* mainProgram, Vec3 eye, Vec3 target, Vec3 up, bool orthographic);
    // Fills the three kinds' instance buffers (and realigns the active gizmos' axis lines).
    void UploadInstanceData();
    void DrawTranslateParts(QOpenGLShaderProgram* program, Vec3 eye);
    void DrawRotateParts(QOpenGLShaderProgram* program, Vec3 eye, Vec3 up);
    void DrawScaleParts(QOpenGLShaderProgram* program, Vec3 eye);
    // The kind's instance data as it is uploaded (the count clamped to the capacity); the selected
    // flags only for the kind's active gizmo.
    GizmoInstances PackInstances(InstancedKind kind);
    // The active rotate gizmo's angle sector, rebuilt and placed for its drag about one axis, or null.
    Cone* PlaceAngleSector(Vec3 eye);
    GizmoPartSets& GetPartSets() { return *partSets; }
    // Every gizmo's hover test: the rotate gizmos first (given target, eye and up as they come here),
    // then translate, screen-plane and scale gizmos.
    void UpdateHover(Vec3 target, Vec3 eye, Vec3 up, Vec3 rayOrigin, Vec3 rayDirection, ColourRecord hoverColour);
    // At a left press: every gizmo's current transform becomes its drag start.
    void StoreStartTransforms();
    // Stores the flag and re-orients the translate, rotate and scale gizmos: the owner's world rotation
    // without its scale (local), or the world axes (global), at the owner's world position. Screen-plane
    // gizmos keep facing the camera.
    void SetLocalSpace(bool local);
    bool IsLocalSpace() const { return localSpace; }

    // ---- Input (press, drag, follow) ----
    // Picks the nearest handle of the tool mode's kind at a press; true when one was hit.
    bool PressHitTest(int toolMode, Vec3 origin, Vec3 direction);
    // A press that hit neither a gizmo nor an object.
    void MarkActivePressed();
    // One frame of a drag with the left button held.
    void Drag(const std::string& cameraId, int mouseX, int mouseY, int width, int height, bool fkMode);
    // Frames without a held button: the gizmos follow their objects (position only).
    void FollowObjects();

    // ---- Drag application (called by Drag for each gizmo of the dragged kind) ----
    // The total offset or turn since the press, in the gizmo's axes, applied to the values the
    // owner's node stashed at the press: transforms, lights, mirroring planes and (FK mode) joints
    // move and turn, effectors take new goals, trajectory and sketch keys move, meshes move through
    // their parent. Kinds and cases that do not apply change nothing.
    void ApplyTranslateDrag(BaseRenderable* owner, BaseRenderObject* gizmo, const Vec3& offset, bool fkMode);
    void ApplyRotateDrag(BaseRenderable* owner, BaseRenderObject* gizmo, const Math::Quaternion& rotation,
                         bool fkMode);
    void ApplyScaleDrag(BaseRenderable* owner, BaseRenderObject* gizmo, const Vec3& offset);

    // ---- Registries ----
    // Makes a gizmo of that class for the owner, built with the program, at the owner's world position,
    // with its drag start stored (the screen-plane gizmo takes the construction size). The owner must
    // have none of that class.
    Translate3DGizmo* CreateTranslate3DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program);
    Orient3DGizmo* CreateOrient3DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program);
    Scale3DGizmo* CreateScale3DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program);
    Translate2DGizmo* CreateTranslate2DGizmo(BaseRenderable* owner, QOpenGLShaderProgram* program, double size);
    // The owner's gizmo (translate, rotate, scale, screen-plane registries in turn), or null.
    BaseRenderObject* FindGizmo(BaseRenderable* owner) const;
    // Moves the gizmo to the new owner (which has none of its class); it stays active if it was.
    void ReassignGizmo(BaseRenderable* newOwner, BaseRenderObject* gizmo);
    // Destroys the gizmos whose owners are not in the list (an empty list destroys every gizmo).
    void PruneGizmos(const std::vector<BaseRenderable*>& renderables);
    // Destroys the owner's gizmos, before the renderable is deleted.
    void RemoveGizmosOf(BaseRenderable* owner);
    // Destroys every gizmo and clears the active record.
    void ClearGizmos();
    void ResetActiveState();
    // Releases the part sets' GL objects (context current), then ClearGizmos.
    void ReleaseGL();

    const GizmoRegistry<Translate3DGizmo>& GetTranslate3DGizmos() const { return translate3DGizmos; }
    const GizmoRegistry<Translate2DGizmo>& GetTranslate2DGizmos() const { return translate2DGizmos; }
    const GizmoRegistry<Orient3DGizmo>& GetOrient3DGizmos() const { return orient3DGizmos; }
    const GizmoRegistry<Scale3DGizmo>& GetScale3DGizmos() const { return scale3DGizmos; }
    // The active entries, null or a gizmo of the kind's registry (set by the press and the selection sync).
    Translate3DGizmo* GetActiveTranslate3D() const { return activeTranslate3D; }
    Translate2DGizmo* GetActiveTranslate2D() const { return activeTranslate2D; }
    Orient3DGizmo* GetActiveOrient3D() const { return activeOrient3D; }
    Scale3DGizmo* GetActiveScale3D() const { return activeScale3D; }
    // Makes a gizmo of the kind's registry the active one.
    void SetActive(Translate3DGizmo* gizmo) { activeTranslate3D = gizmo; }
    void SetActive(Translate2DGizmo* gizmo) { activeTranslate2D = gizmo; }
    void SetActive(Orient3DGizmo* gizmo) { activeOrient3D = gizmo; }
    void SetActive(Scale3DGizmo* gizmo) { activeScale3D = gizmo; }

    // GizmoDisplayScale × ratio; returns the new factor.
    double ScaleGizmoSize(double ratio);

    // ---- Rotate-FK state of the interface (GUI thread) ----
    void SetRotateFKMode(bool on) { rotateFKMode = on; }
    bool IsRotateFKMode() const { return rotateFKMode; }
    // (0, 0, 0) → X → Y → Z → (0, 0, 0); any other value stays.
    void CycleFKRotationAxis();
    Vec3 GetFKRotationAxis() const { return fkRotationAxis; }

private:
    void ReleasePartSets();
    int ClampGizmoCount(InstancedKind kind, int count);

    std::unique_ptr<GizmoPartSets> partSets;
    int texelLimit = 65536;
    std::array<int, 3> loggedOverflow{};
    std::array<int, 3> instanceCounts{};
    Translate3DGizmo* activeTranslate3D = nullptr;
    Translate2DGizmo* activeTranslate2D = nullptr;
    Orient3DGizmo* activeOrient3D = nullptr;
    Scale3DGizmo* activeScale3D = nullptr;
    GizmoRegistry<Translate2DGizmo> translate2DGizmos;
    GizmoRegistry<Translate3DGizmo> translate3DGizmos;
    GizmoRegistry<Orient3DGizmo> orient3DGizmos;
    GizmoRegistry<Scale3DGizmo> scale3DGizmos;
    std::array<GLuint, 16> instanceBuffers{};
    QOpenGLShaderProgram* translateGizmoProgram = nullptr;
    QOpenGLShaderProgram* orientGizmoProgram = nullptr;
    bool localSpace = false;
    Vec3 fkRotationAxis;
    bool rotateFKMode = false;
};

} // namespace TAVO::Renderer
