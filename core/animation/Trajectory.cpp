/*
 * Builds a node with a Vec3 curve and a quaternion curve, both named after the node.
 */
#include "core/animation/Trajectory.h"

namespace TAVO::Animation {

Trajectory::Trajectory(std::string name)
    : Base::BaseNode(name, NodeTypeId)
    , TCurve(std::make_shared<InterpBezierAC<Math::Vec3>>(name + "_TCurve"))
    , RCurve(std::make_shared<InterpBezierAC<Math::Quaternion>>(name + "_RCurve"))
{
}

} // namespace TAVO::Animation
