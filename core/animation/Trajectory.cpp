#include "core/animation/Trajectory.h"

namespace TAVO::Math {

Trajectory::Trajectory(std::string name)
    : Base::BaseNode(name, NodeTypeId)
    , TCurve(std::make_shared<InterpBezierAC<Vec3>>(name + "_TCurve"))
    , RCurve(std::make_shared<InterpBezierAC<Quaternion>>(name + "_RCurve"))
{
}

} // namespace TAVO::Math
