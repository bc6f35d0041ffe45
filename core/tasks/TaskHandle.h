#pragma once
// A task of the pool and the future-like handle its launcher waits on.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace TAVO::Tasks {
namespace detail {

class SleepWord;

// Whoever claims a queued task first runs it: a pool thread, or the thread that
// waits for it. A waiter that claims its own still-queued task runs it itself, so
// tasks that wait on tasks they launched never wait for a free pool thread.
class TaskState {
public:
    virtual ~TaskState() = default;
    bool TryClaim();
    void RunClaimed();
    // Runs the task here when no thread has started it, otherwise blocks until it is done.
    void RunOrWait();
    bool IsDone() const { return state_.load(std::memory_order_acquire) == kDone; }
    // A waiter that sleeps on word rather than on the task (it also waits for batches to join)
    // is woken through it when the task ends. Set before the waiter's last check of IsDone.
    void WakeOnDone(SleepWord* word) { doneWaker_.store(word); }

protected:
    // Moves the exception out, so that only the waiter holds it afterwards.
    void RethrowIfFailed();

private:
    virtual void Execute() = 0;

    enum : int { kQueued, kRunning, kDone };
    std::atomic<int> state_{kQueued};
    std::atomic<SleepWord*> doneWaker_{nullptr};
    std::exception_ptr error_;
};

template <class R>
class TaskResult : public TaskState {
public:
    R Take()
    {
        RunOrWait();
        RethrowIfFailed();
        if constexpr (!std::is_void_v<R>)
            return std::move(*value_);
    }

protected:
    struct NoValue {};
    std::conditional_t<std::is_void_v<R>, NoValue, std::optional<R>> value_;
};

template <class R, class Fn>
class Task final : public TaskResult<R> {
public:
    explicit Task(Fn fn) : fn_(std::move(fn)) {}

private:
    void Execute() override
    {
        if constexpr (std::is_void_v<R>)
            (*fn_)();
        else
            this->value_.emplace((*fn_)());
        fn_.reset(); // release what the task captured as soon as it is done
    }
    std::optional<Fn> fn_;
};

} // namespace detail

// Result of one task launched on the pool. get() gives the result once, or throws
// the exception the task threw. Waiting on a task that has not started runs it
// on the waiting thread.
template <class R>
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskResult<R>> task) : task_(std::move(task)) {}

    bool valid() const { return task_ != nullptr; }
    // Runs the task on this thread when no thread has started it yet.
    void RunHereIfQueued()
    {
        if (task_ && task_->TryClaim())
            task_->RunClaimed();
    }
    // Whether the task has finished (get() then returns at once). Precondition: valid().
    bool ready() const { return task_->IsDone(); }
    // Precondition: valid().
    detail::TaskState& State() const { return *task_; }
    // Precondition: valid(). Leaves the handle invalid.
    R get()
    {
        auto task = std::move(task_);
        return task->Take();
    }

private:
    std::shared_ptr<detail::TaskResult<R>> task_;
};

} // namespace TAVO::Tasks
