#pragma once
// Root of the object model: a named node with a type id, an owning child list and a
// non-owning link to its parent. Children are owned downward only, so dropping the last
// outside reference to a root frees the whole tree; a node removed from its parent's
// child list (RemoveChild / DetachFromParent) is freed once nothing else holds it.
#include "core/archive/ArchiveAccess.h"
#include "core/math/Mat4x4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::Base {

class BaseNode {
public:
    BaseNode(std::string name, int typeId);
    BaseNode(); // archive loading only: a blank object that the load fills
    friend struct TAVO::Persist::Access; // archive bodies (core/archive)
    virtual ~BaseNode();

    BaseNode(const BaseNode&) = delete;
    BaseNode& operator=(const BaseNode&) = delete;

    // Brings world matrices up to date below this node. Nodes that are not transforms
    // keep this empty version, so a world-matrix walk stops at them.
    virtual void UpdateWorld(Math::Mat4x4 parentWorld);

    std::string GetName() const { return Name; }
    // Whether the name is this text, without a copy of the name.
    bool HasName(std::string_view name) const { return Name == name; }
    // Every evaluation of a node's wrapper sets the name it already has: that is told by a
    // comparison, cheaper than the copy.
    void SetName(const std::string& name)
    {
        if (Name != name)
            Name = name;
    }
    int GetType() const { return TypeId; }

    // Appends without checking for duplicates and without setting the child's parent.
    void AddChild(std::shared_ptr<BaseNode> child);
    // Removes every occurrence of child from the child list; true when one was found.
    bool RemoveChild(const BaseNode* child);
    void ClearChildren() { Children.clear(); }
    std::vector<std::shared_ptr<BaseNode>>& GetChildren() { return Children; }
    const std::vector<std::shared_ptr<BaseNode>>& GetChildren() const { return Children; }

    // The parent link does not own: a parent that nothing else holds is gone, and
    // GetParent then returns an empty pointer.
    void SetParent(const std::shared_ptr<BaseNode>& parent) { Parent = parent; }
    std::shared_ptr<BaseNode> GetParent() const { return Parent.lock(); }
    // Whether the parent link holds this node, compared by owner (no reference count changes), so
    // that an evaluation setting the same parent again can skip the set.
    bool HasParent(const std::shared_ptr<BaseNode>& parent) const
    {
        return !Parent.owner_before(parent) && !parent.owner_before(Parent);
    }
    // Leaves the parent's child list and clears the parent link (the node deletion path).
    void DetachFromParent();

private:
    // The parent link and the name first, in the object's first cache line: every evaluation of a
    // node's wrapper compares both.
    std::weak_ptr<BaseNode> Parent;
    std::string Name;
    int32_t TypeId = 0;
    std::vector<std::shared_ptr<BaseNode>> Children;
};

// A node without data of its own (scene groups, store points, settings).
class Node : public BaseNode {
public:
    Node(std::string name, int typeId) : BaseNode(std::move(name), typeId) {}
    Node() = default; // archive loading only
};

} // namespace TAVO::Base
