#include "scenegraph/nodes/NodeInputs.h"

#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/base/Transform.h"

namespace TAVO::SG::NodeInputs {

namespace {
void AddTriple(SGBaseNode& node, const char* x, const char* y, const char* z, const Math::Vec3& value)
{
    node.AddDoubleAttribute(x, Input, FromInputs, true, value.x);
    node.AddDoubleAttribute(y, Input, FromInputs, true, value.y);
    node.AddDoubleAttribute(z, Input, FromInputs, true, value.z);
}
} // namespace

void AddTranslationInputs(SGBaseNode& node, const Math::Vec3& translation)
{
    AddTriple(node, "TransX", "TransY", "TransZ", translation);
}

void AddScaleInputs(SGBaseNode& node, const Math::Vec3& scale)
{
    AddTriple(node, "ScaleX", "ScaleY", "ScaleZ", scale);
}

void AddRotationInput(SGBaseNode& node, const Math::Quaternion& rotation)
{
    node.AddTypedAttribute<Math::Quaternion>("Rotation", Input, FromInputs, true, rotation);
}

namespace {
constexpr const char* TranslationNames[3] = {"TransX", "TransY", "TransZ"};
constexpr const char* ScaleNames[3] = {"ScaleX", "ScaleY", "ScaleZ"};

// Reads the three components in X, Y, Z order, or Z, Y, X when reversed.
Math::Vec3 ReadTriple(const SGBaseNode& node, const char* const (&names)[3], bool reversed)
{
    double values[3];
    for (int k = 0; k < 3; ++k) {
        const int i = reversed ? 2 - k : k;
        values[i] = Read<double>(node, names[i]);
    }
    return {values[0], values[1], values[2]};
}
} // namespace

Math::Vec3 ReadTranslation(const SGBaseNode& node) { return ReadTriple(node, TranslationNames, false); }
Math::Vec3 ReadScale(const SGBaseNode& node) { return ReadTriple(node, ScaleNames, false); }
Math::Vec3 ReadTranslationZYX(const SGBaseNode& node) { return ReadTriple(node, TranslationNames, true); }
Math::Vec3 ReadScaleZYX(const SGBaseNode& node) { return ReadTriple(node, ScaleNames, true); }

void ApplyTranslation(Base::Transform& transform, const Math::Vec3& translation)
{
    if (translation.NotEquals(transform.GetTranslation()))
        transform.SetTranslation(translation);
}

void ApplyRotation(Base::Transform& transform, const Math::Quaternion& rotation)
{
    if (rotation.NotEquals(transform.GetRotation()))
        transform.SetRotation(rotation);
}

void ApplyScale(Base::Transform& transform, const Math::Vec3& scale)
{
    if (scale.NotEquals(transform.GetScale()))
        transform.SetScale(scale);
}

bool StashRequested(const SGBaseNode& node)
{
    auto* stash = node.GetAttributeAs<bool>("StashLocalParams");
    if (!stash)
        return false;
    const bool wasDirty = stash->IsDirty();
    const bool value = stash->GetValue();
    return wasDirty && value;
}

std::shared_ptr<Base::BaseNode> ObjectOfNode(const std::string& uuid)
{
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid);
    return node ? node->GetObject() : nullptr;
}

} // namespace TAVO::SG::NodeInputs
