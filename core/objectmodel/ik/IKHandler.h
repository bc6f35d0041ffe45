#pragma once
// The object of the IK handler node. Archives carry its node members only.
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <string>

namespace TAVO::IKSolver {

class IKHandler : public Base::BaseNode {
public:
    explicit IKHandler(std::string name) : BaseNode(std::move(name), ToInt(NodeType::IKHandler)) {}
    IKHandler() = default; // archive loading only
};

} // namespace TAVO::IKSolver
