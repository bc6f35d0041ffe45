/*
 * Checks how a joint and its anatomical constraint share the local transform: the constraint holds
 * the rotation and degrees of freedom in its own axes, and the joint rebuilds its local matrix
 * from them on request. Tests set a state on the constraint, call the rebuild and compare the
 * joint's transform, often repeatedly to show that nothing accumulates. The last tests go on to
 * world space, where the local matrices are combined down the tree.
 */
#include "core/objectmodel/skeleton/AnatomicalJoint.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/JointWorldMatrices.h"
#include "tests/support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace TAVO;
using Math::Mat3x3;
using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;
using Skeleton::Joint;

namespace {

// x and y exchanged: a reflection, which is what the layout of a swapped frame gives.
Mat3x3 SwapXY()
{
    // Only the three ones are written, so this relies on a new Mat3x3 being all zeros.
    Mat3x3 m;
    m.Row(0)[1] = 1.0;
    m.Row(1)[0] = 1.0;
    m.Row(2)[2] = 1.0;
    return m;
}

Mat3x3 RotationFrame(double ax, double ay, double az)
{
    return Quaternion::FromEulerDegrees(ax, ay, az).ToMat3x3();
}

} // namespace

TEST(Joint, NewJointHasBallAndSocketAtRest)
{
    Joint joint("j");
    const auto constraint = joint.GetAnatomicalJoint();
    ASSERT_NE(constraint, nullptr);
    // The nines show that the zeros below were really written by the call.
    double dofs[3] = {9, 9, 9};
    constraint->GetDOFValues(dofs);
    EXPECT_EQ(dofs[0], 0.0);
    EXPECT_EQ(dofs[1], 0.0);
    EXPECT_EQ(dofs[2], 0.0);
    EXPECT_EQ(constraint->GetAnatomicalType(), 1);
    EXPECT_EQ(constraint->GetDOFCount(), 3);
    EXPECT_EQ(joint.GetAnatomicalType(), 1);
    EXPECT_EQ(joint.GetChainDOFIndex(), -1);
    EXPECT_EQ(joint.GetIKRotWeight(), 1.0);
    EXPECT_EQ(joint.GetIKTransWeight(), 1.0);
    EXPECT_EQ(joint.GetType(), 3);
}

