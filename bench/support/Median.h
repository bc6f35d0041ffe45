#pragma once
// The median of a benchmark's per-iteration figures: on a shared machine a slow spell moves the mean
// of a pair's figures, the median much less.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace TAVO::Bench {

// The median of values (which it reorders); 0 for none.
inline double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace TAVO::Bench
