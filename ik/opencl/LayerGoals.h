#pragma once
// The goal an effector is solved toward on the OpenCL road, for a layer's frame. When the
// effector's owner has a scene-graph node, the node's goal attributes are read: their
// current values for an interactive layer (frame below 0), and for a ghost layer the
// connected curves' values at the frame, each channel without a curve keeping the
// attribute's current value. Without a node: the effector's goal, or its goal at the frame.
// The caller holds GlobalSceneMutex.
#include "core/math/Mat3x3.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/ik/Effector.h"

namespace TAVO::IKSolver {

Math::Vec3 PositionGoalFor(const PositionEffector& effector, double frame);
// A row-vector rotation matrix.
Math::Mat3x3 OrientationGoalFor(const OrientationEffector& effector, double frame);

} // namespace TAVO::IKSolver
