#pragma once
// A stroke drawn in sketch mode: its points, the curvature at each point from the third on, and
// the internal curve (name + "_Internal_Spline") fitted to it, which the viewport draws and the
// sketch-posing solver follows. Node type 12.
#include "core/curves/InterpBezierAC.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::IKSolver {

class SketchSpline : public Base::BaseNode {
public:
    static constexpr int NodeTypeId = static_cast<int>(NodeType::SketchSpline);

    explicit SketchSpline(std::string name);
    ~SketchSpline() override = default;

    // Empties the stroke, the curvature list and the internal curve's keys and samples.
    void Clear();
    std::shared_ptr<Math::InterpBezierAC<Math::Vec3>> GetCurve() const { return Curve; }
    std::vector<Math::Vec3> GetPoints() const { return Points; }
    std::vector<double> GetCurvatures() const { return Curvatures; }
    // Replaces the stroke by the points, appended in order.
    void SetPoints(const std::vector<Math::Vec3>& points);

private:
    // Appends one stroke point and, from the third on, the curvature at the middle of the last three.
    void AddPoint(const Math::Vec3& point);

    std::vector<Math::Vec3> Points;
    std::vector<double> Curvatures;
    std::shared_ptr<Math::InterpBezierAC<Math::Vec3>> Curve;
};

} // namespace TAVO::IKSolver
