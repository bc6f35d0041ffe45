#pragma once
// How sketch posing moves points between planes facing the camera: every plane has the normal
// back = normalise(eye - target), and a point travels along its ray from the eye, or along the
// view direction for an orthographic camera.
#include "core/math/Vec3.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/utils/Geometry.h"

namespace TAVO::Sketch {

struct ViewProjection {
    Math::Vec3 Eye;
    Math::Vec3 Target;
    Math::Vec3 Back;
    bool Orthographic = false;

    explicit ViewProjection(const SceneObj::Camera& camera)
        : Eye(camera.GetEye())
        , Target(camera.GetTarget())
        , Back(camera.GetEye().Subtract(camera.GetTarget()))
        , Orthographic(camera.IsOrthographic())
    {
        Back.Normalize();
    }

    // The direction along which the point travels.
    Math::Vec3 RayDirection(const Math::Vec3& point) const
    {
        return Orthographic ? Target.Subtract(Eye) : point.Subtract(Eye);
    }

    // The point moved along its ray onto the plane through planePoint. A ray parallel to the
    // plane (or a point at the eye) leaves the point where it is.
    Math::Vec3 OntoPlane(const Math::Vec3& point, const Math::Vec3& planePoint) const
    {
        const Math::Vec3 direction = RayDirection(point);
        Math::Vec3 normal = Back;
        bool hit = false;
        const double t = Common::RayPlaneIntersection(planePoint, normal, point, direction, &hit);
        return hit ? point.Add(direction.Scale(t)) : point;
    }
};

} // namespace TAVO::Sketch
