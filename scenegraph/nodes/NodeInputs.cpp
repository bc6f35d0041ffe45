#include "scenegraph/nodes/NodeInputs.h"

#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/base/Transform.h"

namespace TAVO::SG::NodeInputs {

namespace {
void AddTriple(SGBaseNode& node, const char* x, const char* y, const char* z, const Math::Vec3& value)
{
    // The names are literals (see AttributeName::Fixed).
    node.AddDoubleAttribute(AttributeName::Fixed(x), Input, FromInputs, true, value.x);
    node.AddDoubleAttribute(AttributeName::Fixed(y), Input, FromInputs, true, value.y);
    node.AddDoubleAttribute(AttributeName::Fixed(z), Input, FromInputs, true, value.z);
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

Math::Vec3 Read(const SGBaseNode& node, const TripleHandles& handles)
{
    const double x = Read(node, handles.X);
    const double y = Read(node, handles.Y);
    const double z = Read(node, handles.Z);
    return {x, y, z};
}

void ReadChanged(const SGBaseNode& node, const TripleHandles& handles, Math::Vec3& copy)
{
    ReadChanged(node, handles.X, copy.x);
    ReadChanged(node, handles.Y, copy.y);
    ReadChanged(node, handles.Z, copy.z);
}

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
    return StashRequested(node, AttributeHandle<bool>("StashLocalParams"));
}

bool StashRequested(const SGBaseNode& node, const AttributeHandle<bool>& handle)
{
    auto* stash = handle.Find(node);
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

SGBaseNode* LinkedNode::Read(const SGBaseNode& node)
{
    SGAttribute<std::string>* input = Input.Find(node);
    if (!input)
        return nullptr;
    input->ReadInPlace([&](const std::string& uuid) {
        // A registered node stays alive until the registry changes, so one found in this
        // generation for this value of this input is still the answer. Every replacement of the
        // input's value grows its version, so the text need not be compared.
        const std::uint64_t generation = NodeRegistry::Generation();
        const std::uint64_t version = input->GetValueVersion();
        if (generation == Generation && input == FoundFor && version == ValueVersion &&
            node.GetBodyVersion() == BodyVersion)
            return;
        Found = SceneGraph::GetInstance()->GetSGNode(uuid);
        FoundFor = input;
        ValueVersion = version;
        BodyVersion = node.GetBodyVersion();
        Generation = generation;
    });
    return Found;
}

SGBaseNode* LinkedNode::ReadChanged(const SGBaseNode& node)
{
    SGAttribute<std::string>* input = Input.Find(node);
    const int slot = Input.GetMarkSlot();
    // A clean input that kept its value names the same node; the answer stands while the rest of
    // what it was found for holds (as Read tests).
    if (input && input == FoundFor && NodeRegistry::Generation() == Generation && node.GetBodyVersion() == BodyVersion) {
        if (!node.InputNeedsRead(slot))
            return Found;
        // Marked (its source was marked): evaluated as Read evaluates it. A pull that kept the
        // text keeps the value version, and with it the answer.
        input->Evaluate();
        node.InputWasRead(slot, *input);
        if (input->LoadValueVersion() == ValueVersion && NodeRegistry::Generation() == Generation &&
            node.GetBodyVersion() == BodyVersion)
            return Found;
    }
    SGBaseNode* found = Read(node);
    if (input)
        node.InputWasRead(slot, *input);
    return found;
}

} // namespace TAVO::SG::NodeInputs
