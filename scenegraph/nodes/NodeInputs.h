#pragma once
// Small reading and writing steps that the spatial node classes share: typed input reads, the
// local translation, rotation and scale inputs, the tolerant application of changed values to a
// transform, and the stash request. Callers hold GlobalSceneMutex.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace TAVO::Base {
class Transform;
}

namespace TAVO::SG::NodeInputs {

// Short forms of the node's typed access for the node classes' Read/Write steps: the value of the
// attribute of that name and type (lazy read), or T{} when there is none; a write does nothing when
// the node has no such attribute.
template <class T>
T Read(const SGBaseNode& node, const char* name)
{
    return node.ValueOf<T>(name);
}

template <class T>
void Write(SGBaseNode& node, const char* name, const T& value)
{
    node.SetValueOf<T>(name, value);
}

// The same through an attribute the node class found once (the forms its evaluation uses).
template <class T>
T Read(const SGBaseNode& node, const AttributeHandle<T>& handle)
{
    SGAttribute<T>* attribute = handle.Find(node);
    return attribute ? attribute->GetValue() : T{};
}

template <class T>
void Write(SGBaseNode& node, const AttributeHandle<T>& handle, const T& value)
{
    if (SGAttribute<T>* attribute = handle.Find(node))
        attribute->SetValue(value);
}

// An output that copies a piece of an object's state, as the node's last write left it: the
// node's body version (the attribute found then), the attribute's value version right after the
// write and the object's revision the value came from. While all three still hold, the value to
// write equals the stored one.
struct HeldOutput {
    std::uint64_t BodyVersion = 0; // body versions start at 1
    std::uint64_t ValueVersion = 0;
    std::uint64_t Revision = 0;
};

// Write of the value that `value()` gives from an object now at `revision`. When `held` shows
// that the attribute holds what an earlier write from the same revision stored (or found equal),
// the write is made as an equal one (RewriteEqualValue) without building or comparing the value.
template <class T, class Value>
void WriteUnlessHeld(SGBaseNode& node, const AttributeHandle<T>& handle, HeldOutput& held, std::uint64_t revision,
                     Value&& value)
{
    SGAttribute<T>* attribute = handle.Find(node);
    if (!attribute)
        return;
    if (node.GetBodyVersion() == held.BodyVersion && attribute->GetValueVersion() == held.ValueVersion &&
        revision == held.Revision) {
        attribute->RewriteEqualValue();
        return;
    }
    attribute->SetValue(value());
    held = {node.GetBodyVersion(), attribute->GetValueVersion(), revision};
}

// A read whose value is not used: evaluates the attribute as Read does, without copying its value.
template <class T>
void Evaluate(const SGBaseNode& node, const AttributeHandle<T>& handle)
{
    if (SGAttribute<T>* attribute = handle.Find(node))
        attribute->Evaluate();
}

// The same through the node's record of changed inputs (SGBaseNode::InputNeedsRead), for a node
// class that keeps it: the input is read as Read or Evaluate reads it only when it may have changed
// since the node last read it; otherwise `copy` is left holding what that read gave. Answers
// whether it read.
template <class T>
bool ReadChanged(const SGBaseNode& node, const AttributeHandle<T>& handle, T& copy)
{
    SGAttribute<T>* attribute = handle.Find(node);
    const int slot = handle.GetMarkSlot();
    if (!node.InputNeedsRead(slot))
        return false;
    if (!attribute) {
        copy = T{};
        return true;
    }
    attribute->ReadInto(copy);
    node.InputWasRead(slot, *attribute);
    return true;
}

template <class T>
void EvaluateChanged(const SGBaseNode& node, const AttributeHandle<T>& handle)
{
    SGAttribute<T>* attribute = handle.Find(node);
    const int slot = handle.GetMarkSlot();
    if (!attribute || !node.InputNeedsRead(slot))
        return;
    attribute->Evaluate();
    node.InputWasRead(slot, *attribute);
}

// Three double inputs read as a vector.
struct TripleHandles {
    AttributeHandle<double> X, Y, Z;
};
inline constexpr const char* TranslationNames[3] = {"TransX", "TransY", "TransZ"};
inline constexpr const char* ScaleNames[3] = {"ScaleX", "ScaleY", "ScaleZ"};
inline TripleHandles TranslationHandles()
{
    return {AttributeHandle<double>(TranslationNames[0]), AttributeHandle<double>(TranslationNames[1]),
            AttributeHandle<double>(TranslationNames[2])};
}
inline TripleHandles ScaleHandles()
{
    return {AttributeHandle<double>(ScaleNames[0]), AttributeHandle<double>(ScaleNames[1]),
            AttributeHandle<double>(ScaleNames[2])};
}
// Reads X, then Y, then Z.
Math::Vec3 Read(const SGBaseNode& node, const TripleHandles& handles);
// ReadChanged of X, then Y, then Z into the components of `copy`.
void ReadChanged(const SGBaseNode& node, const TripleHandles& handles, Math::Vec3& copy);

// "TransX", "TransY", "TransZ" (or the Scale triple) as undoable inputs from inputs.
void AddTranslationInputs(SGBaseNode& node, const Math::Vec3& translation);
void AddScaleInputs(SGBaseNode& node, const Math::Vec3& scale);
void AddRotationInput(SGBaseNode& node, const Math::Quaternion& rotation);

// Reads X, then Y, then Z.
Math::Vec3 ReadTranslation(const SGBaseNode& node);
Math::Vec3 ReadScale(const SGBaseNode& node);
// Reads Z, then Y, then X (the mirror plane's order).
Math::Vec3 ReadTranslationZYX(const SGBaseNode& node);
Math::Vec3 ReadScaleZYX(const SGBaseNode& node);

// Each setter runs only when its value differs beyond 1e-6 in a component (so an unchanged
// evaluation does not rebuild the local matrix).
void ApplyTranslation(Base::Transform& transform, const Math::Vec3& translation);
void ApplyRotation(Base::Transform& transform, const Math::Quaternion& rotation);
void ApplyScale(Base::Transform& transform, const Math::Vec3& scale);

// True when "StashLocalParams" is dirty (tested before the read) and then reads true. A value
// that is true but clean asks for nothing: the stash is tied to a caller marking the attribute dirty.
bool StashRequested(const SGBaseNode& node);
bool StashRequested(const SGBaseNode& node, const AttributeHandle<bool>& stash);
// The same through the node's record of changed inputs: an input whose mark is clear is clean,
// so it asks for nothing and is not read.
inline bool StashRequestedChanged(const SGBaseNode& node, const AttributeHandle<bool>& stash)
{
    auto* attribute = stash.Find(node);
    const int slot = stash.GetMarkSlot();
    if (!attribute || !node.InputNeedsRead(slot))
        return false;
    const bool requested = StashRequested(node, stash);
    node.InputWasRead(slot, *attribute);
    return requested;
}

// Looks a node up by UUID text and gives its wrapped object, or null (empty text included).
std::shared_ptr<Base::BaseNode> ObjectOfNode(const std::string& uuid);

// A string input that names another node by its UUID text (a parent, a skeleton). Read evaluates
// the input as a read does and finds the node it names; the answer is remembered while the input's
// value (its value version), the node's body and the node registry stay the same, since finding it
// means hashing the text. Kept by the node class and used by its own evaluation steps.
class LinkedNode {
public:
    explicit LinkedNode(const char* name)
        : Input(name)
    {
    }
    // The named node, or null (no such input, empty text, no such node).
    SGBaseNode* Read(const SGBaseNode& node);
    // The same through the node's record of changed inputs: the input is read only when it may
    // have changed since the node last read it, or when the answer must be found again.
    SGBaseNode* ReadChanged(const SGBaseNode& node);
    // The input's slot in the node's record of changed inputs, or -1.
    int GetMarkSlot(const SGBaseNode& node) const
    {
        Input.Find(node);
        return Input.GetMarkSlot();
    }

private:
    AttributeHandle<std::string> Input;
    // What the answer was found for: the input, its value version, the node's body version and the
    // registry generation (registry generations and body versions start at 1).
    const SGAttribute<std::string>* FoundFor = nullptr;
    std::uint64_t ValueVersion = 0;
    std::uint64_t BodyVersion = 0;
    std::uint64_t Generation = 0;
    SGBaseNode* Found = nullptr;
};

} // namespace TAVO::SG::NodeInputs
