/*
 * Forwards each call to the object's own method and answers a null object with a neutral value, so
 * that callers need no test of their own.
 */
#include "scenegraph/core/ObjectModelBridge.h"

#include "core/objectmodel/base/BaseNode.h"

namespace TAVO::SG::ObjectModel {

std::string NameOf(const Base::BaseNode* object)
{
    return object ? object->GetName() : std::string();
}

bool IsNamed(const Base::BaseNode* object, std::string_view name)
{
    return object && object->HasName(name);
}

void Rename(Base::BaseNode* object, const std::string& name)
{
    if (object)
        object->SetName(name);
}

int TypeOf(const Base::BaseNode* object)
{
    return object ? object->GetType() : 0;
}

std::shared_ptr<Base::BaseNode> MakePlainNode(const std::string& name, int typeId)
{
    // Made as the concrete Node, handed out through its base.
    return std::make_shared<Base::Node>(name, typeId);
}

} // namespace TAVO::SG::ObjectModel
