#include "core/Globals.h"
#include "core/tasks/TaskPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using TAVO::Tasks::TaskPool;

namespace {

// A deadlock would hang the whole run; end it with a clear message instead.
template <class Fn>
void WithinOneMinute(Fn fn)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) {
            std::fprintf(stderr, "task pool test did not finish within a minute: deadlock\n");
            std::_Exit(1);
        }
    });
    fn();
    {
        std::scoped_lock lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

void BriefPause(int i) { std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7))); }

// A stale item, or a pool thread still inside a batch after its launcher returned, reads what
// the launcher's next call wrote over the frame: no launcher's words are ever this.
constexpr std::uint64_t kScribbled = 0x5c5c5c5c5c5c5c5cull;
std::atomic<int> staleReads = 0;

std::uint64_t FrameWord(std::uint64_t tag, int k) { return tag * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(k); }

// Launches one batch (or a ForEachIndex run) from a frame of its own whose items read that
// frame's words, some items launching a nested batch of their own; returns at once, so the next
// call reuses the same stack words. Answers how many items ran with a wrong index.
[[gnu::noinline]] int LaunchFromShortFrame(TaskPool& pool, std::uint64_t tag, int items, int depth)
{
    std::uint64_t words[12];
    for (int k = 0; k < 12; ++k)
        words[k] = FrameWord(tag, k);
    const auto check = [&] {
        for (int k = 0; k < 12; ++k)
            if (words[k] != FrameWord(tag, k))
                ++staleReads;
    };
    // Some items take a few microseconds, so that joiners come while others finish and the
    // launcher's retire races the last of them.
    const auto item = [&](int i) {
        check();
        if (i % 3 == 0)
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 4); std::chrono::steady_clock::now() < until;) {
            }
        int wrong = 0;
        if (depth > 0 && i % 2 == 0)
            wrong += LaunchFromShortFrame(pool, tag * 31 + static_cast<std::uint64_t>(i), items, depth - 1);
        check();
        return wrong;
    };
    std::atomic<int> wrong = 0;
    switch (tag % 3) {
    case 0: {
        const auto results = pool.RunInBatches(items, [&](int i) { return std::pair(i, item(i)); });
        for (int i = 0; i < items; ++i)
            wrong += (results[static_cast<size_t>(i)].first != i) + results[static_cast<size_t>(i)].second;
        break;
    }
    case 1:
        pool.RunInBatches(items, [&](int i) { wrong += item(i); }, TAVO::Tasks::BatchItems::Independent);
        break;
    default: {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(items));
        pool.ForEachIndex(items, [&](int i, int) {
            hits[static_cast<size_t>(i)].fetch_add(1);
            wrong += item(i);
        });
        for (const auto& hit : hits)
            wrong += hit.load() != 1;
    }
    }
    check();
    return wrong.load();
}

// Writes over the stack words the last launch used, as the launcher's next call does.
[[gnu::noinline]] void ScribbleOverLastFrame()
{
    volatile std::uint64_t words[96];
    for (auto& word : words)
        word = kScribbled;
}

} // namespace

