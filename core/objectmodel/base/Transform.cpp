#include "core/objectmodel/base/Transform.h"

namespace TAVO::Base {

Transform::Transform(std::string name, int typeId)
    : BaseNode(std::move(name), typeId)
{
}

Transform::~Transform() = default;

void Transform::UpdateWorld(Math::Mat4x4 parentWorld)
{
    WorldTransform = LocalTransform.Multiply(parentWorld);
    // By index and with a strong reference: a child's walk must not be cut short or
    // freed under us should the list change while it runs.
    const auto& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        std::shared_ptr<BaseNode> child = children[i];
        child->UpdateWorld(WorldTransform);
    }
}

void Transform::SetTranslation(const Math::Vec3& translation)
{
    Translation = translation;
    RebuildLocal();
}

void Transform::SetRotation(const Math::Quaternion& rotation)
{
    Rotation = rotation;
    Rotation.Normalize();
    RebuildLocal();
}

void Transform::SetScale(const Math::Vec3& scale)
{
    Scale = scale;
    RebuildLocal();
}

void Transform::RebuildLocal()
{
    LocalTransform = Math::Mat4x4::ComposeSRT(Scale, Rotation.ToMat4x4(), Translation);
    NoteLocalChange();
}

void Transform::DecomposeLocal()
{
    LocalTransform.DecomposeRows(Rotation, Scale, Translation);
    NoteLocalChange();
}

void Transform::StorePreviousState()
{
    StashedTranslation = Translation;
    StashedRotation = Rotation;
    StashedScale = Scale;
    StashedLocalTransform = LocalTransform;
    StashedWorldTransform = WorldTransform;
}

} // namespace TAVO::Base
