#pragma once
// The word the task pool's idle threads sleep on. Waking n of them is one system call, where a
// condition variable takes one notify per thread: on virtual machines each call costs its caller
// tens of microseconds, so a thread that wakes seven others one by one starts the last of them
// after most short batches are over.
#include <atomic>
#include <climits>
#include <cstdint>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace TAVO::Tasks::detail {

class SleepWord {
public:
    // The value to pass to Sleep; read it under the lock that orders the sleeper's last check
    // of its condition with the wakers' changes.
    std::uint32_t Current() const { return word_.load(std::memory_order_acquire); }

    // Sleeps while the word still holds seen (returns at once when it changed since); may also
    // return spuriously: the caller checks its condition again.
    void Sleep(std::uint32_t seen)
    {
#if defined(__linux__)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
        word_.wait(seen, std::memory_order_acquire);
#endif
    }

    // Changes the word, so that a thread that read it before and has not slept yet does not
    // sleep; call under the same lock as the sleepers' reads.
    void Advance() { word_.fetch_add(1, std::memory_order_acq_rel); }

    // Wakes up to count threads sleeping on the word (every one for INT_MAX), in one call.
    void Wake(int count)
    {
        if (count <= 0)
            return;
#if defined(__linux__)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
#else
        // No call wakes a chosen number elsewhere: the threads without a reason to stay awake
        // sleep again.
        word_.notify_all();
#endif
    }

private:
    std::atomic<std::uint32_t> word_{0};
};

} // namespace TAVO::Tasks::detail
