#include "scenegraph/core/SGBaseNode.h"

#include "scenegraph/core/ObjectModelBridge.h"

#include "scenegraph/attributes/ValueTraits.h"

namespace TAVO::SG {

SGBaseNode::SGBaseNode(std::shared_ptr<Base::BaseNode> object)
    : UUID(QUuid::createUuid())
    , UUIDText(QUuidToString(UUID))
    , Object(std::move(object))
{
    MarkDirty(true);
    Undoable = true;
    AddStringAttribute("Name", Input, FromInputs, true, ObjectModel::NameOf(Object.get()));
    AddStringAttribute("Self", Output, FromInputs, true, GetUUID());
    AddBoolAttribute("ForceUpdate", Output, AlwaysDirty, false, true);
}

SGBaseNode::~SGBaseNode()
{
    for (const auto& [name, attribute] : Attributes)
        attribute->ReleaseLookups();
    Attributes.clear();
    Object.reset();
}

bool SGBaseNode::AddAttribute(std::shared_ptr<SGBaseAttribute> attribute)
{
    std::string name = attribute->GetName();
    Attributes[std::move(name)] = std::move(attribute);
    return true;
}

SGBaseAttribute* SGBaseNode::GetAttribute(const std::string& name) const
{
    const auto found = Attributes.find(name);
    return found == Attributes.end() ? nullptr : found->second.get();
}

void SGBaseNode::MarkDirty(bool dirty)
{
    Dirty = dirty;
    if (!dirty)
        return;
    for (const auto& [name, attribute] : Attributes) {
        if (attribute->GetDirection() == Output)
            attribute->MarkDirty();
    }
}

void SGBaseNode::CommitAttributes()
{
    for (const auto& [name, attribute] : Attributes) {
        if (attribute->IsUndoable())
            attribute->Commit(false);
    }
}

void SGBaseNode::Update()
{
    Dirty = false;
    if (auto* name = GetAttributeAs<std::string>("Name"))
        ObjectModel::Rename(Object.get(), name->GetValue());
    ReadInputs();
    Compute();
    if (auto* self = GetAttributeAs<std::string>("Self"))
        self->SetValue(GetUUID());
    WriteOutputs();
}

#define POSEWRIGHT_ADD_FACTORY(Function, T)                                                         \
    bool SGBaseNode::Function(std::string name, int direction, int policy, bool isUndoable, const T& value) \
    {                                                                                                       \
        return AddTypedAttribute<T>(std::move(name), direction, policy, isUndoable, value);                 \
    }
#define POSEWRIGHT_ADD_ENUM_FACTORY(Function, E)                                                      \
    bool SGBaseNode::Function(std::string name, int direction, int policy, bool isUndoable, int value) \
    {                                                                                                 \
        return AddTypedAttribute<E>(std::move(name), direction, policy, isUndoable, static_cast<E>(value)); \
    }
#define POSEWRIGHT_CREATE_FACTORY(Function, T)                                                                   \
    std::shared_ptr<SGAttribute<T>> Function(std::string name, int direction, int policy, SGBaseNode* owner, \
                                             bool isUndoable, const T& value)                                \
    {                                                                                                        \
        return CreateAttribute<T>(std::move(name), direction, policy, owner, isUndoable, value);             \
    }
#include "scenegraph/core/AttributeFactoryList.h"
#undef POSEWRIGHT_ADD_FACTORY
#undef POSEWRIGHT_ADD_ENUM_FACTORY
#undef POSEWRIGHT_CREATE_FACTORY

} // namespace TAVO::SG
