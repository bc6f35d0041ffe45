// The key selection of pose un-baking, checked against an exhaustive search over every key
// subset for short frame runs, and its refusals.
#include "ik/unbake/UnbakeKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace TAVO::Common::Utils;

namespace {

// A few channels of smooth motion with sharp turns, so the best selection is usually unique.
FrameTable MotionFrames(int n, int d, int seed)
{
    FrameTable frames(n, std::vector<double>(d));
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < d; ++k) {
            const double t = f + 0.37 * seed;
            frames[f][k] = std::sin(0.9 * t + k) * (1 + k) + ((f * (seed + 3) + k) % 5 == 0 ? 1.7 : 0.0) + 0.05 * f * f;
        }
    return frames;
}

double SelectionCost(const FrameTable& frames, const std::vector<int>& keys)
{
    const FrameTable v = ComputeFrameDerivatives(frames);
    double sum = 0;
    for (std::size_t q = 0; q + 1 < keys.size(); ++q)
        sum += HermiteSegmentError(frames, v, keys[q], keys[q + 1]);
    return sum;
}

struct Best {
    double cost = std::numeric_limits<double>::infinity();
    std::vector<int> keys;
    int ties = 0; // selections within the comparison tolerance of the best
};

// Every m-subset of 0 … n − 1 holding 0 and n − 1.
Best BruteForce(const FrameTable& frames, int m)
{
    const int n = static_cast<int>(frames.size());
    Best best;
    std::vector<double> costs;
    std::vector<int> keys{0};
    std::function<void(int)> walk = [&](int next) {
        if (static_cast<int>(keys.size()) == m - 1) {
            keys.push_back(n - 1);
            const double c = SelectionCost(frames, keys);
            costs.push_back(c);
            if (c < best.cost) {
                best.cost = c;
                best.keys = keys;
            }
            keys.pop_back();
            return;
        }
        for (int f = next; f < n - 1; ++f) {
            keys.push_back(f);
            walk(f + 1);
            keys.pop_back();
        }
    };
    walk(1);
    for (double c : costs)
        best.ties += std::abs(c - best.cost) <= 1e-9 * (1 + best.cost);
    return best;
}

} // namespace

TEST(UnbakeKeysTest, SelectionEqualsTheBestOfEveryKeySubset)
{
    int uniqueCompared = 0;
    for (int n : {5, 7, 9, 12})
        for (int d : {1, 3})
            for (int m = 4; m <= n; ++m) {
                FrameTable frames = MotionFrames(n, d, n + m);
                const std::vector<int> keys = FindUnbakeKeys(frames, m);
                const Best best = BruteForce(frames, m);
                ASSERT_EQ(keys.size(), static_cast<std::size_t>(m)) << "n " << n << " m " << m;
                EXPECT_EQ(keys.front(), 0);
                EXPECT_EQ(keys.back(), n - 1);
                for (std::size_t q = 1; q < keys.size(); ++q)
                    EXPECT_LT(keys[q - 1], keys[q]);
                EXPECT_NEAR(SelectionCost(frames, keys), best.cost, 1e-9 * (1 + best.cost)) << "n " << n << " m " << m;
                if (best.ties == 1) {
                    EXPECT_EQ(keys, best.keys) << "n " << n << " m " << m;
                    ++uniqueCompared;
                }
            }
    EXPECT_GT(uniqueCompared, 10);
}

TEST(UnbakeKeysTest, ShortRequestsAndImpossibleTablesGiveNoSelection)
{
    FrameTable frames = MotionFrames(10, 2, 1);
    for (int m : {-1, 0, 3}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(FindUnbakeKeys(frames, m).empty()) << m;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << m;
    }
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FindUnbakeKeys(frames, 11).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No valid selection (maybe m > n or numerical issue)\n");

    FrameTable five = MotionFrames(5, 1, 2);
    const std::vector<int> keys = FindUnbakeKeys(five, 4);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 4);
    FrameTable all = MotionFrames(6, 1, 2);
    EXPECT_EQ(FindUnbakeKeys(all, 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // n² costs in 32-bit ints overflow from 46,341 frames; such a range is refused before any
    // table is allocated.
    EXPECT_TRUE(UnbakeTablesFit(3000, 2700));
    EXPECT_FALSE(UnbakeTablesFit(46341, 4));
    EXPECT_FALSE(UnbakeTablesFit(std::size_t(1) << 40, 4));
    FrameTable huge(46341, std::vector<double>(1, 0.0));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FindUnbakeKeys(huge, 100).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No valid selection (maybe m > n or numerical issue)\n");

    FrameTable ragged = MotionFrames(8, 2, 3);
    ragged[4].pop_back();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FindUnbakeKeys(ragged, 4).empty());
    testing::internal::GetCapturedStderr();
}

TEST(UnbakeKeysTest, NaNFramesAndFlatOrLinearMotion)
{
    // A NaN poisons every segment across it: no finite total, no selection.
    FrameTable poisoned = MotionFrames(9, 2, 4);
    poisoned[4][1] = std::nan("");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FindUnbakeKeys(poisoned, 5).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No valid selection (maybe m > n or numerical issue)\n");

    // Equal frames cost nothing anywhere; ties go to the smallest predecessor.
    FrameTable flat(8, std::vector<double>{2.0, -1.0});
    EXPECT_EQ(FindUnbakeKeys(flat, 4), (std::vector<int>{0, 1, 2, 7}));

    // Linear motion: exact on inner segments; the halved end tangents make the ends cost.
    FrameTable line(8);
    for (int f = 0; f < 8; ++f)
        line[f] = {0.5 * f, 3.0 - f};
    const FrameTable v = ComputeFrameDerivatives(line);
    EXPECT_DOUBLE_EQ(v[0][0], 0.25);
    EXPECT_DOUBLE_EQ(v[3][0], 0.5);
    EXPECT_DOUBLE_EQ(v[7][1], -0.5);
    EXPECT_NEAR(HermiteSegmentError(line, v, 1, 6), 0.0, 1e-24);
    EXPECT_GT(HermiteSegmentError(line, v, 0, 6), 1e-6);
    EXPECT_GT(HermiteSegmentError(line, v, 1, 7), 1e-6);
    EXPECT_EQ(HermiteSegmentError(line, v, 3, 3), 0.0);
}

TEST(UnbakeKeysTest, LongRunsMatchASerialSelection)
{
    // Past a couple of thousand frames each level's search runs on the pool; the result must be
    // the one a plain serial search gives over the same costs.
    const int n = 2200;
    const int m = 12;
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> costs(std::size_t(n) * n, inf);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            costs[std::size_t(i) * n + j] = i == j ? 0.0 : (j - i) * (j - i) * 1e-3 + unit(rng);
    const std::vector<int> keys = SelectUnbakeKeys(costs, n, m);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(m));

    std::vector<double> total(n, inf);
    std::vector<double> next(n, inf);
    std::vector<std::vector<int>> from(m, std::vector<int>(n, -1));
    total[0] = 0;
    for (int k = 1; k < m; ++k) {
        std::fill(next.begin(), next.end(), inf);
        for (int j = k; j < n; ++j)
            for (int i = k - 1; i < j; ++i)
                if (const double c = total[i] + costs[std::size_t(i) * n + j]; c < next[j]) {
                    next[j] = c;
                    from[k][j] = i;
                }
        total.swap(next);
    }
    std::vector<int> expected(m);
    for (int k = m - 1, j = n - 1; k >= 0; j = from[k][j], --k)
        expected[k] = j;
    EXPECT_EQ(keys, expected);
}
