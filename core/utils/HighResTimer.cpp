/*
 * Measures elapsed time as the difference of two raw clock readings, scaled by the tick rate.
 */
#include "core/utils/HighResTimer.h"

#include <chrono>

namespace TAVO::Common {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Now() { return Clock::now().time_since_epoch().count(); }

} // namespace

HighResTimer::HighResTimer() : frequency(Clock::period::den / Clock::period::num) {}

void HighResTimer::Start() { start = Now(); }

void HighResTimer::Stop() { stop = Now(); }

double HighResTimer::Elapsed(int unit)
{
    // Overwrites any earlier stop reading, so repeated calls measure ever longer spans from the
    // same start.
    Stop();
    const std::int64_t ticks = stop - start;
    if (ticks <= 0 || frequency <= 0)
        return 0.0;
    // 1500 ticks at 1e9 per second in unit 2 give 1.5.
    const double scale = unit == 1 ? 1e9 : unit == 2 ? 1e6 : unit == 3 ? 1e3 : 1.0;
    return static_cast<double>(ticks) * scale / static_cast<double>(frequency);
}

} // namespace TAVO::Common
