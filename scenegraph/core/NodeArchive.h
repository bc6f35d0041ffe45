#pragma once
// The binary archive of a whole node, as the undo history keeps created and deleted nodes: UUID text,
// dirty flag, undoable flag, the wrapped object (polymorphic), then the attribute count and, in name
// order, each name with its attribute (polymorphic). Reading is separate from adopting, so that a
// caller can read every archive of an undo step before it changes anything.
#include "scenegraph/core/SGBaseNode.h"

#include <memory>
#include <string>

namespace TAVO::SG {

// What a node archive holds, read but not yet given to any node.
struct NodeBody {
    QUuid UUID;
    bool Dirty = true;
    bool Undoable = true;
    std::shared_ptr<Base::BaseNode> Object;
    SGBaseNode::AttributeMap Attributes;
};

std::string SaveNodeArchive(SGBaseNode& node);
// Throws cereal::Exception on short or malformed bytes, a text that is no UUID, an empty attribute
// or an attribute filed under another name.
NodeBody LoadNodeArchive(const std::string& bytes);

struct NodeArchiveAccess {
    // The body's UUID, flags, object and attributes replace the node's own (which are released).
    // The node must not be registered meanwhile.
    static void Adopt(SGBaseNode& node, NodeBody body);
};

} // namespace TAVO::SG
