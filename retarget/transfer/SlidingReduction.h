#pragma once
// Foot-sliding reduction: after a chain-by-chain posing, the end joint of every sliding chain (the
// feet) is held by a temporary IK effector at a goal that moves exactly as the source end joint
// moves, scaled by the transfer scale; the default IK handler solves once and the effectors go again.
// A chain with fewer than three joints on either side is not held. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

#include "core/objectmodel/retarget/Retargeter.h"
#include "core/values/retarget/RetargetChain.h"

#include <string>

namespace TAVO::Retarget {

// Raises the target end joint's recruitment to the whole chain and makes its effector. reset puts the
// goal where the target end joint stands; otherwise the goal moves by the source end joint's step since
// the last call times scale. Returns the effector's UUID, or empty when the chain is too short (its
// remembered positions then stay) or the joint takes no effector.
std::string CreateSlidingEffector(RetargetChain& chain, RetargetJoints& joints, bool reset, double scale);

// One call per transfer: an effector per sliding chain, one solve, the effectors deleted.
void ReduceSlidingWithIK(Retargeter& retargeter, RetargetJoints& joints, bool recomputeScale);

} // namespace TAVO::Retarget
