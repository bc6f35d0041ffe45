#pragma once
// The pool behind every asynchronous task of the program: a fixed set of threads
// and the batch helper that starts tasks in batches of HardwareThreadCount.
//
// Pool threads burn no CPU while no batch waits: one thread at a time spins for work, only
// while a launcher's batch worth waking threads for is open (published and not yet retired,
// so its items may still launch nested batches) and for kLingerBeforeSleep after the last one
// closed (the next
// batch of a burst then needs no wake); the others sleep until a launcher or a joining
// thread wakes them. Batches of independent items too small to pay for a wake are not
// offered to them at all (kWakePaysFrom). More spinners only took cores from the threads
// running items. A launcher
// that knows a large batch is coming after some work of its own may wake threads ahead
// (WakeAhead): they look for work for a bounded time, so the wake latency passes meanwhile.
#include "core/tasks/BatchJob.h"
#include "core/tasks/SharedRuns.h"
#include "core/tasks/SleepWord.h"
#include "core/tasks/SpinWait.h"
#include "core/tasks/TaskHandle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace TAVO::Tasks {

namespace detail {

// Per call site of RunInBatches (the type of its function): the mean time an item took on its
// launcher in the last batch that ran any there, in nanoseconds; -1 before the first.
template <class Fn>
inline std::atomic<std::int64_t> siteItemNanos{-1};

// Whether handing a batch of items to pool threads pays, at itemNanos per item (-1: not known yet).
inline bool WakePays(std::int64_t itemNanos, int items)
{
    return itemNanos < 0 || itemNanos * (items - 1) >= std::chrono::nanoseconds(kWakePaysFrom).count();
}

// Takes a launcher's measured item time (-1: it ran none) into a site's estimate. A thread
// preempted while it ran items measures too long: a longer time moves the estimate halfway,
// a shorter one all the way.
inline void NoteItemNanos(std::atomic<std::int64_t>& estimate, std::int64_t measured)
{
    if (measured < 0)
        return;
    const std::int64_t old = estimate.load(std::memory_order_relaxed);
    estimate.store(old < 0 || measured <= old ? measured : old + (measured - old) / 2, std::memory_order_relaxed);
}

} // namespace detail

// What RunInBatches may assume of the items of a batch.
enum class BatchItems {
    // They may wait for each other: every batch is offered to the pool's threads, so that its
    // items run at the same time when enough threads are free.
    MayWaitForEachOther,
    // None waits for another: a batch too small to pay for handing items over runs on its
    // launcher alone.
    Independent,
};

class TaskPool {
public:
    // The process-wide pool, with HardwareThreadCount threads.
    static TaskPool& Instance();

    explicit TaskPool(int threadCount);
    ~TaskPool(); // runs what is still queued, then joins its threads
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    int ThreadCount() const { return threadCount_; }

    // Queues fn() on the pool.
    template <class Fn>
    TaskHandle<std::invoke_result_t<Fn&>> Submit(Fn fn)
    {
        using R = std::invoke_result_t<Fn&>;
        auto task = std::make_shared<detail::Task<R, Fn>>(std::move(fn));
        Enqueue(task);
        return TaskHandle<R>(std::move(task));
    }

