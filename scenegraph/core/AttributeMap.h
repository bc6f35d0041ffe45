#pragma once
// A node's attributes by name, walked in name order (byte order of the names, as
// std::less<std::string> gives it): the entries lie in one array in the order they were filed, and
// a second array of their places keeps the name order. Filing an attribute allocates nothing of its
// own (an import makes thousands) and moves no entry, only places; a walk reads the entries side by
// side. The walk order is the order the scene file, the records and the store points rely on.
//
// The keys are AttributeNames: an attribute's shared name is filed as a pointer, not as a copy.
//
// A node class files the same shared names in the same order in every node it makes. Each thread
// remembers the places in name order that the last such run of filings took (FilingMemo), and a map
// whose filings so far were that run's first ones files the next name of the run at its remembered
// place without a search: the map's places are then the same as they were in the run's own map.
//
// Entries stay where they are until the array grows (Storage tells a holder of entry pointers when
// that happened) or the map is replaced. Not thread-safe: the owning node's rules apply.
#include "core/utils/ObjectPool.h"
#include "scenegraph/attributes/AttributeName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TAVO::SG {

class SGBaseAttribute;

class AttributeMap {
public:
    using key_type = AttributeName;
    using mapped_type = std::shared_ptr<SGBaseAttribute>;
    using value_type = std::pair<AttributeName, std::shared_ptr<SGBaseAttribute>>;

    // Walks the entries in name order.
    template <class Entry>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;

        Iterator() = default;
        Entry& operator*() const { return Entries[*Place]; }
        Entry* operator->() const { return &Entries[*Place]; }
        Iterator& operator++()
        {
            ++Place;
            return *this;
        }
        bool operator==(const Iterator& other) const { return Place == other.Place; }

    private:
        friend class AttributeMap;
        Iterator(Entry* entries, const std::uint32_t* place)
            : Entries(entries)
            , Place(place)
        {
        }
        Entry* Entries = nullptr;
        const std::uint32_t* Place = nullptr;
    };
    using iterator = Iterator<value_type>;
    using const_iterator = Iterator<const value_type>;

    iterator begin() { return {Entries.data(), Order.data()}; }
    iterator end() { return {Entries.data(), Order.data() + Order.size()}; }
    const_iterator begin() const { return {Entries.data(), Order.data()}; }
    const_iterator end() const { return {Entries.data(), Order.data() + Order.size()}; }
    std::size_t size() const { return Entries.size(); }
    bool empty() const { return Entries.empty(); }
    // Carves the arrays from `arena` (null: the object pool), as the owning node carves its
    // attributes; only while the map is empty.
    void UseArena(Common::PoolArena* arena)
    {
        if (!Entries.empty())
            return;
        Entries = EntryList(Common::ArenaOrPoolAllocator<value_type>(arena));
        Order = PlaceList(Common::ArenaOrPoolAllocator<std::uint32_t>(arena));
    }
    void clear()
    {
        Entries.clear();
        Order.clear();
        FollowedRun = 0;
    }

    iterator find(std::string_view name)
    {
        const auto place = LowerBound(name);
        if (place == Order.end() || Entries[*place].first != name)
            return end();
        return {Entries.data(), &*place};
    }
    const_iterator find(std::string_view name) const
    {
        const auto found = const_cast<AttributeMap*>(this)->find(name);
        return {Entries.data(), found.Place};
    }
    std::size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }
    // The entry of that name; throws std::out_of_range when there is none.
    const mapped_type& at(std::string_view name) const
    {
        const auto found = find(name);
        if (found == end())
            throw std::out_of_range("no attribute of that name");
        return found->second;
    }
    // The entry of that name, filed empty when there is none.
    mapped_type& operator[](AttributeName name)
    {
        const void* shared = name.SharedAddress();
        const std::size_t step = Entries.size();
        FilingMemo& memo = Memo();
        // An empty map is where every run starts.
        if (step == 0)
            FollowedRun = memo.Run;
        const bool follows = FollowedRun != 0 && FollowedRun == memo.Run;
        // The run's step filed this name new, so it is not among the run's earlier names: no search.
        if (shared && follows && step < memo.Count && memo.Steps[step].Name == shared)
            return File(std::move(name), memo.Steps[step].Place);
        const auto place = LowerBound(name.view());
        // A name filed again leaves the places as they were.
        if (place != Order.end() && Entries[*place].first == name)
            return Entries[*place].second;
        const auto at = static_cast<std::uint32_t>(place - Order.begin());
        if (!shared || step >= MemoSteps) {
            FollowedRun = 0;
        } else if (follows && step == memo.Count) {
            memo.Steps[memo.Count++] = {shared, at};
        } else if (follows || step == 0) {
            // The run this map followed (or none) parts here: it becomes a new run from this map's
            // filings, and maps that followed the old one search from then on.
            memo.Run = NewRun();
            memo.Steps[step] = {shared, at};
            memo.Count = step + 1;
            FollowedRun = memo.Run;
        } else {
            FollowedRun = 0;
        }
        return File(std::move(name), at);
    }
    // The map of these entries; of entries with the same name the last one stands, as if each had
    // been filed in turn through operator[]. Sorts once, however the entries are ordered (a reader
    // of outside bytes cannot make it file them one by one in the worst order).
    static AttributeMap FromEntries(std::vector<value_type> entries)
    {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const value_type& a, const value_type& b) { return NameLess(a.first.view(), b.first.view()); });
        AttributeMap map;
        map.Entries.reserve(entries.size());
        for (auto& entry : entries) {
            if (!map.Entries.empty() && map.Entries.back().first == entry.first)
                map.Entries.back().second = std::move(entry.second);
            else
                map.Entries.push_back(std::move(entry));
        }
        map.Order.resize(map.Entries.size());
        std::iota(map.Order.begin(), map.Order.end(), std::uint32_t{0});
        return map;
    }
    // Entries by the order they were filed in: the place of a found entry, and the entry at a
    // place (null past the last).
    std::uint32_t FiledIndex(const_iterator found) const { return *found.Place; }
    const value_type* FiledEntry(std::uint32_t index) const { return index < Entries.size() ? &Entries[index] : nullptr; }
    // Where the entries lie: it changes when they move to a new array, so that a holder of pointers
    // to entries can tell when they may dangle.
    const value_type* Storage() const { return Entries.data(); }

