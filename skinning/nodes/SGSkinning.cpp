#include "skinning/nodes/SGSkinning.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

namespace TAVO::SG {

SGSkinning::SGSkinning(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    AddStringAttribute("Parent", Input, FromInputs, true, "");
}

int SGSkinning::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGSkinning::ReadInputs()
{
    (void)NodeInputs::Read<std::string>(*this, "Parent");
}

} // namespace TAVO::SG
