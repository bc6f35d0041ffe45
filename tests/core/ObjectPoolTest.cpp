#include "core/utils/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace TAVO::Common {
namespace {

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

struct Piece {
    unsigned char* memory;
    std::size_t bytes;
    std::size_t alignment;
    unsigned char fill;
};

// Every live piece keeps what was written into it, and no two overlap.
void ExpectIntact(const std::map<std::uintptr_t, Piece>& live)
{
    std::uintptr_t lastEnd = 0;
    for (const auto& [start, piece] : live) {
        ASSERT_GE(start, lastEnd) << "pieces overlap";
        lastEnd = start + piece.bytes;
        for (std::size_t k = 0; k < piece.bytes; ++k)
            ASSERT_EQ(piece.memory[k], piece.fill) << "a piece was overwritten";
    }
}

// Random makes and frees of pooled sizes of both alignments, of larger sizes and of a larger
// alignment, checked for alignment, overlap and contents throughout.
TEST(ObjectPool, PiecesOfEverySizeAndAlignmentStayAlignedApartAndIntactThroughReuse)
{
    std::mt19937 random(7);
    const std::size_t alignments[] = {1, 8, 16, 32, 64, 128};
    std::map<std::uintptr_t, Piece> live;
    for (int step = 0; step < 20000; ++step) {
        if (!live.empty() && random() % 5 < 2) {
            auto it = live.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(random() % live.size()));
            for (std::size_t k = 0; k < it->second.bytes; ++k)
                ASSERT_EQ(it->second.memory[k], it->second.fill);
            ObjectPool::Release(it->second.memory, it->second.bytes, it->second.alignment);
            live.erase(it);
            continue;
        }
        const std::size_t bytes = random() % 50 == 0 ? ObjectPool::LargestPooled + 1 + random() % 5000 : 1 + random() % 600;
        const std::size_t alignment = alignments[random() % std::size(alignments)];
        auto* memory = static_cast<unsigned char*>(ObjectPool::Allocate(bytes, alignment));
        ASSERT_EQ(Address(memory) % std::max(alignment, ObjectPool::SmallAlignment), 0u) << bytes << " bytes aligned to " << alignment;
        const auto fill = static_cast<unsigned char>(random());
        std::memset(memory, fill, bytes);
        live[Address(memory)] = {memory, bytes, alignment, fill};
        if (step % 1000 == 0)
            ExpectIntact(live);
    }
    ExpectIntact(live);
    for (auto& [start, piece] : live)
        ObjectPool::Release(piece.memory, piece.bytes, piece.alignment);
}

// A scene cleared and made again: the pieces come back lowest address first, whatever the order
// they were freed in, so that they are laid out as they were made. Sizes no scene-graph object
// has, so that no other test's freed pieces are among them.
TEST(ObjectPool, FreedPiecesAreHandedOutAgainLowestAddressFirst)
{
    if (!ObjectPool::Pools())
        GTEST_SKIP() << "Under AddressSanitizer every request goes to the general heap, which keeps no such order.";
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
    };
    for (const Case c : {Case{4000, 16}, Case{3968, 64}}) {
        std::vector<void*> made;
        for (int k = 0; k < 300; ++k)
            made.push_back(ObjectPool::Allocate(c.bytes, c.alignment));
        std::vector<void*> freed = made;
        std::shuffle(freed.begin(), freed.end(), std::mt19937(11));
        // Two thirds freed, a few made again between (taken from those freed before), the rest freed.
        for (std::size_t k = 0; k < 200; ++k)
            ObjectPool::Release(freed[k], c.bytes, c.alignment);
        std::vector<void*> again;
        for (int k = 0; k < 10; ++k)
            again.push_back(ObjectPool::Allocate(c.bytes, c.alignment));
        for (std::size_t k = 200; k < freed.size(); ++k)
            ObjectPool::Release(freed[k], c.bytes, c.alignment);
        for (std::size_t k = 10; k < freed.size(); ++k)
            again.push_back(ObjectPool::Allocate(c.bytes, c.alignment));
        // The first ten: the lowest of the first two hundred freed, in order.
        std::vector<void*> firstFreed(freed.begin(), freed.begin() + 200);
        std::sort(firstFreed.begin(), firstFreed.end(), std::less<void*>());
        EXPECT_TRUE(std::equal(again.begin(), again.begin() + 10, firstFreed.begin())) << c.bytes;
        // All of them once, each run after a sort in ascending order.
        std::vector<void*> all = again;
        std::sort(all.begin(), all.end(), std::less<void*>());
        std::sort(made.begin(), made.end(), std::less<void*>());
        EXPECT_EQ(all, made) << c.bytes;
        EXPECT_TRUE(std::is_sorted(again.begin() + 10, again.begin() + 200, std::less<void*>())) << c.bytes;
        for (void* p : again)
            ObjectPool::Release(p, c.bytes, c.alignment);
    }
}

