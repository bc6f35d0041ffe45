#pragma once
// Automatic joint mapping: pairs the retargeter's source joints with its target joints by matching
// the two skeletons' branch-and-end trees from their roots down, and puts the pairs in its Mapping.
// Refuses, with an orange line and Mapping unchanged, when a side is empty or names a missing joint,
// when both sides lie on one skeleton, or when no rest pose was saved. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

#include "core/objectmodel/retarget/Retargeter.h"

namespace TAVO::Retarget {

void AutoMap(Retargeter& retargeter, RetargetJoints& joints);

} // namespace TAVO::Retarget
