/*
 * Holds PolygonIndices against a plain std::vector<int32_t>, which serves as the model of what the
 * list must contain. The list keeps up to InlineCapacity indices inside itself and moves to the
 * heap beyond that, so the inputs cross that border in both directions. The random test applies
 * each edit to a list and its vector and then compares contents, size and equality. The remaining
 * tests pin the rules that such edits do not reach: equality across storage kinds, writing through
 * raw places, and archive bytes that can be swapped with those of a vector.
 */
#include "core/archive/ValueArchive.h"
#include "core/objectmodel/records/PolygonIndices.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace TAVO;
using namespace TAVO::Testing;
using SceneObj::PolygonIndices;

namespace {

// Lists of 0 to 12 indices: both sides of the four held inline.
std::vector<int32_t> RandomIndices(std::mt19937& random)
{
    // The parentheses pick the constructor that takes a count, so the vector starts as that many
    // zeros and the loop below gives each its value. A count of 0 yields an empty list, which is a
    // wanted case.
    std::vector<int32_t> indices(std::uniform_int_distribution<std::size_t>(0, 12)(random));
    for (int32_t& index : indices)
        index = std::uniform_int_distribution<int32_t>(-3, 1000)(random);
    return indices;
}

} // namespace

// Four lists are edited, copied and moved into one another at random, each beside the vector it
// stands for, so that every pairing of inline and heap storage meets every operation.
TEST(PolygonIndices, FollowsAnIndexVectorThroughRandomEditsCopiesAndMoves)
{
    // The seed is fixed, so a failing step number leads back to the same sequence of edits when
    // the test is run again with the same standard library.
    std::mt19937 random(20261220);
    std::array<PolygonIndices, 4> lists;
    std::array<std::vector<int32_t>, 4> models;
    auto pick = [&random] { return std::uniform_int_distribution<std::size_t>(0, 3)(random); };
    for (int step = 0; step < 4000; ++step) {
        // Both are drawn from all four lists and may be equal, so the copies below also run with
        // one list as source and target.
        const std::size_t a = pick();
        const std::size_t b = pick();
        const int op = std::uniform_int_distribution<int>(0, 10)(random);
        switch (op) {
        case 0: {
            const int32_t value = std::uniform_int_distribution<int32_t>(0, 99)(random);
            lists[a].push_back(value);
            models[a].push_back(value);
            break;
        }
        case 1: {
            const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 11)(random);
            // Without a fill value, added places must read as zero, as they do in the vector.
            // Places left unset would show up in the comparison after the switch.
            lists[a].resize(count);
            models[a].resize(count);
            break;
        }
        case 2: {
            const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 11)(random);
            lists[a].resize(count, 7);
            models[a].resize(count, 7);
            break;
        }
        case 3: {
            const std::vector<int32_t> indices = RandomIndices(random);
            lists[a].assign(indices.begin(), indices.end());
            models[a] = indices;
            break;
        }
        case 4:
            lists[a] = lists[b]; // b may be a: copying a list onto itself keeps it
            models[a] = models[b];
            break;
        case 5:
            if (a != b) {
                // A vector that was moved from has unspecified contents, so both sources are
                // emptied explicitly before they are compared again. The guard on a and b keeps
                // out a self-move, after which the model itself could not be relied on.
                lists[a] = std::move(lists[b]);
                models[a] = std::move(models[b]);
                lists[b] = PolygonIndices();
                models[b].clear();
            }
            break;
        case 6: {
            // Here the emptiness of the source is itself checked, unlike in the move assignment
            // above. The indices then go back into lists[a], so models[a] needs no change. With a
            // equal to b, the list is first overwritten by the copy and then by the original,
            // which hold the same indices.
            PolygonIndices moved(std::move(lists[a]));
            EXPECT_TRUE(lists[a].empty()) << "step " << step;
            lists[b] = moved;
            models[b] = models[a];
            lists[a] = std::move(moved);
            break;
        }
        case 7: {
            const PolygonIndices copy(lists[a]);
            lists[b] = copy;
            models[b] = models[a];
            break;
        }
        case 8:
            // Only the capacity may change, so the model is left alone. The request can be smaller
            // than the current size, and even then no index may be lost.
            lists[a].reserve(std::uniform_int_distribution<std::size_t>(0, 20)(random));
            break;
        case 9:
            lists[a].clear();
            models[a].clear();
            break;
        case 10: {
            const std::vector<int32_t> indices = RandomIndices(random);
            lists[a] = indices;
            models[a] = indices;
            break;
        }
        }
        // All four lists are checked after every step, not just the two in use, so an edit that
        // leaks into another list through shared storage is caught at the step that made it.
        for (std::size_t i = 0; i < lists.size(); ++i) {
            ASSERT_EQ(std::vector<int32_t>(lists[i].begin(), lists[i].end()), models[i]) << "step " << step << " op " << op;
            ASSERT_EQ(lists[i].size(), models[i].size());
            ASSERT_GE(lists[i].capacity(), lists[i].size());
            // Each pair is compared in both orders, and each list with itself. Equality has to
            // follow the indices alone, whether the two sides are inline, on the heap or one of
            // each.
            for (std::size_t j = 0; j < lists.size(); ++j)
                ASSERT_EQ(lists[i] == lists[j], models[i] == models[j]) << "step " << step << " lists " << i << ", " << j;
        }
    }
}

