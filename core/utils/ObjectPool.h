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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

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

// Memory for the objects that one owner makes together and that are mostly freed together, such as
// a node's attributes: carved in turn from chunks of the pool, so that making one is a few
// instructions instead of a visit to the pool, and the objects of one owner lie side by side. The
// arena counts a hold for its owner and one for each object carved from it; when the last hold is
// dropped, every chunk goes back to the pool at once (an object that outlives its owner keeps its
// owner's chunks). Carving is for one thread at a time (the owner's); holds may be dropped from
// any thread. A request larger than a chunk can hold is served by the pool itself.
//
// Under AddressSanitizer there is no arena (Make answers null): each object then has a block of its
// own, so that its checks still see it.
class PoolArena {
public:
    // A chunk's size; its first cache line is its head (and the first chunk's second the arena).
    static constexpr std::size_t ChunkBytes = ObjectPool::LargestPooled;
    static constexpr std::size_t HeadBytes = ObjectPool::LineAlignment;
    // A new arena holding one hold for its owner; null where the pool does not pool (Pools()).
    static PoolArena* Make();
    // Whether Allocate(bytes, alignment) is carved from a chunk (else it is the pool's own block).
    static constexpr bool Carves(std::size_t bytes, std::size_t alignment)
    {
        return bytes != 0 && bytes <= ChunkBytes - HeadBytes && alignment <= ObjectPool::LineAlignment;
    }
    // bytes aligned to alignment (a power of two up to a cache line); adds a hold when carved.
    // Throws std::bad_alloc when there is no memory.
    void* Allocate(std::size_t bytes, std::size_t alignment)
    {
        if (!Carves(bytes, alignment))
            return ObjectPool::Allocate(bytes, alignment);
        // End is aligned to a cache line, so an aligned Next never passes it.
        char* memory = Next + (-reinterpret_cast<std::uintptr_t>(Next) & (alignment - 1));
        // The rest of a full chunk stays unused: less than one object.
        if (bytes > static_cast<std::size_t>(End - memory)) [[unlikely]]
            memory = AddChunk();
        Next = memory + bytes;
        Holds.fetch_add(1, std::memory_order_relaxed);
        return memory;
    }
    // Takes back what Allocate(bytes, alignment) gave: drops its hold, or hands the pool's own
    // block back.
    void Deallocate(void* memory, std::size_t bytes, std::size_t alignment) noexcept
    {
        if (Carves(bytes, alignment))
            Release();
        else
            ObjectPool::Release(memory, bytes, alignment);
    }
    // Drops one hold (the owner's, when it is done making objects); the last frees the chunks.
    void Release() noexcept
    {
        // Whatever any holder wrote into its object happens before the chunks are handed back.
        if (Holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FreeChunks();
    }

    PoolArena(const PoolArena&) = delete;
    PoolArena& operator=(const PoolArena&) = delete;

private:
    PoolArena() = default;
    ~PoolArena() = default;
    struct Chunk;
    // A new newest chunk; answers the start of its room (aligned to a cache line).
    char* AddChunk();
    void FreeChunks() noexcept;

    std::atomic<std::size_t> Holds{1};
    char* Next = nullptr; // the unused rest of the newest chunk
    char* End = nullptr;
    Chunk* Chunks = nullptr; // the newest first
};

// An allocator carving from a PoolArena, for std::allocate_shared. Each copy keeps the arena
// pointer, which stays valid while an object carved from it (its hold) lives.
template <class T>
class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(PoolArena& arena) noexcept
        : Arena(&arena)
    {
    }
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept
        : Arena(other.Arena)
    {
    }

    T* allocate(std::size_t count) { return static_cast<T*>(Arena->Allocate(count * sizeof(T), alignof(T))); }
    void deallocate(T* memory, std::size_t count) noexcept { Arena->Deallocate(memory, count * sizeof(T), alignof(T)); }

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return Arena == other.Arena;
    }

private:
    template <class U>
    friend class ArenaAllocator;
    PoolArena* Arena;
};

// An allocator carving from a PoolArena when it is given one, else drawing on ObjectPool: for the
// containers of an owner that carves its objects from an arena it may not have (there is none
// under AddressSanitizer), such as a node's lists of its attributes. Moves and swaps take the arena
// along; a copy of a container draws on the pool, as it may live and grow apart from the owner.
template <class T>
class ArenaOrPoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;

    ArenaOrPoolAllocator() noexcept = default;
    explicit ArenaOrPoolAllocator(PoolArena* arena) noexcept
        : Arena(arena)
    {
    }
    template <class U>
    ArenaOrPoolAllocator(const ArenaOrPoolAllocator<U>& other) noexcept
        : Arena(other.Arena)
    {
    }
    ArenaOrPoolAllocator select_on_container_copy_construction() const noexcept { return {}; }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        return static_cast<T*>(Arena ? Arena->Allocate(bytes, alignof(T)) : ObjectPool::Allocate(bytes, alignof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept
    {
        if (Arena)
            Arena->Deallocate(memory, count * sizeof(T), alignof(T));
        else
            ObjectPool::Release(memory, count * sizeof(T), alignof(T));
    }

    template <class U>
    bool operator==(const ArenaOrPoolAllocator<U>& other) const noexcept
    {
        return Arena == other.Arena;
    }

private:
    template <class U>
    friend class ArenaOrPoolAllocator;
    PoolArena* Arena = nullptr;
};

} // namespace TAVO::Common
