#pragma once
// Choosing which samples of a motion path become its editable keys: the two ends, every sample
// the path cannot pass near without a key there, and the sharpest corners kept apart by a
// minimum spacing. Plain functions on caller-owned data.
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <set>
#include <vector>

namespace TAVO::Animation {

// Adds sample indices to `keys` (indices already there count as keys throughout):
// 0 and n − 1 (−1 for no samples, which callers skip); every sample farther than
// fittingThres × (mean step) from the path through its neighbours; and, for n >= 3, every
// sample whose curvature exceeds thresPercent × (mean curvature) unless a key lies in its window
// of `gap` indices centred on it (walked in index order, so the first of a close group wins).
// The parameter along the run is the sample index; times are not read. Linear in n.
void SelectKeyIndices(const std::vector<Math::pts<Math::Vec3>>& samples, std::set<int>& keys, double fittingThres,
                      double thresPercent, double gap);

// The orientation samples as Euler angles in degrees (sequence zyx), each angle made
// continuous with the previous sample's by the shortest angle difference, with the samples'
// times: the input on which orientation keys are selected.
std::vector<Math::pts<Math::Vec3>> ContinuousEulerSamples(const std::vector<Math::pts<Math::Quaternion>>& samples);

} // namespace TAVO::Animation
