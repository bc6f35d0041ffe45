#pragma once
// Short busy waits for the task pool. Putting a thread to sleep and waking it again costs
// tens of microseconds on some machines (virtual ones especially), more than many tasks
// take; a thread that expects work or a result within microseconds spins a moment first.
#include <chrono>
#include <utility>

namespace TAVO::Tasks::detail {

// How long a pool thread or a waiter spins before it sleeps: long enough to bridge the
// serial gaps between the batches of one solve, short enough to cost nothing noticeable
// when no more work comes.
inline constexpr std::chrono::microseconds kSpinBeforeSleep{200};

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until done() is true or kSpinBeforeSleep has passed without stillBusy() answering
// true at one of the clock checks; returns done()'s last answer.
template <class Done, class StillBusy>
bool SpinUntil(Done&& done, StillBusy&& stillBusy)
{
    if (done())
        return true;
    auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (unsigned spins = 1;; ++spins) {
        CpuRelax();
        if (done())
            return true;
        // The clock is read only now and then: a pause is far cheaper than a clock read.
        if (spins % 64 != 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (stillBusy())
            until = now + kSpinBeforeSleep;
        else if (now >= until)
            return false;
    }
}

template <class Done>
bool SpinUntil(Done&& done)
{
    return SpinUntil(std::forward<Done>(done), [] { return false; });
}

} // namespace TAVO::Tasks::detail