TEST(TaskPool, ResultsComeInLaunchOrder)
{
    TaskPool pool(4);
    const auto squares = pool.RunInBatches(50, [](int i) {
        BriefPause(50 - i);
        return i * i;
    });
    ASSERT_EQ(squares.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(squares[i], i * i);
    EXPECT_TRUE(pool.RunInBatches(0, [](int i) { return i; }).empty());
    EXPECT_TRUE(pool.RunInBatches(-3, [](int i) { return i; }).empty());
}

TEST(TaskPool, EachBatchFinishesBeforeTheNextStarts)
{
    TaskPool pool(4);
    std::atomic<int> finished = 0;
    std::atomic<int> running = 0;
    std::atomic<int> mostRunning = 0;
    std::vector<int> finishedAtStart(40, -1);
    pool.RunInBatches(40, [&](int i) {
        finishedAtStart[i] = finished.load();
        const int now = ++running;
        for (int seen = mostRunning.load(); now > seen && !mostRunning.compare_exchange_weak(seen, now);)
            ;
        BriefPause(i);
        --running;
        ++finished;
    });
    EXPECT_EQ(finished.load(), 40);
    EXPECT_LE(mostRunning.load(), 4);
    for (int i = 0; i < 40; ++i)
        EXPECT_GE(finishedAtStart[i], i / 4 * 4) << "task " << i << " started before its batch";
}

// Three levels of batches launched and awaited from inside pool tasks, as the
// multi-core solver nests layer and candidate tasks; with one thread the waiters
// must run their own tasks, with sixteen they also share them.
TEST(TaskPool, NestedBatchesInsidePoolTasksComplete)
{
    for (int threads : {16, 1}) {
        TaskPool pool(threads);
        WithinOneMinute([&] {
            const auto outer = pool.RunInBatches(16, [&](int i) {
                const auto middle = pool.RunInBatches(16, [&](int j) {
                    const auto inner = pool.RunInBatches(4, [&](int k) {
                        BriefPause(i + j + k);
                        return 100 * i + 10 * j + k;
                    });
                    return std::accumulate(inner.begin(), inner.end(), 0L);
                });
                // A single task launched and awaited inside a task as well.
                auto extra = pool.Submit([i] { return long(i); });
                return std::accumulate(middle.begin(), middle.end(), extra.get());
            });
            ASSERT_EQ(outer.size(), 16u);
            for (int i = 0; i < 16; ++i) {
                // Σj Σk (100i + 10j + k) + i = 16·4·100i + 4·10·120 + 16·6 + i
                EXPECT_EQ(outer[i], 6400L * i + 4800 + 96 + i) << "threads " << threads << " task " << i;
            }
        });
    }
}

TEST(TaskPool, ExceptionReachesTheWaiterAndStopsLaterBatches)
{
    TaskPool pool(4);
    std::atomic<int> started = 0;
    try {
        pool.RunInBatches(20, [&](int i) {
            ++started;
            if (i == 6 || i == 5)
                throw std::runtime_error("task " + std::to_string(i) + " failed");
            return i;
        });
        FAIL() << "no exception reached the waiter";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "task 5 failed"); // the lowest index of the batch
    }
    EXPECT_EQ(started.load(), 8); // the failing batch ran to its end; no later batch started

    auto single = pool.Submit([]() -> int { throw std::logic_error("single"); });
    EXPECT_THROW(single.get(), std::logic_error);

    // Through two levels of nesting.
    EXPECT_THROW(pool.RunInBatches(3,
                                   [&](int i) {
                                       pool.RunInBatches(3, [&](int j) {
                                           if (i == 2 && j == 1)
                                               throw std::out_of_range("nested");
                                       });
                                   }),
                 std::out_of_range);
}

TEST(TaskPool, ProcessPoolHasOneThreadPerHardwareThread)
{
    EXPECT_EQ(TaskPool::Instance().ThreadCount(), TAVO::HardwareThreadCount);
    std::vector<std::atomic<int>> hits(37);
    TAVO::Tasks::RunInBatches(37, [&](int i) { ++hits[i]; });
    for (const auto& hit : hits)
        EXPECT_EQ(hit.load(), 1);
}

TEST(TaskPool, MoveOnlyResultsAndQueuedTasksAtDestruction)
{
    std::atomic<int> ran = 0;
    {
        TaskPool pool(2);
        auto pointers = pool.RunInBatches(5, [](int i) { return std::make_unique<int>(i); });
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(*pointers[i], i);
        for (int i = 0; i < 20; ++i)
            pool.Submit([&ran] {
                BriefPause(3);
                ++ran;
            });
    } // the pool runs what was queued before its threads end
    EXPECT_EQ(ran.load(), 20);
}

// Every item of a batch waits until all of them have started: this only finishes when the
// launcher and ThreadCount() - 1 pool threads run the batch at the same time, so sleeping
// threads must be woken for it (also after the pool went idle long enough to sleep, and after
// threads woken ahead of it, odd rounds, went back to sleep when it came later than they wait).
TEST(TaskPool, PoolThreadsJoinABatchTogether)
{
    TaskPool pool(4);
    WithinOneMinute([&] {
        for (int round = 0; round < 6; ++round) {
            if (round % 2 == 1) {
                pool.WakeAhead(pool.ThreadCount());
                std::this_thread::sleep_for(std::chrono::microseconds(round == 5 ? 5000 : 100));
            }
            std::atomic<int> started = 0;
            const auto threadsSeen = pool.RunInBatches(4, [&](int) {
                ++started;
                while (started.load() < 4)
                    std::this_thread::yield();
                return std::this_thread::get_id();
            });
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                    EXPECT_NE(threadsSeen[i], threadsSeen[j]) << "round " << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // long enough for the threads to sleep
        }
    });
}

