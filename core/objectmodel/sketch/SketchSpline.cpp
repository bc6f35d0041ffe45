#include "core/objectmodel/sketch/SketchSpline.h"

#include "core/animation/PathKeyRules.h"

namespace TAVO::IKSolver {

SketchSpline::SketchSpline(std::string name)
    : Base::BaseNode(name, NodeTypeId)
    , Curve(std::make_shared<Math::InterpBezierAC<Math::Vec3>>(name + "_Internal_Spline"))
{
}

void SketchSpline::Clear()
{
    Points.clear();
    Curvatures.clear();
    Curve->ClearCurve();
}

void SketchSpline::SetPoints(const std::vector<Math::Vec3>& points)
{
    Points.clear();
    Curvatures.clear();
    for (const Math::Vec3& point : points)
        AddPoint(point);
}

void SketchSpline::AddPoint(const Math::Vec3& point)
{
    Points.push_back(point);
    const size_t n = Points.size();
    if (n >= 3)
        Curvatures.push_back(Animation::PathCurvature(Points[n - 3], Points[n - 2], Points[n - 1]));
}

} // namespace TAVO::IKSolver
