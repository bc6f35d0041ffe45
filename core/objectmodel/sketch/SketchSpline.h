#pragma once
// The object of a sketched stroke: its points, their curvature and the curve fitted through them.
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
    explicit SketchSpline(std::string name) : BaseNode(std::move(name), ToInt(NodeType::SketchSpline)) {}
    SketchSpline() = default; // archive loading only

    std::vector<Math::Vec3> StrokePoints;
    std::vector<double> Curvature;
    std::shared_ptr<Math::InterpBezierAC<Math::Vec3>> InternalCurve; // named after the spline + "_Internal_Spline"
    bool AuxiliaryFlag = false;
};

} // namespace TAVO::Sketch
