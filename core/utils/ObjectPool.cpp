#include "core/utils/ObjectPool.h"

#include "core/utils/HugePages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

namespace TAVO::Common {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Pooled = false;
#else
constexpr bool Pooled = true;
#endif

constexpr std::size_t BlockBytes = std::size_t{2} << 20;
constexpr std::size_t Granule = ObjectPool::SmallAlignment;
constexpr std::size_t ClassCount = ObjectPool::LargestPooled / Granule;

// Requests of either alignment share the blocks but not the freed memory: what was freed by one
// aligned to 16 may not be aligned to 64.
enum AlignmentKind { Small, Line, AlignmentKinds };

bool PoolServes(std::size_t bytes, std::size_t alignment)
{
    return Pooled && bytes != 0 && bytes <= ObjectPool::LargestPooled && alignment <= ObjectPool::LineAlignment;
}

AlignmentKind KindOf(std::size_t alignment)
{
    return alignment <= ObjectPool::SmallAlignment ? Small : Line;
}

std::size_t UnitOf(AlignmentKind kind)
{
    return kind == Small ? Granule : ObjectPool::LineAlignment;
}

// The size class of a request: its size rounded up to its kind's alignment, in granules less one.
std::size_t ClassOf(std::size_t bytes, AlignmentKind kind)
{
    const std::size_t unit = UnitOf(kind);
    return (bytes + unit - 1) / unit * unit / Granule - 1;
}

// A freed piece of memory, linked through its own first bytes.
struct FreePiece {
    FreePiece* next;
};

// Sorts a list by address. The pieces are gathered into scratch (kept between sorts, so a scene
// made again costs no growing), sorted there and linked again: a merge sort of the list itself
// would chase its links from piece to piece over and over. The order is only a layout
// preference, so where scratch cannot grow the list is handed out as it stands.
FreePiece* SortByAddress(FreePiece* list, std::vector<FreePiece*>& scratch) noexcept
{
    if (!list || !list->next)
        return list;
    scratch.clear();
    try {
        for (FreePiece* piece = list; piece; piece = piece->next)
            scratch.push_back(piece);
    } catch (const std::bad_alloc&) {
        return list;
    }
    std::sort(scratch.begin(), scratch.end(), std::less<FreePiece*>());
    for (std::size_t k = 0; k + 1 < scratch.size(); ++k)
        scratch[k]->next = scratch[k + 1];
    scratch.back()->next = nullptr;
    return scratch.front();
}

// The freed memory of one size class: what is handed out again comes from the sorted list,
// lowest address first; what is freed meanwhile waits in the other until the sorted one runs
// out, and is sorted then. So a pass that frees everything and one that makes it all again
// sort once, and a few frees between makes cost no sorting of the many.
struct FreeClass {
    FreePiece* sorted = nullptr;
    FreePiece* recent = nullptr;

    FreePiece* Take(std::vector<FreePiece*>& scratch) noexcept
    {
        if (!sorted) {
            sorted = SortByAddress(recent, scratch);
            recent = nullptr;
        }
        FreePiece* piece = sorted;
        if (piece)
            sorted = piece->next;
        return piece;
    }
    void Give(FreePiece* piece) noexcept
    {
        piece->next = recent;
        recent = piece;
    }
};

// One pool for the process: objects of all kinds made one after another lie side by side.
struct PoolState {
    std::mutex mutex;
    std::array<std::array<FreeClass, ClassCount>, AlignmentKinds> freed{};
    char* next = nullptr; // the unused rest of the newest block
    char* end = nullptr;
    std::vector<FreePiece*> scratch; // for sorting a class's freed pieces
};

PoolState& State()
{
    // Never destroyed: objects in static storage may give memory back while the program ends.
    static PoolState* state = new PoolState;
    return *state;
}

} // namespace

void* ObjectPool::Allocate(std::size_t bytes, std::size_t alignment)
{
    if (!PoolServes(bytes, alignment))
        return alignment <= SmallAlignment ? ::operator new(bytes) : ::operator new(bytes, std::align_val_t{alignment});
    const AlignmentKind kind = KindOf(alignment);
    const std::size_t sizeClass = ClassOf(bytes, kind);
    const std::size_t rounded = (sizeClass + 1) * Granule;
    const std::size_t unit = UnitOf(kind);
    PoolState& state = State();
    std::lock_guard lock(state.mutex);
    if (FreePiece* piece = state.freed[kind][sizeClass].Take(state.scratch))
        return piece;
    // Blocks start on 2 MiB boundaries, so an aligned offset is an aligned address.
    const auto aligned = [&] { return state.next + (-reinterpret_cast<std::uintptr_t>(state.next) & (unit - 1)); };
    if (!state.next || rounded > static_cast<std::size_t>(state.end - aligned())) {
        // The rest of the old block stays unused: less than one largest object per 2 MiB.
        void* block = std::aligned_alloc(BlockBytes, BlockBytes);
        if (!block)
            throw std::bad_alloc();
        PreferHugePages(block, BlockBytes);
        state.next = static_cast<char*>(block);
        state.end = state.next + BlockBytes;
    }
    char* memory = aligned();
    state.next = memory + rounded;
    return memory;
}

bool ObjectPool::Pools()
{
    return Pooled;
}

void ObjectPool::Release(void* memory, std::size_t bytes, std::size_t alignment) noexcept
{
    if (!memory)
        return;
    if (!PoolServes(bytes, alignment)) {
        if (alignment <= SmallAlignment)
            ::operator delete(memory, bytes);
        else
            ::operator delete(memory, bytes, std::align_val_t{alignment});
        return;
    }
    const AlignmentKind kind = KindOf(alignment);
    PoolState& state = State();
    std::lock_guard lock(state.mutex);
    state.freed[kind][ClassOf(bytes, kind)].Give(static_cast<FreePiece*>(memory));
}

// The head of a chunk, in its first cache line; the arena itself lies after the first chunk's.
struct PoolArena::Chunk {
    Chunk* Older;
};

static_assert(sizeof(PoolArena) <= PoolArena::HeadBytes && alignof(PoolArena) <= PoolArena::HeadBytes);

PoolArena* PoolArena::Make()
{
    if (!Pooled)
        return nullptr;
    void* memory = ObjectPool::Allocate(ChunkBytes, ObjectPool::LineAlignment);
    auto* chunk = new (memory) Chunk{nullptr};
    auto* arena = new (static_cast<char*>(memory) + HeadBytes) PoolArena;
    arena->Chunks = chunk;
    arena->Next = static_cast<char*>(memory) + 2 * HeadBytes;
    arena->End = static_cast<char*>(memory) + ChunkBytes;
    return arena;
}

char* PoolArena::AddChunk()
{
    void* memory = ObjectPool::Allocate(ChunkBytes, ObjectPool::LineAlignment);
    Chunks = new (memory) Chunk{Chunks};
    Next = static_cast<char*>(memory) + HeadBytes;
    End = static_cast<char*>(memory) + ChunkBytes;
    return Next;
}

void PoolArena::FreeChunks() noexcept
{
    Chunk* chunk = Chunks;
    this->~PoolArena(); // lies in the oldest chunk
    while (chunk) {
        Chunk* older = chunk->Older;
        ObjectPool::Release(chunk, ChunkBytes, ObjectPool::LineAlignment);
        chunk = older;
    }
}

} // namespace TAVO::Common
