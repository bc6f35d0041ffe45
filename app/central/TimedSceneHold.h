#pragma once
// GlobalSceneMutex held for one slice of a background job, timed: the longest hold of the job lands
// in the counter the job names, which its benchmark reads. Worker thread; the caller must not hold
// the mutex already.
#include "core/Globals.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace TAVO::Central {

class TimedSceneHold {
public:
    explicit TimedSceneHold(std::atomic<std::int64_t>& longestNanos_)
        : lock(GlobalSceneMutex), longestNanos(longestNanos_), start(std::chrono::steady_clock::now())
    {
    }
    TimedSceneHold(const TimedSceneHold&) = delete;
    TimedSceneHold& operator=(const TimedSceneHold&) = delete;
    ~TimedSceneHold()
    {
        const std::int64_t held =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        std::int64_t longest = longestNanos.load(std::memory_order_relaxed);
        while (held > longest && !longestNanos.compare_exchange_weak(longest, held, std::memory_order_relaxed)) {
        }
    }

private:
    std::scoped_lock<SceneMutex> lock; // the scene mutex's own lock, so that it knows it is held here
    std::atomic<std::int64_t>& longestNanos;
    std::chrono::steady_clock::time_point start;
};

} // namespace TAVO::Central