    // Runs fn(0) … fn(count - 1) in batches of ThreadCount() tasks; each batch is
    // finished before the next starts. Returns the results in index order (nothing
    // when fn returns void). When tasks throw, the batch is still finished, no
    // later batch starts, and the exception of the lowest index is rethrown here.
    // The calling thread runs items of the batch too, and free pool threads join it
    // (sleeping ones are woken while items are left), so the items of a batch run at the
    // same time when enough threads are free. With BatchItems::Independent, a batch whose
    // items would leave the launcher less than kWakePaysFrom of work, judged by what the items
    // of the same call site (the type of fn) took lately, is not offered: the launcher runs it
    // alone. May be called from inside a pool task.
    template <class Fn>
    auto RunInBatches(int count, Fn&& fn, BatchItems items = BatchItems::MayWaitForEachOther)
    {
        using R = std::invoke_result_t<Fn&, int>;
        std::conditional_t<std::is_void_v<R>, std::monostate, std::vector<R>> results;
        if constexpr (!std::is_void_v<R>)
            results.reserve(std::max(count, 0));
        std::atomic<std::int64_t>& itemNanos = detail::siteItemNanos<std::remove_cvref_t<Fn>>;
        for (int first = 0; first < count; first += ThreadCount()) {
            const int end = std::min(count, first + ThreadCount());
            detail::Batch<R, std::remove_reference_t<Fn>> batch(fn, first, end);
            // The launching thread runs items too: pool threads are asked for the others only,
            // and only when they are worth a wake.
            const bool share = end - first > 1
                && (items == BatchItems::MayWaitForEachOther || detail::WakePays(itemNanos.load(std::memory_order_relaxed), end - first));
            const int slot = share ? Publish(batch) : -1;
            detail::NoteItemNanos(itemNanos, batch.RunAndWait(items == BatchItems::Independent));
            Retire(slot);
            batch.RethrowFirstError();
            if constexpr (!std::is_void_v<R>)
                batch.MoveResultsTo(results);
        }
        if constexpr (!std::is_void_v<R>)
            return results;
    }

    // Runs fn(i, lane) for i = 0 … count - 1 as one batch of at most lanes tasks (ThreadCount()
    // when lanes < 1), each taking the next index as it finishes one; lane is the task's own
    // number (0 … tasks - 1), for buffers that one task uses at a time. One wait for the whole
    // run instead of one per batch of ThreadCount() items, and a thread held up leaves its
    // indices to the others. A single task runs on the calling thread. For items that cost
    // too little to be tasks of their own.
    template <class Fn>
    void ForEachIndex(int count, Fn&& fn, int lanes = 0)
    {
        const int tasks = std::min(lanes < 1 ? ThreadCount() : lanes, std::max(count, 0));
        if (tasks <= 1 || ThreadCount() <= 1) {
            for (int i = 0; i < count; ++i)
                fn(i, 0);
            return;
        }
        std::atomic<int> next{0};
        std::atomic<int> lanesStarted{0};
        const auto offered = std::chrono::steady_clock::now();
        RunInBatches(tasks, [&](int lane) {
            lanesStarted.fetch_add(1, std::memory_order_relaxed);
            for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count; i = next.fetch_add(1, std::memory_order_relaxed)) {
                fn(i, lane);
                // Lanes nobody has taken yet while indices are left: the helpers woken for them
                // may be late.
                if (const int waiting = tasks - lanesStarted.load(std::memory_order_relaxed); waiting > 0 && i + 1 < count)
                    WakeIfHelpersLate(std::min(waiting, count - i - 1), offered);
            }
        });
    }

    // Runs fn(i) for i = 0 … count - 1, each once, on the calling thread and on up to runs - 1
    // pool threads (at most ThreadCount() - 1; none for a pool of one thread): the indices are cut
    // into runs of neighbours, each task takes those of its own run first, then those left in the
    // others, one at a time, so that a thread that comes late or is held up leaves its indices to
    // the others (it keeps at most the one it is in). The caller waits only for indices that other
    // threads have started, never for a pool thread that has not come yet: one that comes after
    // the last index was claimed finds nothing to do. The helpers are queued and woken in one
    // system call. Answers the mean time (ns) an index took the calling thread, -1 when it ran
    // none. An exception from fn is rethrown here once every index is done (the first one thrown).
    template <class Fn>
    std::int64_t ForEachIndexNearby(int count, int runs, Fn&& fn)
    {
        using F = std::remove_reference_t<Fn>;
        runs = std::clamp(runs, 1, std::max(1, std::min(count, ThreadCount())));
        if (ThreadCount() <= 1)
            runs = 1;
        const auto index = [](void* f, int i) { (*static_cast<F*>(f))(i); };
        auto shared = std::make_shared<detail::SharedRuns>(count, runs, index, const_cast<void*>(static_cast<const void*>(std::addressof(fn))));
        if (runs > 1)
            OfferHelpers(shared);
        const auto started = std::chrono::steady_clock::now();
        const int ran = shared->Work(0);
        const std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
        shared->WaitAndRethrow();
        return ran > 0 ? nanos / ran : -1;
    }

    // get() on handle, except that while another thread runs the task, this thread joins the
    // batches offered to the pool (those the task shares out among them) instead of sleeping, so
    // that the task's items never wait for pool threads that come late. It may run items of other
    // launchers' batches meanwhile, so it must not be called from inside an item of a batch whose
    // items wait for each other (it could take an item that waits for the one it is in).
    // Precondition: handle.valid().
    template <class R>
    R GetHelping(TaskHandle<R>& handle)
    {
        handle.RunHereIfQueued();
        if (!handle.ready())
            HelpUntil(handle.State());
        return handle.get();
    }

    // Wakes sleeping pool threads now, in one system call, so that up to threads of them look
    // for work (threads already looking count: a thread still lingering after the last batch
    // joins the next without a wake), and lets every pool thread look for work
    // without sleeping for up to kWakeAheadSpin: for a launcher that has serial work to do
    // before a batch large enough for all of them, so that the wake latency (tens of
    // microseconds on virtual machines, per hop of the wake chain) passes during that work; or
    // right before a short batch whose threads should all start at once (the batch's offer wakes
    // one thread, which wakes the others a wake latency later). The threads sleep again when no
    // batch came by then.
    void WakeAhead(int threads);

    // While one lives, the pool's threads look for work without sleeping (yielding between
    // looks), and the sleeping ones are woken when it starts: for a launcher that hands out a
    // long run of batches with serial work between them (an export), where every return to
    // sleep would cost the next batch a wake latency again (up to milliseconds on an idle
    // virtual machine). For a bounded piece of work only: the threads spin while it lives.
    class StayAwake {
    public:
        explicit StayAwake(TaskPool& pool);
        ~StayAwake();
        StayAwake(const StayAwake&) = delete;
        StayAwake& operator=(const StayAwake&) = delete;

    private:
        TaskPool& pool_;
    };

    // While one lives, StayAwake scopes keep no thread from sleeping: for a stretch of such a job
    // that hands the pool nothing and waits on something else (a file's flush to disk takes
    // milliseconds), where the spinning threads would only take cores from the rest of the
    // machine. Batches started meanwhile wake threads as usual.
    class LetSleep {
    public:
        explicit LetSleep(TaskPool& pool);
        ~LetSleep();
        LetSleep(const LetSleep&) = delete;
        LetSleep& operator=(const LetSleep&) = delete;

    private:
        TaskPool& pool_;
    };

    // For tests: the next wakes of sleeping threads are not made, as if the woken threads were
    // held off their cores for good.
    void DropWakesForTesting(int wakes) { droppedWakes_.store(wakes); }

