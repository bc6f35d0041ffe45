#pragma once
// Orient3DGizmo: the rotate gizmo of one selected object. It has no hit volumes: the mouse ray is
// tested against spheres around its centre. The band between 0.92 and 1.15 of the ring radius picks the
// view ring (a turn about the line of sight); a ray into the ring sphere picks the axis ring whose
// plane its entry point lies closest to, within a fixed tolerance in world units. A drag turns the press
// ray and the current ray into a start angle, a current angle (degrees, for the angle sector) and a
// rotation quaternion about the chosen axis, in gizmo axes.
//
// The ring radius is 1.05 gizmo units; gizmo units are 0.07 × the eye's distance × GizmoDisplayScale.
// Nothing here owns GL objects; the handler draws the rings from the flags.
#include "core/math/Quaternion.h"
#include "renderer/gizmos/GizmoShape.h"

namespace TAVO::Renderer {

class Orient3DGizmo final : public GizmoShape {
public:
    Orient3DGizmo();

    // Radius factor and tolerance; the program is only stored. The gizmo then scales with the gizmo
    // size, not with the renderables.
    void Build(QOpenGLShaderProgram* program);
    // Once per frame: highlight update and the eye-distance scale.
    void UpdateForCamera(const Vec3& eye, const Vec3& target, const Vec3& up);
    // Sphere test with view vector V into axis (a unit axis, V for the view ring, or (0, 0, 0)); valid
    // tells whether the ray reached the ring sphere or the view band at all. An axis-ring pick sets the
    // near hit to the ring sphere's entry distance, a view-ring pick to the outer sphere's.
    bool HitTest(const Vec3& view, const Vec3& origin, const Vec3& direction, Vec3& axis, bool& valid);
    // HitTest with the last view vector; a valid answer becomes the axis (and the highlight follows).
    bool PickRay(Vec3 origin, Vec3 direction) override;
    // Stores eye - target as the view vector; after a change of the hovered axis raises the flag of
    // that ring ([3] the view ring). Up and colour are not read.
    void TestHover(const Vec3& eye, const Vec3& target, const Vec3& up, const Vec3& origin, const Vec3& direction,
                   ColourRecord hoverColour);
    // The turn from the press ray to the current ray about the chosen axis, and the two angles. A ray
    // that misses the turning plane keeps the last turn of this drag (the identity at first). The view
    // direction is not read; up sets the view ring's zero direction. Does not move the gizmo.
    Math::Quaternion ComputeDrag(const Vec3& pressOrigin, const Vec3& pressDirection, const Vec3& currentOrigin,
                                 const Vec3& currentDirection, const Vec3& viewDirection, const Vec3& up);
    // Local := rotation of q, then the start transform (the gizmo turns about its own centre and axes).
    void ApplyDragRotation(const Math::Quaternion& q);
    void StoreStartTransform() override;
    float GetStartAngle() const { return startAngle; }
    float GetCurrentAngle() const { return currentAngle; }
    Vec3 GetLastViewVector() const { return lastView; }
    bool IsViewRingPicked() const { return viewRing; }
    Mat4x4 GetScaleMatrix() const { return scaleMatrix; }
    void ReleaseGL() override {}

private:
    void Highlight();

    double radiusFactor = 1.05;
    double pickTolerance = 0.294;
    Mat4x4 scaleMatrix;
    Vec3 lastView;
    bool viewRing = false;
    Vec3 lastAxis{-1, -1, -1};
    float startAngle = 0.0f;
    float currentAngle = 0.0f;
    Math::Quaternion lastRotation;
};

} // namespace TAVO::Renderer
