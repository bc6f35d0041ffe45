#pragma once
// Memory for many small, long-lived objects that are walked together, such as the scene graph's
// nodes and attributes. They are carved in creation order from 2 MiB blocks (on huge pages where
// the system offers them), so that the objects one walk visits lie side by side instead of
// scattered over the general heap. Freed memory is reused lowest address first, so that a scene
// made again after one was cleared is laid out in creation order once more: reused in the order it
// was freed, as a general heap does, a walk over thousands of nodes takes far more cache and
// translation misses. Blocks are never handed back. Thread-safe.
//
// Under AddressSanitizer every request goes to the general heap, so that its checks still see
// these objects.
#include <cstddef>
#include <new>

namespace TAVO::Common {

class ObjectPool {
public:
    // The largest request served from the blocks; larger ones go to the general heap.
    static constexpr std::size_t LargestPooled = 4096;
    // The alignments served from the blocks (a cache line at most); larger ones go to the general
    // heap.
    static constexpr std::size_t SmallAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static constexpr std::size_t LineAlignment = 64;

    // bytes of fresh memory aligned to alignment (a power of two); throws std::bad_alloc when
    // there is none.
    static void* Allocate(std::size_t bytes, std::size_t alignment = SmallAlignment);
    // Takes back what Allocate(bytes, alignment) gave, with the same bytes and alignment.
    static void Release(void* memory, std::size_t bytes, std::size_t alignment = SmallAlignment) noexcept;
    // Whether requests within the limits above are served from the blocks (not under
    // AddressSanitizer).
    static bool Pools();
};

// An allocator drawing on ObjectPool, for std::allocate_shared.
template <class T>
class PoolAllocator {
public:
    using value_type = T;

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return static_cast<T*>(ObjectPool::Allocate(count * sizeof(T), alignof(T))); }
    void deallocate(T* memory, std::size_t count) noexcept { ObjectPool::Release(memory, count * sizeof(T), alignof(T)); }

    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace TAVO::Common
