#pragma once
// Motion transfer of one frame: the source skeleton's current posture put onto the target through
// the retargeter's pairs and chains. Rebuilds the chains when the pairs changed, recomputes the root
// translation scale when asked, places and turns the target root, poses every chain and, when the
// retargeter minimises sliding, holds the feet with a one-off IK solve. Writes the target joints'
// translation and rotation attributes, no keys. Refuses (orange line, false, nothing
// changed) when no rest pose was saved, a pair or the first chain's skeleton or root names a missing
// node, or there is no chain. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

#include "core/objectmodel/retarget/Retargeter.h"

namespace TAVO::Retarget {

bool TransferMotion(Retargeter& retargeter, RetargetJoints& joints, bool recomputeScale, bool captureTargetRoot);

// The mean target/source length ratio of the chains at the first chain's level (1.0 when none
// counts); refills the retargeter's sliding chains.
double ComputeTransferScale(Retargeter& retargeter, const RetargetJoints& joints);

} // namespace TAVO::Retarget
