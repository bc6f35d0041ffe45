#pragma once
// The scene graph's node registry: nodes by UUID text, walked in UUID order, found through a flat
// hash index whose keys are views of the ordered map's own texts (a registration copies the text once).
// Holds plain pointers; owns nothing. Every change advances a process-wide generation, so
// that readers may tell when the registry changed; a removal (or an entry pointed at another node)
// also advances a second one, so that attributes may remember their owner until it may have gone.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
        Index.Assign(std::string_view(at->first), node);
        Advance();
    }
    bool Erase(const std::string& uuid)
    {
        AdvanceRemovals();
        Advance();
        // The view goes before the text it looks at.
        Index.Erase(std::string_view(uuid));
        return ByUUID.erase(uuid) != 0;
    }
    SGBaseNode* Find(const std::string& uuid) const
    {
        return Index.Find(std::string_view(uuid));
    }
    void Clear()
    {
        AdvanceRemovals();
        Advance();
        ByUUID.clear();
        Index.Clear();
    }
    // Hands the ordered map over and leaves the registry empty.
    Ordered TakeAll()
    {
        AdvanceRemovals();
        Advance();
        Index.Clear();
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

    // Nodes by views of their texts, in one array of slots (open addressing, linear probing), so
    // that registering a node allocates no index entry of its own and a look-up reads one slot
    // instead of a bucket and a list node. A slot is empty when its view has no data (a view of a
    // held text always has). At most three quarters full; a removal moves later entries of its run
    // up, so that no probe stops early.
    class TextIndex {
    public:
        TextIndex() = default;
        TextIndex(TextIndex&& other) noexcept
            : Slots(std::move(other.Slots))
            , Count(std::exchange(other.Count, 0))
        {
        }
        TextIndex& operator=(TextIndex&& other) noexcept
        {
            if (this != &other) {
                Slots = std::move(other.Slots);
                Count = std::exchange(other.Count, 0);
                other.Slots.clear();
            }
            return *this;
        }

        // Files `node` under `text` (a view of a text the registry holds), replacing the node filed there.
        void Assign(std::string_view text, SGBaseNode* node)
        {
            if ((Count + 1) * 4 > Slots.size() * 3)
                Grow();
            Slot& slot = Slots[FindSlot(text)];
            if (!slot.Text.data())
                ++Count;
            slot = {text, node};
        }
        SGBaseNode* Find(std::string_view text) const
        {
            if (Slots.empty())
                return nullptr;
            return Slots[FindSlot(text)].Node;
        }
        void Erase(std::string_view text)
        {
            if (Slots.empty())
                return;
            std::size_t hole = FindSlot(text);
            if (!Slots[hole].Text.data())
                return;
            const std::size_t mask = Slots.size() - 1;
            for (std::size_t next = (hole + 1) & mask; Slots[next].Text.data(); next = (next + 1) & mask) {
                const std::size_t home = TextHash()(Slots[next].Text) & mask;
                // An entry whose place lies cyclically after the hole stays: a probe for it never passes the hole.
                const bool staysBehind = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
                if (staysBehind)
                    continue;
                Slots[hole] = Slots[next];
                hole = next;
            }
            Slots[hole] = Slot{};
            --Count;
        }
        // Empties the index and keeps its room, as a scene made again usually needs it.
        void Clear()
        {
            std::fill(Slots.begin(), Slots.end(), Slot{});
            Count = 0;
        }

    private:
        struct Slot {
            std::string_view Text;
            SGBaseNode* Node = nullptr;
        };
        // The slot holding `text`, else the empty slot that ends its run. Never full.
        std::size_t FindSlot(std::string_view text) const
        {
            const std::size_t mask = Slots.size() - 1;
            std::size_t slot = TextHash()(text) & mask;
            while (Slots[slot].Text.data() && Slots[slot].Text != text)
                slot = (slot + 1) & mask;
            return slot;
        }
        void Grow()
        {
            std::vector<Slot> old(Slots.empty() ? 64 : 2 * Slots.size());
            old.swap(Slots);
            for (const Slot& entry : old) {
                if (entry.Text.data())
                    Slots[FindSlot(entry.Text)] = entry;
            }
        }

        std::vector<Slot> Slots; // a power of two of them
        std::size_t Count = 0;
    };

    static inline std::atomic<std::uint64_t> GenerationCounter{1};
    static inline std::atomic<std::uint64_t> RemovalCounter{1};
    Ordered ByUUID;
    TextIndex Index; // views of ByUUID's texts
};

} // namespace TAVO::SG
