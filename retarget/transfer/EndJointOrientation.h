#pragma once
// Turning a chain's mapped target joint after its source joint: first the source's turn away from its
// rest orientation put onto the target's rest orientation, then a refinement that makes the
// directions to the two widest-apart child joints match. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

#include <string>
#include <vector>

namespace TAVO::Retarget {

struct WidestChildPair {
    double Angle = -1000000.0;
    Math::Vec3 First;
    Math::Vec3 Second;
    std::string FirstChild;  // empty when the joint has fewer than two child joints
    std::string SecondChild;
};

WidestChildPair FindWidestChildPair(const RetargetJoints& joints, const IKSolver::RefPostures& rest,
                                    const std::string& joint, bool useRest);
// The rotation (not normalised) that turns the target directions onto the source ones.
Math::Quaternion AlignDirectionPairs(const std::vector<Math::Vec3>& source, const std::vector<Math::Vec3>& target);

void TransferEndJointOrientation(RetargetJoints& joints, const IKSolver::RefPostures& rest, const std::string& source,
                                 const std::string& target);
// The alignment rotation; the identity when either joint lacks two child joints (nothing written).
Math::Quaternion AlignEndJointToChildren(RetargetJoints& joints, const IKSolver::RefPostures& rest,
                                         const std::string& source, const std::string& target);

} // namespace TAVO::Retarget
