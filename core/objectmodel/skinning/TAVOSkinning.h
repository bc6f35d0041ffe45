#pragma once
// The object of the automatic-skinning node. Archives carry its node members only.
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <string>

namespace TAVO::Skinning {

class TAVOSkinning : public Base::BaseNode {
public:
    explicit TAVOSkinning(std::string name) : BaseNode(std::move(name), ToInt(NodeType::Skinning)) {}
    TAVOSkinning() = default; // archive loading only
};

} // namespace TAVO::Skinning
