#pragma once
// Hierarchy queries that are not members of SceneGraph (the members are declared in SceneGraph.h).
#include <string>
#include <vector>

namespace TAVO::SG {

// The joint's RecruitmentLevel nearest ancestors, parent first, through "Parent" values; empty for
// a node that is not a joint or not registered, and cut short where a "Parent" names no node.
std::vector<std::string> GetRecruitedJointChain(std::string jointUUID);

} // namespace TAVO::SG
