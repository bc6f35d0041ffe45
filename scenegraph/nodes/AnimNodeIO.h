#pragma once
// Typed reads and writes of a node's own attributes by name, tolerant of a missing attribute
// (a file may carry a node without one). Callers hold GlobalSceneMutex.
#include "scenegraph/core/SGBaseNode.h"

namespace TAVO::SG::AnimIO {

// The lazy value (may pull or evaluate), or T{} when the node has no such attribute.
template <class T>
T Read(const SGBaseNode& node, const char* name)
{
    auto* attribute = node.GetAttributeAs<T>(name);
    return attribute ? attribute->GetValue() : T{};
}

// SetValue on the attribute; nothing when the node has no such attribute.
template <class T>
void Write(const SGBaseNode& node, const char* name, const T& value)
{
    if (auto* attribute = node.GetAttributeAs<T>(name))
        attribute->SetValue(value);
}

// The wrapped object as its object-model class, or null when it is absent or of another class.
template <class ObjectClass>
ObjectClass* ObjectAs(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<ObjectClass*>(object.get());
}

} // namespace TAVO::SG::AnimIO