// Every pool thread asleep, then a batch whose items each wait until all of them have started:
// the wakes must bring as many sleepers as the batch has items but one, or it never ends. Pools
// up to twice the cores, so that woken threads also queue for a core.
TEST(TaskPool, SleepingThreadsAllWakeForABatchThatNeedsThemAll)
{
    for (const int threads : {2, 3, 8, 16}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TaskPool pool(threads);
        WithinOneMinute([&] {
            for (int round = 0; round < 8; ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // long enough for every thread to sleep
                std::atomic<int> started = 0;
                const auto seen = pool.RunInBatches(threads, [&](int) {
                    ++started;
                    while (started.load() < threads)
                        std::this_thread::yield();
                    return std::this_thread::get_id();
                });
                std::vector<std::thread::id> distinct(seen.begin(), seen.end());
                std::sort(distinct.begin(), distinct.end());
                EXPECT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), threads) << "round " << round;
            }
            // Tasks queued while every thread sleeps are each run once, also when more than one
            // thread is needed (each task waits for the next one to start).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::atomic<int> started = 0;
            std::vector<TAVO::Tasks::TaskHandle<void>> handles;
            for (int t = 0; t < threads; ++t)
                handles.push_back(pool.Submit([&, t] {
                    ++started;
                    while (t + 1 < threads && started.load() < t + 2)
                        std::this_thread::yield();
                }));
            for (auto& handle : handles)
                handle.get();
            EXPECT_EQ(started.load(), threads);
        });
    }
}

// Independent items too cheap to pay for a wake run on their launcher once their call site's
// cost is known (a preempted launcher may misjudge one batch now and then, hence the margin);
// items that cost more are still shared with the pool's threads.
TEST(TaskPool, IndependentBatchesAreSharedOnlyWhenTheirItemsPayForIt)
{
    using TAVO::Tasks::BatchItems;
    TaskPool pool(4);
    WithinOneMinute([&] {
        const auto launcher = std::this_thread::get_id();
        int batchesOnLauncher = 0;
        constexpr int kBatches = 50;
        for (int round = 0; round < kBatches; ++round) {
            const auto seen = pool.RunInBatches(4, [](int) { return std::this_thread::get_id(); }, BatchItems::Independent);
            batchesOnLauncher += std::all_of(seen.begin(), seen.end(), [&](auto id) { return id == launcher; }) ? 1 : 0;
        }
        EXPECT_GE(batchesOnLauncher, kBatches * 4 / 5);

        std::vector<std::thread::id> slowSeen;
        for (int round = 0; round < 5; ++round) {
            const auto seen = pool.RunInBatches(4, [](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return std::this_thread::get_id();
            }, BatchItems::Independent);
            slowSeen.insert(slowSeen.end(), seen.begin(), seen.end());
        }
        EXPECT_TRUE(std::any_of(slowSeen.begin(), slowSeen.end(), [&](auto id) { return id != launcher; }));
    });
}

// Many threads outside the pool launching batches at once, more than there are places to
// offer batches in: every item runs exactly once and every launcher gets its own results.
TEST(TaskPool, ConcurrentLaunchersEachGetTheirOwnResults)
{
    TaskPool pool(4);
    WithinOneMinute([&] {
        std::vector<std::thread> launchers;
        std::atomic<int> wrong = 0;
        for (int t = 0; t < 24; ++t)
            launchers.emplace_back([&, t] {
                for (int round = 0; round < 200; ++round) {
                    const auto values = pool.RunInBatches(7, [&](int i) {
                        BriefPause(i + round % 3);
                        return 1000 * t + i;
                    });
                    for (int i = 0; i < 7; ++i)
                        if (values[i] != 1000 * t + i)
                            ++wrong;
                }
            });
        for (auto& launcher : launchers)
            launcher.join();
        EXPECT_EQ(wrong.load(), 0);
    });
}