private:
    // Room for the attributes of most node classes at once, so that a new node grows its arrays once.
    static constexpr std::size_t FirstRoom = 24;
    // The longest run a thread remembers.
    static constexpr std::size_t MemoSteps = 128;

    // One run of filings of new shared names into a map that was empty: each name's address and
    // the place in name order it was filed at. Run identifies the run among all threads' (0: none).
    // Plain data, so that a thread's memo needs no setting up or tearing down.
    struct FilingMemo {
        struct Step {
            const void* Name;
            std::uint32_t Place;
        };
        std::uint64_t Run = 0;
        std::size_t Count = 0;
        Step Steps[MemoSteps];
    };
    static FilingMemo& Memo()
    {
        thread_local constinit FilingMemo memo{};
        return memo;
    }
    static std::uint64_t NewRun();

    // Files a new entry at `at` in name order.
    mapped_type& File(AttributeName&& name, std::uint32_t at)
    {
        const auto index = static_cast<std::uint32_t>(Entries.size());
        if (Entries.capacity() == Entries.size()) {
            const std::size_t room = std::max<std::size_t>(FirstRoom, 2 * Entries.size());
            Entries.reserve(room);
            Order.reserve(room);
        }
        Entries.emplace_back(std::move(name), nullptr);
        // The places after `at` move up by one (a few words: no library call).
        Order.push_back(index);
        std::uint32_t* places = Order.data();
        for (std::size_t k = Order.size() - 1; k > at; --k)
            places[k] = places[k - 1];
        places[at] = index;
        return Entries.back().second;
    }

    // std::less<std::string>'s order (bytes compared as unsigned char, then length), compared in
    // line: names are short and differ early.
    static bool NameLess(std::string_view a, std::string_view b)
    {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
    using EntryList = std::vector<value_type, Common::ArenaOrPoolAllocator<value_type>>;
    using PlaceList = std::vector<std::uint32_t, Common::ArenaOrPoolAllocator<std::uint32_t>>;
    PlaceList::iterator LowerBound(std::string_view name)
    {
        return std::lower_bound(Order.begin(), Order.end(), name, [this](std::uint32_t place, std::string_view key) {
            return NameLess(Entries[place].first.view(), key);
        });
    }

    // From the pool or the owner's arena (UseArena), beside the attributes, rather than the heap.
    EntryList Entries; // in the order filed
    PlaceList Order;   // places in Entries, in name order
    // The thread's run (FilingMemo::Run) whose first filings were all of this map's, in order; 0: none.
    std::uint64_t FollowedRun = 0;
};

} // namespace TAVO::SG
