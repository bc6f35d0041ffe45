#pragma once
// Hierarchy queries that are not members of SceneGraph (the members are declared in SceneGraph.h).
#include <string>
#include <vector>

namespace TAVO::SG {

// The joint's RecruitmentLevel nearest ancestors, parent first, through "Parent" values; empty for
// a node that is not a joint or not registered, and cut short where a "Parent" names no node.
std::vector<std::string> GetRecruitedJointChain(std::string jointUUID);

// The steps up through "Parent" values from the joint to the node where the walk stops, that step
// counted: the first node that is not a joint (or that names no node), or in split mode also the
// first joint with two or more child joints. A "Parent" loop stops after as many steps as the graph
// has nodes. 0 for a node that is not registered.
int CountStepsToRootOrSplit(const std::string& jointUUID, bool splitMode);

} // namespace TAVO::SG
