#pragma once
// Sketch posing scenes: a camera looking down -Z at the origin, strokes drawn on its sketch plane
// (near + 1 in front of the eye) as the images of curves in the plane z = 0, and the distance of
// posed joints' images from such a stroke.
#include "tests/support/LogCapture.h"
#include "ik/sketch/ViewProjection.h"

#include "core/math/Vec3.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

inline std::shared_ptr<SceneObj::Camera> MakeSketchCamera(bool orthographic = false)
{
    auto camera = std::make_shared<SceneObj::Camera>("SketchCamera");
    camera->LookAt(Math::Vec3(0, 0, 10), Math::Vec3(0, 0, 0), Math::Vec3(0, 1, 0));
    camera->SetPerspective(45.0, 1.0, 0.01, 100.0);
    camera->SetOrthographicFlag(orthographic);
    return camera;
}

// A point of the sketch plane: where the user's stroke lies.
inline Math::Vec3 SketchPlanePoint(const SceneObj::Camera& camera)
{
    const Sketch::ViewProjection view(camera);
    return view.Eye.Subtract(view.Back.Scale(camera.GetNear() + 1.0));
}

// The stroke the user draws over the curve: each curve point's image on the sketch plane.
inline std::vector<Math::Vec3> StrokeOver(const SceneObj::Camera& camera, const std::vector<Math::Vec3>& curve)
{
    const Sketch::ViewProjection view(camera);
    std::vector<Math::Vec3> stroke;
    for (const Math::Vec3& point : curve)
        stroke.push_back(view.OntoPlane(point, SketchPlanePoint(camera)));
    return stroke;
}

// count points of the circular arc in z = 0 that leaves start along +X and bends toward +Y, with
// the given radius and arc length.
inline std::vector<Math::Vec3> Arc(const Math::Vec3& start, double radius, double length, int count = 60)
{
    std::vector<Math::Vec3> points;
    for (int i = 0; i < count; ++i) {
        const double angle = length / radius * i / (count - 1);
        points.push_back(start.Add(Math::Vec3(radius * std::sin(angle), radius * (1.0 - std::cos(angle)), 0.0)));
    }
    return points;
}

inline double DistanceToSegment(const Math::Vec3& p, const Math::Vec3& a, const Math::Vec3& b)
{
    const Math::Vec3 ab = b.Subtract(a);
    const double lengthSquared = ab.LengthSquared();
    const double t = lengthSquared > 0.0 ? std::clamp(p.Subtract(a).Dot(ab) / lengthSquared, 0.0, 1.0) : 0.0;
    return p.Subtract(a.Add(ab.Scale(t))).Length();
}

inline double DistanceToPolyline(const Math::Vec3& p, const std::vector<Math::Vec3>& line)
{
    double best = line.empty() ? 0.0 : p.Subtract(line.front()).Length();
    for (size_t i = 1; i < line.size(); ++i)
        best = std::min(best, DistanceToSegment(p, line[i - 1], line[i]));
    return best;
}

// World positions of a parent-first chain from its local matrices (the first joint at the root).
inline std::vector<Math::Vec3> ChainPositions(const std::vector<std::shared_ptr<Skeleton::Joint>>& chain)
{
    std::vector<Math::Vec3> positions;
    Math::Mat4x4 world;
    for (const auto& joint : chain) {
        world = joint->GetLocalTransform().Multiply(world);
        positions.push_back(world.GetTranslation());
    }
    return positions;
}

// The largest distance of the joints' images on the sketch plane from the stroke.
inline double LargestImageDistance(const SceneObj::Camera& camera, const std::vector<Math::Vec3>& joints,
                                   const std::vector<Math::Vec3>& stroke)
{
    const Sketch::ViewProjection view(camera);
    double worst = 0.0;
    for (const Math::Vec3& joint : joints)
        worst = std::max(worst, DistanceToPolyline(view.OntoPlane(joint, stroke.front()), stroke));
    return worst;
}

// Whether the capture holds the line, logged at info level.
inline bool LoggedInfo(const TAVO::Testing::LogCapture& log, const std::string& line)
{
    return log.Text().find("info|" + line + "\n") != std::string::npos;
}

} // namespace TAVO::Testing
