#pragma once
// TrajectoryRenderable: a trajectory node drawn as a thick line through its sampled translation curve
// and a small cube at the node's world position, with one key and two tangent-handle renderables per
// translation key (none hidden). A ray picks the cube, else the curve. Built at construction: render
// thread with the context current. A missing node: no line change, the cube at its last place, no
// key renderables made, not selected.
#include "renderer/objects/PolyLine.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/CurveHandles.h"

#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class TrajectoryRenderable : public BaseRenderable {
public:
    static constexpr unsigned LineCapacity = 5000;

    // scale sizes the cube (scale × 0.05) and the key renderables (scale × 0.02).
    TrajectoryRenderable(std::string nodeId, QOpenGLShaderProgram* thickLineProgram, QOpenGLShaderProgram* mainProgram,
                         QOpenGLShaderProgram* basicProgram, double scale);
    ~TrajectoryRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override { return &cube; }
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    // Rebuilds the line while the node's "ControlPointsChanged" is set and on the frame after it was
    // cleared (leaving the flag to the release refit), places the cube, draws both (arguments ignored).
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool, bool) override;
    Mat4x4 GetWorldTransform() override { return NodeWorldTransform(); }
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

    void SetRendererList(RenderableList* list) { handles.SetList(list); }
    // The line from the node's keys, sorted by time, through the translation curve's samples.
    void SyncControlPoints();
    // Clears "PointsChanged" and replaces the key and handle renderables; the number of keys.
    int RebuildControlPointRenderables();
    // Refits the node's keys from its sampled points when "PointsChanged" is set. Runs on a pool
    // thread while the render thread waits: it touches this trajectory's node only. Returns false.
    bool RefitIfPointsChanged();
    const CurveHandles& GetHandles() const { return handles; }
    PolyLine* GetLine() { return &line; }

private:
    std::string nodeId;
    PolyLine line;
    QOpenGLShaderProgram* thickLineProgram = nullptr; // not owned
    QOpenGLShaderProgram* mainProgram = nullptr;      // not owned
    QOpenGLShaderProgram* basicProgram = nullptr;     // not owned
    CurveHandles handles;
    double scale = 1.0;
    Cube cube;
    bool syncedWhileChanged = false; // the line was rebuilt on the last frame the flag was set
};

} // namespace TAVO::Renderer
