/*
 * Picks the keys in two stages: a table of segment costs, filled row by row on the task pool, and
 * a dynamic program over it that adds one segment per level and reads the chosen frames back
 * through stored predecessors. Frame count, row lengths and memory are checked first, because the
 * later stages index the frames without checks of their own. A request that cannot be met ends in
 * an empty result.
 */
#include "ik/unbake/UnbakeKeys.h"

#include "core/tasks/TaskPool.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace TAVO::Common::Utils {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The cost, total and predecessor tables of one selection, and the OpenCL host arrays, stay
// below this; a longer range is refused before anything is allocated.
constexpr std::size_t kUnbakeTableBudget = std::size_t(2) << 30;
// Below this many frames a level's predecessor search is cheaper than waking pool threads.
constexpr int kParallelLevelFrom = 2048;
constexpr int kFramesPerRun = 64;

void WriteNoValidSelection()
{
    std::cerr << "No valid selection (maybe m > n or numerical issue)" << std::endl;
}

} // namespace

bool UnbakeSelectionPossible(const FrameTable& frames, int m)
{
    // The size test comes first because frames[0] is read right after it. A negative m turns into
    // a huge size_t and fails the comparison with the frame count.
    bool usable = frames.size() >= 2 && static_cast<std::size_t>(m) <= frames.size() && !frames[0].empty()
        && UnbakeTablesFit(frames.size(), static_cast<std::size_t>(m));
    for (std::size_t f = 1; usable && f < frames.size(); ++f)
        usable = frames[f].size() == frames[0].size();
    if (!usable)
        WriteNoValidSelection();
    return usable;
}

FrameTable ComputeFrameDerivatives(const FrameTable& frames)
{
    const std::size_t n = frames.size();
    FrameTable v(n);
    if (n < 2)
        return FrameTable(n, std::vector<double>(n ? frames[0].size() : 0, 0.0));
    for (std::size_t f = 0; f < n; ++f) {
        // The indices are clamped at the ends while the divisor stays 2, so the values 0, 2, 6
        // give 1, 3, 2.
        const std::vector<double>& before = frames[f == 0 ? 0 : f - 1];
        const std::vector<double>& after = frames[f + 1 == n ? n - 1 : f + 1];
        v[f].resize(frames[f].size());
        for (std::size_t d = 0; d < frames[f].size(); ++d)
            v[f][d] = (after[d] - before[d]) / 2.0;
    }
    return v;
}

double HermiteSegmentError(const FrameTable& frames, const FrameTable& derivatives, int i, int j)
{
    if (i == j)
        return 0.0;
    const int length = j - i;
    const double l = length;
    const std::vector<double>& p0 = frames[i];
    const std::vector<double>& p1 = frames[j];
    const std::vector<double>& m0 = derivatives[i];
    const std::vector<double>& m1 = derivatives[j];
    // The curve meets both end frames, so neighbouring frames cost 0. For the values 0, 1, 0 with
    // tangents 0.5, 0, -0.5, the segment from 0 to 2 predicts 0.25 in the middle, misses by 0.75
    // and costs 0.5625.
    double sum = 0.0;
    for (int s = 0; s <= length; ++s) {
        const double t = s / l;
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double h00 = 2 * t3 - 3 * t2 + 1;
        const double h10 = t3 - 2 * t2 + t;
        const double h01 = -2 * t3 + 3 * t2;
        const double h11 = t3 - t2;
        const std::vector<double>& actual = frames[i + s];
        for (std::size_t d = 0; d < p0.size(); ++d) {
            // Tangents are per frame; the factor l rescales them to the curve's parameter, which
            // runs from 0 to 1.
            const double predicted = p0[d] * h00 + l * m0[d] * h10 + p1[d] * h01 + l * m1[d] * h11;
            const double diff = actual[d] - predicted;
            sum += diff * diff;
        }
    }
    return sum;
}

bool UnbakeTablesFit(std::size_t n, std::size_t m)
{
    // Past this no table can fit, and the products below cannot overflow.
    if (n > (std::size_t(1) << 24) || m > (std::size_t(1) << 24))
        return false;
    const std::size_t pairs = n * (n + 1) / 2;
    const std::size_t costs = n * n * sizeof(double);
    const std::size_t predecessors = (m + 1) * n * sizeof(int);
    const std::size_t totals = 2 * n * sizeof(double);
    const std::size_t openclArrays = pairs * (2 * sizeof(int) + sizeof(float));
    // The OpenCL arrays count for the processor variant too, so both accept the same ranges. With
    // 100 keys, 10000 frames need about 1.4 GB and fit; 13000 need about 2.4 GB and do not.
    return costs + predecessors + totals + openclArrays <= kUnbakeTableBudget;
}

