/*
 * Hands the object to the base node and asks the bridge for its type.
 */
#include "scenegraph/nodes/SGNode.h"

#include "scenegraph/core/ObjectModelBridge.h"

namespace TAVO::SG {

SGNode::SGNode(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
}

int SGNode::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

} // namespace TAVO::SG
