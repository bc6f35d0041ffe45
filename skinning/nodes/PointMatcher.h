#pragma once
// Finds, for a mesh point, the merged skinning-mesh vertex it became: the lowest-numbered vertex
// closer than 1e-4, found through a grid of 1e-4 cells; a point the merged mesh lost (its repair
// drops points no polygon uses) takes its nearest vertex instead. Read-only after construction,
// so binding tasks share one.
#include "core/math/Vec3.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace TAVO::Skinning {

class PointMatcher {
public:
    explicit PointMatcher(const std::vector<Math::Vec3>& positions);

    // The matching vertex, or -1 when there are no vertices; nearest is set when the match is the
    // nearest vertex rather than one within the match distance.
    int Match(const Math::Vec3& point, bool& nearest) const;

    static constexpr double MatchDistance = 1e-4;

private:
    using Cell = std::array<std::int64_t, 3>;
    struct CellHash {
        std::size_t operator()(const Cell& c) const
        {
            return static_cast<std::size_t>(c[0] * 73856093LL ^ c[1] * 19349663LL ^ c[2] * 83492791LL);
        }
    };
    static Cell CellOf(const Math::Vec3& p);

    const std::vector<Math::Vec3>& Positions;
    std::unordered_map<Cell, std::vector<int>, CellHash> Grid;
};

} // namespace TAVO::Skinning
