// The effector and reference-posture nodes at work: binding a joint, stashing goals, capturing
// poses; and the reference posture's archive layout.
#include "IKSceneFixture.h"

#include "core/archive/ObjectArchive.h"
#include "core/archive/ObjectRegistry.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/ik/RefPos.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/nodes/SGIKEffector.h"
#include "ik/nodes/SGRefPos.h"
#include "tests/support/ArchiveBytes.h"

namespace TAVO::Testing {
namespace {

using Math::Vec3;

using IKNodeBehaviour = IKSceneTest;

TEST_F(IKNodeBehaviour, EffectorRebindsOnlyWhenItsJointChanges)
{
    JointTree arm = ImportArm(3);
    JointTree other = ImportArm(2, Vec3(1.0, 0.0, 0.0));
    auto* node = dynamic_cast<SG::SGIKEffector*>(AddEffector(arm.joints[2]));
    ASSERT_NE(node, nullptr);
    IKSolver::IKEffector* effector = node->GetIKEffector();
    EXPECT_EQ(effector->GetEndJoint(), arm.joints[2]);
    EXPECT_EQ(effector->GetJointChain().size(), 3u);

    // The same joint again (re-read after a dirty mark) binds nothing anew.
    effector->SetJoint(arm.joints[0]);
    effector->UpdateJointChain();
    // Marking the attribute dirty and then reading ForceUpdate makes the node evaluate again,
    // although the joint's UUID is the same as before.
    node->GetAttribute("Joint")->MarkDirty();
    (void)Get<bool>(node, "ForceUpdate");
    EXPECT_EQ(effector->GetEndJoint(), arm.joints[0]);

    // Another joint: bound, chain rebuilt, and the new skeleton's number taken.
    other.skel->SetSkelID(7);
    SG::SGBaseNode* otherSkel = Graph->GetSGNodeForBaseNode(other.skel);
    // The skeleton number was set directly on the object, so its node is marked dirty before the
    // effector is bound to it.
    otherSkel->MarkDirty(true);
    Set(node, "Joint", NodeOf(other.joints[1])->GetUUID());
    (void)Get<bool>(node, "ForceUpdate");
    EXPECT_EQ(effector->GetEndJoint(), other.joints[1]);
    // The chain now has the two joints of the other arm. No UpdateJointChain call is made here, so
    // the rebuild comes from the node's own evaluation.
    EXPECT_EQ(effector->GetJointChain().size(), 2u);
    EXPECT_EQ(effector->GetPositionEffector()->GetSkelID(), 7);
}

TEST_F(IKNodeBehaviour, EffectorStashesItsGoalsOncePerStashRequest)
{
    JointTree arm = ImportArm(2);
    auto* node = dynamic_cast<SG::SGIKEffector*>(AddEffector(arm.joints[1]));
    // A request is the dirty mark, not a value: the mark is set and the following read lets the
    // node act on it. Without the read nothing would be stashed yet.
    auto request = [&] {
        node->GetAttribute("StashLocalParams")->MarkDirty();
        (void)Get<bool>(node, "ForceUpdate");
    };
    SetGoal(node, Vec3(0.1, 0.2, 0.3));
    request();
    EXPECT_TRUE(node->GetStashedTransGoal().Equals(Vec3(0.1, 0.2, 0.3)));

    SetGoal(node, Vec3(0.4, 0.5, 0.6));
    const auto turned = Math::Quaternion::FromEulerDegrees(0.0, 30.0, 0.0);
    Set(node, "RotGoal", turned);
    (void)Get<bool>(node, "ForceUpdate");
    // The node was evaluated with new goals but no new mark, so the stash still holds the first
    // goal. Stashing at every evaluation would lose the values saved for later.
    EXPECT_TRUE(node->GetStashedTransGoal().Equals(Vec3(0.1, 0.2, 0.3))) << "a clean request stashes nothing";

    request();
    EXPECT_TRUE(node->GetStashedTransGoal().Equals(Vec3(0.4, 0.5, 0.6)));
    // Both goals are taken by the same request, so position and rotation in the stash belong to
    // the same moment.
    EXPECT_TRUE(node->GetStashedRotGoal().Equals(turned));
}

TEST_F(IKNodeBehaviour, EffectorWorldTransformSitsAtItsGoalOrAtItsJoint)
{
    JointTree arm = ImportArm(2);
    SG::SGBaseNode* node = AddEffector(arm.joints[1]);
    Math::Mat4x4 parent;
    // Element 12 is the x translation. If the parent frame were applied, the goal at x = 0.5 would
    // show up at 10.5.
    parent.m[12] = 10.0;
    Set(node, "ParentWorldTransform", parent);
    SetGoal(node, Vec3(0.5, 0.5, 0.0));
    // Goals and joint positions are world values: the parent frame does not move the effector.
    EXPECT_TRUE(Get<Math::Mat4x4>(node, "WorldTransform").GetTranslation().Equals(Vec3(0.5, 0.5, 0.0)));
    // An orientation effector has no use for its position goal, so it is placed at its joint, (0,
    // 1, 0), although the goal is still set to (0.5, 0.5, 0).
    Set(node, "EffectorType", IKSolver::EffectorType::Orientation);
    EXPECT_TRUE(Get<Math::Mat4x4>(node, "WorldTransform").GetTranslation().Equals(Vec3(0.0, 1.0, 0.0)));
}

TEST_F(IKNodeBehaviour, CaptureStoresEverySkeletonAndAnUnchangedPoseWritesNothing)
{
    JointTree two = ImportArm(2);
    JointTree three = ImportArm(3, Vec3(1.0, 0.0, 0.0));
    auto* node = dynamic_cast<SG::SGRefPos*>(Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::RefPos), "PrefPos_0", true)));
    node->CaptureSkelRefPos();
    const auto captured = Get<IKSolver::SkelRefPos>(node, "SkelRefPos");
    ASSERT_EQ(captured.postures.size(), 2u);
    // Pairs each skeleton's UUID with its arm, so that the sizes are checked against the right
    // joint count, 2 or 3; mixing up the skeletons would fail.
    for (const auto& [uuid, tree] : {std::pair{Graph->GetSGNodeUUIDForBaseNode(two.skel), &two},
                                     std::pair{Graph->GetSGNodeUUIDForBaseNode(three.skel), &three}}) {
        ASSERT_EQ(captured.postures.count(uuid), 1u);
        const auto& poses = captured.postures.at(uuid);
        ASSERT_EQ(poses.size(), 1u);
        EXPECT_EQ(poses[0].rotations.size(), tree->joints.size());
        EXPECT_EQ(poses[0].translations.size(), tree->joints.size());
        EXPECT_EQ(poses[0].scales.size(), tree->joints.size());
        // A captured pose is kept as rotations, translations and scales per joint; the matrices
        // member stays unused.
        EXPECT_TRUE(poses[0].matrices.empty());
    }

    // Placed after the first capture, so the list of modified attributes checked at the end covers
    // the second capture only.
    Graph->InitStorePoints();
    const auto version = node->GetAttribute("SkelRefPos")->GetValueVersion();
    node->CaptureSkelRefPos();
    // An equal pose must not be written at all. Writing the same value again would still raise the
    // version and make the attribute count as modified.
    EXPECT_EQ(node->GetAttribute("SkelRefPos")->GetValueVersion(), version);
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
}

