#pragma once
// Distances along the object-model hierarchy, used by the IK layers and retargeting.
#include "core/objectmodel/base/BaseNode.h"

#include <memory>

namespace TAVO::Skeleton {

// Number of parent links above node (0 for a root or an empty pointer).
int GetNodeDepth(const std::shared_ptr<Base::BaseNode>& node);
// The nearest node that is a or above a and is b or above b; empty when there is none.
std::shared_ptr<Base::BaseNode> FindCommonAncestor(std::shared_ptr<Base::BaseNode> a, std::shared_ptr<Base::BaseNode> b);
// Sum of the world-space distances between each node and its parent, from node up to
// ancestor. A step from or to a node that is not a transform adds nothing.
double SumBoneLengthsToAncestor(const std::shared_ptr<Base::BaseNode>& ancestor, std::shared_ptr<Base::BaseNode> node);
// Length of the bone path between two nodes through their common ancestor; -1 when
// they are in different trees.
double GetJointPathLength(const std::shared_ptr<Base::BaseNode>& a, const std::shared_ptr<Base::BaseNode>& b);

} // namespace TAVO::Skeleton
