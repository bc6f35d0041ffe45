// Placing and fitting the keys of a drawn stroke.
#include "core/animation/SketchKeyPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TAVO::Math;
using TAVO::Animation::FitSketchKeys;
using TAVO::Animation::MakeStrokeKey;
using TAVO::Animation::PlaceSketchKeys;

namespace {

std::vector<Vec3> StraightStroke(int n)
{
    std::vector<Vec3> p;
    for (int i = 0; i < n; ++i)
        p.push_back(Vec3(0, 0.5 * i, 0));
    return p;
}

// A zig-zag with a sharp turn every `period` points.
std::vector<Vec3> ZigZag(int n, int period)
{
    std::vector<Vec3> p;
    double y = 0.0, dy = 1.0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i % period == 0)
            dy = -dy;
        y += dy;
        p.push_back(Vec3(i, y, 0));
    }
    return p;
}

} // namespace

TEST(SketchKeyPlacement, StraightStrokeGivesTwoKeys)
{
    for (int n : {4, 10, 100}) {
        SCOPED_TRACE(n);
        const auto stroke = StraightStroke(n);
        const auto keys = PlaceSketchKeys(stroke, 30.0);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].knot, 0.0);
        EXPECT_EQ(keys[1].knot, n - 1.0);
        EXPECT_TRUE(keys[0].value.Equals(stroke[0]));
        EXPECT_TRUE(keys[1].value.Equals(stroke[n - 2])); // the end of the fitted run
    }
}

TEST(SketchKeyPlacement, TooShortStrokesGiveNoKeys)
{
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(PlaceSketchKeys(StraightStroke(n), 30.0).empty());
    }
    EXPECT_EQ(PlaceSketchKeys(StraightStroke(3), 30.0).size(), 2u);
}

TEST(SketchKeyPlacement, SpacingKeepsKeysApart)
{
    const auto stroke = ZigZag(200, 7);
    const auto spaced = PlaceSketchKeys(stroke, 30.0);
    ASSERT_GT(spaced.size(), 2u);
    for (size_t i = 1; i < spaced.size(); ++i)
        EXPECT_GE(spaced[i].knot - spaced[i - 1].knot, 15.0);
    // No spacing: every corner becomes a key, and the ends come twice.
    const auto dense = PlaceSketchKeys(stroke, 0.0);
    EXPECT_GT(dense.size(), spaced.size());
    EXPECT_EQ(dense[0].knot, dense[1].knot);
}

TEST(SketchKeyPlacement, ShortRunsAreStraightSpansAndBadIndicesAreRefused)
{
    const auto stroke = ZigZag(10, 3);
    std::vector<ControlPoint<Vec3>> keys{MakeStrokeKey(stroke, 0), MakeStrokeKey(stroke, 2), MakeStrokeKey(stroke, 9)};
    ASSERT_TRUE(FitSketchKeys(stroke, 10, keys));
    EXPECT_TRUE(keys[0].tanOut.Equals(stroke[0]));
    EXPECT_TRUE(keys[1].tanIn.Equals(stroke[2]));
    EXPECT_TRUE(keys[0].tanIn.Equals(keys[0].value)); // was at the origin
    // Key 1 starts a run of 7 points: fitted, ending on the point before key 2.
    EXPECT_TRUE(keys[1].value.Equals(stroke[2]));
    EXPECT_TRUE(keys[2].value.Equals(stroke[8]));

    std::vector<ControlPoint<Vec3>> bad{MakeStrokeKey(stroke, 0), MakeStrokeKey(stroke, 9)};
    bad[1].index = 10;
    const Vec3 before = bad[1].value;
    EXPECT_FALSE(FitSketchKeys(stroke, 10, bad));
    EXPECT_TRUE(bad[1].value.Equals(before));
}
