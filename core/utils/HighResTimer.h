#pragma once
// Stopwatch for the "Time taken" lines of the solvers, importers and painters.
#include <cstdint>

namespace TAVO::Common {

// Counts ticks of std::chrono::steady_clock, whose frequency is never 0.
// Call Start before Elapsed.
class HighResTimer {
public:
    HighResTimer();
    void Start();
    void Stop();
    // Takes the stop reading and returns stop − start in nanoseconds (unit 1),
    // microseconds (2), milliseconds (3) or seconds (any other unit); 0 when the
    // clock has not advanced.
    double Elapsed(int unit);

    std::int64_t frequency = 0; // ticks per second
    std::int64_t start = 0;
    std::int64_t stop = 0;
};

} // namespace TAVO::Common
