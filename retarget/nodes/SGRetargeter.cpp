#include "retarget/nodes/SGRetargeter.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

namespace TAVO::SG {

SGRetargeter::SGRetargeter(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    AddStringAttribute("Parent", Input, FromInputs, true, "");
}

int SGRetargeter::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGRetargeter::ReadInputs()
{
    (void)NodeInputs::Read<std::string>(*this, "Parent");
}

} // namespace TAVO::SG
