#pragma once
// The scene graph's node registry: nodes by UUID text, walked in UUID order, found through a hash
// index (attributes look their owner up on every evaluation). Holds plain pointers; owns nothing.
#include <map>
#include <string>
#include <unordered_map>

namespace TAVO::SG {

class SGBaseNode;

class NodeRegistry {
public:
    using Ordered = std::map<std::string, SGBaseNode*>;

    // Inserts, or points an existing entry at this node.
    void Insert(const std::string& uuid, SGBaseNode* node)
    {
        ByUUID[uuid] = node;
        Index[uuid] = node;
    }
    bool Erase(const std::string& uuid)
    {
        Index.erase(uuid);
        return ByUUID.erase(uuid) != 0;
    }
    SGBaseNode* Find(const std::string& uuid) const
    {
        const auto found = Index.find(uuid);
        return found == Index.end() ? nullptr : found->second;
    }
    void Clear()
    {
        ByUUID.clear();
        Index.clear();
    }
    // Hands the ordered map over and leaves the registry empty.
    Ordered TakeAll()
    {
        Index.clear();
        return std::move(ByUUID);
    }
    const Ordered& InUUIDOrder() const { return ByUUID; }
    std::size_t Size() const { return ByUUID.size(); }

private:
    Ordered ByUUID;
    std::unordered_map<std::string, SGBaseNode*> Index;
};

} // namespace TAVO::SG
