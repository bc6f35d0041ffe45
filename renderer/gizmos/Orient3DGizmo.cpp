/*
 * Picks a rotation ring by testing the mouse ray against spheres and turns a drag into a
 * quaternion and two angles. UpdateForCamera sets the scale that HitTest derives its radii from,
 * and TestHover stores the view vector that PickRay later uses, so both should run before a press
 * is tested. During a drag, ComputeDrag works from the start transform saved by
 * StoreStartTransform, and ApplyDragRotation applies its quaternion to that same transform.
 */
#include "renderer/gizmos/Orient3DGizmo.h"

#include "core/math/Mat3x3.h"
#include "renderer/objects/DisplayScale.h"

#include <cmath>
#include <numbers>

namespace TAVO::Renderer {

namespace {

bool Differs(const Vec3& a, const Vec3& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a.At(i) - b.At(i)) > 1e-6)
            return true;
    return false;
}

double Degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

} // namespace

Orient3DGizmo::Orient3DGizmo() : GizmoShape(0.07) {}

void Orient3DGizmo::Build(QOpenGLShaderProgram* program_)
{
    program = program_;
    radiusFactor = 1.05;
    pickTolerance = 0.294;
    SetScaleWithRenderables(false);
    SetScaleWithGizmo(true);
}

void Orient3DGizmo::UpdateForCamera(const Vec3& eye, const Vec3&, const Vec3&)
{
    Highlight();
    // Growing with the eye distance keeps the gizmo's apparent size steady: an eye 10 units away
    // gives s = 0.7.
    const double s = sizeFactor * eye.Subtract(localTransform.GetTranslation()).Length();
    scaleMatrix = Mat4x4();
    scaleMatrix.m[0] = scaleMatrix.m[5] = scaleMatrix.m[10] = s;
}

void Orient3DGizmo::Highlight()
{
    if (!maskSet)
        return;
    // One non-zero component selects that axis and three select the fourth flag; two or none leave
    // all flags clear.
    const bool x = axisMask.x != 0.0, y = axisMask.y != 0.0, z = axisMask.z != 0.0;
    selectedFlags = {};
    selectedFlags[0] = x && !y && !z ? 1 : 0;
    selectedFlags[1] = !x && y && !z ? 1 : 0;
    selectedFlags[2] = !x && !y && z ? 1 : 0;
    selectedFlags[3] = x && y && z ? 1 : 0;
    maskSet = false;
}

bool Orient3DGizmo::HitTest(const Vec3& view, const Vec3& origin, const Vec3& direction, Vec3& axis, bool& valid)
{
    const Mat4x4 placed = scaleMatrix.Multiply(parentTransform).Multiply(localTransform);
    double size = LargestColumnLength(placed);
    if (scaleWithRenderables)
        size *= RenderableDisplayScale;
    if (scaleWithGizmo)
        size *= GizmoDisplayScale;
    const Vec3 centre = localTransform.GetTranslation();
    const double radius = radiusFactor * size;
    boundingSphere.centre = centre;
    boundingSphere.radius = radius;
    valid = false;
    viewRing = false;

    BoundingSphere outer{centre, 1.15 * radius};
    BoundingSphere inner{centre, 0.92 * radius};
    // Hitting the outer sphere but not the inner one means the ray passes through the rim. This
    // runs before the ring sphere test, so with radius 1 a ray from outside passing 0.95 from the
    // centre picks the view ring although it also hits the ring sphere.
    if (outer.IntersectRay(origin, direction) && !inner.IntersectRay(origin, direction)) {
        axis = view;
        viewRing = true;
        valid = true;
        // A press compares the near hits of every rotate gizmo it reaches: the band reports where the
        // ray enters it.
        nearHit = outer.nearHit;
        return true;
    }
    axis = Vec3();
    if (!boundingSphere.IntersectRay(origin, direction))
        return false;
    // Set before the tolerance test: a ray that enters the sphere away from the rings returns
    // false but stays valid, and PickRay then clears the axis mask.
    valid = true;
    // Each axis ring lies in the plane where its own coordinate is zero, so the smallest absolute
    // component names the ring. Entry (0.5, 0.6, 0.1) passes over Y, then takes Z with v = 0.1.
    const Vec3 entry = ToGizmoAxes(origin.Add(direction.Scale(boundingSphere.nearHit)).Subtract(centre));
    // The ring whose plane the entry point lies closest to; ties keep the earlier axis.
    int chosen = 0;
    double v = std::abs(entry.x);
    if (v > std::abs(entry.y)) {
        chosen = 1;
        v = std::abs(entry.y);
    }
    if (v > std::abs(entry.z)) {
        chosen = 2;
        v = std::abs(entry.z);
    }
    // The tolerance does not scale with the gizmo. The smallest component is at most radius / √3,
    // so below a radius of about 0.509 every entry point picks a ring.
    if (v >= pickTolerance)
        return false;
    axis.At(chosen) = 1.0;
    nearHit = boundingSphere.nearHit;
    return true;
}

