#pragma once
// The object of an IK effector node: its position and orientation tasks (active or parked by the
// effector type), the joint it drives and the chain the solver may move.
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/ik/Effector.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/values/ik/IKEnums.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::IKSolver {

class IKEffector : public Base::BaseNode {
public:
    explicit IKEffector(std::string name) : BaseNode(std::move(name), ToInt(NodeType::IKEffector)) {}
    IKEffector() = default; // archive loading only

    EffectorType Type = EffectorType::None;
    std::shared_ptr<PositionEffector> ActivePositionEffector; // empty when the type parks it
    std::shared_ptr<PositionEffector> ParkedPositionEffector;
    std::shared_ptr<OrientationEffector> ActiveOrientationEffector;
    std::shared_ptr<OrientationEffector> ParkedOrientationEffector;
    std::shared_ptr<Skeleton::Joint> EndJoint;
    std::vector<std::shared_ptr<Skeleton::Joint>> JointChain;
    bool Selected = false;
    bool NonSticky = false;
    bool Enabled = true;
    bool AuxiliaryFlag = false;
    std::string TrajectoryUUID; // set for trajectory effectors
};

} // namespace TAVO::IKSolver
