#pragma once
// Per-vertex joint weights: four records per vertex, in vertex order.
#include <cstdint>
#include <vector>

namespace TAVO::SceneObj {

struct WeightRecord {
    int32_t jointIndex = 0;
    float weight = 0.0f;

    friend bool operator==(const WeightRecord& a, const WeightRecord& b) { return a.jointIndex == b.jointIndex && a.weight == b.weight; }
};

using WeightInfo = std::vector<WeightRecord>;

} // namespace TAVO::SceneObj
