#pragma once
// One batch of RunInBatches: items first … end - 1 of one function, claimed one at a time
// through a shared counter by the launching thread and by pool threads that join it. The
// batch lives on the launcher's stack; the pool publishes it to its threads in an offer slot
// (TaskPool.cpp) and retires it before the launcher returns, so joining costs a few atomic
// operations instead of a queued task object per item.
#include "core/tasks/SpinWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <vector>

namespace TAVO::Tasks::detail {

class BatchState {
public:
    BatchState(int first, int end) : next_(first), first_(first), end_(end), unfinished_(end - first), errors_(static_cast<size_t>(end - first)) {}
    BatchState(const BatchState&) = delete;
    BatchState& operator=(const BatchState&) = delete;

    // Set while the batch is published: decremented when its last item is claimed, so
    // sleeping pool threads know whether any offer still has work.
    void SetClaimableCounter(std::atomic<int>* counter) { claimable_ = counter; }

    // How many items no thread has claimed yet.
    int Unclaimed() const { return std::max(0, end_ - next_.load(std::memory_order_relaxed)); }
    // Runs unclaimed items until none is left; returns how many this thread ran.
    int RunItems()
    {
        int ran = 0;
        for (int i = next_.fetch_add(1, std::memory_order_acq_rel); i < end_; i = next_.fetch_add(1, std::memory_order_acq_rel)) {
            if (i == end_ - 1 && claimable_)
                claimable_->fetch_sub(1, std::memory_order_acq_rel);
            try {
                RunItem(i);
            } catch (...) {
                errors_[static_cast<size_t>(i - first_)] = std::current_exception();
            }
            if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                unfinished_.notify_all();
            ++ran;
        }
        return ran;
    }
    // The launcher: helps with the batch, then waits for the items other threads run. Returns
    // the mean time of the items the launcher ran, in nanoseconds (-1 when it ran none).
    std::int64_t RunAndWait()
    {
        const auto started = std::chrono::steady_clock::now();
        const int ran = RunItems();
        const std::int64_t itemNanos =
            ran > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count() / ran : -1;
        const auto done = [this] { return unfinished_.load(std::memory_order_acquire) == 0; };
        if (SpinUntil(done))
            return itemNanos;
        for (int left = unfinished_.load(std::memory_order_acquire); left != 0; left = unfinished_.load(std::memory_order_acquire))
            unfinished_.wait(left, std::memory_order_acquire);
        return itemNanos;
    }
    // After RunAndWait: rethrows the exception of the lowest failed index.
    void RethrowFirstError()
    {
        for (auto& error : errors_)
            if (error)
                std::rethrow_exception(error);
    }

protected:
    ~BatchState() = default;
    virtual void RunItem(int i) = 0;
    int First() const { return first_; }

private:
    std::atomic<int> next_;
    const int first_;
    const int end_;
    std::atomic<int> unfinished_;
    std::atomic<int>* claimable_ = nullptr;
    std::vector<std::exception_ptr> errors_;
};

template <class R, class Fn>
class Batch final : public BatchState {
public:
    Batch(Fn& fn, int first, int end) : BatchState(first, end), fn_(fn)
    {
        if constexpr (!std::is_void_v<R>)
            values_.resize(static_cast<size_t>(end - first));
    }
    ~Batch() = default;
    // After RunAndWait: the results in index order.
    template <class Out>
    void MoveResultsTo(Out& out)
    {
        for (auto& value : values_)
            out.push_back(std::move(*value));
    }

private:
    void RunItem(int i) override
    {
        if constexpr (std::is_void_v<R>)
            fn_(i);
        else
            values_[static_cast<size_t>(i - First())].emplace(fn_(i));
    }
    Fn& fn_;
    struct NoValues {};
    std::conditional_t<std::is_void_v<R>, NoValues, std::vector<std::optional<R>>> values_;
};

} // namespace TAVO::Tasks::detail