// Batches launched from frames that return at once and are written over by the launcher's next
// call: several launchers at a time, nested batches, items of uneven length, pauses long enough
// for the pool's threads to fall asleep and be woken late. No item may run with another launch's
// data or after its launcher returned, and no pool thread may read a batch's fields then (a
// ThreadSanitizer build reports any such read as a race with the launcher's next write).
TEST(TaskPool, BatchesFromFramesThatReturnAtOnceAreNeverTouchedAfterward)
{
    TaskPool pool(6);
    staleReads = 0;
    WithinOneMinute([&] {
        std::atomic<int> wrong = 0;
        const auto launch = [&](int launcher) {
            for (int round = 0; round < 20000; ++round) {
                const auto tag = static_cast<std::uint64_t>(launcher * 100000 + round);
                wrong += LaunchFromShortFrame(pool, tag, 2 + round % 7, round % 5 == 0 ? 1 : 0);
                ScribbleOverLastFrame();
                if (round % 500 == 499)
                    std::this_thread::sleep_for(std::chrono::microseconds(300)); // the pool's threads sleep
            }
        };
        std::vector<std::thread> launchers;
        for (int t = 1; t < 4; ++t)
            launchers.emplace_back(launch, t);
        launch(0);
        for (auto& launcher : launchers)
            launcher.join();
        EXPECT_EQ(wrong.load(), 0);
    });
    EXPECT_EQ(staleReads.load(), 0);
}

// Launchers that keep publishing batches of two items that each wait until the other has
// started, so that every batch needs a pool thread, with more launchers than pool threads: slots
// are taken again the moment they are withdrawn, and a batch that takes a slot while its last
// batch is being withdrawn must still be joined by the threads that found that one fully claimed
// (passed by, its launcher would wait for ever).
TEST(TaskPool, ABatchTakingASlotBeingWithdrawnIsStillJoined)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int kRounds = 20000;
#else
    constexpr int kRounds = 200000;
#endif
    TaskPool pool(2);
    WithinOneMinute([&] {
        std::vector<std::thread> launchers;
        for (int t = 0; t < 6; ++t)
            launchers.emplace_back([&] {
                for (int round = 0; round < kRounds; ++round) {
                    std::atomic<int> started = 0;
                    pool.RunInBatches(2, [&](int) {
                        ++started;
                        while (started.load() < 2)
                            std::this_thread::yield();
                    });
                }
            });
        for (auto& launcher : launchers)
            launcher.join();
    });
}

// The thread count is fixed before the first thread starts: pools used the moment they are
// made (their threads still starting) report the count asked for and run every item once.
// A sanitizer build checks that the starting threads read nothing the constructor writes.
TEST(TaskPool, FreshPoolsRunBatchesAtOnce)
{
    WithinOneMinute([] {
        for (int round = 0; round < 20; ++round)
            for (const int threads : {1, 2, 5, 16}) {
                TaskPool pool(threads);
                ASSERT_EQ(pool.ThreadCount(), threads);
                const int count = 3 * threads + 1;
                std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
                pool.RunInBatches(count, [&](int i) { ++hits[static_cast<size_t>(i)]; });
                for (const auto& hit : hits)
                    EXPECT_EQ(hit.load(), 1);
            }
        EXPECT_EQ(TaskPool(0).ThreadCount(), 1);
        EXPECT_EQ(TaskPool(-4).ThreadCount(), 1);
    });
}

