#pragma once
// SplineRenderable: a sketch-spline node drawn as a thick screen-space line (the fitted curve while
// the node's "FitSpline" is on, else the raw stroke), with one key and two tangent-handle
// renderables per key of the fitted curve, which the instanced passes draw and the picking tests.
// The line itself is never picked. Built at construction: render thread with the context current.
// A missing node draws nothing and keeps no key renderables.
#include "renderer/objects/PolyLine.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/CurveHandles.h"

#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class SplineRenderable : public BaseRenderable {
public:
    static constexpr unsigned LineCapacity = 10000;

    // Only the thick-line program is used (by the line).
    SplineRenderable(std::string nodeId, QOpenGLShaderProgram* thickLineProgram, QOpenGLShaderProgram* mainProgram,
                     QOpenGLShaderProgram* basicProgram);
    // Releases the line; the key and handle renderables belong to the renderer's list.
    ~SplineRenderable() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override { line.ReleaseGL(); }
    BaseRenderObject* GetRenderObject() override { return &line; }
    bool IsSelected() override { return false; }
    void SetSelection(bool, int) override {}
    // Rebuilds the line from the node and draws it (arguments ignored).
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool, bool) override;
    Mat4x4 GetWorldTransform() override { return Mat4x4(); }
    bool IntersectRay(const Vec3[4], const Vec3[4], double*, float*) override { return false; }
    bool PickRay(Vec3, Vec3, double*, double, double) override { return false; }

    void SetRendererList(RenderableList* list) { handles.SetList(list); }
    // "FitSpline" off (or the node gone): removes every key and handle renderable. On: when the key
    // count differs from the renderables', replaces them (the first key's incoming and the last key's
    // outgoing handles hidden). True when renderables were made.
    bool SyncControlPointRenderables();
    // The points the line is given: the fitted samples with both ends repeated twice, or the stroke.
    std::vector<Vec3> LinePoints();
    const CurveHandles& GetHandles() const { return handles; }
    PolyLine* GetLine() { return &line; }

private:
    std::string nodeId;
    PolyLine line;
    QOpenGLShaderProgram* thickLineProgram = nullptr; // not owned
    QOpenGLShaderProgram* mainProgram = nullptr;      // not owned
    QOpenGLShaderProgram* basicProgram = nullptr;     // not owned
    CurveHandles handles;
};

// The line points of a sampled curve: the first sample twice, every sample, the last twice, so that a
// line strip with adjacency reaches both ends; empty without samples.
std::vector<Vec3> LinePointsOfSamples(const std::vector<Vec3>& samples);

// Thickness of curve lines in pixels: the primary screen's width / 3480 × factor.
double CurveLineThickness(double factor);

} // namespace TAVO::Renderer