TEST(PolygonIndices, AGrownListShrunkBackIsEqualToTheSameIndicesHeldInline)
{
    // Six indices force the list onto the heap. Cutting it to three leaves the larger capacity in
    // place, so the comparisons below set a heap list against an inline one with the same
    // contents.
    PolygonIndices grown{1, 2, 3, 4, 5, 6};
    grown.resize(3);
    EXPECT_GT(grown.capacity(), PolygonIndices::InlineCapacity);
    EXPECT_EQ(grown, (PolygonIndices{1, 2, 3}));
    EXPECT_EQ(grown, (std::vector<int32_t>{1, 2, 3}));
    // The first two indices agree, so only the differing length makes these unequal.
    EXPECT_FALSE(grown == (std::vector<int32_t>{1, 2}));
}

// A reader sizes a list and writes every index through the returned places: the indices already
// there stay (also when the list moves to the heap), and the list reads back what was written.
TEST(PolygonIndices, ResizedForOverwriteKeepsItsIndicesAndReadsBackTheWrittenOnes)
{
    struct Case {
        const char* what;
        std::vector<int32_t> before;
        std::size_t count;
    };
    const Case cases[] = {
        {"empty to a triangle", {}, 3},
        {"empty to a quad", {}, 4},
        {"empty to a hexagon", {}, 6},
        {"a pair grown inline", {8, 9}, 4},
        {"a pair grown onto the heap", {8, 9}, 7},
        {"a heap list grown", {1, 2, 3, 4, 5}, 9},
        {"a heap list cut", {1, 2, 3, 4, 5, 6}, 2},
        {"an inline list cut to nothing", {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        PolygonIndices list(c.before.begin(), c.before.end());
        std::vector<int32_t> model = c.before;
        model.resize(c.count);
        int32_t* places = list.ResizeForOverwrite(c.count);
        // Only places past the old contents are written. For {8, 9} resized to 7, k runs from 2 to
        // 6 and the list must read 8, 9, 102, 103, 104, 105, 106. When the list is cut, the loop
        // does not run at all.
        for (std::size_t k = c.before.size(); k < c.count; ++k) {
            places[k] = static_cast<int32_t>(100 + k);
            model[k] = static_cast<int32_t>(100 + k);
        }
        EXPECT_EQ(list, model) << c.what;
        EXPECT_EQ(list.size(), c.count) << c.what;
        EXPECT_GE(list.capacity(), c.count) << c.what;
        // The returned pointer is the start of the whole list, not of the added part, and it must
        // point into the new block when the list has just moved to the heap.
        EXPECT_EQ(places, list.data()) << c.what;
        EXPECT_EQ(PolygonIndices(list), model) << c.what;
    }
}

// Undo records and node snapshots hold faces in this archive form: it must stay the bytes an
// index vector gave, or archives written before would no longer read.
TEST(PolygonIndices, ArchiveBytesAreThoseOfAnIndexVector)
{
    const std::vector<std::vector<int32_t>> cases{{}, {5}, {0, 1, 2}, {3, 0, 1, 2}, {0, 1, 2, 3, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
    for (const std::vector<int32_t>& indices : cases) {
        const std::string vectorBytes = ToArchiveBytes(indices);
        EXPECT_EQ(ToArchiveBytes(PolygonIndices(indices)), vectorBytes) << indices.size() << " indices";
        PolygonIndices read{42, 43, 44, 45, 46, 47}; // longer than what is read, and on the heap
        FromArchiveBytes(vectorBytes, read);
        EXPECT_EQ(read, indices) << indices.size() << " indices";

        // The archive order differs from the order of the initialiser: the number 4 comes first,
        // then the two strings, then the indices. The line below spells out that order.
        const SceneObj::PrimitiveRecord record{"skin", "second", 4, PolygonIndices(indices)};
        EXPECT_EQ(ToArchiveBytes(record), ToArchiveBytes(int32_t{4}, std::string("skin"), std::string("second"), indices));
    }
}

TEST(PolygonIndices, AnArchivedCountBeyondAnyPolygonIsRefused)
{
    // The bytes hold just a count of 2^40 and no indices after it. At four bytes each these would
    // need 4 TiB, so the refusal must arrive as a cereal::Exception; a std::bad_alloc from trying
    // to make room would fail the test.
    std::string bytes(8, '\0');
    const uint64_t count = uint64_t{1} << 40;
    std::memcpy(bytes.data(), &count, sizeof(count));
    PolygonIndices read{1, 2, 3};
    EXPECT_THROW(FromArchiveBytes(bytes, read), cereal::Exception);
}
