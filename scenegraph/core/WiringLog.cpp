#include "scenegraph/core/WiringLog.h"

#include <array>
#include <mutex>

namespace TAVO::SG {

namespace {

struct Entry {
    std::uint64_t generation;
    SGBaseAttribute* destination;
};

// Enough for a drag that re-links a few chains between two frames; older entries are dropped, and
// a reader that asks for them starts over.
constexpr std::size_t Capacity = 4096;
static_assert((Capacity & (Capacity - 1)) == 0, "the ring's places wrap by a mask");

// The newest Capacity entries in the order of their generations, in a ring: an import notes
// thousands of connections, and a double-ended queue paid a block's bookkeeping per note.
class Ring {
public:
    std::size_t Size() const { return Count; }
    Entry& At(std::size_t index) { return Slots[(First + index) & (Capacity - 1)]; }
    // The first entry whose generation is at least `generation` (Size() when none is).
    std::size_t LowerBound(std::uint64_t generation)
    {
        std::size_t low = 0;
        std::size_t high = Count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (At(middle).generation < generation)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    // Adds the entry in its place by generation; past Capacity the oldest entry is dropped (the new
    // one itself when it is the oldest).
    void Insert(const Entry& entry)
    {
        std::size_t place = Count == 0 || At(Count - 1).generation < entry.generation ? Count : LowerBound(entry.generation + 1);
        if (Count == Capacity) {
            if (place == 0)
                return;
            First = (First + 1) & (Capacity - 1);
            --Count;
            --place;
        }
        for (std::size_t k = Count; k > place; --k)
            At(k) = At(k - 1);
        At(place) = entry;
        ++Count;
    }

private:
    std::array<Entry, Capacity> Slots{};
    std::size_t First = 0;
    std::size_t Count = 0;
};

std::mutex Guard;
Ring Entries;

} // namespace

void NoteWiringChange(std::uint64_t generation, SGBaseAttribute* destination)
{
    std::scoped_lock lock(Guard);
    Entries.Insert({generation, destination});
}

void NoteWiringChanges(const WiringChange* changes, std::size_t count)
{
    std::scoped_lock lock(Guard);
    for (std::size_t k = 0; k < count; ++k)
        Entries.Insert({changes[k].generation, changes[k].destination});
}

bool WiringChangesSince(std::uint64_t from, std::uint64_t to, std::vector<SGBaseAttribute*>& destinations)
{
    destinations.clear();
    if (to <= from)
        return to == from;
    std::scoped_lock lock(Guard);
    // Each generation in (from, to] must have been produced by a logged change.
    std::uint64_t expected = from + 1;
    for (std::size_t k = Entries.LowerBound(from + 1); k < Entries.Size() && Entries.At(k).generation <= to; ++k) {
        const Entry& entry = Entries.At(k);
        if (entry.generation != expected) {
            destinations.clear();
            return false;
        }
        destinations.push_back(entry.destination);
        ++expected;
    }
    if (expected != to + 1) {
        destinations.clear();
        return false;
    }
    return true;
}

} // namespace TAVO::SG
