#pragma once
// Whole object-model objects as in-memory binary archives, through a BaseNode pointer: the class
// behind the pointer is recorded under its registered name and rebuilt on load (ObjectRegistry.cpp
// registers the object classes of core; classes of other modules, such as the IK handler, register
// themselves in their own .cpp). No cereal here; loading throws cereal::Exception on a short or
// unknown archive, and the caller (undo) catches and reports it.
#include "core/objectmodel/base/BaseNode.h"

#include <memory>
#include <string>

namespace TAVO::Persist {

std::string SaveObjectArchive(const std::shared_ptr<Base::BaseNode>& object);
std::shared_ptr<Base::BaseNode> LoadObjectArchive(const std::string& bytes);

} // namespace TAVO::Persist
