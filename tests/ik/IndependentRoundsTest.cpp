/*
 * Checks that IndependentRounds, where lanes work through items without waiting for a common
 * round, gives the same result as a plain loop that runs all items round by round. LockstepRounds
 * computes the expected number of rounds from a settle rule, and RunOnPool records what the
 * threaded version really did. Further tests cover the finishing callback and a round that throws.
 * Each is repeated with 1, 4 and 16 threads, and in all of them the pool call must return before
 * errors or round counts are read.
 */
#include "ik/solvers/IndependentRounds.h"

#include "core/tasks/TaskPool.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace TAVO;
using IKSolver::IndependentRounds;

namespace {

// Whether item is settled by round k.
using SettleRule = std::function<bool(int item, int k)>;

// What the lockstep loop takes: the first round that leaves every item settled, or maxRounds.
int LockstepRounds(int count, int maxRounds, const SettleRule& settled)
{
    // Rounds count from 1, so a cap of 0 skips the loop and returns 0.
    for (int k = 1; k <= maxRounds; ++k) {
        // Starts true, so with no items the first round already counts as settled and the result
        // is 1.
        bool all = true;
        for (int item = 0; item < count; ++item)
            all = all && settled(item, k);
        if (all)
            return k;
    }
    return maxRounds;
}

// The default of -1 can't be mistaken for a real result, as 0 is a valid number of rounds.
struct RoundsRun {
    int rounds = -1;
    std::vector<std::vector<int>> taken; // per item, the rounds it ran in the order it ran them
    bool lanesOverlapped = false;        // a lane ran on two threads at once
};

// Starts one Work call per thread, each under its own lane, and gathers what they did. The pool
// call returns before the results are read, so the reads need no lock.
RoundsRun RunOnPool(int threads, int count, int maxRounds, const SettleRule& settled)
{
    Tasks::TaskPool pool(threads);
    IndependentRounds rounds(count, maxRounds);
    RoundsRun run;
    run.taken.resize(static_cast<size_t>(count));
    std::vector<std::atomic<int>> inLane(static_cast<size_t>(threads));
    pool.ForEachIndex(
        threads,
        [&](int, int lane) {
            rounds.Work(lane, [&](int item, int k, int itemLane) {
                // fetch_add returns the count before the addition, so anything but 0 means another
                // thread is inside the same lane at this moment.
                if (inLane[static_cast<size_t>(itemLane)].fetch_add(1) != 0)
                    run.lanesOverlapped = true;
                // No lock here: each item has its own list, and this relies on an item never
                // running two rounds at the same time.
                run.taken[static_cast<size_t>(item)].push_back(k);
                // Uneven work, so that items run ahead of others.
                volatile int sink = 0;
                // The factor runs from 0 to 4. In round 1, item 2 gives 15 % 5 = 0 and spins not
                // at all, while item 1 gives 8 % 5 = 3 and spins 600 times.
                for (int spin = 0; spin < 200 * ((item * 7 + k) % 5); ++spin)
                    sink = sink + spin;
                inLane[static_cast<size_t>(itemLane)].fetch_sub(1);
                return settled(item, k);
            });
        },
        threads);
    // Comes before the round count is read, so an error inside a round fails the test instead of
    // showing up as an odd number.
    rounds.RethrowFirstError();
    run.rounds = rounds.Rounds();
    return run;
}

struct RoundsCase {
    std::string name;
    int count;
    int maxRounds;
    SettleRule settled;
};

// Every item takes exactly rounds 1 … k of the lockstep loop, in order, whatever the thread count.
TEST(IndependentRounds, EveryItemTakesTheLockstepLoopsRoundsInOrder)
{
    // The expected rounds are 1, 6, 7, 5, 8, 0, 5 and 1 in this order. In the fourth case each of
    // rounds 1 to 4 unsettles a quarter of the items, so round 5 is the first with all settled and
    // round 9 is never reached.
    const std::vector<RoundsCase> cases{
        {"all settled by the first round", 40, 10, [](int, int) { return true; }},
        {"item i settled from round i % 6 + 1 on", 100, 20, [](int item, int k) { return k > item % 6; }},
        {"one item holds all back until round 7", 100, 20, [](int item, int k) { return item != 57 || k >= 7; }},
        {"items unsettled again after settling", 60, 20, [](int item, int k) { return k != item % 4 + 1 && k != 9; }},
        {"never settled: the cap", 30, 8, [](int, int) { return false; }},
        {"no round allowed", 10, 0, [](int, int) { return false; }},
        {"one item", 1, 12, [](int, int k) { return k >= 5; }},
        {"no items", 0, 5, [](int, int) { return false; }},
    };
    for (const RoundsCase& c : cases)
        for (const int threads : {1, 4, 16}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
            const int expected = LockstepRounds(c.count, c.maxRounds, c.settled);
            const RoundsRun run = RunOnPool(threads, c.count, c.maxRounds, c.settled);
            // With no items a single round is expected, or none under a cap of 0; the case here
            // gives min(5, 1) = 1.
            EXPECT_EQ(run.rounds, c.count == 0 ? std::min(c.maxRounds, 1) : expected);
            EXPECT_FALSE(run.lanesOverlapped);
            // Holds 1 to expected. Comparing whole lists catches a skipped, repeated, reordered or
            // surplus round in one step.
            std::vector<int> all(static_cast<size_t>(expected));
            for (int k = 1; k <= expected; ++k)
                all[static_cast<size_t>(k - 1)] = k;
            for (int item = 0; item < c.count; ++item)
                EXPECT_EQ(run.taken[static_cast<size_t>(item)], all) << "item " << item;
        }
}

// Once the loop is over every item is finished once, by the threads still working.
TEST(IndependentRounds, EveryItemIsFinishedOnceAfterTheLastRound)
{
    constexpr int kItems = 64;
    // The slowest items have item % 5 = 4 and settle at round 6, so six rounds are expected, well
    // below the cap of 30.
    const auto settled = [](int item, int k) { return k >= item % 5 + 2; };
    const int expected = LockstepRounds(kItems, 30, settled);
    for (const int threads : {1, 4, 16}) {
        Tasks::TaskPool pool(threads);
        IndependentRounds rounds(kItems, 30);
        std::atomic<int> roundsRun{0};
        std::vector<std::atomic<int>> finished(kItems);
        std::vector<int> roundsRunAtFinish(kItems, -1);
        pool.ForEachIndex(
            threads,
            [&](int, int lane) {
                rounds.Work(
                    lane,
                    [&](int item, int k, int) {
                        roundsRun.fetch_add(1);
                        return settled(item, k);
                    },
                    [&](int item, int) {
                        finished[static_cast<size_t>(item)].fetch_add(1);
                        // Notes how many rounds had begun when this item was finished. The value
                        // must be the full 64 * 6 = 384, which fails if an item is finished while
                        // another still has a round to start.
                        roundsRunAtFinish[static_cast<size_t>(item)] = roundsRun.load();
                    });
            },
            threads);
        rounds.RethrowFirstError();
        EXPECT_EQ(rounds.Rounds(), expected);
        for (int item = 0; item < kItems; ++item) {
            EXPECT_EQ(finished[static_cast<size_t>(item)].load(), 1) << threads << " threads, item " << item;
            EXPECT_EQ(roundsRunAtFinish[static_cast<size_t>(item)], kItems * expected) << threads << " threads, item " << item;
        }
    }
}

// A round that throws ends every lane's work (none waits for ever) and is rethrown.
TEST(IndependentRounds, AThrowingRoundEndsTheWorkAndIsRethrown)
{
    for (const int threads : {1, 4, 16}) {
        Tasks::TaskPool pool(threads);
        IndependentRounds rounds(50, 10);
        pool.ForEachIndex(
            threads,
            [&](int, int lane) {
                rounds.Work(lane, [](int item, int k, int) {
                    // The others settle at round 6, so the failure at round 3 strikes in the
                    // middle of the work, when item 31 can no longer reach the round the rest
                    // would wait for.
                    if (item == 31 && k == 3)
                        throw std::runtime_error("round failed");
                    return k >= 6;
                });
            },
            threads);
        // Work keeps the exception instead of letting it escape through the pool. Reaching this
        // line at all shows that the lanes came to an end.
        EXPECT_THROW(rounds.RethrowFirstError(), std::runtime_error) << threads << " threads";
    }
}

} // namespace