std::vector<int> SelectUnbakeKeys(const std::vector<double>& costs, int n, int m)
{
    if (m <= 3)
        return {};
    if (m > n) {
        WriteNoValidSelection();
        return {};
    }
    const std::size_t frames = static_cast<std::size_t>(n);
    // Level k holds the least cost of k non-empty segments from frame 0 to frame j; m keys are
    // m − 1 segments, so the path read back from level m − 1 holds exactly m distinct frames.
    const int levels = m - 1;
    std::vector<double> previous(frames, kInfinity);
    std::vector<double> current(frames, kInfinity);
    std::vector<int> from(static_cast<std::size_t>(levels + 1) * frames, -1);
    // Level 1 is row 0 of the cost table. Frame 0 stays infinite, since no non-empty segment ends
    // there.
    for (int j = 1; j < n; ++j) {
        previous[j] = costs[j];
        from[frames + j] = 0;
    }
    for (int k = 2; k <= levels; ++k) {
        std::fill(current.begin(), current.end(), kInfinity);
        int* row = from.data() + static_cast<std::size_t>(k) * frames;
        // Reads only the finished level and writes only its own frame's entries, so the frames of
        // a level can run in any order or at once.
        const auto bestPredecessor = [&](int offset, int) {
            const int j = k + offset;
            double best = kInfinity;
            int bestI = -1;
            // Frame k - 1 is the earliest that k - 1 non-empty segments can reach.
            for (int i = k - 1; i < j; ++i) {
                if (!std::isfinite(previous[i]))
                    continue;
                const double candidate = previous[i] + costs[static_cast<std::size_t>(i) * frames + j];
                // The strict comparison keeps the smallest predecessor on a tie and also rejects a
                // NaN or infinite candidate.
                if (candidate < best) {
                    best = candidate;
                    bestI = i;
                }
            }
            current[j] = best;
            row[j] = bestI;
        };
        const int count = n - k;
        if (count < kParallelLevelFrom) {
            for (int offset = 0; offset < count; ++offset)
                bestPredecessor(offset, 0);
        } else {
            // One frame's search is too short to be claimed alone: runs of frames are.
            const int runs = (count + kFramesPerRun - 1) / kFramesPerRun;
            // 2048 frames give 32 full runs; 2049 give a 33rd run with one frame, hence the cap at
            // count.
            Tasks::TaskPool::Instance().ForEachIndex(runs, [&](int run, int lane) {
                const int last = std::min(count, (run + 1) * kFramesPerRun);
                for (int offset = run * kFramesPerRun; offset < last; ++offset)
                    bestPredecessor(offset, lane);
            });
        }
        previous.swap(current);
    }
    // A finite total means that each predecessor on the way back was set, so the loop below meets
    // no -1.
    if (!std::isfinite(previous[n - 1])) {
        WriteNoValidSelection();
        return {};
    }
    std::vector<int> keys(static_cast<std::size_t>(m));
    int j = n - 1;
    // With m = 4 this fills keys 3, 2 and 1 from levels 3, 2 and 1; level 1 leads back to frame 0.
    for (int k = levels; k >= 1; --k) {
        keys[k] = j;
        j = from[static_cast<std::size_t>(k) * frames + j];
    }
    keys[0] = j;
    return keys;
}

std::vector<int> FindUnbakeKeys(std::vector<std::vector<double>>& frames, int m)
{
    if (m <= 3)
        return {};
    if (!UnbakeSelectionPossible(frames, m))
        return {};
    const int n = static_cast<int>(frames.size());
    const FrameTable derivatives = ComputeFrameDerivatives(frames);
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> costs(size * size, kInfinity);
    Tasks::TaskPool::Instance().RunInBatches(
        n,
        [&](int i) {
            double* row = costs.data() + static_cast<std::size_t>(i) * size;
            for (int j = i; j < n; ++j)
                row[j] = HermiteSegmentError(frames, derivatives, i, j);
        },
        Tasks::BatchItems::Independent);
    return SelectUnbakeKeys(costs, n, m);
}

} // namespace TAVO::Common::Utils
