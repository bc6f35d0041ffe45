#pragma once
// The few object-model calls the scene-graph kernel makes, in one place, so that the kernel's
// headers need only a forward declaration of BaseNode.
#include <memory>
#include <string>
#include <string_view>

namespace TAVO::Base {
class BaseNode;
}

namespace TAVO::SG::ObjectModel {

// Name of the object; empty text without object.
std::string NameOf(const Base::BaseNode* object);
// Whether the object is named `name` (compared in place); false without object.
bool IsNamed(const Base::BaseNode* object, std::string_view name);
// Renames the object; nothing without object.
void Rename(Base::BaseNode* object, const std::string& name);
// NodeType id of the object; 0 (None) without object.
int TypeOf(const Base::BaseNode* object);
// A plain object-model Node with the given name and type id (root, settings, store points, ...).
std::shared_ptr<Base::BaseNode> MakePlainNode(const std::string& name, int typeId);

} // namespace TAVO::SG::ObjectModel
