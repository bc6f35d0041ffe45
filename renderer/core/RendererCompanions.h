#pragma once
// The renderer's companions: the gizmo handler, and those whose subsystems are built by later issues
// (the key-editor and timeline-tick renderers, the physics simulation and the controller's ghost
// refresh). Each of the latter keeps the interface the frame and set-up call; until its subsystem lands,
// its calls do nothing (nothing is drawn, no physics object is made).
#include "core/hooks/Hook.h"
#include "core/math/Vec3.h"
#include "renderer/gizmos/GizmoHandler.h"

#include <qopengl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class BaseRenderObject;
class BaseRenderable;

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
