// Local and world matrices for postures given as DOF vectors, and the effectors' per-frame
// and per-posture Jacobians against the live ones.
#include "IKFixtures.h"

#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/postures/JointChainMatrices.h"

#include <gtest/gtest.h>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

// A four-joint arm with a six-DOF joint, tilted constraint frames and a random pose.
Testing::JointTree PosedArm(unsigned seed)
{
    // The same seed gives the same pose, so a failure can be repeated. The six-DOF joint brings
    // translation into the DOF vector, and the tilted axes make a mix-up of axis frames visible.
    auto arm = BuildArm(4);
    arm.joints[1]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::SixDOF));
    const Math::Mat3x3 axes = Math::Quaternion::FromEulerDegrees(15.0, 40.0, -20.0).ToMat3x3();
    for (const auto& joint : arm.joints)
        joint->GetAnatomicalJoint()->SetLocalAxisOfRotation(axes);
    std::mt19937 random(seed);
    Testing::RandomPose(*arm.skel, random);
    return arm;
}

// Compares against the joints' live matrices, world or local by the flag. Entries in the map for
// joints outside the arm are not noticed.
void ExpectSameMatrices(const JointMatrixMap& actual, const Testing::JointTree& arm, bool world)
{
    for (const auto& joint : arm.joints) {
        // Stops before at(), which would throw for a joint that isn't in the map.
        ASSERT_TRUE(actual.count(joint)) << joint->GetName();
        EXPECT_TRUE(actual.at(joint).Equals(world ? joint->GetWorldTransform() : joint->GetLocalTransform())) << joint->GetName();
    }
}

TEST(JointChainMatrices, CurrentDOFVectorsReproduceTheCurrentMatrices)
{
    // Feeds the current DOF values back through three builders, which must all arrive at the
    // matrices the joints already have. The world matrices are then built from the last set of
    // locals.
    const auto arm = PosedArm(5);
    const Math::MatMxN skelDofs = arm.skel->GetDOFVector();

    JointMatrixMap fromSkel;
    BuildLocalTransformsFromSkelDOFVector(fromSkel, arm.skel, skelDofs);
    ExpectSameMatrices(fromSkel, arm, false);

    JointMatrixMap posture;
    BuildPostureLocalTransforms(posture, arm.skel, skelDofs);
    ExpectSameMatrices(posture, arm, false);

    auto node = MakeEffectorNode(arm.joints[3]);
    // The layer is needed for its joint map, which decides which joints the chain vector covers
    // and where their values sit in it.
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({node}), 0.0);
    JointMatrixMap fromChain;
    BuildLocalTransformsFromChainDOFVector(fromChain, arm.skel, arm.skel->GetDOFVectorForJointMap(layer.GetJointMap()), layer.GetJointMap());
    ExpectSameMatrices(fromChain, arm, false);

    JointMatrixMap worlds;
    BuildWorldTransformsFromLocals(worlds, arm.skel, fromChain);
    ExpectSameMatrices(worlds, arm, true); // the skeleton's parent transform is the identity here
}

TEST(JointChainMatrices, ZeroVectorLeavesTheOrientMatrixAndSixDOFTranslationShows)
{
    auto arm = BuildArm(3);
    arm.joints[0]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::SixDOF));
    const Math::Mat4x4 orient = Math::Quaternion::FromEulerDegrees(0.0, 0.0, 30.0).ToMat4x4();
    arm.joints[1]->GetAnatomicalJoint()->SetOrientMatrix(orient);
    Math::MatMxN dofs(arm.skel->GetDOFCount(), 1);
    // The six-DOF root comes first in the vector, with rows 3 to 5 holding its translation. The
    // rows for joint 1 stay zero, so its local rotation must be the 30 degree orient matrix alone.
    dofs.Row(3)[0] = 1.0f;
    dofs.Row(4)[0] = 2.0f;
    dofs.Row(5)[0] = 3.0f;
    JointMatrixMap locals, worlds;
    BuildPostureLocalTransforms(locals, arm.skel, dofs);
    BuildWorldTransformsFromLocals(worlds, arm.skel, locals);
    EXPECT_TRUE(worlds.at(arm.joints[0]).GetTranslation().Equals(Math::Vec3(1, 2, 3)));
    EXPECT_TRUE(locals.at(arm.joints[1]).ToMat3x3().Equals(orient.ToMat3x3()));
    // The ball-and-socket joint keeps its stored bone offset.
    EXPECT_TRUE(locals.at(arm.joints[1]).GetTranslation().Equals(Math::Vec3(0, 1, 0)));
}

TEST(JointChainMatrices, JointsOutsideTheMapKeepTheirCurrentMatrices)
{
    const auto arm = PosedArm(9);
    // With level 1 the effector's joint recruits one joint above it, so the map holds joints 2 and
    // 3, the two that the assertion below counts.
    arm.joints[3]->SetRecruitmentLevel(1);
    auto node = MakeEffectorNode(arm.joints[3]);
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({node}), 0.0);
    ASSERT_EQ(layer.GetJointMap().size(), 2u);
    // Sized by the layer's DOF count, not the skeleton's. Joints 2 and 3 take zero angles from it
    // and lose their rotation, while joints 0 and 1 aren't in it and keep the random pose.
    Math::MatMxN zero(layer.GetDofCount(), 1);
    JointMatrixMap locals;
    BuildLocalTransformsFromChainDOFVector(locals, arm.skel, zero, layer.GetJointMap());
    for (int i : {0, 1})
        EXPECT_TRUE(locals.at(arm.joints[i]).Equals(arm.joints[i]->GetLocalTransform()));
    for (int i : {2, 3})
        EXPECT_TRUE(locals.at(arm.joints[i]).ToMat3x3().Equals(Math::Mat4x4().ToMat3x3()));
}

