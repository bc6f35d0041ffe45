// Curve attributes: keys kept in time order, the comparison of keys, and editing keys in place.
#include "SceneGraphFixture.h"

#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "scenegraph/attributes/ValueEquality.h"

#include <limits>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Vec3Curve = Math::CPs<Math::Vec3>;

// Each value is ten times its knot, so a test can tell whether a value moved along with its key.
// The keys stay in the order given, which lets a caller pass an unsorted curve.
Math::CPs<double> Keys(std::initializer_list<double> knots)
{
    Math::CPs<double> curve;
    for (double knot : knots) {
        Math::ControlPoint<double> key;
        key.knot = knot;
        key.value = knot * 10.0;
        curve.cps.push_back(key);
    }
    return curve;
}

TEST(CurveAttribute, StoredKeysAreSortedByKnot)
{
    // The initial value goes through the sort as well: {3, 1, 2} is stored with knot 1 in front.
    SGAttribute<Math::CPs<double>> curve("c", Input, FromInputs, nullptr, true, Keys({3, 1, 2}));
    EXPECT_EQ(curve.GetCommittedValue().cps.front().knot, 1.0);
    EXPECT_TRUE(curve.SetValue(Keys({9, 4})));
    const auto stored = curve.GetValueNoUpdate();
    ASSERT_EQ(stored.cps.size(), 2u);
    EXPECT_EQ(stored.cps[0].knot, 4.0);
    // 90 is 9 * 10, so sorting {9, 4} moved whole keys and not just their knots.
    EXPECT_EQ(stored.cps[1].value, 90.0);
    EXPECT_FALSE(curve.SetValue(Keys({4, 9}))); // the same keys once sorted
}

TEST(CurveAttribute, KeysCompareByEveryFieldButTheAuxiliaryOne)
{
    auto a = Keys({1, 2});
    auto b = a;
    b.cps[0].auxiliary = 77;
    EXPECT_TRUE(DoubleCPsEqual(a, b));
    b.cps[1].index = 5;
    EXPECT_TRUE(DoubleCPsDiffer(a, b));
    // Starting again from a leaves the next edit as the only difference between the two curves.
    b = a;
    b.cps[0].selected = true;
    EXPECT_FALSE(DoubleCPsEqual(a, b));
    b = a;
    b.cps[0].tanIn = std::numeric_limits<double>::quiet_NaN();
    // Both curves now hold NaN in the same field; NaN never equals itself, so even matching keys
    // compare as unequal.
    a.cps[0].tanIn = b.cps[0].tanIn;
    EXPECT_FALSE(DoubleCPsEqual(a, b));
}

TEST_F(SceneGraphTest, ControlPointsOfAnInputFollowTheSourceOnEveryCall)
{
    auto* up = new CountingNode();
    up->AddAttribute(CreateCPsVec3Attribute("Keys", Output, NeverDirty, up, true, Vec3Curve{}));
    Graph->AddNode(up);
    auto* down = new CountingNode();
    down->AddAttribute(CreateCPsVec3Attribute("Keys", Input, FromInputs, down, true, Vec3Curve{}));
    Graph->AddNode(down);
    auto* source = up->GetAttributeAs<Vec3Curve>("Keys");
    auto* destination = down->GetAttributeAs<Vec3Curve>("Keys");
    ASSERT_TRUE(Link(source, destination));

    Vec3Curve curve;
    curve.cps.resize(1);
    source->SetValue(curve);
    // Clears the changed flag left by linking, so that the IsChanged check below can only be met
    // by GetControlPoints.
    destination->Commit(false);
    Vec3Curve* keys = destination->GetControlPoints();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->cps.size(), 1u);
    EXPECT_TRUE(destination->IsChanged());
    curve.cps.resize(3);
    source->SetValue(curve); // an output write marks nothing; the pull happens anyway
    // The keys are asked for again because the pull happens inside the call.
    EXPECT_EQ(destination->GetControlPoints()->cps.size(), 3u);

    EXPECT_EQ(source->GetControlPoints(), nullptr); // an output hands out no keys
}

TEST(CurveAttribute, RotationKeysWithoutSourceAreHandedOutAsStored)
{
    Math::CPs<Math::Quaternion> curve;
    curve.cps.resize(2);
    // Only the first key gets a knot; the other's default sorts before 2.0, so this key ends up at
    // index 1.
    curve.cps[0].knot = 2.0;
    SGAttribute<Math::CPs<Math::Quaternion>> rotation("r", Input, FromInputs, nullptr, true, curve);
    auto* keys = rotation.GetRotControlPoints();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->cps[1].knot, 2.0);
    // Nothing was written or pulled here: handing out editable keys is itself enough to set the
    // changed flag.
    EXPECT_TRUE(rotation.IsChanged());
}

} // namespace
} // namespace TAVO::Testing
