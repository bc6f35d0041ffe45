// Key records, key lists and the curve node's own bookkeeping.
#include "CurveFixtures.h"

#include <cstring>
#include <new>

using namespace TAVO::Testing;

TEST(CurveKeys, DefaultKeysAndAuxiliaryField)
{
    ControlPoint<double> d;
    ControlPoint<Vec3> v;
    ControlPoint<Quaternion> q;
    EXPECT_EQ(d.value, 0.0);
    EXPECT_EQ(d.index, -1);
    EXPECT_FALSE(d.selected || d.tanInSelected || d.tanOutSelected);
    EXPECT_EQ(d.auxiliary, 0u);
    EXPECT_EQ(v.auxiliary, 0u);
    EXPECT_TRUE(Near(q.tanOut, Quaternion(0, 0, 0, 1), 0.0));
    EXPECT_TRUE(Near(v.tanIn, Vec3(0, 0, 0), 0.0));

    // Fresh keys on reused storage still start with a zero auxiliary field.
    alignas(ControlPoint<double>) unsigned char raw[sizeof(ControlPoint<double>)];
    // Fills the storage with non-zero bytes first; on memory that happened to be zero, the check
    // below would pass even if nothing set the field.
    std::memset(raw, 0xAB, sizeof(raw));
    // Written without parentheses on purpose: empty ones could zero the object before its
    // constructor runs and hide a field left unset.
    auto* placed = new (raw) ControlPoint<double>;
    EXPECT_EQ(placed->auxiliary, 0u);
    // Placement new has no matching delete here: the destructor is called by hand and the array
    // releases its own storage.
    placed->~ControlPoint<double>();
}

TEST(CurveKeys, EqualityIgnoresOnlyTheAuxiliaryField)
{
    auto a = Keys<Vec3>({Key(0.0, Vec3(1, 2, 3)), Key(5.0, Vec3(4, 5, 6))});
    auto b = a;
    b.cps[1].auxiliary = 77;
    // Both differences are present at once, so the lists compare equal only if the auxiliary value
    // and the tiny shift are both ignored.
    b.cps[0].value.x += 5e-7; // within the vector tolerance
    EXPECT_TRUE(CPsEqual(a, b));
    b.cps[1].tanInSelected = true;
    EXPECT_FALSE(CPsEqual(a, b));
    // Starting again from a copy leaves the index as the only difference in the next check.
    b = a;
    b.cps[0].index = 3;
    EXPECT_FALSE(CPsEqual(a, b));
    b = a;
    // The remaining key still matches, so only the list length can tell the two apart.
    b.cps.pop_back();
    EXPECT_FALSE(CPsEqual(a, b));

    auto d = Keys<double>({Key(0.0, 1.0)});
    auto e = d;
    // 1e-12 is far above the spacing of doubles near 1.0, so the sum really changes the value.
    e.cps[0].value += 1e-12; // doubles compare exactly
    EXPECT_FALSE(CPsEqual(d, e));
}

TEST(CurveKeys, SetTangentType)
{
    // Values rise by 10 and then by 30 over equal spans of 10, so the in and out sides of the
    // middle key give different results.
    const auto base = Keys<double>({Key(0.0, 0.0), Key(10.0, 10.0), Key(20.0, 40.0)});
    auto linear = base;
    // Type 1 moves each handle one fifth of the way to its neighbour, in value and in time: in 10
    // - 10/5 = 8, out 10 + 30/5 = 16, at times 8 and 12.
    linear.SetTangentType(1, 1);
    const auto& k = linear.cps[1];
    EXPECT_DOUBLE_EQ(k.tanIn, 8.0);
    EXPECT_DOUBLE_EQ(k.knotTanIn, 8.0);
    EXPECT_DOUBLE_EQ(k.tanOut, 16.0);
    EXPECT_DOUBLE_EQ(k.knotTanOut, 12.0);

    auto flat = base;
    // Type 2 keeps both handles at the key's value, yet their times still move a fifth of the span
    // outwards.
    flat.SetTangentType(1, 2);
    EXPECT_DOUBLE_EQ(flat.cps[1].tanIn, 10.0);
    EXPECT_DOUBLE_EQ(flat.cps[1].tanOut, 10.0);
    EXPECT_DOUBLE_EQ(flat.cps[1].knotTanIn, 8.0);
    EXPECT_DOUBLE_EQ(flat.cps[1].knotTanOut, 12.0);

    // Ends keep their outer handle; unknown types and bad indices change nothing.
    auto ends = base;
    // Values no calculation here would produce, so a write to an outer handle would show up.
    ends.cps[0].tanIn = -99.0;
    ends.cps[2].tanOut = 99.0;
    ends.SetTangentType(0, 1);
    ends.SetTangentType(2, 1);
    EXPECT_DOUBLE_EQ(ends.cps[0].tanIn, -99.0);
    EXPECT_DOUBLE_EQ(ends.cps[0].tanOut, 2.0);
    // 40 - 30/5 = 34, from the last span alone.
    EXPECT_DOUBLE_EQ(ends.cps[2].tanIn, 34.0);
    EXPECT_DOUBLE_EQ(ends.cps[2].tanOut, 99.0);
    auto untouched = base;
    untouched.SetTangentType(1, 3);
    untouched.SetTangentType(-1, 1);
    // Index 3 is one past the last key, the nearest bad index on that side.
    untouched.SetTangentType(3, 1);
    EXPECT_TRUE(CPsEqual(untouched, base));
    CPs<double> empty;
    // In an empty list even index 0 is out of range.
    empty.SetTangentType(0, 1);
    EXPECT_TRUE(empty.cps.empty());
}

TEST(CurveKeys, CurveNodeListsAndAccessors)
{
    InterpBezierAC<Vec3> unnamed;
    EXPECT_EQ(unnamed.GetName(), "");
    EXPECT_EQ(unnamed.GetType(), 14);
    EXPECT_DOUBLE_EQ(unnamed.GetSampleStep(), 0.1);

    InterpBezierAC<Quaternion> curve("Rot");
    EXPECT_EQ(curve.GetName(), "Rot");
    curve.SetCPs(Keys<Quaternion>({Key(0.0, Quaternion()), Key(1.0, AboutZ(10))}));
    curve.GetSecondaryKeysRef().cps.push_back(Key(3.0, Quaternion()));
    curve.GetSamplesRef() = {{Quaternion(), 1.0}, {AboutZ(5), 2.0}, {AboutZ(10), 3.0}};

    const auto reversed = curve.GetSplinePoints(true);
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed[0].knot, 3.0);
    EXPECT_EQ(reversed[2].knot, 1.0);
    // Asked for after the reversed list, this also shows that reversing left the stored order
    // alone.
    EXPECT_EQ(curve.GetSplinePoints(false)[0].knot, 1.0);

    // Replacing the keys with the curve's own list keeps them and still empties the samples.
    curve.SetCPs(curve.GetKeysRef());
    EXPECT_EQ(curve.GetCPs().cps.size(), 2u);
    EXPECT_TRUE(curve.GetSplinePoints(true).empty());

    // The samples are empty by now, so one is added to give ClearCurve something to remove.
    curve.GetSamplesRef().push_back({Quaternion(), 0.0});
    curve.ClearCurve();
    EXPECT_TRUE(curve.GetCPs().cps.empty());
    EXPECT_TRUE(curve.GetSamplesRef().empty());
    // Clearing drops keys and samples but leaves the secondary list, which still holds the key
    // added at the start.
    EXPECT_EQ(curve.GetSecondaryKeysRef().cps.size(), 1u);
}
