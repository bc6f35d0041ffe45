#pragma once
// The scene graph's registry of attributes by UUID: one flat table of slots (open addressing with
// linear probing), so that registering an attribute allocates nothing of its own (an import
// registers thousands at once) and a look-up reads one slot line instead of a bucket and a node.
// In no particular order; an insertion may reorder the walk. Not thread-safe: callers hold the
// scene graph's locks as for the map it replaces.
#include "scenegraph/attributes/AttributeInfo.h"

#include <QUuid>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace TAVO::SG {

class SGBaseAttribute;

class AttributeTable {
public:
    // A slot holds an entry when its attribute is not null.
    using value_type = std::pair<QUuid, std::shared_ptr<SGBaseAttribute>>;

    class const_iterator {
    public:
        const value_type& operator*() const { return *Slot; }
        const value_type* operator->() const { return Slot; }
        const_iterator& operator++()
        {
            ++Slot;
            SkipEmpty();
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class AttributeTable;
        const_iterator(const value_type* slot, const value_type* end)
            : Slot(slot)
            , End(end)
        {
            SkipEmpty();
        }
        void SkipEmpty()
        {
            while (Slot != End && !Slot->second)
                ++Slot;
        }
        const value_type* Slot;
        const value_type* End;
    };

    // Files `attribute` (not null) under `uuid`, replacing the one filed there.
    void InsertOrAssign(const QUuid& uuid, std::shared_ptr<SGBaseAttribute> attribute)
    {
        if ((Count + 1) * 4 > Slots.size() * 3)
            Grow();
        value_type& slot = Slots[FindSlot(uuid)];
        if (!slot.second) {
            slot.first = uuid;
            ++Count;
        }
        slot.second = std::move(attribute);
    }
    // The number of entries removed (0 or 1).
    std::size_t erase(const QUuid& uuid)
    {
        if (Slots.empty())
            return 0;
        std::size_t hole = FindSlot(uuid);
        if (!Slots[hole].second)
            return 0;
        // Later entries of the same run move up into the hole, unless their own place lies
        // cyclically after it (then a probe for them never passes the hole).
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; Slots[next].second; next = (next + 1) & mask) {
            const std::size_t home = Home(Slots[next].first);
            const bool staysBehind = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (staysBehind)
                continue;
            Slots[hole] = std::move(Slots[next]);
            hole = next;
        }
        Slots[hole] = value_type{};
        --Count;
        return 1;
    }
    const_iterator find(const QUuid& uuid) const
    {
        if (Slots.empty())
            return end();
        const std::size_t slot = FindSlot(uuid);
        return Slots[slot].second ? const_iterator(&Slots[slot], EndSlot()) : end();
    }
    // Asks the processor for the slot where a look-up or filing of `uuid` starts. Only a hint:
    // nothing is read or changed, and a table that grows later makes it merely useless. Always
    // inlined: GCC takes a function that only prefetches for one without effect and drops a call
    // to it that it did not inline early, and this one (with its hash) it did not.
    [[gnu::always_inline]] void Prefetch(const QUuid& uuid) const
    {
        if (!Slots.empty())
            __builtin_prefetch(&Slots[Home(uuid)]);
    }
    // Empties the table and keeps its room, as a scene made again usually needs it.
    void clear()
    {
        for (value_type& slot : Slots)
            slot = value_type{};
        Count = 0;
    }
    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    const_iterator begin() const { return const_iterator(Slots.data(), EndSlot()); }
    const_iterator end() const { return const_iterator(EndSlot(), EndSlot()); }

private:
    std::size_t Home(const QUuid& uuid) const { return UuidHash()(uuid) & (Slots.size() - 1); }
    // The slot holding `uuid`, else the empty slot that ends its run. The table is never full.
    std::size_t FindSlot(const QUuid& uuid) const
    {
        const std::size_t mask = Slots.size() - 1;
        std::size_t slot = Home(uuid);
        while (Slots[slot].second && Slots[slot].first != uuid)
            slot = (slot + 1) & mask;
        return slot;
    }
    void Grow()
    {
        std::vector<value_type> old(Slots.empty() ? 16 : 2 * Slots.size());
        old.swap(Slots);
        for (value_type& entry : old) {
            if (entry.second)
                Slots[FindSlot(entry.first)] = std::move(entry);
        }
    }
    const value_type* EndSlot() const { return Slots.data() + Slots.size(); }

    std::vector<value_type> Slots; // a power of two of them, at most three quarters filled
    std::size_t Count = 0;
};

} // namespace TAVO::SG
