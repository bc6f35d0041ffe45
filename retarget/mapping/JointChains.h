#pragma once
// Joint chains from a mapping: for every pair, the run of joints on each skeleton from the mapped
// joint up through unmapped joints on an unbranched path (invisible joints do not branch), up to and
// including the next mapped ancestor, or the first node above the last joint. Sorted from the root
// outwards. Caller holds the scene mutex.
#include "retarget/core/RetargetJoints.h"

#include "core/objectmodel/retarget/Retargeter.h"

namespace TAVO::Retarget {

// The chains of the map, ascending Depth, lengths not yet measured.
std::vector<RetargetChain> MakeChains(const RetargetJoints& joints, const RetargetMap& map);

// Replaces the retargeter's Chains by those of its Mapping, measures both lengths of each and logs
// "Found Mapping from source to target".
void BuildChains(Retargeter& retargeter, const RetargetJoints& joints);

} // namespace TAVO::Retarget
