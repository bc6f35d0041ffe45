#include "scenegraph/core/SGBaseNode.h"

#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/core/ObjectModelBridge.h"

#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <QJsonObject>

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

bool SGBaseNode::AddIntAttribute(std::string name, int direction, int policy, bool isUndoable, int value)
{
    return AddTypedAttribute<int>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddUIntAttribute(std::string name, int direction, int policy, bool isUndoable, unsigned int value)
{
    return AddTypedAttribute<unsigned int>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddFloatAttribute(std::string name, int direction, int policy, bool isUndoable, float value)
{
    return AddTypedAttribute<float>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddDoubleAttribute(std::string name, int direction, int policy, bool isUndoable, double value)
{
    return AddTypedAttribute<double>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddBoolAttribute(std::string name, int direction, int policy, bool isUndoable, bool value)
{
    return AddTypedAttribute<bool>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddStringAttribute(std::string name, int direction, int policy, bool isUndoable,
                                    const std::string& value)
{
    return AddTypedAttribute<std::string>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddStringVectorAttribute(std::string name, int direction, int policy, bool isUndoable,
                                          const std::vector<std::string>& value)
{
    return AddTypedAttribute<std::vector<std::string>>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddVec3Attribute(std::string name, int direction, int policy, bool isUndoable,
                                  const Math::Vec3& value)
{
    return AddAttribute(CreateVec3Attribute(std::move(name), direction, policy, this, isUndoable, value));
}

bool SGBaseNode::AddMat4x4Attribute(std::string name, int direction, int policy, bool isUndoable,
                                    const Math::Mat4x4& value)
{
    return AddAttribute(CreateMat4x4Attribute(std::move(name), direction, policy, this, isUndoable, value));
}

bool SGBaseNode::AddJsonObjectAttribute(std::string name, int direction, int policy, bool isUndoable,
                                        const QJsonObject& value)
{
    return AddAttribute(CreateJsonObjectAttribute(std::move(name), direction, policy, this, isUndoable, value));
}

bool SGBaseNode::AddUndoRedoOpVectorAttribute(std::string name, int direction, int policy, bool isUndoable,
                                              const std::vector<UndoRedoOp>& value)
{
    return AddTypedAttribute<std::vector<UndoRedoOp>>(std::move(name), direction, policy, isUndoable, value);
}

bool SGBaseNode::AddLastNodeRedoStateAttribute(std::string name, int direction, int policy, bool isUndoable,
                                               const LastNodeRedoState& value)
{
    return AddTypedAttribute<LastNodeRedoState>(std::move(name), direction, policy, isUndoable, value);
}

std::shared_ptr<SGAttribute<Math::Vec3>> CreateVec3Attribute(std::string name, int direction, int policy,
                                                             SGBaseNode* owner, bool isUndoable,
                                                             const Math::Vec3& value)
{
    return CreateAttribute<Math::Vec3>(std::move(name), direction, policy, owner, isUndoable, value);
}

std::shared_ptr<SGAttribute<Math::Quaternion>> CreateQuaternionAttribute(std::string name, int direction, int policy,
                                                                         SGBaseNode* owner, bool isUndoable,
                                                                         const Math::Quaternion& value)
{
    return CreateAttribute<Math::Quaternion>(std::move(name), direction, policy, owner, isUndoable, value);
}

std::shared_ptr<SGAttribute<Math::Mat3x3>> CreateMat3x3Attribute(std::string name, int direction, int policy,
                                                                 SGBaseNode* owner, bool isUndoable,
                                                                 const Math::Mat3x3& value)
{
    return CreateAttribute<Math::Mat3x3>(std::move(name), direction, policy, owner, isUndoable, value);
}

std::shared_ptr<SGAttribute<Math::Mat4x4>> CreateMat4x4Attribute(std::string name, int direction, int policy,
                                                                 SGBaseNode* owner, bool isUndoable,
                                                                 const Math::Mat4x4& value)
{
    return CreateAttribute<Math::Mat4x4>(std::move(name), direction, policy, owner, isUndoable, value);
}

std::shared_ptr<SGAttribute<QJsonObject>> CreateJsonObjectAttribute(std::string name, int direction, int policy,
                                                                    SGBaseNode* owner, bool isUndoable,
                                                                    const QJsonObject& value)
{
    return CreateAttribute<QJsonObject>(std::move(name), direction, policy, owner, isUndoable, value);
}

} // namespace TAVO::SG
