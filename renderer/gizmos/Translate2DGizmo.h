#pragma once
// Translate2DGizmo: the translate gizmo of objects that move in the plane facing the camera (sketch
// keys and the like). An X and a Y arrow in its own plane and a centre octahedron are its handles;
// while pressed it shows a drag line along a single chosen axis or a drag square for a move in the
// plane, and while hidden and held only the free-drag sphere. Unlike the other gizmos it owns GL
// drawables and draws itself.
//
// Gizmo space maps to the world as p × W, W = diag(f) × parent × local, f = 0.055 × construction size;
// the local transform's X and Y axes lie in the screen plane.
#include "renderer/gizmos/GizmoShape.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/objects/Sphere.h"

namespace TAVO::Renderer {

class Translate2DGizmo final : public GizmoShape {
public:
    explicit Translate2DGizmo(double constructionSize);
    ~Translate2DGizmo() override;

    // Builds and colours the parts (GL objects when a context is current; hit tests need none).
    void Build(QOpenGLShaderProgram* program);
    // Once per frame: places the parts in the gizmo frame, runs the highlight update and draws. Eye,
    // target and up are not read.
    void UpdateForCamera(const Vec3& eye, const Vec3& target, const Vec3& up);
    // Nearest of X shaft, Y shaft, X head, Y head, centre into mask: (1, 0, 0), (0, 1, 0) or (1, 1, 0).
    bool HitTest(const Vec3& origin, const Vec3& direction, Vec3& mask);
    bool PickRay(Vec3 origin, Vec3 direction) override;
    // The hover flags are cleared every call and raised only in the call that sees a change; the hover
    // colour then stays on the hit parts until the next change or SetAxisMask.
    void TestHover(const Vec3& origin, const Vec3& direction, ColourRecord hoverColour);
    // Drag offset in gizmo axes on the plane through the start translation facing the camera; moves
    // this gizmo.
    Vec3 ComputeDrag(const Vec3& pressOrigin, const Vec3& pressDirection, const Vec3& currentOrigin,
                     const Vec3& currentDirection);
    void ApplyDragOffset(const Vec3& offset) { MoveFromStart(offset); }
    // The gizmo's own visibility, with a line on standard output.
    void SetVisible(bool on);
    bool IsVisible() const { return shown; }
    void SetHeld(bool on) { held = on; }
    // Releases the parts' GL objects and empties the handle list; the gizmo is deleted right after.
    void ReleaseGL() override;

    enum Part { XShaft, YShaft, XHead, YHead, Centre, DragLine, DragSquare, FreeDragSphere, PartCount };
    BaseRenderObject& GetPart(Part part) { return *parts[part]; }

private:
    void Highlight();

    Cone xShaft, yShaft, xHead, yHead, dragLine;
    Sphere centre, freeDragSphere;
    Cube dragSquare;
    BaseRenderObject* parts[PartCount];
    Mat4x4 rest[PartCount];
    std::vector<BaseRenderObject*> handles;
};

} // namespace TAVO::Renderer
