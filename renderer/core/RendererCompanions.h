#pragma once
// The renderer's companions whose subsystems are built by later issues: the gizmo handler, the
// key-editor and timeline-tick renderers, the physics simulation and the controller's ghost refresh.
// Each keeps the interface the frame and set-up call; until its subsystem lands, its calls do nothing
// (no gizmo is ever engaged or hit, nothing is drawn, no physics object is made).
#include "core/hooks/Hook.h"
#include "core/math/Vec3.h"

#include <qopengl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class BaseRenderObject;
class BaseRenderable;

// The translate, rotate and scale manipulators of the selection.
class GizmoHandler {
public:
    GizmoHandler();
    void ClearActive() {}
    void Drag(const std::string&, int, int, int, int, bool) {}
    void Draw(QOpenGLShaderProgram*, const std::vector<BaseRenderable*>&, int, Math::Vec3, Math::Vec3, Math::Vec3,
              double, bool, bool)
    {
    }
    void DrawScreenParts(QOpenGLShaderProgram*, Math::Vec3, Math::Vec3, Math::Vec3, bool) {}
    void ForgetRenderables() {}
    // Drops the gizmos of a renderable about to be deleted, and of owners no longer in the list.
    void RemoveGizmos(BaseRenderable*) {}
    // Whether a gizmo belongs to the renderable, and moving it to another (temporary effectors).
    bool FindGizmo(BaseRenderable*) const { return false; }
    void ReassignGizmo(BaseRenderable*, BaseRenderable*) {}
    void DropMissingOwners(const std::vector<BaseRenderable*>&) {}
    BaseRenderObject* GetActiveTranslate() const { return nullptr; }
    BaseRenderObject* GetActiveRotate() const { return nullptr; }
    BaseRenderObject* GetActiveScale() const { return nullptr; }
    BaseRenderObject* GetActiveScreenTranslate() const { return nullptr; }
    bool HoverTest(int, Math::Vec3, Math::Vec3) { return false; }
    void ReleaseGL() { ForgetRenderables(); }
    // Multiplies GizmoDisplayScale by the factor.
    void Rescale(double factor);
    void ResetActiveState() {}
    void ResetDragStart() {}
    void SetMode(int mode) { this->mode = mode; }
    void SetRotateFKMode(bool on) { rotateFK = on; }
    bool IsRotateFKMode() const { return rotateFK; }
    // The axis a rotate-FK drag turns about: none, then X, Y, Z and none again.
    void CycleFKRotationAxis();
    Math::Vec3 GetFKRotationAxis() const { return fkRotationAxis; }
    void SetTextureBuffers(const std::vector<std::pair<GLuint, GLuint>>& pairs) { textureBuffers = pairs; }
    void SetPrograms(QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram*) {}
    void StashGizmoTransforms() {}

private:
    int mode = 0;
    bool rotateFK = false;
    Math::Vec3 fkRotationAxis;
    std::vector<std::pair<GLuint, GLuint>> textureBuffers;
};

// The key editor's curves and the timeline's ticks, drawn into their items' frame buffers.
class TAVOKeyEditorRenderer {
public:
    void Initialize(QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram*) {}
    void Release() {}
    void SetFactors(const std::vector<float>& f) { factors = f; }
    void SetScreenSize(double w, double h)
    {
        screenWidth = w;
        screenHeight = h;
    }
    void Render() {}

private:
    std::vector<float> factors;
    double screenWidth = 0.0;
    double screenHeight = 0.0;
};

class TAVOTimeLineTickRenderer {
public:
    void Initialize(QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram*, QOpenGLShaderProgram*) {}
    void Release() {}
    void SetFactors(const std::vector<float>& f) { factors = f; }
    void Render() {}

private:
    std::vector<float> factors;
};

// The ragdoll simulation the frame starts on its own thread.
class PhysicsSimulation {
public:
    virtual ~PhysicsSimulation() = default;
    virtual void Init() = 0;
    virtual void AddSkeleton(const std::string& skeletonNodeId, int mode) = 0;
    // The thread body: steps until the animation ends, then reports done.
    virtual void SimulateThread() = 0;
    virtual void Shutdown() = 0;
    virtual bool GetSelectedOrSimulationDone() const = 0;
};

// Made by Initialize; null until the physics library registers it.
constinit inline Hooks::Hook<std::unique_ptr<PhysicsSimulation>()> MakePhysicsSimulation{"MakePhysicsSimulation"};
// The controller's ghost refresh after an interactive IK run (called under the scene mutex).
constinit inline Hooks::Hook<void()> UpdateGhostsAfterIK{"UpdateGhostsAfterIK"};
// The controller's re-parenting (child id, new parent id; the parent id is empty when the click hit
// nothing), for the one-shot re-parent click (called inside the frame, scene mutex held).
constinit inline Hooks::Hook<void(const std::string&, const std::string&)> ParentPickedNode{"ParentPickedNode"};

} // namespace TAVO::Renderer
