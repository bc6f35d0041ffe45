#include "core/objectmodel/base/BaseNode.h"

#include <algorithm>

namespace TAVO::Base {

BaseNode::BaseNode(std::string name, int typeId)
    : Name(std::move(name))
    , TypeId(typeId)
{
}

BaseNode::~BaseNode() = default;

void BaseNode::UpdateWorld(Math::Mat4x4 /*parentWorld*/) {}

void BaseNode::AddChild(std::shared_ptr<BaseNode> child)
{
    Children.push_back(std::move(child));
}

bool BaseNode::RemoveChild(const BaseNode* child)
{
    const auto before = Children.size();
    std::erase_if(Children, [child](const std::shared_ptr<BaseNode>& c) { return c.get() == child; });
    return Children.size() != before;
}

void BaseNode::DetachFromParent()
{
    // The parent's list may hold the last reference to this node: touch no member after it.
    auto parent = Parent.lock();
    Parent.reset();
    if (parent)
        parent->RemoveChild(this);
}

} // namespace TAVO::Base
