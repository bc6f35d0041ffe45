#include "core/tasks/TaskPool.h"

#include "core/Globals.h"
#include "core/tasks/SpinWait.h"

#include <climits>

namespace TAVO::Tasks {

namespace detail {

bool TaskState::TryClaim()
{
    int expected = kQueued;
    return state_.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel);
}

void TaskState::RunClaimed()
{
    try {
        Execute();
    } catch (...) {
        error_ = std::current_exception();
    }
    state_.store(kDone);
    state_.notify_all();
    // The thread that runs the task holds it, so it is still alive here.
    if (SleepWord* waker = doneWaker_.load()) {
        waker->Advance();
        waker->Wake(INT_MAX);
    }
}

void TaskState::RunOrWait()
{
    if (TryClaim()) {
        RunClaimed();
        return;
    }
    if (SpinUntil([this] { return state_.load(std::memory_order_acquire) == kDone; }))
        return;
    for (int state = state_.load(std::memory_order_acquire); state != kDone;
         state = state_.load(std::memory_order_acquire))
        state_.wait(state, std::memory_order_acquire);
}

void TaskState::RethrowIfFailed()
{
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

} // namespace detail

TaskPool& TaskPool::Instance()
{
    static TaskPool pool(HardwareThreadCount);
    return pool;
}

// HardwareThreadCount can still read 0 when another static initialiser gets here first.
TaskPool::TaskPool(int threadCount) : threadCount_(std::max(1, threadCount))
{
    threads_.reserve(static_cast<size_t>(threadCount_));
    for (int i = 0; i < threadCount_; ++i)
        threads_.emplace_back([this] { WorkerLoop(); });
}

TaskPool::~TaskPool()
{
    {
        std::scoped_lock lock(mutex_);
        stopping_.store(true);
        sleepWord_.Advance();
    }
    sleepWord_.Wake(INT_MAX);
    for (auto& thread : threads_)
        thread.join();
}

std::unique_lock<std::mutex> TaskPool::LockQueue()
{
    // The lock is held only to push or pop a pointer: a failed try is better retried than
    // slept on.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (mutex_.try_lock())
            return std::unique_lock(mutex_, std::adopt_lock);
        detail::CpuRelax();
    }
    return std::unique_lock(mutex_);
}

std::shared_ptr<detail::TaskState> TaskPool::TryTakeQueued()
{
    if (queuedCount_.load(std::memory_order_acquire) == 0)
        return nullptr;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || queue_.empty())
        return nullptr;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    queuedCount_.store(static_cast<int>(queue_.size()), std::memory_order_release);
    // Enqueue left the rest to spinning threads; when this was the last one looking, a
    // sleeper takes over, so queued work never waits for this task to end.
    const bool handOver = !queue_.empty() && idleThreads_.load() > 0 && spinningThreads_.load() <= 1;
    if (handOver)
        sleepWord_.Advance();
    lock.unlock();
    if (handOver)
        sleepWord_.Wake(1);
    return task;
}

void TaskPool::WakeOneIfNoneLooking()
{
    // A wake is a system call that costs the caller more than many tasks take: it is paid
    // only when no thread would otherwise look for the work. A woken thread that finds more
    // than it can take wakes the next one itself (HelpWithOffers), off the launcher's path.
    // Sleepers are read before spinners: a thread on its way to sleep stops counting as
    // spinning before it counts as idle.
    if (idleThreads_.load() > 0 && spinningThreads_.load() == 0)
        WakeOne();
}

void TaskPool::WakeOne()
{
    WakeSome(1);
}