// ForEachIndexNearby runs every index once, whatever the pool, the count and the runs asked for
// (runs beyond the pool's threads or the indices, or none), and pool threads help when the
// indices give them time to come.
TEST(TaskPool, IndicesNearbyRunOnceEachAndAreShared)
{
    struct Case {
        int threads, count, runs;
    };
    for (const Case c : {Case{1, 40, 4}, Case{4, 0, 4}, Case{4, 1, 4}, Case{4, 3, 8}, Case{4, 40, 0}, Case{4, 40, 4}, Case{8, 101, 8},
                         Case{16, 37, 5}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " indices, " << c.runs << " runs");
        TaskPool pool(c.threads);
        WithinOneMinute([&] {
            bool shared = false;
            for (int round = 0; round < 5; ++round) {
                std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
                std::vector<std::thread::id> by(static_cast<size_t>(c.count));
                pool.ForEachIndexNearby(c.count, c.runs, [&](int i) {
                    runs[static_cast<size_t>(i)].fetch_add(1);
                    by[static_cast<size_t>(i)] = std::this_thread::get_id();
                    BriefPause(i);
                });
                for (int i = 0; i < c.count; ++i)
                    EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "index " << i;
                shared = shared || std::any_of(by.begin(), by.end(), [&](std::thread::id id) { return id != std::this_thread::get_id(); });
            }
            // A few short indices may all be done before a helper comes; forty take milliseconds.
            if (c.threads == 1 || c.count <= 1 || c.runs <= 1) {
                EXPECT_FALSE(shared) << "the calling thread alone";
            } else if (c.count >= 37) {
                EXPECT_TRUE(shared) << "pool threads helped";
            }
        });
    }
}

// The caller waits only for indices that helpers have started: with every pool thread held by
// another task, the caller runs all indices itself and returns; the helper that comes later
// finds nothing to do.
TEST(TaskPool, IndicesNearbyDoNotWaitForHelpersThatHaveNotCome)
{
    TaskPool pool(2);
    WithinOneMinute([&] {
        std::atomic<bool> release = false;
        std::atomic<int> holding = 0;
        std::vector<TAVO::Tasks::TaskHandle<void>> held;
        for (int t = 0; t < pool.ThreadCount(); ++t)
            held.push_back(pool.Submit([&] {
                ++holding;
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }));
        while (holding.load() < pool.ThreadCount())
            std::this_thread::yield();
        std::vector<std::thread::id> by(50);
        pool.ForEachIndexNearby(50, 2, [&](int i) { by[static_cast<size_t>(i)] = std::this_thread::get_id(); });
        for (const std::thread::id id : by)
            EXPECT_EQ(id, std::this_thread::get_id());
        release = true;
        for (auto& handle : held)
            handle.get();
    });
}

