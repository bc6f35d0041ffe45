#include "scenegraph/core/WiringLog.h"

#include <algorithm>
#include <deque>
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

std::mutex Guard;
std::deque<Entry> Entries;

} // namespace

void NoteWiringChange(std::uint64_t generation, SGBaseAttribute* destination)
{
    std::scoped_lock lock(Guard);
    Entries.push_back({generation, destination});
    if (Entries.size() > Capacity)
        Entries.pop_front();
}

void NoteWiringChanges(const WiringChange* changes, std::size_t count)
{
    std::scoped_lock lock(Guard);
    for (std::size_t k = 0; k < count; ++k) {
        const Entry entry{changes[k].generation, changes[k].destination};
        if (Entries.empty() || Entries.back().generation < entry.generation)
            Entries.push_back(entry);
        else
            Entries.insert(std::upper_bound(Entries.begin(), Entries.end(), entry.generation,
                                            [](std::uint64_t g, const Entry& e) { return g < e.generation; }),
                           entry);
        if (Entries.size() > Capacity)
            Entries.pop_front();
    }
}

bool WiringChangesSince(std::uint64_t from, std::uint64_t to, std::vector<SGBaseAttribute*>& destinations)
{
    destinations.clear();
    if (to <= from)
        return to == from;
    std::scoped_lock lock(Guard);
    const auto first = std::lower_bound(Entries.begin(), Entries.end(), from + 1,
                                        [](const Entry& e, std::uint64_t g) { return e.generation < g; });
    // Each generation in (from, to] must have been produced by a logged change.
    std::uint64_t expected = from + 1;
    for (auto it = first; it != Entries.end() && it->generation <= to; ++it) {
        if (it->generation != expected) {
            destinations.clear();
            return false;
        }
        destinations.push_back(it->destination);
        ++expected;
    }
    if (expected != to + 1) {
        destinations.clear();
        return false;
    }
    return true;
}

} // namespace TAVO::SG
