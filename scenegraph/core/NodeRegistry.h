#pragma once
// The scene graph's node registry: nodes by UUID text, walked in UUID order, found through a hash
// index whose keys are views of the ordered map's own texts (a registration copies the text once).
// Holds plain pointers; owns nothing. Every change advances a process-wide generation, so
// that readers may tell when the registry changed; a removal (or an entry pointed at another node)
// also advances a second one, so that attributes may remember their owner until it may have gone.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace TAVO::SG {

class SGBaseNode;

class NodeRegistry {
public:
    using Ordered = std::map<std::string, SGBaseNode*>;

    NodeRegistry() = default;
    // The index looks at the map's own texts: a copy's index would look at the original's. A move
    // keeps the map's entries where they are.
    NodeRegistry(const NodeRegistry&) = delete;
    NodeRegistry& operator=(const NodeRegistry&) = delete;
    NodeRegistry(NodeRegistry&&) = default;
    NodeRegistry& operator=(NodeRegistry&&) = default;

    // Inserts, or points an existing entry at this node.
    void Insert(const std::string& uuid, SGBaseNode* node)
    {
        const auto [at, filed] = ByUUID.try_emplace(uuid, node);
        if (!filed && at->second != node)
            AdvanceRemovals();
        at->second = node;
        Index[std::string_view(at->first)] = node;
        Advance();
    }
    bool Erase(const std::string& uuid)
    {
        AdvanceRemovals();
        Advance();
        // The view goes before the text it looks at.
        Index.erase(std::string_view(uuid));
        return ByUUID.erase(uuid) != 0;
    }
    SGBaseNode* Find(const std::string& uuid) const
    {
        const auto found = Index.find(std::string_view(uuid));
        return found == Index.end() ? nullptr : found->second;
    }
    void Clear()
    {
        AdvanceRemovals();
        Advance();
        ByUUID.clear();
        Index.clear();
    }
    // Hands the ordered map over and leaves the registry empty.
    Ordered TakeAll()
    {
        AdvanceRemovals();
        Advance();
        Index.clear();
        return std::move(ByUUID);
    }
    // Starts at 1 and grows with every change of any registry.
    static std::uint64_t Generation() { return GenerationCounter.load(std::memory_order_relaxed); }
    // Starts at 1 and grows whenever an entry of any registry is removed or pointed at another node:
    // a node found by its UUID stays the one registered under it while this is unchanged.
    static std::uint64_t RemovalGeneration() { return RemovalCounter.load(std::memory_order_relaxed); }
    const Ordered& InUUIDOrder() const { return ByUUID; }
    std::size_t Size() const { return ByUUID.size(); }

private:
    static void Advance() { GenerationCounter.fetch_add(1, std::memory_order_relaxed); }
    static void AdvanceRemovals() { RemovalCounter.fetch_add(1, std::memory_order_relaxed); }

    // The hash of a UUID text (36 characters) from four words that cover 32 of them, its hex digits
    // nearly all: every look-up of a node by its text hashes it (an import looks up thousands), and
    // the library's hash of all 36 bytes cost more than the rest of the look-up. Other texts take
    // the library's hash.
    struct TextHash {
        std::size_t operator()(std::string_view text) const noexcept
        {
            if (text.size() != 36)
                return std::hash<std::string_view>()(text);
            std::uint64_t words[4];
            std::memcpy(&words[0], text.data(), 8);
            std::memcpy(&words[1], text.data() + 9, 8);
            std::memcpy(&words[2], text.data() + 19, 8);
            std::memcpy(&words[3], text.data() + 28, 8);
            std::uint64_t hash = 0x9E3779B97F4A7C15ull;
            for (const std::uint64_t word : words)
                hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
            return static_cast<std::size_t>(hash ^ (hash >> 31));
        }
    };

    static inline std::atomic<std::uint64_t> GenerationCounter{1};
    static inline std::atomic<std::uint64_t> RemovalCounter{1};
    Ordered ByUUID;
    std::unordered_map<std::string_view, SGBaseNode*, TextHash> Index; // keys look at ByUUID's texts
};

} // namespace TAVO::SG
