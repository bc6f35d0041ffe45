#pragma once
// The match trees of automatic mapping: a joint list reduced to the joints where the skeleton
// branches or ends, each link measured by its rest direction and its length along the skeleton,
// and the matching of two such trees from their roots down.
#include "retarget/core/RetargetJoints.h"

#include "core/values/retarget/RetargetMap.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Retarget {

struct MatchTreeNode {
    std::string JointUUID;
    MatchTreeNode* Parent = nullptr;
    Math::Vec3 Direction;   // unit, from the parent's rest position; zero at the root
    double LinkLength = 0.0; // along the skeleton from the parent's joint; 0 at the root
    Math::Mat4x4 World;      // rest matrix from the tree's root joint down to this joint
    std::vector<std::unique_ptr<MatchTreeNode>> Children;
};

// The listed joint whose listed ancestors count it most often (smallest UUID on a tie); empty when
// no listed joint has its parent in the list.
std::string FindListRoot(const RetargetJoints& joints, const std::vector<std::string>& list);

// The list's match tree, or null (an empty list, a single joint, or a root that names no node).
std::unique_ptr<MatchTreeNode> BuildMatchTree(const RetargetJoints& joints, const IKSolver::RefPostures& rest,
                                              const std::vector<std::string>& list);

// Pairs from the source tree to the target tree, the roots always paired; empty when either is null.
RetargetMap MatchTrees(const MatchTreeNode* source, const MatchTreeNode* target);

} // namespace TAVO::Retarget
