#pragma once
// The pool behind every asynchronous task of the program: a fixed set of threads
// and the batch helper that starts tasks in batches of HardwareThreadCount.
#include "core/tasks/TaskHandle.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace TAVO::Tasks {

class TaskPool {
public:
    // The process-wide pool, with HardwareThreadCount threads.
    static TaskPool& Instance();

    explicit TaskPool(int threadCount);
    ~TaskPool(); // runs what is still queued, then joins its threads
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    int ThreadCount() const { return static_cast<int>(threads_.size()); }

    // Queues fn() on the pool.
    template <class Fn>
    TaskHandle<std::invoke_result_t<Fn&>> Submit(Fn fn)
    {
        using R = std::invoke_result_t<Fn&>;
        auto task = std::make_shared<detail::Task<R, Fn>>(std::move(fn));
        std::shared_ptr<detail::TaskState> queued = task;
        Enqueue({&queued, 1});
        return TaskHandle<R>(std::move(task));
    }

    // Runs fn(0) … fn(count - 1) in batches of ThreadCount() tasks; each batch is
    // finished before the next starts. Returns the results in index order (nothing
    // when fn returns void). When tasks throw, the batch is still finished, no
    // later batch starts, and the exception of the lowest index is rethrown here.
    // May be called from inside a pool task: the caller runs its own queued tasks.
    template <class Fn>
    auto RunInBatches(int count, Fn&& fn)
    {
        using R = std::invoke_result_t<Fn&, int>;
        std::conditional_t<std::is_void_v<R>, std::monostate, std::vector<R>> results;
        if constexpr (!std::is_void_v<R>)
            results.reserve(std::max(count, 0));
        auto call = [&fn](int i) { return [&fn, i] { return fn(i); }; };
        using BatchTask = detail::Task<R, decltype(call(0))>;
        std::vector<TaskHandle<R>> batch;
        std::vector<std::shared_ptr<detail::TaskState>> queued;
        for (int first = 0; first < count; first += ThreadCount()) {
            const int end = std::min(count, first + ThreadCount());
            batch.clear();
            queued.clear();
            for (int i = first; i < end; ++i) {
                auto task = std::make_shared<BatchTask>(call(i));
                queued.push_back(task);
                batch.emplace_back(std::move(task));
            }
            Enqueue(queued);
            // Work on the batch instead of only waiting: from its end, while pool threads take it from the front.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                it->RunHereIfQueued();
            std::exception_ptr error;
            for (auto& handle : batch) {
                try {
                    if constexpr (std::is_void_v<R>)
                        handle.get();
                    else
                        results.push_back(handle.get());
                } catch (...) {
                    if (!error)
                        error = std::current_exception();
                }
            }
            if (error)
                std::rethrow_exception(error);
        }
        if constexpr (!std::is_void_v<R>)
            return results;
    }

private:
    void Enqueue(std::span<const std::shared_ptr<detail::TaskState>> tasks);
    void WorkerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<detail::TaskState>> queue_;
    int idleThreads_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// RunInBatches on the process-wide pool.
template <class Fn>
auto RunInBatches(int count, Fn&& fn)
{
    return TaskPool::Instance().RunInBatches(count, std::forward<Fn>(fn));
}

} // namespace TAVO::Tasks