bool Orient3DGizmo::PickRay(Vec3 origin, Vec3 direction)
{
    Vec3 axis;
    bool valid = false;
    const bool hit = HitTest(lastView, origin, direction, axis, valid);
    if (valid)
        SetAxisMask(axis);
    return hit;
}

void Orient3DGizmo::TestHover(const Vec3& eye, const Vec3& target, const Vec3&, const Vec3& origin,
                              const Vec3& direction, ColourRecord)
{
    lastView = eye.Subtract(target);
    Vec3 axis;
    bool valid = false;
    HitTest(lastView, origin, direction, axis, valid);
    if (Differs(axis, lastAxis)) {
        hoverFlags = {};
        // Forces Highlight to rebuild the selected flags from the unchanged axis mask; hovering
        // does not alter the mask.
        maskSet = true;
        Highlight();
        if (!Differs(axis, {1, 0, 0}))
            hoverFlags[0] = 1;
        else if (!Differs(axis, {0, 1, 0}))
            hoverFlags[1] = 1;
        else if (!Differs(axis, {0, 0, 1}))
            hoverFlags[2] = 1;
        else if (viewRing)
            hoverFlags[3] = 1;
    }
    lastAxis = axis;
}

Math::Quaternion Orient3DGizmo::ComputeDrag(const Vec3& pressOrigin, const Vec3& pressDirection,
                                            const Vec3& currentOrigin, const Vec3& currentDirection, const Vec3&,
                                            const Vec3& up)
{
    // The start orientation without scale.
    Mat4x4 unit = startTransform;
    for (int column = 0; column < 3; ++column) {
        const double length = Vec3(unit.m[column], unit.m[4 + column], unit.m[8 + column]).Length();
        if (length > 0.0)
            for (int row = 0; row < 3; ++row)
                unit.m[4 * row + column] /= length;
    }
    const Math::Mat3x3 rotation = unit.ToMat3x3();
    Vec3 n, reference;
    // n is the turning axis and reference the zero direction in the ring's plane, both in world
    // axes. Y uses the negative axis, which flips the sign of the reported angles but not the
    // resulting rotation, since angle and axis change sign together.
    if (axisMask.x == 1.0) {
        n = Vec3(1, 0, 0).MultiplyMat3x3(rotation);
        reference = Vec3(0, 0, 1).MultiplyMat3x3(rotation);
    } else if (axisMask.y == 1.0) {
        n = Vec3(0, -1, 0).MultiplyMat3x3(rotation);
        reference = Vec3(1, 0, 0).MultiplyMat3x3(rotation);
    } else if (axisMask.z == 1.0) {
        n = Vec3(0, 0, 1).MultiplyMat3x3(rotation);
        reference = Vec3(-1, 0, 0).MultiplyMat3x3(rotation);
    } else {
        // For the view ring the mask holds the view vector, not a unit axis, so it is normalized
        // here.
        n = axisMask;
        n.Normalize();
        Vec3 u = up;
        u.Normalize();
        reference = n.Cross(u);
        reference.Normalize();
    }
    n.Normalize();
    const Vec3 centre = startTransform.GetTranslation();
    Vec3 p1, p2;
    // The plane test turns its normal to face along the ray; the angles stay about the ring's own axis,
    // so that they mean the same from either side of the ring and the sector can be drawn from them.
    Vec3 facing = n;
    if (!PointOnPlane(centre, facing, pressOrigin, pressDirection, p1) ||
        !PointOnPlane(centre, facing, currentOrigin, currentDirection, p2))
        return lastRotation;
    p1 = p1.Subtract(centre);
    p1.Normalize();
    p2 = p2.Subtract(centre);
    p2.Normalize();
    startAngle = static_cast<float>(Degrees(std::atan2(n.Dot(reference.Cross(p1)), reference.Dot(p1))));
    // The turn is added to the start angle instead of being measured from the reference, so the
    // sector does not jump at 180°: start 170 and turn 30 give 200.
    currentAngle = startAngle + static_cast<float>(Degrees(std::atan2(n.Dot(p1.Cross(p2)), p1.Dot(p2))));
    const double turn = static_cast<double>((currentAngle - startAngle) / 180.0f) * std::numbers::pi;
    // n back in gizmo axes: the column vector times the start orientation.
    const Vec3 axis = unit.TransformDirection(n).Scale(std::sin(turn / 2.0));
    lastRotation = Math::Quaternion(axis.x, axis.y, axis.z, std::cos(turn / 2.0));
    return lastRotation;
}

void Orient3DGizmo::ApplyDragRotation(const Math::Quaternion& q)
{
    // With q on the left the turn happens before the start translation, so the centre stays put.
    localTransform = q.ToMat4x4().Multiply(startTransform);
}

void Orient3DGizmo::StoreStartTransform()
{
    GizmoShape::StoreStartTransform();
    lastRotation = Math::Quaternion();
}

} // namespace TAVO::Renderer
