#pragma once
// World matrices of a joint subtree computed from given local matrices, without touching
// the joints: the solvers use it to try postures.
#include "core/math/Mat4x4.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <map>
#include <memory>

namespace TAVO::Common {

// Keyed by the joint, ordered by its address.
using JointMatrixMap = std::map<std::shared_ptr<Skeleton::Joint>, Math::Mat4x4>;

// world[joint] := local[joint] x parentWorld, then the same for every joint child in
// child-list order (other children and their subtrees are skipped). An existing entry of
// world is kept. A joint without an entry in local ends the walk below it (logged).
void ComputeJointWorldMatrices(JointMatrixMap& world, std::shared_ptr<Skeleton::Joint> joint, const JointMatrixMap& local, const Math::Mat4x4& parentWorld);

} // namespace TAVO::Common
