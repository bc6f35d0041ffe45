/*
 * Buckets the vertex positions into cubes as wide as the match distance, then answers a query from
 * the cubes around the point and falls back to a scan of all positions when they hold no match.
 * Construction fills the grid and Match only reads it.
 */
#include "skinning/nodes/PointMatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAVO::Skinning {

// Keeps a reference to positions, not a copy: the vector must outlive the matcher and stay
// unchanged.
PointMatcher::PointMatcher(const std::vector<Math::Vec3>& positions) : Positions(positions)
{
    Grid.reserve(positions.size());
    for (std::size_t j = 0; j < positions.size(); ++j)
        Grid[CellOf(positions[j])].push_back(static_cast<int>(j));
}

PointMatcher::Cell PointMatcher::CellOf(const Math::Vec3& p)
{
    auto cell = [](double v) {
        const double c = std::floor(v / MatchDistance);
        // Points beyond the range of the grid share its edge cells; the distance test still decides.
        return static_cast<std::int64_t>(std::clamp(c, -4e18, 4e18));
    };
    return {cell(p.x), cell(p.y), cell(p.z)};
}

int PointMatcher::Match(const Math::Vec3& point, bool& nearest) const
{
    nearest = false;
    if (Positions.empty())
        return -1;
    const Cell centre = CellOf(point);
    int best = -1;
    // Two points closer than one cell width are at most one cell apart on each axis, so 27 cells
    // suffice. For example, x = 0.00025 lies in cell 2, and a vertex at 0.00031 in cell 3 is still
    // found.
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto it = Grid.find({centre[0] + dx, centre[1] + dy, centre[2] + dz});
                if (it == Grid.end())
                    continue;
                for (const int j : it->second) {
                    if ((best < 0 || j < best) && point.Subtract(Positions[static_cast<std::size_t>(j)]).Length() < MatchDistance)
                        best = j;
                }
            }
        }
    }
    if (best >= 0)
        return best;
    nearest = true;
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < Positions.size(); ++j) {
        const double d = point.Subtract(Positions[j]).LengthSquared();
        if (d < closest) {
            closest = d;
            best = static_cast<int>(j);
        }
    }
    return best < 0 ? 0 : best;
}

} // namespace TAVO::Skinning
