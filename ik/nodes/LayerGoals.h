#pragma once
// The goals of the problem record, read from the scene graph. When the effector's owner has a
// node, the node's goal attributes are read: their current values for an interactive layer, and
// at a ghost frame the connected curves' values at the frame, each channel without a curve keeping
// the attribute's current value. Without a node: the effector's own goal, or its goal at the
// ghost frame. Both solver roads (CPU and OpenCL) take the goals the record holds.
// The caller holds GlobalSceneMutex.
#include "core/math/Mat3x3.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/ik/Effector.h"
#include "ik/layers/PriorityLayer.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace TAVO::IKSolver {

class SolutionLayer;

// The goal for a layer at frame: a frame below 0 is an interactive layer's.
Math::Vec3 PositionGoalFor(const PositionEffector& effector, double frame);
// A row-vector rotation matrix.
Math::Mat3x3 OrientationGoalFor(const OrientationEffector& effector, double frame);

// The goal of each effector (position or orientation) at each ghost frame.
std::map<double, EffectorGoalTable> GoalsAtGhostFrames(const std::vector<std::shared_ptr<Effector>>& effectors,
                                                      const std::vector<double>& frames);
// The goals of an interactive layer's effectors, handed to the layer.
void ReadInteractiveGoals(SolutionLayer& layer);

} // namespace TAVO::IKSolver
