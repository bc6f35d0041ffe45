#pragma once
// The renderer's companions: the gizmo handler, and those whose subsystems are built by later issues
// (the key-editor and timeline-tick renderers, the physics simulation and the controller's ghost
// refresh). Each of the latter keeps the interface the frame and set-up call; until its subsystem lands,
// its calls do nothing (nothing is drawn). The physics simulation (physics/PhysicsSimulation.h) is made
// through the hook below, which the program's start-up fills; without it no physics object is made.
#include "core/hooks/Hook.h"
#include "core/math/Vec3.h"
#include "physics/PhysicsSimulation.h"
#include "renderer/core/KeyEditorDrawData.h"
#include "renderer/gizmos/GizmoHandler.h"

#include <qopengl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class BaseRenderObject;
class BaseRenderable;

// The key editor's curves and the timeline's ticks, drawn into their items' frame buffers. The records
// are gathered and both pictures drawn inside the frame.
class KeyEditorPicture;

// The size in pixels of the item showing a picture, handed over by the item's renderer (on the Qt Quick
// render thread) before each draw, and read by the frame.
class PictureItemSize {
public:
    void Set(int w, int h)
    {
        width = w;
        height = h;
    }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    std::atomic<int> width{0};
    std::atomic<int> height{0};
};

class TAVOKeyEditorRenderer {
public:
    TAVOKeyEditorRenderer();
    ~TAVOKeyEditorRenderer();
    // The picture's GPU set-up with the marker and segment programs (the context current).
    void Initialize(QOpenGLShaderProgram* main, QOpenGLShaderProgram* thick, QOpenGLShaderProgram* markers,
                    QOpenGLShaderProgram* lines);
    void Release();
    // The interface's thread hands the factors over; the frame takes a copy.
    void SetFactors(const std::vector<float>& f)
    {
        std::scoped_lock lock(factorsMutex);
        factors = f;
    }
    std::vector<float> GetFactors() const
    {
        std::scoped_lock lock(factorsMutex);
        return factors;
    }
    void SetScreenSize(double w, double h)
    {
        screenWidth = w;
        screenHeight = h;
    }
    // Inside the frame (scene mutex held): gathers the listed curves' records and draws the picture.
    void Render();
    // The picture's texture (0 before set-up).
    GLuint GetTexture() const;
    // The part of the texture an item of this many pixels shows: its size over the editor's (factors 7
    // and 8) at the window's scale; the whole texture before the factors arrive.
    std::pair<float, float> GetTexCoordExtent(int width, int height, float windowScale) const;
    void SetItemSize(int width, int height) { itemSize.Set(width, height); }
    const PictureItemSize& GetItemSize() const { return itemSize; }
    void GatherCurves();
    const GatheredRecords& GetRecords() const { return records; }
    const std::vector<std::pair<float, float>>& GetKeyPositions() const { return records.keyPositions; }

private:
    mutable std::mutex factorsMutex;
    std::vector<float> factors;
    double screenWidth = 0.0;
    double screenHeight = 0.0;
    PictureItemSize itemSize;
    std::map<std::string, EditorSamples> samples;
    GatheredRecords records;
    std::unique_ptr<KeyEditorPicture> picture;
};

class TickPicture;

class TAVOTimeLineTickRenderer {
public:
    TAVOTimeLineTickRenderer();
    ~TAVOTimeLineTickRenderer();
    void Initialize(QOpenGLShaderProgram* main, QOpenGLShaderProgram* thick, QOpenGLShaderProgram* markers,
                    QOpenGLShaderProgram* lines);
    void Release();
    void SetFactors(const std::vector<float>& f)
    {
        std::scoped_lock lock(factorsMutex);
        factors = f;
    }
    void SetItemSize(int width, int height) { itemSize.Set(width, height); }
    const PictureItemSize& GetItemSize() const { return itemSize; }
    // Inside the frame: the ticks at the key editor's key positions, (time, selected); the markers'
    // aspect follows the tick item's last handed-over height.
    void Render(const std::vector<std::pair<float, float>>& keyPositions);
    const std::vector<std::pair<float, float>>& GetTicks() const { return ticks; }
    GLuint GetTexture() const;

private:
    mutable std::mutex factorsMutex;
    std::vector<float> factors;
    std::vector<std::pair<float, float>> ticks;
    PictureItemSize itemSize;
    std::unique_ptr<TickPicture> picture;
};

// The ragdoll simulation the frame starts on its own thread.
using Physics::PhysicsSimulation;

// Made by Initialize; null until the program registers the physics library's simulation.
constinit inline Hooks::Hook<std::unique_ptr<PhysicsSimulation>()> MakePhysicsSimulation{"MakePhysicsSimulation"};
// The controller's ghost refresh after an interactive IK run (called under the scene mutex).
constinit inline Hooks::Hook<void()> UpdateGhostsAfterIK{"UpdateGhostsAfterIK"};
// The controller's re-parenting (child id, new parent id; the parent id is empty when the click hit
// nothing), for the one-shot re-parent click (called inside the frame, scene mutex held).
constinit inline Hooks::Hook<void(const std::string&, const std::string&)> ParentPickedNode{"ParentPickedNode"};

} // namespace TAVO::Renderer
