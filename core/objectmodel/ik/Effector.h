#pragma once
// IK tasks: a position or an orientation goal for one joint, stacked into the solver's Jacobian.
// Only the members that archives carry exist so far; the solver grows these classes in place.
#include "core/math/Mat3x3.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <cstdint>
#include <memory>

namespace TAVO::IKSolver {

class Effector {
public:
    virtual ~Effector() = default;

    int32_t BlockOffset = 0; // where this task's block starts in the stacked Jacobian
    int32_t BlockSize = 3;
    int32_t Priority = 0;
    int32_t SkelID = 0;
    double Weight = 1.0;
    std::shared_ptr<Skeleton::Joint> EffectorJoint;
    // The IKEffector that holds this task. Weak: the holder owns its tasks.
    std::weak_ptr<Base::BaseNode> OwnerNode;
    double ErrorNorm = 0.0; // magnitude of the last task error
};

class PositionEffector : public Effector {
public:
    Math::Vec3 GoalPosition;
    Math::Vec3 EndPosition;
};

class OrientationEffector : public Effector {
public:
    Math::Mat3x3 GoalRotation;
};

} // namespace TAVO::IKSolver