TEST(Joint, StoredRotationKeepsWNonNegative)
{
    // A quaternion and its negative describe the same rotation, so the stored sign can be fixed
    // without changing the pose.
    Skeleton::BallAndSocket ball;
    ball.SetState(Quaternion(0, 0, 0, -1), Vec3(), Vec3());
    EXPECT_TRUE(ball.GetRotation().Equals(Quaternion(0, 0, 0, 1)));
    // With w at zero neither sign is preferred, and the value must come back as given.
    ball.SetState(Quaternion(1, 0, 0, 0), Vec3(), Vec3());
    EXPECT_TRUE(ball.GetRotation().Equals(Quaternion(1, 0, 0, 0)));

    // 270 degrees about x is stored as -90 degrees.
    ball.SetState(Vec3(1.5 * std::numbers::pi, 0, 0).ToQuaternion(), Vec3(), Vec3());
    // The half angle is 135 degrees, so x is 0.707 and w is -0.707. Negating the quaternion gives
    // x = -0.707 and w = 0.707, which is -90 degrees.
    double dofs[3];
    ball.GetDOFValues(dofs);
    EXPECT_NEAR(dofs[0], -std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(dofs[1], 0.0, 1e-12);
    EXPECT_NEAR(dofs[2], 0.0, 1e-12);
}

TEST(Joint, LocalRotationRoundTripsThroughTheConstraintFrame)
{
    const Quaternion q = Quaternion::FromEulerDegrees(30, -50, 70);
    // The second pass adds a rotated axis frame and an orient matrix. Both have to be cancelled
    // out again for the local matrix to equal the plain rotation.
    for (const bool framed : {false, true}) {
        Skeleton::SixDOF six;
        if (framed) {
            six.SetLocalAxisOfRotation(RotationFrame(10, 20, 30));
            six.SetOrientMatrix(Quaternion::FromEulerDegrees(-40, 5, 15).ToMat4x4());
        }
        six.SetFromLocalRotation(q, Vec3(1, 1, 1), Vec3(1, 2, 3));
        Mat4x4 local;
        six.GetLocalRotationMatrix(local);
        EXPECT_TRUE(local.Equals(q.ToMat4x4())) << "framed " << framed;
        // The translation DOFs are the translation in the constraint axes.
        EXPECT_TRUE(six.GetTranslation().MultiplyMat3x3(six.GetLocalAxisOfRotation()).Equals(Vec3(1, 2, 3)));
    }
}

TEST(Joint, SameTypeKeepsTheConstraintOtherTypesReplaceIt)
{
    Joint joint("j");
    // A rotation other than the identity makes it visible below that the replacement starts at
    // rest.
    joint.GetAnatomicalJoint()->SetState(Quaternion::FromEulerDegrees(10, 0, 0), Vec3(), Vec3());
    const auto before = joint.GetAnatomicalJoint();
    joint.SetAnatomicalType(1);
    EXPECT_EQ(joint.GetAnatomicalJoint(), before);

    joint.SetAnatomicalType(2);
    EXPECT_EQ(joint.GetAnatomicalJoint()->GetDOFCount(), 6);
    EXPECT_TRUE(joint.GetAnatomicalJoint()->GetRotation().Equals(Quaternion()));

    joint.SetAnatomicalType(0);
    EXPECT_EQ(joint.GetAnatomicalJoint(), nullptr);
    // Type 0 removes the constraint but the joint goes on reporting type 2. Code that needs a
    // constraint must test the pointer, not the type.
    EXPECT_EQ(joint.GetAnatomicalType(), 2);
    EXPECT_EQ(joint.GetDOFCount(), 0);
    joint.UpdateLocalTransformFromConstraint(); // no constraint: nothing to do, no crash
}

TEST(Joint, SixDOFTranslationIsExpressedInTheLocalAxes)
{
    Joint joint("j");
    joint.SetAnatomicalType(2);
    auto constraint = joint.GetAnatomicalJoint();
    constraint->SetLocalAxisOfRotation(SwapXY());
    // The first axis of the swapped frame is world y, so a translation DOF of (1, 0, 0) becomes
    // (0, 1, 0) in the joint's local transform.
    constraint->SetState(Quaternion(), Vec3(1, 1, 1), Vec3(1, 0, 0));
    joint.UpdateLocalTransformFromConstraint();
    EXPECT_TRUE(joint.GetLocalTransform().GetTranslation().Equals(Vec3(0, 1, 0)));
    // Repeating the rebuild does not rotate it again.
    for (int i = 0; i < 3; ++i)
        joint.UpdateLocalTransformFromConstraint();
    EXPECT_TRUE(joint.GetTranslation().Equals(Vec3(0, 1, 0)));
}

TEST(Joint, BallAndSocketKeepsScaleAndTranslationOverRepeatedRebuilds)
{
    Joint joint("j");
    joint.SetTranslation(Vec3(1, 2, 3));
    joint.SetScale(Vec3(1, 2, 0.5));
    auto constraint = joint.GetAnatomicalJoint();
    constraint->SetLocalAxisOfRotation(RotationFrame(0, 0, 90));
    // The constraint gets zero scale and translation here. Neither may reach the joint, since a
    // ball and socket supplies only the rotation.
    constraint->SetState(Quaternion::FromEulerDegrees(20, 35, -60), Vec3(), Vec3());
    // A rebuild that took its scale from the previous matrix and applied it again would turn the y
    // scale of 2 into 4, then 8, so repetition exposes it.
    for (int i = 0; i < 50; ++i)
        joint.UpdateLocalTransformFromConstraint();
    EXPECT_TRUE(joint.GetTranslation().Equals(Vec3(1, 2, 3)));
    EXPECT_TRUE(joint.GetScale().Equals(Vec3(1, 2, 0.5)));
    Mat4x4 rotation;
    constraint->GetLocalRotationMatrix(rotation);
    EXPECT_TRUE(joint.GetLocalTransform().Equals(Mat4x4::ComposeSRT(Vec3(1, 2, 0.5), rotation, Vec3(1, 2, 3))));
}

TEST(Joint, WorldPointToConstraintFrameUndoesTheWorldPlacement)
{
    auto tree = Testing::BuildChain(2, Vec3(0, 0, 2));
    auto root = tree.joints[0];
    root->SetRotation(Quaternion::FromEulerDegrees(0, 0, 90));
    // Setting the rotation changes the local transform; the world transforms have to be refreshed
    // before a world point can be converted.
    tree.skel->UpdateWorldTransforms();
    // Root rotated 90 degrees about z: world x of the root's frame is world y.
    EXPECT_TRUE(root->WorldPointToConstraintFrame(Vec3(0, 1, 0)).Equals(Vec3(1, 0, 0)));
}

TEST(Joint, ComputeJointWorldMatricesWalksJointsFromGivenLocals)
{
    auto tree = Testing::BuildFiveJointTree();
    Common::JointMatrixMap local;
    for (const auto& joint : tree.joints)
        local[joint] = joint->GetLocalTransform();
    // The joint stays in the tree and only its matrix is missing, so the walk itself has to cope
    // with the gap.
    local.erase(tree.Find("grand2"));
    // Translation sits in the last row. Only x is set, so the rest relies on a new Mat4x4 being
    // the identity.
    Mat4x4 parent;
    parent.Row(3)[0] = 10.0;

    Common::JointMatrixMap world;
    Common::ComputeJointWorldMatrices(world, tree.joints[0], local, parent);
    EXPECT_EQ(world.size(), 4u); // grand2 has no local matrix: skipped, no crash
    // The locals alone place grand1 at (1, 3, 0), and the parent matrix adds 10 in x.
    EXPECT_TRUE(world[tree.Find("grand1")].GetTranslation().Equals(Vec3(11, 3, 0)));
}
