#pragma once
// The object of a sketched stroke: its points, the curvature at each point from the third on,
// and the internal curve (name + "_Internal_Spline") fitted through them, which the viewport
// draws and the sketch-posing solver follows. Node type 12.
#include "core/curves/InterpBezierAC.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Sketch {

class SketchSpline : public Base::BaseNode {
public:
    static constexpr int NodeTypeId = ToInt(NodeType::SketchSpline);

    explicit SketchSpline(std::string name);
    SketchSpline(); // archive loading only; the archive replaces the unnamed curve

    // Empties the stroke, the curvature list and the internal curve's keys and samples.
    void Clear();
    std::shared_ptr<Animation::InterpBezierAC<Math::Vec3>> GetCurve() const { return InternalCurve; }
    std::vector<Math::Vec3> GetPoints() const { return StrokePoints; }
    // Replaces the stroke by the points, appended in order. The curvatures start afresh too, so
    // that they always belong to the stroke they are archived with.
    void SetPoints(const std::vector<Math::Vec3>& points);
    // Appends one stroke point and, from the third on, the curvature at the middle of the last three
    // (0 where a point repeats the one before it).
    void AddPoint(const Math::Vec3& point);

    // Set when the last sketch solve found the chain's start joint at the stroke's last point.
    bool IsInverted() const { return Inverted; }
    void SetInverted(bool inverted) { Inverted = inverted; }

    // Archived in this order after the node base.
    std::vector<Math::Vec3> StrokePoints;
    std::vector<double> Curvature;
    std::shared_ptr<Animation::InterpBezierAC<Math::Vec3>> InternalCurve;
    bool Inverted = false;
};

} // namespace TAVO::Sketch
