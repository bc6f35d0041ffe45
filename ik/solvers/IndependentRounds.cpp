#include "ik/solvers/IndependentRounds.h"

#include "core/tasks/SpinWait.h"

#include <algorithm>

namespace TAVO::IKSolver {

IndependentRounds::IndependentRounds(int count, int maxRounds)
    : count_(std::max(count, 0)), maxRounds_(std::max(maxRounds, 0)),
      unsettled_(std::make_unique<std::atomic<char>[]>(static_cast<size_t>(maxRounds_) + 1)),
      finished_(std::make_unique<std::atomic<int>[]>(static_cast<size_t>(maxRounds_) + 1)),
      lastLane_(std::make_unique<int[]>(static_cast<size_t>(count_))),
      finishClaimed_(std::make_unique<std::atomic<char>[]>(static_cast<size_t>(count_)))
{
    for (int i = 0; i < count_; ++i) {
        lastLane_[static_cast<size_t>(i)] = -1;
        finishClaimed_[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
    }
    for (int k = 0; k <= maxRounds_; ++k) {
        unsettled_[static_cast<size_t>(k)].store(0, std::memory_order_relaxed);
        finished_[static_cast<size_t>(k)].store(0, std::memory_order_relaxed);
    }
    // Without items the loop's first round leaves every item settled.
    if (count_ == 0)
        last_.store(std::min(maxRounds_, 1), std::memory_order_relaxed);
    else if (maxRounds_ == 0)
        last_.store(0, std::memory_order_relaxed);
    aside_.reserve(static_cast<size_t>(count_));
}

bool IndependentRounds::SetAside(int lane, int item, int done)
{
    std::lock_guard lock(mutex_);
    // Checked again under the lock: a report of round done after this would find the item aside.
    if (GoesOnAfter(done))
        return false;
    aside_.push_back({item, done, lane});
    return true;
}

void IndependentRounds::Finished(int done, bool settled)
{
    const size_t k = static_cast<size_t>(done);
    // The first report that the loop goes on after round k lets the items set aside there go on.
    if (!settled && unsettled_[k].exchange(1, std::memory_order_acq_rel) == 0)
        Signal();
    // The last item to finish round k sees every earlier report of k (they precede their counts).
    if (finished_[k].fetch_add(1, std::memory_order_acq_rel) + 1 == count_ && (done == maxRounds_ || !GoesOnAfter(done))) {
        last_.store(done, std::memory_order_release);
        Signal();
    }
}

bool IndependentRounds::TakeAside(int lane, int& item, int& done)
{
    std::lock_guard lock(mutex_);
    auto best = aside_.end();
    for (auto it = aside_.begin(); it != aside_.end(); ++it) {
        if (!GoesOnAfter(it->done))
            continue;
        if (best == aside_.end() || (it->lane == lane) > (best->lane == lane)
            || ((it->lane == lane) == (best->lane == lane) && it->done < best->done))
            best = it;
    }
    if (best == aside_.end())
        return false;
    item = best->item;
    done = best->done;
    *best = aside_.back();
    aside_.pop_back();
    return true;
}

bool IndependentRounds::Next(int lane, int& item, int& done)
{
    for (;;) {
        // Read before anything is looked at: a signal after it (of the end, or of items that may go
        // on) changes the count, and the wait below returns.
        const std::uint32_t seen = signals_.load(std::memory_order_acquire);
        if (Over())
            return false;
        if (nextFresh_.load(std::memory_order_relaxed) < count_) {
            const int fresh = nextFresh_.fetch_add(1, std::memory_order_relaxed);
            if (fresh < count_) {
                item = fresh;
                done = 0;
                return true;
            }
        }
        if (TakeAside(lane, item, done))
            return true;
        const auto signalled = [&] { return signals_.load(std::memory_order_acquire) != seen; };
        // Another item's round ends within tens of microseconds, and the last ones within a few
        // rounds: spin as a waiting launcher does, offering the core now and then, before sleeping
        // (a woken thread comes tens of microseconds late).
        if (Tasks::detail::SpinUntil(signalled, [] { return false; }, Tasks::detail::kSpinBeforeSleep, true))
            continue;
        std::unique_lock lock(mutex_);
        ++sleepers_;
        awake_.wait(lock, signalled);
        --sleepers_;
    }
}

void IndependentRounds::Signal()
{
    bool sleeping = false;
    {
        // Under the lock the sleepers check their condition: none misses this signal.
        std::lock_guard lock(mutex_);
        signals_.fetch_add(1, std::memory_order_acq_rel);
        sleeping = sleepers_ > 0;
    }
    if (sleeping)
        awake_.notify_all();
}

void IndependentRounds::Fail(std::exception_ptr error)
{
    {
        std::lock_guard lock(mutex_);
        if (!error_)
            error_ = std::move(error);
    }
    failed_.store(true, std::memory_order_release);
    Signal();
}

void IndependentRounds::RethrowFirstError()
{
    if (error_)
        std::rethrow_exception(error_);
}

} // namespace TAVO::IKSolver