void TaskPool::WakeSome(int count, bool overdue)
{
    int woken = 0;
    {
        // Tokens, so that a woken thread does not take a spurious wake for one of these; the
        // lock orders them after the check of a thread on its way to sleep.
        std::scoped_lock lock(mutex_);
        // Wakes still on their way count: they bring threads that look for all the work there
        // is, and wake more themselves when they find more, so a burst of small batches costs
        // one wake, not one per batch.
        // Overdue wakes still count as on their way (their threads left the futex already), but
        // no longer hold new ones back.
        woken = overdue ? std::min(count, idleThreads_.load() - wakeTokens_) : std::min(count, idleThreads_.load()) - wakeTokens_;
        // A late launcher looks again only an overdue time later, also when it found every
        // sleeper woken already.
        if (woken > 0 || overdue)
            lastWake_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (woken <= 0)
            return;
        wakeTokens_ += woken;
        sleepWord_.Advance();
    }
    if (droppedWakes_.load(std::memory_order_relaxed) > 0 && droppedWakes_.fetch_sub(1) > 0)
        return;
    sleepWord_.Wake(woken);
}

void TaskPool::WakeIfHelpersLate(int wanted, std::chrono::steady_clock::time_point offered)
{
    if (idleThreads_.load(std::memory_order_relaxed) == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto since = std::max(offered.time_since_epoch().count(), lastWake_.load(std::memory_order_relaxed));
    if (now.time_since_epoch().count() - since < std::chrono::duration_cast<std::chrono::steady_clock::duration>(detail::kWakeOverdue).count())
        return;
    WakeSome(wanted, true);
}

void TaskPool::WakeAhead(int threads)
{
    const auto until = (std::chrono::steady_clock::now() + detail::kWakeAheadSpin).time_since_epoch().count();
    // Only ever moved later, so that one launcher's shorter call cannot cut another's.
    for (auto current = awakeUntil_.load(); current < until && !awakeUntil_.compare_exchange_weak(current, until);) {
    }
    WakeSome(std::min(threads, threadCount_) - spinningThreads_.load());
}

bool TaskPool::AwakeAhead() const
{
    return (stayAwake_.load(std::memory_order_relaxed) > 0 && letSleep_.load(std::memory_order_relaxed) == 0)
        || std::chrono::steady_clock::now().time_since_epoch().count() < awakeUntil_.load(std::memory_order_relaxed);
}

TaskPool::StayAwake::StayAwake(TaskPool& pool) : pool_(pool)
{
    pool_.stayAwake_.fetch_add(1);
    pool_.WakeSome(pool_.threadCount_ - pool_.spinningThreads_.load());
}

TaskPool::StayAwake::~StayAwake()
{
    pool_.stayAwake_.fetch_sub(1);
}

TaskPool::LetSleep::LetSleep(TaskPool& pool) : pool_(pool)
{
    pool_.letSleep_.fetch_add(1);
}

TaskPool::LetSleep::~LetSleep()
{
    pool_.letSleep_.fetch_sub(1);
}

void TaskPool::Enqueue(std::shared_ptr<detail::TaskState> task)
{
    {
        auto lock = LockQueue();
        queue_.push_back(std::move(task));
        queuedCount_.store(static_cast<int>(queue_.size()), std::memory_order_release);
    }
    WakeOneIfNoneLooking();
}

void TaskPool::OfferHelpers(const std::shared_ptr<detail::SharedRuns>& shared)
{
    struct Helper {
        std::shared_ptr<detail::SharedRuns> shared;
        int run;
        void operator()() const { shared->Work(run); }
    };
    const int helpers = shared->Runs() - 1;
    std::vector<std::shared_ptr<detail::TaskState>> tasks;
    tasks.reserve(static_cast<size_t>(helpers));
    for (int run = 1; run <= helpers; ++run)
        tasks.push_back(std::make_shared<detail::Task<void, Helper>>(Helper{shared, run}));
    {
        auto lock = LockQueue();
        for (auto& task : tasks)
            queue_.push_back(std::move(task));
        queuedCount_.store(static_cast<int>(queue_.size()), std::memory_order_release);
    }
    WakeSome(helpers - spinningThreads_.load());
}

int TaskPool::Publish(detail::BatchState& batch)
{
    // Counted before a pool thread can see it, so that its last claim always finds itself counted.
    batch.SetClaimableCounter(&claimableOffers_);
    // The batch the threads were woken ahead for has come: from here on they linger as usual.
    if (awakeUntil_.load(std::memory_order_relaxed) != 0)
        awakeUntil_.store(0, std::memory_order_relaxed);
    claimableOffers_.fetch_add(1);
    openOffers_.fetch_add(1);
    for (int slot = 0; slot < kOfferSlots; ++slot) {
        detail::BatchState* empty = nullptr;
        if (offers_[slot].batch.compare_exchange_strong(empty, &batch)) {
            // A new number for every batch the slot takes, given once the slot holds it: a number
            // given while the slot still held the last batch can be remembered as that batch's,
            // and every thread that found that one fully claimed would pass this one by for as
            // long as it stays published. A thread that reads the old number with this batch
            // passes it by only until this increment.
            offers_[slot].publication.fetch_add(1);
            WakeOneIfNoneLooking();
            if (sleepingHelpers_.load() > 0) {
                helperWord_.Advance();
                helperWord_.Wake(INT_MAX);
            }
            return slot;
        }
    }
    batch.SetClaimableCounter(nullptr);
    claimableOffers_.fetch_sub(1);
    openOffers_.fetch_sub(1);
    return -1;
}

void TaskPool::Retire(int slot)
{
    if (slot < 0)
        return;
    OfferSlot& offer = offers_[slot];
    offer.batch.store(nullptr);
    openOffers_.fetch_sub(1);
    // Threads still inside have found every item claimed and are on their way out. One may
    // have been preempted on its way: after a short spin, give it the core rather than burn it
    // (with more launchers than cores, pure spinning starves the very threads waited for).
    for (int spins = 0; offer.users.load() != 0; ++spins) {
        if (spins < 64)
            detail::CpuRelax();
        else
            std::this_thread::yield();
    }
}

bool TaskPool::HelpWithOffers(OfferMemo& memo)
{
    // The slots are read directly: they stay in this thread's cache until a launcher
    // publishes, so a spinning thread sees a new batch after one cache miss.
    bool helped = false;
    for (int slot = 0; slot < kOfferSlots; ++slot) {
        OfferSlot& offer = offers_[slot];
        const unsigned publication = offer.publication.load(std::memory_order_acquire);
        detail::BatchState* batch = offer.batch.load(std::memory_order_acquire);
        // A batch this thread found fully claimed is not joined again: joining costs
        // writes to lines its launcher is waiting on.
        if (!batch || memo.exhausted[slot] == publication)
            continue;
        offer.users.fetch_add(1);
        // Only a batch still published is safe to join: its launcher cannot return before
        // users is back to 0.
        if (offer.batch.load() != batch) {
            offer.users.fetch_sub(1);
            continue;
        }
        // This thread stops looking for work while it runs items. When more items are left
        // than threads still looking, as many sleepers are woken first (the items of a batch
        // may wait for each other), all in one system call rather than each waking the next: a
        // chain of wakes would start the last thread several wake latencies late. The wake is
        // made outside the batch, so that its launcher need not wait for it, and the batch is
        // checked again afterwards.
        spinningThreads_.fetch_sub(1);
        const int wanted = batch->Unclaimed() - 1 - spinningThreads_.load();
        if (idleThreads_.load(std::memory_order_relaxed) > 0 && wanted > 0) {
            offer.users.fetch_sub(1);
            WakeSome(wanted);
            offer.users.fetch_add(1);
        }
        if (offer.batch.load() == batch) {
            if (batch->RunItems() > 0)
                helped = true;
            memo.exhausted[slot] = publication;
        }
        spinningThreads_.fetch_add(1);
        offer.users.fetch_sub(1);
    }
    return helped;
}

void TaskPool::HelpUntil(detail::TaskState& task)
{
    OfferMemo memo;
    // Counted as looking only while it looks: between looks it takes no queued task, so it must
    // not keep a sleeper from being woken for one.
    const auto help = [&] {
        spinningThreads_.fetch_add(1);
        const bool helped = HelpWithOffers(memo);
        spinningThreads_.fetch_sub(1);
        return helped;
    };
    // The task may still be on its way to sharing its items out. Between looks the waiter yields
    // now and then, so that on a busy machine it does not keep the threads it waits for off a core.
    auto until = std::chrono::steady_clock::now() + detail::kSpinBeforeSleep;
    for (unsigned looks = 1; !task.IsDone(); ++looks) {
        if (claimableOffers_.load(std::memory_order_relaxed) > 0 && help()) {
            until = std::chrono::steady_clock::now() + detail::kSpinBeforeSleep;
            continue;
        }
        detail::CpuRelax();
        if (looks % 64 != 0)
            continue;
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    // A long task can still share a batch out later (its items may wait for each other, with every
    // pool thread busy), so the waiter sleeps until the task ends or a batch is published, and
    // joins that one. Both wakers advance the word after what they change, and the waiter reads
    // the word before it checks both: a wake between its check and its sleep is not lost.
    task.WakeOnDone(&helperWord_);
    sleepingHelpers_.fetch_add(1);
    while (!task.IsDone()) {
        const std::uint32_t seen = helperWord_.Current();
        // Orders the looks below after the count and the waker set above, as the wakers' loads
        // of those come after their own changes.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (task.IsDone())
            break;
        if (claimableOffers_.load() > 0 && help())
            continue;
        helperWord_.Sleep(seen);
    }
    sleepingHelpers_.fetch_sub(1);
}

void TaskPool::WorkerLoop()
{
    OfferMemo memo;
    for (;;) {
        std::shared_ptr<detail::TaskState> task;
        bool helped = false;
        // Look for work once; one thread at a time spins for more, while a batch is open (its
        // items may launch nested ones) and a moment after the last closed.
        const bool spinner = spinningThreads_.fetch_add(1) < kMaxSpinners;
        const bool awakeAhead = !spinner && AwakeAhead();
        const auto look = [&] {
            helped = HelpWithOffers(memo);
            return helped || (task = TryTakeQueued()) != nullptr || stopping_.load(std::memory_order_relaxed);
        };
        if (spinner || awakeAhead)
            detail::SpinUntil(
                look,
                [&] {
                    return (openOffers_.load(std::memory_order_relaxed) > 0
                            && spinningThreads_.load(std::memory_order_relaxed) <= kMaxSpinners)
                        || AwakeAhead();
                },
                detail::kLingerBeforeSleep, awakeAhead);
        else
            look();
        spinningThreads_.fetch_sub(1);
        if (helped)
            continue;
        if (!task) {
            std::unique_lock lock(mutex_);
            idleThreads_.fetch_add(1);
            // A batch with unclaimed items keeps a thread awake only while too few spin for it;
            // otherwise the joiners wake more as they need them.
            SleepUntil(lock, [this] {
                return stopping_.load() || !queue_.empty() || wakeTokens_ > 0
                    || (claimableOffers_.load() > 0 && spinningThreads_.load() < kMaxSpinners);
            });
            idleThreads_.fetch_sub(1);
            if (wakeTokens_ > 0)
                --wakeTokens_;
            if (queue_.empty()) {
                if (stopping_.load())
                    return; // nothing left to run
                continue;   // a batch to join
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            queuedCount_.store(static_cast<int>(queue_.size()), std::memory_order_release);
        }
        // A task queued while this thread still counted as looking, or as a wake on its way,
        // woke nobody: now that this thread stops looking to run one, a sleeper takes over the
        // rest of the queue.
        if (queuedCount_.load() > 0)
            WakeOneIfNoneLooking();
        // A waiter may have claimed and run it already.
        if (task->TryClaim())
            task->RunClaimed();
    }
}

} // namespace TAVO::Tasks
