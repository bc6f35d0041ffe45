/*
 * Pins down what equality means for the value records: which fields take part, how large a numeric
 * difference is tolerated and what is ignored. The tests mostly copy a record, confirm that the
 * copy is equal, then change one thing; assigning b = a again in between lets the next change be
 * judged alone. Colors compare exactly, while vectors and DOF matrices accept tiny differences. A
 * retarget map is found by name only, yet its flags still count when two maps are compared.
 */
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/skeleton/Postures.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"
#include "core/values/retarget/RetargetMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TAVO;
using Math::Mat4x4;
using Math::MatMxN;
using Math::Quaternion;
using Math::Vec3;

TEST(ValueRecords, ColorComparesExactlyAndNaNIsNeverEqual)
{
    EXPECT_EQ(Color(1, 0.5f, 0, 1), Color(1, 0.5f, 0, 1));
    EXPECT_NE(Color(1, 0.5f, 0, 1), Color(1, 0.5f, 0, 0.999f));
    const Color nan(std::nanf(""), 0, 0, 1);
    // The object is compared with itself, so a shortcut by address or by raw bytes would wrongly
    // report equality.
    EXPECT_NE(nan, nan);
}

TEST(ValueRecords, PosturesCompareJointValues)
{
    Skeleton::Postures a(1);
    a[0].Name = "rest";
    a[0].Rotations["J"] = Quaternion();
    a[0].FirstVectors["J"] = Vec3(1, 2, 3);
    a[0].Matrices["J"] = Mat4x4();
    Skeleton::Postures b = a;
    EXPECT_EQ(a, b);

    b[0].FirstVectors["J"] = Vec3(1, 2, 3.5); // same map sizes, other value
    EXPECT_NE(a, b);
    b = a;
    // A quaternion and its negative describe the same rotation, yet they count as different values
    // here.
    b[0].Rotations["J"] = Quaternion(0, 0, 0, -1); // no sign folding
    EXPECT_NE(a, b);
    b = a;
    b[0].FirstVectors["J"] = Vec3(1, 2, 3 + 1e-7); // within tolerance
    EXPECT_EQ(a, b);
    b = a;
    // Both maps still have one entry, K instead of J, so comparing sizes alone would not see the
    // change.
    b[0].Matrices["K"] = Mat4x4(); // other keys
    b[0].Matrices.erase("J");
    EXPECT_NE(a, b);
}

TEST(ValueRecords, BindMatricesCompareEntriesAndPoses)
{
    SceneObj::bindMatrices a;
    a.entries.push_back({"J", Mat4x4()});
    a.poses["J"] = {};
    SceneObj::bindMatrices b = a;
    EXPECT_EQ(a, b);
    b.poses["J"].vectors[4] = Vec3(0, 1, 0);
    EXPECT_NE(a, b);
    b = a;
    // Row gives write access to the matrix inside b, and the copy owns its entries, so a keeps its
    // old value.
    b.entries[0].matrix.Row(3)[0] = 1.0;
    EXPECT_NE(a, b);
}

TEST(ValueRecords, TextureInfoComparesPositionAndImages)
{
    SceneObj::TextureInfo a;
    a.fileNames = {"x.png", "y.png"};
    a.kinds = {0, 1};
    a.images = {{"x.png", "AAAA"}, {"y.png", "BBBB"}};
    SceneObj::TextureInfo b = a;
    EXPECT_EQ(a, b);
    // The list is as long as before and both of its names occur in a, so a test for membership
    // would pass; names must match position by position.
    b.fileNames = {"x.png", "x.png"};
    EXPECT_NE(a, b);
    b = a;
    b.images[1].data = "CCCC";
    EXPECT_NE(a, b);
}

TEST(ValueRecords, RefPosturesCompareVectorsAndNamedPostureContents)
{
    IKSolver::RefPostures a;
    MatMxN v(2, 1);
    v.Row(0)[0] = 1.0f;
    a.postures["S"] = {v};
    a.namedPostures.push_back({"S", {{"J", Quaternion()}}, {{"J", Vec3(1, 0, 0)}}, {{"J", Vec3(1, 1, 1)}}});
    IKSolver::RefPostures b = a;
    EXPECT_TRUE(a.Equals(b));

    // The second element was 0. A difference of 2e-5 counts as a change and 5e-6 does not, so the
    // tolerance lies between the two.
    b.postures["S"][0].Row(1)[0] = 2e-5f;
    EXPECT_TRUE(a.NotEquals(b));
    b.postures["S"][0].Row(1)[0] = 5e-6f;
    EXPECT_TRUE(a.Equals(b));
    b.postures["S"] = {MatMxN(1, 2)};
    EXPECT_FALSE(a.Equals(b));

    b = a;
    b.namedPostures[0].rotations["J"] = Quaternion::FromEulerDegrees(0, 0, 10);
    EXPECT_FALSE(a.Equals(b)); // a new rest pose with the same joints is a change
    b = a;
    b.namedPostures[0].scales["J"] = Vec3(2, 2, 2);
    EXPECT_FALSE(a.Equals(b));
}

TEST(ValueRecords, SkelRefPosComparesTheJointMaps)
{
    IKSolver::SkelRefPos a;
    a.postures["S"].resize(1);
    a.postures["S"][0].rotations["J"] = Quaternion();
    IKSolver::SkelRefPos b = a;
    b.postures["S"][0].name = "other"; // not part of a captured posture
    EXPECT_EQ(a, b);
    // Rotations are compared more finely than the DOF vectors: 2e-6 in one component is already a
    // difference.
    b.postures["S"][0].rotations["J"].x = 2e-6;
    EXPECT_NE(a, b);
    b = a;
    b.postures["S"].resize(2);
    EXPECT_NE(a, b);
}

TEST(ValueRecords, RetargetMapFindsByNameAndComparesFlags)
{
    Retarget::RetargetMap a;
    a[{"src", false}] = {"dst", false};
    // A consequence for callers: two source joints that differ only in their flag share one entry.
    EXPECT_EQ(a.count({"src", true}), 1u); // the flag takes no part in look-up
    Retarget::RetargetMap b = a;
    EXPECT_EQ(a, b);
    // Changes the flag on the target side of the pair; the names and the number of entries stay
    // the same.
    b.begin()->second.Selected = true;
    EXPECT_NE(a, b);
}
