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

// Looks a node up by UUID text and gives its wrapped object, or null (empty text included).
std::shared_ptr<Base::BaseNode> ObjectOfNode(const std::string& uuid);

} // namespace TAVO::SG::NodeInputs
