#pragma once
// Posing one target chain after its source chain at the current frame: a smooth curve through the
// source joints, scaled to the target chain's length and placed at its upper end; each target joint
// turned so that the bone below it points at the curve point at the same fraction of the length,
// optionally given the source's twist there; the mapped end joint then oriented after its source.
// Also the twist measurements the chain rebuild takes. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

#include "core/math/Mat3x3.h"
#include "core/values/retarget/RetargetChain.h"

namespace TAVO::Retarget {

// The basis that turns the direction a→b, seen in a's own frame, onto +Z.
Math::Mat3x3 ComputeTwistBasis(const RetargetJoints& joints, const std::string& a, const std::string& b);
// The twist (radians) of the joint's local rotation about its bone towards the parent.
double ComputeJointTwist(const RetargetJoints& joints, const std::string& parent, const std::string& joint);
// The rotation with its twist in the basis replaced by angle.
Math::Quaternion ReplaceTwist(const Math::Quaternion& rotation, const Math::Mat3x3& basis, double angle);
// Linear reading of values placed at i / n (the last at 1).
double InterpolateAtFraction(const std::vector<double>& values, double x);

// Measures the twist of every target joint but the upper end; false for a one-joint chain.
bool CaptureTargetTwists(RetargetChain& chain, const RetargetJoints& joints);
// Replaces the keys of the two source curves (nothing for fewer than two source joints).
void BuildSourceCurves(RetargetChain& chain, const RetargetJoints& joints);
// Poses the target chain and returns the goal points (empty when nothing was posed).
std::vector<Math::Vec3> PoseTarget(RetargetChain& chain, RetargetJoints& joints, const IKSolver::RefPostures& rest,
                                   bool preserveTwists);

} // namespace TAVO::Retarget
