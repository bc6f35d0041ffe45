// The stroke object of sketch posing: curvatures as points arrive, and its archive.
#include "core/objectmodel/sketch/SketchSpline.h"

#include "core/archive/ObjectArchive.h"
#include "core/archive/ObjectRegistry.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace TAVO;
using Math::Vec3;

// A stroke of n points has n - 2 curvatures, one for each point with a neighbour on both sides, so
// two points give none.
TEST(SketchSpline, CurvatureAtEachInteriorPoint)
{
    struct Case {
        const char* Name;
        std::vector<Vec3> Points;
        std::vector<double> Curvatures;
    };
    // In "a fourth adds a value" the bend at (2, 0, 0) has d1 = (1, 0, 0) and d2 = (-1, 1, 0),
    // which gives 1 / 1 = 1. In the last two cases d1 is zero, where the formula alone would give
    // 0 / 0; the value expected there is 0.
    const Case cases[] = {
        {"two points", {Vec3(0, 0, 0), Vec3(1, 0, 0)}, {}},
        {"three on a line", {Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(3, 3, 0)}, {0.0}},
        {"a fourth adds a value", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0)}, {0.0, 1.0}},
        // |d1 x d2| / |d1|^3 with d1 = (2, 0, 0), d2 = (-2, 1, 0).
        {"a bend", {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0)}, {0.25}},
        {"a repeated point", {Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(2, 5, 0)}, {0.0}},
        {"all at one place", {Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(1, 1, 1)}, {0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sketch::SketchSpline spline("Stroke");
        spline.SetPoints(c.Points);
        // The loop below indexes Curvature by the expected count, so a wrong size has to end the
        // test here.
        ASSERT_EQ(spline.Curvature.size(), c.Curvatures.size());
        for (size_t i = 0; i < c.Curvatures.size(); ++i) {
            EXPECT_TRUE(std::isfinite(spline.Curvature[i]));
            EXPECT_NEAR(spline.Curvature[i], c.Curvatures[i], 1e-12);
        }
    }
}

TEST(SketchSpline, NewStrokeReplacesPointsAndCurvatures)
{
    Sketch::SketchSpline spline("Stroke");
    spline.SetPoints({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0), Vec3(3, 1, 0)});
    // The second stroke is shorter than the first, so points or curvatures left over from the
    // first would show in the sizes.
    spline.SetPoints({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0)});
    EXPECT_EQ(spline.GetPoints().size(), 3u);
    EXPECT_EQ(spline.Curvature, std::vector<double>{0.0});
    spline.AddPoint(Vec3(2, 1, 0));
    EXPECT_EQ(spline.Curvature.size(), 2u);

    // Set before Clear, so that a Clear which also reset the flag would be noticed.
    spline.SetInverted(true);
    spline.Clear();
    EXPECT_TRUE(spline.GetPoints().empty());
    EXPECT_TRUE(spline.Curvature.empty());
    EXPECT_TRUE(spline.IsInverted()); // the flag belongs to the last solve, not to the stroke
}

TEST(SketchSpline, ArchiveHoldsPointsCurvaturesCurveAndFlagInThatOrder)
{
    auto spline = std::make_shared<Sketch::SketchSpline>("DefaultSpline");
    spline->SetPoints({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0), Vec3(3, 1, 0)});
    spline->SetInverted(true);

    // Built field by field, so a field that is moved, dropped or written with another width makes
    // the bytes differ.
    const std::string expected =
        Testing::ToArchiveBytes(static_cast<std::int32_t>(spline->GetType()), spline->GetName(), spline->GetPoints(),
                                spline->Curvature, spline->GetCurve(), true);
    EXPECT_EQ(Testing::ToArchiveBytes(*spline), expected);

    auto loaded = std::dynamic_pointer_cast<Sketch::SketchSpline>(
        Persist::LoadObjectArchive(Persist::SaveObjectArchive(spline)));
    ASSERT_NE(loaded, nullptr);
    // A literal, because the type number is the first value in the archive: a comparison with
    // spline->GetType() would still pass if both changed together.
    EXPECT_EQ(loaded->GetType(), 12);
    EXPECT_EQ(loaded->GetPoints().size(), 4u);
    EXPECT_EQ(loaded->Curvature, spline->Curvature);
    ASSERT_NE(loaded->GetCurve(), nullptr);
    EXPECT_EQ(loaded->GetCurve()->GetName(), "DefaultSpline_Internal_Spline");
    EXPECT_TRUE(loaded->IsInverted());
}
