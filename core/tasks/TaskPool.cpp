#include "core/tasks/TaskPool.h"

#include "core/Globals.h"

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
    state_.store(kDone, std::memory_order_release);
    state_.notify_all();
}

void TaskState::RunOrWait()
{
    if (TryClaim()) {
        RunClaimed();
        return;
    }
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

TaskPool::TaskPool(int threadCount)
{
    // HardwareThreadCount can still read 0 when another static initialiser gets here first.
    const int count = std::max(1, threadCount);
    threads_.reserve(count);
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this] { WorkerLoop(); });
}

TaskPool::~TaskPool()
{
    {
        std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void TaskPool::Enqueue(std::span<const std::shared_ptr<detail::TaskState>> tasks)
{
    int wakeCount = 0;
    {
        std::scoped_lock lock(mutex_);
        queue_.insert(queue_.end(), tasks.begin(), tasks.end());
        wakeCount = std::min(idleThreads_, static_cast<int>(tasks.size()));
    }
    for (int i = 0; i < wakeCount; ++i)
        wake_.notify_one();
}

void TaskPool::WorkerLoop()
{
    for (;;) {
        std::shared_ptr<detail::TaskState> task;
        {
            std::unique_lock lock(mutex_);
            ++idleThreads_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idleThreads_;
            if (queue_.empty())
                return; // stopping, and nothing left to run
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // A waiter may have claimed and run it already.
        if (task->TryClaim())
            task->RunClaimed();
    }
}

} // namespace TAVO::Tasks
