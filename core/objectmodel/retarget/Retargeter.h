#pragma once
// The object of the retargeting node. Archives carry its node members only.
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <string>

namespace TAVO::Retarget {

class Retargeter : public Base::BaseNode {
public:
    explicit Retargeter(std::string name = {}) : BaseNode(std::move(name), ToInt(NodeType::Retargeter)) {}
};

} // namespace TAVO::Retarget
