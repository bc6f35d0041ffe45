// Stored postures (joint UUID -> rotation, translation, scale) turned into DOF vectors.
#include "IKFixtures.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/RefPostures.h"
#include "ik/nodes/SkeletonPostures.h"
#include "ik/postures/ApplyPostureMaps.h"

#include <gtest/gtest.h>

namespace TAVO::IKSolver {
namespace {

// Joints are keyed by name in these tests.
std::string NameOf(const std::shared_ptr<Skeleton::Joint>& joint)
{
    return joint->GetName();
}

// Holds a captured posture and the DOF vector that belongs to it, while the skeleton itself has
// been moved on to another pose. A test can therefore succeed only if applying the maps really
// brings the captured pose back.
struct CapturedArm {
    Testing::JointTree arm = Testing::BuildArm(4);
    posture captured;
    Math::MatMxN capturedDofs;

    CapturedArm()
    {
        // Done before the pose and the DOF vector are taken, so that the root's translation is
        // part of both.
        arm.joints[0]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::SixDOF));
        // Fixed seeds make the poses repeatable, and the different seed further down makes the
        // second pose differ from the captured one.
        std::mt19937 random(21);
        Testing::RandomPose(*arm.skel, random);
        for (const auto& joint : arm.joints) {
            captured.rotations[joint->GetName()] = joint->GetRotation();
            captured.translations[joint->GetName()] = joint->GetTranslation();
            captured.scales[joint->GetName()] = joint->GetScale();
        }
        // Has to be read before the second random pose, or it would no longer match the maps
        // filled above.
        capturedDofs = arm.skel->GetDOFVector();
        std::mt19937 other(99);
        Testing::RandomPose(*arm.skel, other);
    }
};

TEST(ApplyPostureMaps, PosesTheSkeletonAndReturnsItsDOFVector)
{
    CapturedArm c;
    Math::MatMxN out;
    const Math::MatMxN& result = ApplyPostureMapsToSkel(c.captured, out, *c.arm.skel, NameOf);
    // The result is the caller's own matrix handed back by reference, not a copy.
    EXPECT_EQ(&result, &out);
    EXPECT_FALSE(out.NotEquals(c.capturedDofs));
    // The output alone could be right with the skeleton left unposed; this compares it with what
    // the skeleton now reports.
    EXPECT_FALSE(out.NotEquals(c.arm.skel->GetDOFVector()));
}

TEST(ApplyPostureMaps, ScalesChangeNothing)
{
    CapturedArm c;
    // The scales become strongly non-uniform, yet the DOF vector must equal the one captured
    // before this change.
    for (auto& [name, scale] : c.captured.scales)
        scale = Math::Vec3(3.0, 0.5, 2.0);
    Math::MatMxN out;
    ApplyPostureMapsToSkel(c.captured, out, *c.arm.skel, NameOf);
    EXPECT_FALSE(out.NotEquals(c.capturedDofs));
}

TEST(ApplyPostureMaps, JointsWithoutEntriesKeepTheirValues)
{
    CapturedArm c;
    const auto& late = c.arm.joints[2];
    // Taken from the second random pose, which is the value the joint must keep when its rotation
    // entry is missing.
    const Math::Vec3 before = late->GetConstraintRotationVector();
    c.captured.rotations.erase(late->GetName());
    c.captured.translations.erase(c.arm.joints[0]->GetName()); // the six-DOF root keeps its translation
    const Math::Vec3 rootTranslation = c.arm.joints[0]->GetTranslation();
    Math::MatMxN out;
    ApplyPostureMapsToSkel(c.captured, out, *c.arm.skel, NameOf);
    EXPECT_TRUE(late->GetConstraintRotationVector().Equals(before));
    // The root's translation follows its three rotation values, so x is at f + 3 and z at f + 5.
    // The tolerance allows for doubles being stored as floats.
    const int f = c.arm.joints[0]->GetSkelDOFIndex();
    EXPECT_NEAR(out.Row(f + 3)[0], rootTranslation.x, 1e-5);
    EXPECT_NEAR(out.Row(f + 5)[0], rootTranslation.z, 1e-5);
}

TEST(ApplyPostureMaps, UnknownSkeletonNodeLeavesTheOutputAlone)
{
    posture empty;
    // Shape and first element are set beforehand, so resizing or clearing the output on a failed
    // look-up would show.
    Math::MatMxN out(2, 1);
    out.Row(0)[0] = 7.0f;
    ApplyPostureMapsToSkeleton(empty, out, "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(out.rows, 2u);
    EXPECT_EQ(out.Row(0)[0], 7.0f);
}

// Both structs are filled by position, and scales and translations have the same type. Reordering
// the fields would still compile and silently swap the two, which is why the orders are pinned
// here.
TEST(PostureValues, FieldOrders)
{
    // posture: rotations, scales, translations, matrices, DOF vector, name, transform.
    const posture p{{{"j", Math::Quaternion()}}, {{"j", Math::Vec3(2, 2, 2)}}, {{"j", Math::Vec3(0, 1, 0)}}, {}, Math::MatMxN(3, 1), "captured", Math::Mat4x4()};
    EXPECT_TRUE(p.scales.at("j").Equals(Math::Vec3(2, 2, 2)));
    EXPECT_TRUE(p.translations.at("j").Equals(Math::Vec3(0, 1, 0)));
    EXPECT_EQ(p.dofVector.rows, 3u);
    EXPECT_EQ(p.name, "captured");
    // NamedPosture: name, rotations, then translations before scales.
    const NamedPosture n{"skel", {}, {{"j", Math::Vec3(0, 1, 0)}}, {{"j", Math::Vec3(2, 2, 2)}}};
    EXPECT_TRUE(n.translations.at("j").Equals(Math::Vec3(0, 1, 0)));
    EXPECT_TRUE(n.scales.at("j").Equals(Math::Vec3(2, 2, 2)));
}

TEST(RefPostures, ChangedNamedPostureContentsCompareUnequal)
{
    RefPostures a;
    a.namedPostures.push_back(NamedPosture{"skel", {{"j0", Math::Quaternion()}}, {{"j0", Math::Vec3(0, 1, 0)}}, {}});
    RefPostures b = a;
    EXPECT_TRUE(a.Equals(b));
    b.namedPostures[0].rotations["j0"] = Math::Quaternion(0.0, 0.0, 0.6, 0.8);
    EXPECT_TRUE(a.NotEquals(b)) << "a re-saved rest pose must count as a change";
    // Restores the rotation first, so the next check depends on the translation alone.
    b = a;
    b.namedPostures[0].translations["j0"] = Math::Vec3(0, 2, 0);
    EXPECT_FALSE(a.Equals(b));
}

} // namespace
} // namespace TAVO::IKSolver
