#pragma once
// Typed reads and writes of a node's own attributes by name, tolerant of a missing attribute
// (a file may carry a node without one). Callers hold GlobalSceneMutex.
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/NodeInputs.h"

namespace TAVO::SG::AnimIO {

// Tolerant typed reads and writes by name, shared with the spatial nodes.
using NodeInputs::Read;
using NodeInputs::Write;

// The wrapped object as its object-model class, or null when it is absent or of another class.
template <class ObjectClass>
ObjectClass* ObjectAs(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<ObjectClass*>(object.get());
}

} // namespace TAVO::SG::AnimIO
