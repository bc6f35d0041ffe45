#pragma once
// The translate and scale gizmos of the 3D view: three axis handles (shaft and arrow head), twelve
// plane quarters and a centre handle, as nineteen invisible boxes that only answer ray tests. Both
// classes share every field and operation (AxisHandleGizmo); the handler keeps them in separate
// registries and turns a translate drag into a move and a scale drag into a scale change.
//
// Gizmo space maps to the world as p × diag(GizmoDisplayScale) × W with W = diag(s) × parent × local
// and s = 0.05 × the eye's distance, so the handles keep their size on screen. Only the quarter of each
// plane on the eye's side can be hit. Nothing here owns GL objects.
#include "renderer/gizmos/GizmoShape.h"
#include "renderer/objects/FlatPrimitives.h"

#include <array>

namespace TAVO::Renderer {

class AxisHandleGizmo : public GizmoShape {
public:
    static constexpr int HandleCount = 19;
    static constexpr int QuarterCount = 12;
    // Handle names in test order: the three axes (shaft, arrow), the quarters of XY, YZ and ZX, the centre.
    static const std::array<const char*, HandleCount> HandleNames;

    // Builds the nineteen volumes; the program is only stored.
    void Build(QOpenGLShaderProgram* program);
    // Once per frame: places the volumes for the eye, runs the highlight update and shows the quarters
    // facing the eye. A hidden gizmo keeps its last placement. The target is not used.
    void UpdateForCamera(const Vec3& eye, const Vec3& target);
    // Nearest-handle test into mask (the winner's axes); false leaves mask untouched.
    bool HitTest(const Vec3& origin, const Vec3& direction, Vec3& mask);
    // HitTest into the gizmo's own axis mask (no highlight follows until SetAxisMask or a hover change).
    bool PickRay(Vec3 origin, Vec3 direction) override;
    // After a change of what the ray hits, every handle on the ray raises its hover flags (a quarter
    // two, the centre all four). The colour is not read: the handler draws the hover from the flags.
    void TestHover(const Vec3& origin, const Vec3& direction, ColourRecord hoverColour);
    // Drag offset in gizmo axes on the plane through the start translation that holds the chosen axes
    // and faces the press ray (the centre handle: the plane facing the view); moves this gizmo.
    Vec3 ComputeDrag(const Vec3& pressOrigin, const Vec3& pressDirection, const Vec3& currentOrigin,
                     const Vec3& currentDirection, const Vec3& viewDirection);
    // Local := translation by (axis mask × offset), then the start transform.
    void ApplyDragOffset(const Vec3& offset) { MoveFromStart(offset); }
    // The gizmo's own visibility (logged); a hidden gizmo is neither placed nor hit.
    void SetVisible(bool on);
    bool IsVisible() const { return shown; }
    void SetHeld(bool on) { held = on; }
    bool IsHeld() const { return held; }
    // Quarter visibility, in the order of handles 6 to 17.
    std::array<std::uint8_t, QuarterCount> GetPlaneVisibility() const { return planeVisible; }
    // Empties the handle list; the gizmo is deleted right after.
    void ReleaseGL() override { handles.clear(); }

    const HollowRenderObject& GetVolume(int i) const { return volumes[i]; }

protected:
    AxisHandleGizmo();

private:
    void Highlight();
    void UpdatePlaneVisibility(const Vec3& eye);

    std::array<HollowRenderObject, HandleCount> volumes;
    std::vector<BaseRenderObject*> handles;
    std::array<std::uint8_t, QuarterCount> planeVisible;
};

class Translate3DGizmo final : public AxisHandleGizmo {
public:
    Translate3DGizmo() = default;
};

class Scale3DGizmo final : public AxisHandleGizmo {
public:
    Scale3DGizmo() = default;
};

} // namespace TAVO::Renderer