// A task that a pool thread has started shares a batch out while every other pool thread is busy:
// the thread waiting for the task takes the item no pool thread is free for, and gets the task's
// result or exception; also when the batch comes long after the waiter's spin is over.
TEST(TaskPool, AWaiterTakesTheItemsOfTheTaskItWaitsFor)
{
    struct Case {
        bool throws;
        std::chrono::milliseconds before;
    };
    for (const auto [throws, before] : {Case{false, {}}, Case{true, {}}, Case{false, std::chrono::milliseconds(20)}, Case{true, std::chrono::milliseconds(20)}}) {
        SCOPED_TRACE(testing::Message() << "throws " << throws << ", batch after " << before.count() << " ms");
        TaskPool pool(2);
        WithinOneMinute([&] {
            std::atomic<bool> release = false;
            std::atomic<bool> holding = false;
            auto held = pool.Submit([&] {
                holding = true;
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            });
            while (!holding.load())
                std::this_thread::yield();
            std::atomic<bool> started = false;
            std::atomic<int> arrived = 0;
            std::atomic<bool> metInTime = true;
            std::thread::id by[2];
            auto task = pool.Submit([&] {
                started = true;
                std::this_thread::sleep_for(before);
                // The two items wait for each other, so they need two threads at once: the task's
                // own, and one from outside it, since the other pool thread is busy.
                pool.RunInBatches(2, [&](int i) {
                    by[i] = std::this_thread::get_id();
                    ++arrived;
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (arrived.load() < 2 && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                    if (arrived.load() < 2)
                        metInTime = false;
                });
                if (throws)
                    throw std::runtime_error("after the batch");
                return 7;
            });
            while (!started.load())
                std::this_thread::yield();
            if (throws) {
                EXPECT_THROW(pool.GetHelping(task), std::runtime_error);
            } else {
                EXPECT_EQ(pool.GetHelping(task), 7);
            }
            EXPECT_TRUE(metInTime);
            EXPECT_EQ((by[0] == std::this_thread::get_id()) + (by[1] == std::this_thread::get_id()), 1);
            release = true;
            held.get();
        });
    }
}

// An index that throws: every other index still runs once, and the caller gets the exception.
TEST(TaskPool, IndicesNearbyRethrowAfterEveryIndexRan)
{
    TaskPool pool(4);
    WithinOneMinute([&] {
        std::vector<std::atomic<int>> runs(60);
        EXPECT_THROW(pool.ForEachIndexNearby(60, 4,
                                             [&](int i) {
                                                 runs[static_cast<size_t>(i)].fetch_add(1);
                                                 BriefPause(i);
                                                 if (i == 17)
                                                     throw std::runtime_error("index 17");
                                             }),
                     std::runtime_error);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "index " << i;
    });
}

// A wake that never brings its thread (on a virtual machine a woken thread now and then waits
// milliseconds for a core): the launcher of a run of indices, still alone once a wake is overdue,
// wakes others in its place, so the run is shared instead of left to the launcher. Whether the
// pool went to sleep first or not, and for a wake lost on a pool thread's nested run.
// While a launcher keeps the pool awake, its threads do not go back to sleep in a long serial
// gap, so the next batch gets helpers even when no wake reaches a sleeping thread.
TEST(TaskPool, ThreadsKeptAwakeTakeTheBatchAfterALongGapWithoutAWake)
{
    TaskPool pool(4);
    WithinOneMinute([&] {
        const TaskPool::StayAwake awake(pool);
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // far longer than a thread lingers
        pool.DropWakesForTesting(1000);
        std::vector<std::thread::id> by(24);
        pool.ForEachIndex(24, [&](int i, int) {
            by[static_cast<size_t>(i)] = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
        pool.DropWakesForTesting(0);
        std::sort(by.begin(), by.end());
        EXPECT_GE(std::unique(by.begin(), by.end()) - by.begin(), 2);
    });
}

// While a launcher that keeps the pool awake only waits (a file's flush to disk), it lets the
// threads sleep: they take no cores meanwhile, and the next batch still gets them.
TEST(TaskPool, ThreadsKeptAwakeSleepWhileTheLauncherLetsThem)
{
    TaskPool pool(4);
    WithinOneMinute([&] {
        const auto processCpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
        };
        const auto cpuWhileWaiting = [&] {
            const double before = processCpuMs();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return processCpuMs() - before;
        };
        const TaskPool::StayAwake awake(pool);
        const double spinning = cpuWhileWaiting();
        double sleeping = 0.0;
        {
            const TaskPool::LetSleep quiet(pool);
            // A spinning thread's time reaches the process's count only at its next switch or
            // scheduler tick (4 ms apart at 250 Hz): the threads' last spin is counted once they
            // sleep, before the window, not in it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sleeping = cpuWhileWaiting();
        }
        // Four threads looking for work for 40 ms take far more than one thread's 10 ms, however
        // loaded the machine; asleep they take almost nothing.
        EXPECT_GT(spinning, 10.0);
        EXPECT_LT(sleeping, 4.0) << "while spinning: " << spinning << " ms";
        std::vector<std::thread::id> by(24);
        pool.ForEachIndex(24, [&](int i, int) {
            by[static_cast<size_t>(i)] = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
        std::sort(by.begin(), by.end());
        EXPECT_GE(std::unique(by.begin(), by.end()) - by.begin(), 2);
    });
}

TEST(TaskPool, ARunWhoseWakeIsLostStillGetsItsHelpers)
{
    TaskPool pool(4);
    WithinOneMinute([&] {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(nested ? "launched from a pool task" : "launched from outside the pool");
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // long enough for every thread to sleep
            const auto run = [&] {
                std::vector<std::thread::id> by(24);
                pool.ForEachIndex(24, [&](int i, int) {
                    by[static_cast<size_t>(i)] = std::this_thread::get_id();
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                });
                std::sort(by.begin(), by.end());
                return std::unique(by.begin(), by.end()) - by.begin();
            };
            std::ptrdiff_t threads = 0;
            if (nested) {
                auto task = pool.Submit([&] {
                    pool.DropWakesForTesting(1); // the wake of the task's own run
                    return run();
                });
                threads = task.get();
            } else {
                pool.DropWakesForTesting(1);
                threads = run();
            }
            pool.DropWakesForTesting(0);
            EXPECT_GE(threads, 2);
        }
    });
}