private:
    void Enqueue(std::shared_ptr<detail::TaskState> task);
    // Queues one helper task per run of shared but the launcher's (run 0) and wakes as many
    // sleeping threads as no spinning one covers, in one system call.
    void OfferHelpers(const std::shared_ptr<detail::SharedRuns>& shared);
    // Joins published batches until task is done: spinning a moment, then asleep between batches.
    void HelpUntil(detail::TaskState& task);
    // Whether a WakeAhead's spin time is still running.
    bool AwakeAhead() const;
    void WorkerLoop();
    // The front task, when one is queued and the queue is free at once; never blocks.
    std::shared_ptr<detail::TaskState> TryTakeQueued();
    // Offers batch to the pool's threads. Returns the slot, or -1 when every slot is taken
    // (the launcher then runs the whole batch itself).
    int Publish(detail::BatchState& batch);
    // Withdraws the offer in slot (-1: none) once no pool thread is inside it any more.
    void Retire(int slot);
    // Per pool thread: the publication of each slot it last found fully claimed.
    struct OfferMemo;
    // Joins every published batch that may still have unclaimed items; true when it ran any.
    bool HelpWithOffers(OfferMemo& memo);
    void WakeOneIfNoneLooking();
    void WakeOne();
    // Makes sure count wakes (at most one per sleeping thread) are on their way; the new ones
    // are made in one system call. With overdue, the wakes on their way are taken as lost: count
    // more are made, as far as threads still sleep.
    void WakeSome(int count, bool overdue = false);
    // A launcher that still has work for wanted more threads since offered: when no wake was
    // made for kWakeOverdue (since offered, or since the last one), the wakes on their way are
    // late (on a virtual machine a woken thread now and then waits milliseconds for its core),
    // and others are woken in their place. Cheap while no thread sleeps.
    void WakeIfHelpersLate(int wanted, std::chrono::steady_clock::time_point offered);
    // Puts the calling pool thread to sleep until awake() holds (checked under lock, which it
    // holds again on return); a wake that comes between the check and the sleep is not lost.
    template <class Awake>
    void SleepUntil(std::unique_lock<std::mutex>& lock, Awake&& awake)
    {
        while (!awake()) {
            const std::uint32_t seen = sleepWord_.Current();
            lock.unlock();
            sleepWord_.Sleep(seen);
            lock.lock();
        }
    }
    // How many pool threads spin for work at most.
    static constexpr int kMaxSpinners = 1;
    // Spins for the queue lock a while before blocking on it.
    std::unique_lock<std::mutex> LockQueue();

    std::mutex mutex_;
    detail::SleepWord sleepWord_; // advanced under mutex_ whenever a sleeper should look again
    std::deque<std::shared_ptr<detail::TaskState>> queue_;
    std::atomic<int> queuedCount_{0}; // queue_.size(), readable without the lock
    std::atomic<int> idleThreads_{0};     // threads asleep on sleepWord_ (changed under mutex_)
    int wakeTokens_ = 0;                  // wakes not yet taken by a thread (under mutex_)
    std::atomic<int> spinningThreads_{0}; // threads looking for work without sleeping
    // Published batches. A pool thread counts itself in users before it reads the batch
    // pointer again and joins; Retire clears the pointer, then waits for users to reach 0,
    // so a batch is never touched after its launcher returns.
    struct OfferSlot {
        std::atomic<detail::BatchState*> batch{nullptr};
        std::atomic<unsigned> publication{0};
        alignas(64) std::atomic<int> users{0}; // on its own cache line: joiners write it
    };
    static constexpr int kOfferSlots = 16;
    struct OfferMemo {
        unsigned exhausted[kOfferSlots];
        OfferMemo() { std::fill(std::begin(exhausted), std::end(exhausted), ~0u); }
    };
    OfferSlot offers_[kOfferSlots];
    std::atomic<int> claimableOffers_{0}; // published batches with unclaimed items
    // Where GetHelping's waiters sleep once their spin is over: woken by every published batch
    // and by the end of the task they wait for.
    detail::SleepWord helperWord_;
    std::atomic<int> sleepingHelpers_{0};
    std::atomic<int> openOffers_{0};      // published batches that WakesSleepers, not yet retired
    std::atomic<bool> stopping_{false};
    // When the last wake was made, in steady_clock ticks.
    std::atomic<std::chrono::steady_clock::rep> lastWake_{0};
    std::atomic<int> droppedWakes_{0};
    // The end of the last WakeAhead's spin time, in steady_clock ticks.
    std::atomic<std::chrono::steady_clock::rep> awakeUntil_{0};
    std::atomic<int> stayAwake_{0}; // live StayAwake scopes
    std::atomic<int> letSleep_{0};  // live LetSleep scopes
    // Fixed before the first thread starts: the threads read it while others are still
    // being started.
    const int threadCount_;
    std::vector<std::thread> threads_;
};

// RunInBatches on the process-wide pool.
template <class Fn>
auto RunInBatches(int count, Fn&& fn, BatchItems items = BatchItems::MayWaitForEachOther)
{
    return TaskPool::Instance().RunInBatches(count, std::forward<Fn>(fn), items);
}

// ForEachIndex on the process-wide pool.
template <class Fn>
void ForEachIndex(int count, Fn&& fn)
{
    TaskPool::Instance().ForEachIndex(count, std::forward<Fn>(fn));
}

} // namespace TAVO::Tasks
