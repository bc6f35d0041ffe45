#pragma once
// The scene graph's node registry: nodes by UUID text, walked in UUID order, found through a hash
// index. Holds plain pointers; owns nothing. Every change advances a process-wide generation, so
// that a look-up may be remembered until the registry changes; a second generation advances only
// when an entry is removed or pointed at another node, so that a node found stays the answer while
// others are merely added (an import registers hundreds of nodes while their attributes ask for
// their owners).
#include <atomic>
#include <cstdint>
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
        SGBaseNode*& entry = Index[uuid];
        if (entry && entry != node)
            AdvanceReplacement();
        entry = node;
        ByUUID[uuid] = node;
        Advance();
    }
    bool Erase(const std::string& uuid)
    {
        Advance();
        AdvanceReplacement();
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
        Advance();
        AdvanceReplacement();
        ByUUID.clear();
        Index.clear();
    }
    // Hands the ordered map over and leaves the registry empty.
    Ordered TakeAll()
    {
        Advance();
        AdvanceReplacement();
        Index.clear();
        return std::move(ByUUID);
    }
    // Starts at 1 and grows with every change of any registry.
    static std::uint64_t Generation() { return GenerationCounter.load(std::memory_order_relaxed); }
    // Starts at 1 and grows whenever an entry of any registry is removed or pointed at another node.
    static std::uint64_t ReplacementGeneration() { return ReplacementCounter.load(std::memory_order_relaxed); }
    const Ordered& InUUIDOrder() const { return ByUUID; }
    std::size_t Size() const { return ByUUID.size(); }

private:
    static void Advance() { GenerationCounter.fetch_add(1, std::memory_order_relaxed); }
    static void AdvanceReplacement() { ReplacementCounter.fetch_add(1, std::memory_order_relaxed); }

    static inline std::atomic<std::uint64_t> GenerationCounter{1};
    static inline std::atomic<std::uint64_t> ReplacementCounter{1};
    Ordered ByUUID;
    std::unordered_map<std::string, SGBaseNode*> Index;
};

} // namespace TAVO::SG