// The ends of the sort: a lone freed piece is handed out again as it is, and a scene spread over
// several 2 MiB blocks comes back in one ascending run across them, for both alignment kinds.
TEST(ObjectPool, ALonePieceAndPiecesOfSeveralBlocksComeBackLowestAddressFirst)
{
    if (!ObjectPool::Pools())
        GTEST_SKIP() << "Under AddressSanitizer every request goes to the general heap, which keeps no such order.";
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
    };
    for (const Case c : {Case{3904, 16}, Case{3840, 64}}) {
        void* lone = ObjectPool::Allocate(c.bytes, c.alignment);
        ObjectPool::Release(lone, c.bytes, c.alignment);
        void* again = ObjectPool::Allocate(c.bytes, c.alignment);
        EXPECT_EQ(again, lone) << c.bytes;
        ObjectPool::Release(again, c.bytes, c.alignment);

        // About 4.7 MB: at least three blocks.
        std::vector<void*> made;
        for (int k = 0; k < 1200; ++k)
            made.push_back(ObjectPool::Allocate(c.bytes, c.alignment));
        std::vector<void*> freed = made;
        std::shuffle(freed.begin(), freed.end(), std::mt19937(13));
        for (void* p : freed)
            ObjectPool::Release(p, c.bytes, c.alignment);
        std::vector<void*> remade;
        for (std::size_t k = 0; k < made.size(); ++k)
            remade.push_back(ObjectPool::Allocate(c.bytes, c.alignment));
        std::sort(made.begin(), made.end(), std::less<void*>());
        EXPECT_EQ(remade, made) << c.bytes;
        std::vector<std::uintptr_t> blocks;
        for (void* p : made)
            blocks.push_back(Address(p) >> 21);
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        EXPECT_GE(blocks.size(), 3u) << c.bytes;
        for (void* p : remade)
            ObjectPool::Release(p, c.bytes, c.alignment);
    }
}

TEST(ObjectPool, ThreadsMakeAndFreeAtOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::pair<unsigned char*, std::size_t>> mine;
            for (int step = 0; step < 5000; ++step) {
                if (!mine.empty() && random() % 2) {
                    auto [memory, bytes] = mine.back();
                    mine.pop_back();
                    for (std::size_t k = 0; k < bytes; ++k)
                        ASSERT_EQ(memory[k], static_cast<unsigned char>(t));
                    ObjectPool::Release(memory, bytes, 64);
                    continue;
                }
                const std::size_t bytes = 1 + random() % 512;
                auto* memory = static_cast<unsigned char*>(ObjectPool::Allocate(bytes, 64));
                std::memset(memory, t, bytes);
                mine.emplace_back(memory, bytes);
            }
            for (auto [memory, bytes] : mine)
                ObjectPool::Release(memory, bytes, 64);
        });
    for (auto& thread : threads)
        thread.join();
}

// An arena's objects of every size and alignment (a few too large to carve, or aligned beyond a
// cache line) stay aligned, apart and intact after the owner let go of the arena and while the
// pool hands out other memory; once the last is freed, every chunk is the pool's again.
TEST(PoolArena, ObjectsOutliveTheOwnersHoldAndTheirChunksGoBackWithTheLast)
{
    PoolArena* arena = PoolArena::Make();
    if (!ObjectPool::Pools()) {
        EXPECT_EQ(arena, nullptr);
        GTEST_SKIP() << "Under AddressSanitizer there is no arena.";
    }
    ASSERT_NE(arena, nullptr);
    std::mt19937 random(17);
    const std::size_t alignments[] = {1, 8, 16, 32, 64, 128};
    std::map<std::uintptr_t, Piece> live;
    for (int k = 0; k < 400; ++k) {
        const std::size_t bytes = random() % 40 == 0 ? PoolArena::ChunkBytes - PoolArena::HeadBytes + 1 + random() % 3000
                                                     : 1 + random() % 900;
        const std::size_t alignment = alignments[random() % std::size(alignments)];
        auto* memory = static_cast<unsigned char*>(arena->Allocate(bytes, alignment));
        ASSERT_EQ(Address(memory) % alignment, 0u) << bytes << " bytes aligned to " << alignment;
        const auto fill = static_cast<unsigned char>(random());
        std::memset(memory, fill, bytes);
        live[Address(memory)] = {memory, bytes, alignment, fill};
    }
    ExpectIntact(live);
    arena->Release();
    // Chunk-sized pieces of the pool: none may be a chunk still in use.
    std::vector<void*> others;
    for (int k = 0; k < 300; ++k) {
        others.push_back(ObjectPool::Allocate(PoolArena::ChunkBytes, ObjectPool::LineAlignment));
        std::memset(others.back(), 0xA5, PoolArena::ChunkBytes);
    }
    ExpectIntact(live);
    for (void* p : others)
        ObjectPool::Release(p, PoolArena::ChunkBytes, ObjectPool::LineAlignment);
    std::vector<Piece> order;
    for (const auto& [start, piece] : live)
        order.push_back(piece);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::uintptr_t> carved;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Piece& piece = order[k];
        for (std::size_t b = 0; b < piece.bytes; ++b)
            ASSERT_EQ(piece.memory[b], piece.fill) << "piece " << k << " was overwritten";
        if (PoolArena::Carves(piece.bytes, piece.alignment))
            carved.push_back(Address(piece.memory));
        arena->Deallocate(piece.memory, piece.bytes, piece.alignment);
    }
    // Freed pieces are handed out lowest address first, so taking more than were ever freed of
    // this size reaches every chunk.
    std::vector<void*> again;
    for (int k = 0; k < 2000; ++k)
        again.push_back(ObjectPool::Allocate(PoolArena::ChunkBytes, ObjectPool::LineAlignment));
    for (const std::uintptr_t object : carved) {
        const bool reused = std::any_of(again.begin(), again.end(), [&](void* p) {
            return object >= Address(p) && object < Address(p) + PoolArena::ChunkBytes;
        });
        EXPECT_TRUE(reused) << "a chunk was not handed back";
    }
    for (void* p : again)
        ObjectPool::Release(p, PoolArena::ChunkBytes, ObjectPool::LineAlignment);
}

} // namespace
} // namespace TAVO::Common
