#pragma once
// The object behind a motion trail: a translation curve and a rotation curve that the
// trajectory's scene-graph node and renderable fill and draw. Node type 30.
#include "core/archive/ArchiveAccess.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <memory>
#include <string>

namespace TAVO::Animation {

class Trajectory : public Base::BaseNode {
public:
    static constexpr int NodeTypeId = static_cast<int>(NodeType::Trajectory);

    // The curves are named name + "_TCurve" and name + "_RCurve".
    explicit Trajectory(std::string name);
    Trajectory(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    ~Trajectory() override = default;

    std::shared_ptr<InterpBezierAC<Math::Vec3>> GetTCurve() const { return TCurve; }
    std::shared_ptr<InterpBezierAC<Math::Quaternion>> GetRCurve() const { return RCurve; }

private:
    std::shared_ptr<InterpBezierAC<Math::Vec3>> TCurve;
    std::shared_ptr<InterpBezierAC<Math::Quaternion>> RCurve;
};

} // namespace TAVO::Animation
