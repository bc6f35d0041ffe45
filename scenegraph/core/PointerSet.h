#pragma once
// A set of pointers in one flat table of slots (open addressing, linear probing), for the undo
// history's records: an import or a bulk wiring records thousands of connection ends, and a tree
// node per record cost an allocation each. Walked in no particular order (the history orders what
// it walks by UUID text). Not thread-safe: the history guards it with its own lock.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace TAVO::SG {

template <class T>
class PointerSet {
public:
    class const_iterator {
    public:
        T* operator*() const { return *Slot; }
        const_iterator& operator++()
        {
            ++Slot;
            SkipEmpty();
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class PointerSet;
        const_iterator(T* const* slot, T* const* end)
            : Slot(slot)
            , End(end)
        {
            SkipEmpty();
        }
        void SkipEmpty()
        {
            while (Slot != End && !*Slot)
                ++Slot;
        }
        T* const* Slot;
        T* const* End;
    };

    PointerSet() = default;
    PointerSet(const PointerSet&) = default;
    PointerSet& operator=(const PointerSet&) = default;
    PointerSet(PointerSet&& other) noexcept
        : Slots(std::move(other.Slots))
        , Count(std::exchange(other.Count, 0))
    {
        other.Slots.clear();
    }
    PointerSet& operator=(PointerSet&& other) noexcept
    {
        Slots = std::move(other.Slots);
        Count = std::exchange(other.Count, 0);
        other.Slots.clear();
        return *this;
    }

    // True when `item` (not null) was not held yet.
    bool insert(T* item)
    {
        if ((Count + 1) * 4 > Slots.size() * 3)
            Grow();
        T*& slot = Slots[FindSlot(item)];
        if (slot)
            return false;
        slot = item;
        ++Count;
        return true;
    }
    // How many were taken out: 1 or 0.
    std::size_t erase(T* item)
    {
        if (Count == 0 || !item)
            return 0;
        std::size_t hole = FindSlot(item);
        if (!Slots[hole])
            return 0;
        Slots[hole] = nullptr;
        --Count;
        // Moves back each later entry of the run whose home lies at or before the hole, so that
        // every entry stays reachable from its home without markers of removed ones.
        const std::size_t mask = Slots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; Slots[next]; next = (next + 1) & mask) {
            const std::size_t home = HomeOf(Slots[next]);
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                Slots[hole] = Slots[next];
                Slots[next] = nullptr;
                hole = next;
            }
        }
        return 1;
    }
    bool contains(T* item) const { return Count != 0 && Slots[FindSlot(item)] != nullptr; }
    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    const_iterator begin() const { return {Slots.data(), Slots.data() + Slots.size()}; }
    const_iterator end() const { return {Slots.data() + Slots.size(), Slots.data() + Slots.size()}; }

private:
    std::size_t HomeOf(const T* item) const
    {
        // Objects lie at least 16 bytes apart: the low bits carry nothing.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item) >> 4);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (Slots.size() - 1);
    }
    // The slot holding `item`, or the empty slot where it would go (the table is never full).
    std::size_t FindSlot(const T* item) const
    {
        const std::size_t mask = Slots.size() - 1;
        std::size_t at = HomeOf(item);
        while (Slots[at] && Slots[at] != item)
            at = (at + 1) & mask;
        return at;
    }
    void Grow()
    {
        std::vector<T*> old(Slots.empty() ? 16 : Slots.size() * 2, nullptr);
        old.swap(Slots);
        for (T* item : old) {
            if (item)
                Slots[FindSlot(item)] = item;
        }
    }

    // A power of two in size, at most three quarters full: the probes stay short with this hash of
    // spread addresses, and an import's records grow the table (zeroed and rehashed at each doubling)
    // to half the size they took at half full.
    std::vector<T*> Slots;
    std::size_t Count = 0;
};

} // namespace TAVO::SG