TEST(JointChainMatrices, WalkStopsAtANonJointChild)
{
    auto arm = BuildArm(3);
    // A plain node placed between two joints, so that a joint exists below the arm without being
    // reachable through joints alone.
    auto group = std::make_shared<Base::Node>("group", 1);
    arm.joints[1]->AddChild(group);
    auto below = Testing::AddJoint("below", Math::Vec3(0, 1, 0), group);
    // The lower joint is given a local matrix beforehand. Its absence from the world map then
    // shows that the walk stopped at the group, not that a local was lacking.
    JointMatrixMap locals{{below, Math::Mat4x4()}};
    BuildPostureLocalTransforms(locals, arm.skel, arm.skel->GetDOFVector());
    JointMatrixMap worlds;
    BuildWorldTransformsFromLocals(worlds, arm.skel, locals);
    EXPECT_EQ(worlds.count(below), 0u);
    // Just the three joints of the arm.
    EXPECT_EQ(worlds.size(), 3u);
}

// Computes the Jacobian and the task error in three ways for one pose: from the live joints, from
// per-frame tables and from posture maps. As the tables are filled from the live pose, all results
// must agree.
TEST(EffectorVariants, FrameTablesAndPostureMapsOfTheLivePoseGiveTheLiveJacobianAndTask)
{
    const auto arm = PosedArm(13);
    auto node = MakeEffectorNode(arm.joints[3], EffectorType::Both);
    // An offset away from the joint's origin, together with both goals set, gives the position and
    // the orientation part something to compute.
    node->GetPositionEffector()->SetOffset(Math::Vec3(0.1, 0.4, 0.2));
    node->SetPositionGoal(Math::Vec3(1.0, 2.0, 0.5));
    node->SetOrientationGoal(Math::Quaternion::FromEulerDegrees(30.0, 10.0, -40.0).ToMat3x3());
    // The time 4.0 is the key under which the tables below are filled; the frame version finds
    // nothing if the two differ.
    SolutionLayer layer(arm.skel, Testing::ActiveTasks({node}), 4.0);
    auto& priority = *layer.GetPriorityLayers()[0];
    priority.ComputeJacobianAndTask();
    // Copies, not references: the layer's own matrices are zeroed and filled again further down.
    const Math::MatMxN liveJacobian = priority.GetJacobian();
    const Math::MatMxN liveTask = priority.GetTask();

    FrameWorldTransforms worlds;
    FrameRotations rotations;
    FrameTranslations translations;
    JointMatrixMap locals;
    for (const auto& joint : arm.joints) {
        worlds[4.0][joint] = joint->GetWorldTransform();
        rotations[4.0][joint] = joint->GetRotation();
        translations[4.0][joint] = joint->GetTranslation();
        locals[joint] = joint->GetLocalTransform();
    }
    // The tables are handed over by address, so they must stay alive while the layer uses them.
    layer.SetPostureTables(&worlds, &rotations, &translations, nullptr, Math::Mat4x4());
    // Cleared so that leftovers of the live computation can't make the comparison pass.
    priority.GetJacobian().SetZero();
    priority.GetTask().SetZero();
    priority.ComputeJacobianAndTaskForFrame();
    EXPECT_FALSE(priority.GetJacobian().NotEquals(liveJacobian));
    EXPECT_FALSE(priority.GetTask().NotEquals(liveTask));

    Math::MatMxN jacobian2(liveJacobian.rows, liveJacobian.cols), task2(liveTask.rows, 1);
    Math::MatMxN jacobian(liveJacobian.rows, liveJacobian.cols), task(liveTask.rows, 1);
    for (const auto& e : layer.GetEffectors()) {
        // One call fills two matrices, and both must match the live Jacobian; the task error below
        // works the same way.
        e->ComputeJacobianForPosture(jacobian, jacobian2, locals, worlds[4.0]);
        e->ComputeTaskErrorForPosture(task, task2, locals, worlds[4.0]);
    }
    EXPECT_FALSE(jacobian.NotEquals(liveJacobian));
    EXPECT_FALSE(jacobian2.NotEquals(liveJacobian));
    EXPECT_FALSE(task.NotEquals(liveTask));
    EXPECT_FALSE(task2.NotEquals(liveTask));

    // A frame the tables do not hold reads neutral values instead of inserting them.
    layer.SetPostureTables(&worlds, &rotations, &translations, nullptr, Math::Mat4x4());
    // Frame 9.0 isn't in the tables. A lookup with the map's [] operator would add an empty entry
    // and raise the sizes checked below from 1 to 2.
    for (const auto& e : layer.GetEffectors())
        e->ComputeTaskErrorForFrame(task, &worlds, &rotations, &translations, 9.0);
    EXPECT_EQ(worlds.size(), 1u);
    EXPECT_EQ(rotations.size(), 1u);
}

} // namespace
} // namespace TAVO::IKSolver
