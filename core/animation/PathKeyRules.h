#pragma once
// Two rules shared by the key choosers of motion paths and sketched strokes: the discrete
// curvature at a sample, and the window of indices that keeps corner keys apart.
#include "core/math/Vec3.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Animation {

// |d1 × d2| / |d1|³ with d1 the step into the sample and d2 the second difference; 0 where the
// step into the sample has no length.
inline double PathCurvature(const Math::Vec3& before, const Math::Vec3& at, const Math::Vec3& after)
{
    const Math::Vec3 d1 = at.Subtract(before);
    const Math::Vec3 d2 = after.Subtract(at.Scale(2.0)).Add(before);
    const double lengthSquared = d1.LengthSquared();
    const double denominator = std::sqrt(lengthSquared * lengthSquared * lengthSquared);
    return denominator != 0.0 ? d1.Cross(d2).Length() / denominator : 0.0;
}

// The window of sample i: the indices trunc(i + j − gap / 2) for j = 0, 1, ... below gap, one
// contiguous range, of which only those from 0 count. False when nothing of it counts (gap <= 0
// or NaN included); else [from, to], clamped to the count n so that a huge gap stays cheap.
inline bool KeyWindowRange(int i, double gap, int n, int& from, int& to)
{
    if (!(gap > 0.0))
        return false;
    const double lastJ = std::ceil(gap) - 1.0;
    const double low = std::clamp(std::trunc(i - gap * 0.5), -1.0, static_cast<double>(n));
    const double high = std::clamp(std::trunc(i + lastJ - gap * 0.5), -1.0, static_cast<double>(n));
    from = std::max(0, static_cast<int>(low));
    to = static_cast<int>(high);
    return from <= to;
}

} // namespace TAVO::Animation
