#pragma once
// Revision counters of objects whose state an evaluation sets and later wants to know unchanged
// (see Base::Transform::GetLocalRevision): each object counts its changes in a range of its own,
// so that revisions of two objects never meet and an object that took another's place (at the
// same address) is not taken for it.
#include <atomic>
#include <cstdint>

namespace TAVO::Base {

// The first revision of a new object: 2^32 changes fit before its range reaches the next one's.
inline std::uint64_t FirstRevisionOfNewObject()
{
    static std::atomic<std::uint64_t> objects{0};
    return (objects.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

} // namespace TAVO::Base
