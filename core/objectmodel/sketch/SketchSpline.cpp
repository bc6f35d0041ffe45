/*
 * Grows the point and curvature lists together by sending SetPoints through AddPoint, while the
 * internal curve is only created and emptied here, not fitted.
 */
#include "core/objectmodel/sketch/SketchSpline.h"

#include "core/animation/PathKeyRules.h"

namespace TAVO::Sketch {

SketchSpline::SketchSpline(std::string name)
    : Base::BaseNode(name, NodeTypeId)
    , InternalCurve(std::make_shared<Animation::InterpBezierAC<Math::Vec3>>(name + "_Internal_Spline"))
{
}

SketchSpline::SketchSpline()
    : InternalCurve(std::make_shared<Animation::InterpBezierAC<Math::Vec3>>())
{
}

void SketchSpline::Clear()
{
    StrokePoints.clear();
    Curvature.clear();
    // The pointer is a public member, so it can be null by now.
    if (InternalCurve)
        InternalCurve->ClearCurve();
}

void SketchSpline::SetPoints(const std::vector<Math::Vec3>& points)
{
    StrokePoints.clear();
    Curvature.clear();
    for (const Math::Vec3& point : points)
        AddPoint(point);
}

void SketchSpline::AddPoint(const Math::Vec3& point)
{
    StrokePoints.push_back(point);
    const size_t n = StrokePoints.size();
    // n points give n - 2 curvatures: the fifth point adds Curvature[2], measured at
    // StrokePoints[3].
    if (n >= 3)
        Curvature.push_back(Animation::PathCurvature(StrokePoints[n - 3], StrokePoints[n - 2], StrokePoints[n - 1]));
}

} // namespace TAVO::Sketch
