#pragma once
// Short busy waits for the task pool. Putting a thread to sleep and waking it again costs
// tens of microseconds on some machines (virtual ones especially), more than many tasks
// take; a thread that expects work or a result within microseconds spins a moment first.
#include <chrono>
#include <thread>
#include <utility>

namespace TAVO::Tasks::detail {

// How long a waiter spins for the items of its own open batch (or a task already running)
// before it sleeps: a thread that waits for a result within microseconds spins a moment.
inline constexpr std::chrono::microseconds kSpinBeforeSleep{200};
// How long one pool thread lingers for more work once no batch is open: the next batch of a
// burst (a loop launching batch after batch) then needs no wake. Longer lingering costs a
// core for the gaps between bursts; bench_core_tasks and the drag step of bench_ik_handler
// (its process CPU time against wall time) show the balance.
inline constexpr std::chrono::microseconds kLingerBeforeSleep{30};
// How long threads woken ahead of a batch (TaskPool::WakeAhead) look for it before they sleep
// again: longer than the serial work its launchers do first (the ghost update's read of the
// graph takes about 0.2 ms), short against the work the batch brings.
inline constexpr std::chrono::microseconds kWakeAheadSpin{1000};
// How much work a batch must leave its launcher (its items but one, at the cost its call site's
// items took lately) to be offered to pool threads: a woken thread arrives tens of microseconds
// later and costs CPU time to wake and to put back to sleep, a spinning one joined by the
// launcher's own batches spins on, and one preempted with an item holds the launcher up; below
// this the launcher is done first. The drag step of bench_ik_handler (its 65 joints are read
// in such batches; its process CPU time against wall time) shows the balance.
inline constexpr std::chrono::microseconds kWakePaysFrom{20};
// How long a wake may take before the launcher that still waits for its thread takes it as lost
// and wakes another: far above the usual wake latency (a few to tens of microseconds), far below
// the milliseconds a woken thread of a virtual machine now and then waits for its core.
inline constexpr std::chrono::microseconds kWakeOverdue{100};

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until done() is true or budget has passed without stillBusy() answering true at
// one of the clock checks; returns done()'s last answer. With yielding, the thread offers its
// core at every clock check: for spinning that is only a bet (threads woken ahead of a batch),
// which must not keep the threads of a loaded machine from their cores.
template <class Done, class StillBusy>
bool SpinUntil(Done&& done, StillBusy&& stillBusy, std::chrono::microseconds budget = kSpinBeforeSleep, bool yielding = false)
{
    if (done())
        return true;
    auto until = std::chrono::steady_clock::now() + budget;
    for (unsigned spins = 1;; ++spins) {
        CpuRelax();
        if (done())
            return true;
        // The clock is read only now and then: a pause is far cheaper than a clock read.
        if (spins % 64 != 0)
            continue;
        if (yielding)
            std::this_thread::yield();
        const auto now = std::chrono::steady_clock::now();
        if (stillBusy())
            until = now + budget;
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
