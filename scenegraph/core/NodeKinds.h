#pragma once
// The node kinds the scene graph can create: per type id, the object-model object a new node wraps
// and the node class around it. The scene graph's own kinds are there from the start. Each later
// library adds its kinds through one explicit call of its own (the IK library's
// RegisterIKLibrary, ...), made by the application's start-up and by every test and benchmark
// executable before the first SceneGraph::GetInstance; never from a static initialiser.
// Creating a kind nobody registered logs a critical line and creates nothing.
//
// Registration is for start-up: it is not synchronised with node creation on other threads.
#include "core/objectmodel/NodeType.h"

#include <memory>
#include <string>

namespace TAVO::Base {
class BaseNode;
}

namespace TAVO::SG {

class SGBaseNode;

// The object a new node of the kind wraps (typeId is the kind's, for classes that take it).
using ObjectMaker = std::shared_ptr<Base::BaseNode> (*)(const std::string& name, int typeId);
// The node around an object: created or loaded from a file.
using NodeMaker = SGBaseNode* (*)(std::shared_ptr<Base::BaseNode> object);

struct NodeKind {
    NodeType Type = NodeType::None;
    const char* Name = "";
    ObjectMaker MakeObject = nullptr;
    NodeMaker MakeNode = nullptr;
};

// Adds or replaces the kind of that type id. A type outside the NodeType range, or a kind without
// both makers, is refused with an error in the log.
void RegisterNodeKind(NodeType type, ObjectMaker makeObject, NodeMaker makeNode);
// The registered kind, or nullptr.
const NodeKind* FindNodeKind(int typeId);
// The name of a NodeType id ("NO TYPE DETECTED" outside the range), registered or not.
const char* NodeTypeName(int typeId);

// Makers for the common cases.
template <class NodeClass>
SGBaseNode* MakeNode(std::shared_ptr<Base::BaseNode> object)
{
    return new NodeClass(std::move(object));
}

// Object classes that set their own type id.
template <class ObjectClass>
std::shared_ptr<Base::BaseNode> MakeObject(const std::string& name, int)
{
    return std::make_shared<ObjectClass>(name);
}

} // namespace TAVO::SG
