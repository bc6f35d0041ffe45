#pragma once
// The indices of one TaskPool::ForEachIndexNearby call, cut into runs of neighbours, claimed one at
// a time through a counter per run by the launcher and by the pool threads that come to help. It
// lives on the heap, shared by the launcher and the helpers' queued tasks: a helper that comes
// after the last index was claimed only finds every run used up, even when the launcher has
// returned already. The launcher waits for the indices others have claimed to be done, never
// for a helper that has not come yet.
#include "core/tasks/SpinWait.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace TAVO::Tasks::detail {

class SharedRuns {
public:
    // count indices in runs runs of neighbours; index(fn, i) runs item i of fn. fn is called
    // only for claimed indices, so it need only outlive the launcher's wait.
    SharedRuns(int count, int runs, void (*index)(void*, int), void* fn)
        : cut_(static_cast<size_t>(std::max(runs, 1))), count_(std::max(count, 0)), index_(index), fn_(fn)
    {
        const long n = static_cast<long>(cut_.size());
        for (long r = 0; r < n; ++r) {
            cut_[static_cast<size_t>(r)].next.store(static_cast<int>(count_ * r / n), std::memory_order_relaxed);
            cut_[static_cast<size_t>(r)].end = static_cast<int>(count_ * (r + 1) / n);
        }
    }
    SharedRuns(const SharedRuns&) = delete;
    SharedRuns& operator=(const SharedRuns&) = delete;

    int Runs() const { return static_cast<int>(cut_.size()); }

    // Claims and runs indices, those of run own first (they stay in one thread's cache), then
    // those left in the other runs; returns how many this thread ran. An index that throws counts
    // as done; the first exception is kept for the launcher.
    int Work(int own)
    {
        int ran = 0;
        const int runs = Runs();
        for (int k = 0; k < runs; ++k) {
            Run& run = cut_[static_cast<size_t>((own + k) % runs)];
            for (int i = run.next.fetch_add(1, std::memory_order_relaxed); i < run.end; i = run.next.fetch_add(1, std::memory_order_relaxed)) {
                try {
                    index_(fn_, i);
                } catch (...) {
                    std::scoped_lock lock(errorMutex_);
                    if (!error_)
                        error_ = std::current_exception();
                }
                ++ran;
                if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_)
                    done_.notify_all();
            }
        }
        return ran;
    }

    // The launcher, after its own Work: waits until every index is done, then rethrows the
    // first exception an index threw.
    void WaitAndRethrow()
    {
        const auto finished = [this] { return done_.load(std::memory_order_acquire) == count_; };
        if (!SpinUntil(finished))
            for (int done = done_.load(std::memory_order_acquire); done != count_; done = done_.load(std::memory_order_acquire))
                done_.wait(done, std::memory_order_acquire);
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    struct alignas(64) Run {
        std::atomic<int> next{0};
        int end = 0;
    };
    std::vector<Run> cut_;
    alignas(64) std::atomic<int> done_{0};
    const int count_;
    void (*const index_)(void*, int);
    void* const fn_;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

} // namespace TAVO::Tasks::detail