TEST_F(IKNodeBehaviour, KindPreviousCapturesAgainAtEveryReadAndKindUserKeepsItsPosture)
{
    JointTree arm = ImportArm(2);
    auto* node = dynamic_cast<SG::SGRefPos*>(Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::RefPos), "PrefPos_0", true)));
    node->CaptureSkelRefPos();
    const std::string joint = NodeOf(arm.joints[1])->GetUUID();
    const std::string skel = Graph->GetSGNodeUUIDForBaseNode(arm.skel);
    // Reads the attribute afresh at each call, so it shows the node's stored posture and not the
    // one held by the RefPos object.
    auto storedRotation = [&] { return Get<IKSolver::SkelRefPos>(node, "SkelRefPos").postures.at(skel)[0].rotations.at(joint); };
    const auto bent = Math::Quaternion::FromEulerDegrees(0.0, 0.0, 30.0);

    Set<IKSolver::RefPosType>(node, "RefPosType", IKSolver::RefPosType::User);
    // The joint is bent after the capture. Kind User must still show the unbent rotation, while
    // kind Previous below has to pick up the bend.
    Set(NodeOf(arm.joints[1]), "Rotation", bent);
    (void)Get<bool>(node, "ForceUpdate");
    EXPECT_TRUE(storedRotation().Equals(Math::Quaternion()));

    Set<IKSolver::RefPosType>(node, "RefPosType", IKSolver::RefPosType::Previous);
    (void)Get<bool>(node, "ForceUpdate");
    // The capture happens during the evaluation and writes the attribute, so the attribute is one
    // evaluation ahead of the object. This is why a second read comes before the object is
    // checked.
    EXPECT_TRUE(storedRotation().Equals(bent)) << "the attribute shows the capture at once";
    (void)Get<bool>(node, "ForceUpdate");
    EXPECT_TRUE(node->GetRefPos()->GetSkelRefPos().postures.at(skel)[0].rotations.at(joint).Equals(bent))
        << "the object takes it at the next evaluation";
    // The kind lives in the node's attribute only. Code that needs it has to ask the node, since
    // the object still says None.
    EXPECT_EQ(node->GetRefPos()->GetRefPosType(), IKSolver::RefPosType::None) << "the object's kind never follows";
}

TEST(RefPosArchive, MembersFollowTheNodeMembersInOrder)
{
    auto refPos = std::make_shared<IKSolver::RefPos>("PrefPos_3");
    IKSolver::posture pose;
    // Each member gets a value other than its default, so a member that is skipped or read in the
    // wrong place shows up after loading.
    pose.rotations["J"] = Math::Quaternion::FromEulerDegrees(10.0, 0.0, 0.0);
    refPos->Postures.postures["S"] = {pose};
    refPos->Selected = true;
    refPos->KnotValue = 12.5;
    refPos->Type = IKSolver::RefPosType::Previous;
    refPos->AlwaysActive = true;
    const std::string bytes = Persist::SaveObjectArchive(refPos);
    // The order of the arguments is the order in the archive, and the kind is written as a 32-bit
    // integer. Reordering the members or changing that width would make stored archives
    // unreadable.
    const std::string members = ToArchiveBytes(refPos->Postures, refPos->Selected, refPos->KnotValue,
                                               static_cast<int32_t>(refPos->Type), refPos->AlwaysActive);
    // Guards the next line: with fewer bytes than members the unsigned subtraction would wrap
    // round and substr would throw.
    ASSERT_GT(bytes.size(), members.size());
    // Only the tail is compared, because the archive puts its own data in front of these members.
    EXPECT_EQ(bytes.substr(bytes.size() - members.size()), members);
    auto loaded = std::dynamic_pointer_cast<IKSolver::RefPos>(Persist::LoadObjectArchive(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetKnotValue(), 12.5);
    EXPECT_EQ(loaded->GetRefPosType(), IKSolver::RefPosType::Previous);
    EXPECT_TRUE(loaded->GetAlwaysActive() && loaded->GetSelected());
    EXPECT_TRUE(loaded->GetSkelRefPos() == refPos->GetSkelRefPos());
}

} // namespace
} // namespace TAVO::Testing
