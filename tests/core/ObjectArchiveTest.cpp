/*
 * Writes objects to bytes, loads them back through a base pointer and checks what survives:
 * concrete types, field values, and shared or circular pointers that must again meet in one
 * object. Some state is expected not to return, such as a skeleton's child links, a light's
 * transform and a curve's keys; those fields hold the values of a blank instance after loading.
 * The last tests feed in damaged bytes and look at the blank instances themselves.
 */
#include "core/archive/ObjectArchive.h"
#include "core/archive/ObjectRegistry.h"

#include "tests/support/ArchiveBytes.h"
#include "tests/support/SkeletonFixtures.h"

#include <gtest/gtest.h>

using namespace TAVO;
using namespace TAVO::Testing;
using Persist::LoadObjectArchive;
using Persist::SaveObjectArchive;
using Math::Quaternion;
using Math::Vec3;

namespace {

// The object goes in and comes out as a BaseNode, so the cast succeeds only if the concrete type
// was recovered from the bytes. A fatal assertion cannot be used in a function that returns a
// value; a failed cast is therefore only recorded here, and callers must check for null before
// they dereference the result.
template <class T>
std::shared_ptr<T> ReloadAs(const std::shared_ptr<Base::BaseNode>& object)
{
    auto loaded = std::dynamic_pointer_cast<T>(LoadObjectArchive(SaveObjectArchive(object)));
    EXPECT_NE(loaded, nullptr);
    return loaded;
}

bool Contains(const std::string& bytes, const std::string& text)
{
    // The search goes by the string's length, so zero bytes within the archive do not end it early
    // as they would with C string functions.
    return bytes.find(text) != std::string::npos;
}

} // namespace

TEST(ObjectArchive, JointKeepsItsConstraintKind)
{
    auto joint = std::make_shared<Skeleton::Joint>("elbow");
    // The type has to be set before the constraint is used: this call determines which constraint
    // object the joint holds, here a SixDOF.
    joint->SetAnatomicalType(2);
    // The quaternion has unit length (0.36 + 0.64 = 1), so normalising it would not change the
    // values expected after loading.
    joint->GetAnatomicalJoint()->SetState(Quaternion(0, 0.6, 0, 0.8), Vec3(1, 1, 1), Vec3(4, 5, 6));
    joint->SetTranslation(Vec3(1, 2, 3));
    joint->SetIKRotWeight(0.25);
    joint->SetChainDOFIndex(7);
    const std::string bytes = SaveObjectArchive(joint);
    // Both class names must be in the bytes, since the joint and its constraint are each held
    // through a base pointer and need their concrete type restored.
    EXPECT_TRUE(Contains(bytes, "TAVO::Skeleton::Joint"));
    EXPECT_TRUE(Contains(bytes, "TAVO::Skeleton::SixDOF"));

    auto loaded = std::dynamic_pointer_cast<Skeleton::Joint>(LoadObjectArchive(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "elbow");
    EXPECT_EQ(loaded->GetType(), ToInt(NodeType::Joint));
    EXPECT_TRUE(loaded->GetTranslation().Equals(Vec3(1, 2, 3)));
    EXPECT_TRUE(loaded->GetScale().Equals(Vec3(1, 1, 1)));
    EXPECT_EQ(loaded->GetIKRotWeight(), 0.25);
    EXPECT_EQ(loaded->GetChainDOFIndex(), 7);
    // Getting some constraint back is not enough: the cast shows that it is of the same derived
    // type, and the values show that its state came along.
    auto six = std::dynamic_pointer_cast<Skeleton::SixDOF>(loaded->GetAnatomicalJoint());
    ASSERT_NE(six, nullptr);
    EXPECT_TRUE(six->GetTranslation().Equals(Vec3(4, 5, 6)));
    EXPECT_TRUE(six->GetRotation().Equals(Quaternion(0, 0.6, 0, 0.8)));
}

TEST(ObjectArchive, JointWithoutConstraintComesBackWithoutOne)
{
    auto joint = std::make_shared<Skeleton::Joint>("free");
    joint->SetAnatomicalType(0);
    // Guards the premise: if the joint still had a constraint here, the check after loading would
    // not be about a null pointer.
    ASSERT_EQ(joint->GetAnatomicalJoint(), nullptr);
    auto loaded = ReloadAs<Skeleton::Joint>(joint);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetAnatomicalJoint(), nullptr);
    EXPECT_EQ(Skeleton::Joint().GetAnatomicalJoint(), nullptr); // the blank joint builds no BallAndSocket
}

TEST(ObjectArchive, SkeletonAndJointsPointAtEachOtherAfterLoad)
{
    JointTree tree = BuildFiveJointTree();
    tree.skel->SetSkelID(4);
    const std::string bytes = SaveObjectArchive(tree.skel);
    auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(LoadObjectArchive(bytes));
    ASSERT_NE(skel, nullptr);
    EXPECT_EQ(skel->GetSkelID(), 4);
    ASSERT_EQ(skel->GetJoints().size(), 5u);
    EXPECT_EQ(skel->GetRoot(), skel->GetJoints()[0]); // the root is written once
    // The skeleton lists its joints and each joint names the skeleton, so the archive holds a
    // cycle. Every back link must lead to the one loaded skeleton, not to a second copy.
    for (const auto& joint : skel->GetJoints()) {
        EXPECT_EQ(joint->GetSkel(), skel);
        EXPECT_TRUE(joint->GetChildren().empty()); // only a scene archives links
    }
    EXPECT_EQ(skel->GetJoints()[2]->GetName(), tree.joints[2]->GetName());
    // A second cycle through the loaded objects keeps the identities.
    auto again = ReloadAs<Skeleton::Skel>(skel);
    // The comparison is with the newest skeleton; a joint still tied to the one loaded before
    // would fail.
    for (const auto& joint : again->GetJoints())
        EXPECT_EQ(joint->GetSkel(), again);
}

TEST(ObjectArchive, EffectorOwnerIsTheLoadedIKEffector)
{
    JointTree tree = BuildChain(3);
    auto effector = std::make_shared<IKSolver::IKEffector>("eff");
    auto position = std::make_shared<IKSolver::PositionEffector>();
    // The owner link is weak, so the effector can hold its tasks without a cycle that would keep
    // them all alive. It is set by hand here for each task.
    position->OwnerNode = effector;
    position->EffectorJoint = tree.joints[2];
    position->GoalPosition = Vec3(1, 2, 3);
    auto orientation = std::make_shared<IKSolver::OrientationEffector>();
    orientation->OwnerNode = effector;
    orientation->GoalRotation.m[4] = 2.0;
    // With both tasks parked, the active pointers stay null. They must come back null as well, and
    // not be filled from the parked ones.
    effector->Type = IKSolver::EffectorType::None; // both tasks parked
    effector->ParkedPositionEffector = position;
    effector->ParkedOrientationEffector = orientation;
    effector->EndJoint = tree.joints[2];
    effector->JointChain = tree.joints;
    effector->TrajectoryUUID = "traj";

    auto loaded = ReloadAs<IKSolver::IKEffector>(effector);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ActivePositionEffector, nullptr);
    EXPECT_EQ(loaded->ActiveOrientationEffector, nullptr);
    ASSERT_NE(loaded->ParkedPositionEffector, nullptr);
    ASSERT_NE(loaded->ParkedOrientationEffector, nullptr);
    // The weak link must lock to the very effector that was returned. Had the load made a separate
    // owner, the lock would give another object or null.
    EXPECT_EQ(loaded->ParkedPositionEffector->OwnerNode.lock(), loaded);
    EXPECT_EQ(loaded->ParkedOrientationEffector->OwnerNode.lock(), loaded);
    EXPECT_TRUE(loaded->ParkedPositionEffector->GoalPosition.Equals(Vec3(1, 2, 3)));
    EXPECT_EQ(loaded->ParkedOrientationEffector->GoalRotation.m[4], 2.0);
    // The same joint is reached by three paths: the end joint, the last link of the chain and the
    // position task. All three must meet in one loaded object, or a change made through one would
    // be missed by the others.
    EXPECT_EQ(loaded->EndJoint, loaded->JointChain[2]);
    EXPECT_EQ(loaded->ParkedPositionEffector->EffectorJoint, loaded->EndJoint);
    EXPECT_EQ(loaded->TrajectoryUUID, "traj");
    EXPECT_TRUE(loaded->Enabled);
}

TEST(ObjectArchive, CameraKeepsItsViewAndTarget)
{
    auto camera = std::make_shared<SceneObj::Camera>("cam");
    // The target lies at (-3, -4, -8) from the eye, off every axis and away from the origin, so a
    // swapped axis or a lost target distance would show.
    camera->LookAt(Vec3(4, 5, 6), Vec3(1, 1, -2), Vec3(0, 1, 0));
    camera->SetPerspective(30.0, 1.5, 0.1, 500.0);
    auto loaded = ReloadAs<SceneObj::Camera>(camera);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetEye().Equals(Vec3(4, 5, 6)));
    EXPECT_TRUE(loaded->GetTarget().Equals(Vec3(1, 1, -2)));
    // LookAt derives the axes, so they are compared with those of the original camera instead of
    // with numbers written out here.
    EXPECT_TRUE(loaded->GetRightAxis().Equals(camera->GetRightAxis()));
    EXPECT_TRUE(loaded->GetUpAxis().Equals(camera->GetUpAxis()));
    EXPECT_EQ(loaded->GetFieldOfView(), 30.0);
    EXPECT_EQ(loaded->GetFar(), 500.0);
    EXPECT_TRUE(loaded->GetViewMatrix().Equals(camera->GetViewMatrix()));
}

TEST(ObjectArchive, LightKeepsItsOwnFieldsButNotItsTransform)
{
    auto light = std::make_shared<SceneObj::Light>("sun");
    light->SetLightColor(Color(0.5f, 0.25f, 1, 1));
    light->SetLightIntensity(3.5f);
    light->SetEnabled(false);
    // Set only so that its loss can be seen: without it, a zero translation after loading would
    // prove nothing.
    light->SetTranslation(Vec3(9, 9, 9));
    auto loaded = ReloadAs<SceneObj::Light>(light);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLightColor(), Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(loaded->GetLightIntensity(), 3.5f);
    EXPECT_FALSE(loaded->GetEnabled());
    EXPECT_TRUE(loaded->GetTranslation().Equals(Vec3()));
    // The scale comes back as zero, not one, because the light keeps the blank instance's value. A
    // loaded light has a collapsed scale until a caller sets another.
    EXPECT_TRUE(loaded->GetScale().Equals(Vec3(0, 0, 0)));
}

TEST(ObjectArchive, SceneSharesMaterialsAndWritesRepeatedChildrenOnce)
{
    auto material = std::make_shared<SceneObj::Material>("skin");
    material->SetShininess(0.3f);
    material->AddTexture("skin.png", 1);
    auto meshA = std::make_shared<SceneObj::Mesh>("a");
    auto meshB = std::make_shared<SceneObj::Mesh>("b");
    meshA->SetMaterials({material});
    meshB->SetMaterials({material});
    SceneObj::VertexInfo verts(3);
    // One component away from its default makes sure that the vertex comparison below would not
    // pass with three blank vertices.
    verts[2].position[1] = 4.0f;
    meshA->SetVertexInfos(verts);
    auto scene = std::make_shared<SceneObj::Scene>("scene");
    scene->AddChild(meshA);
    scene->AddChild(meshB);
    // The first mesh is added again, giving three child slots for two objects. After loading,
    // slots 0 and 2 must hold the same pointer.
    scene->AddChild(meshA);
    scene->SetCurrentAnimStack("Take 001");

    auto loaded = ReloadAs<SceneObj::Scene>(scene);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChildren().size(), 3u);
    EXPECT_EQ(loaded->GetChildren()[0], loaded->GetChildren()[2]);
    auto a = std::dynamic_pointer_cast<SceneObj::Mesh>(loaded->GetChildren()[0]);
    auto b = std::dynamic_pointer_cast<SceneObj::Mesh>(loaded->GetChildren()[1]);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetMaterials().size(), 1u);
    // Sharing is checked by address, contents by IsEqual on the next line; two equal copies of the
    // material would pass only the second check.
    EXPECT_EQ(a->GetMaterials()[0], b->GetMaterials()[0]);
    EXPECT_TRUE(a->GetMaterials()[0]->IsEqual(*material));
    EXPECT_EQ(a->GetVertexInfos(), verts);
    EXPECT_EQ(loaded->GetCurrentAnimStack(), "Take 001");
}

TEST(ObjectArchive, AnimationDataRestoresWithoutTouchingTheStackCounter)
{
    auto stack = std::make_shared<Animation::AnimationStack>("Take");
    stack->SetEndTime(48.0);
    // The constructor hands out the number. If this stack has number n, the loaded one must have n
    // too, and the next stack made must get n + 1; n + 2 would mean that loading had used up a
    // number.
    const int number = stack->GetStackNumber();
    auto loaded = ReloadAs<Animation::AnimationStack>(stack);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetStackNumber(), number);
    EXPECT_EQ(loaded->GetEndTime(), 48.0);
    EXPECT_EQ(Animation::AnimationStack("next").GetStackNumber(), number + 1);

    auto timeline = std::make_shared<Animation::TimeLine>("time");
    timeline->SetStartFrame(-3);
    timeline->SetEndFrame(250);
    timeline->SetFPS(30);
    timeline->SetSnapping(0.5);
    auto t = ReloadAs<Animation::TimeLine>(timeline);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetStartFrame(), -3);
    EXPECT_EQ(t->GetEndFrame(), 250);
    EXPECT_EQ(t->GetFPS(), 30);
    EXPECT_EQ(t->GetSnapping(), 0.5);
    // The playback end stays at 0 and does not follow the end frame of 250.
    EXPECT_EQ(t->GetPlaybackEndFrame(), 0.0);
}

TEST(ObjectArchive, CurvesComeBackAsNamedNodesWithoutKeys)
{
    EXPECT_EQ(Animation::InterpBezierAC<double>().GetType(), 14);
    auto trajectory = std::make_shared<Animation::Trajectory>("walk");
    Math::ControlPoint<Vec3> key;
    key.value = Vec3(1, 2, 3);
    // The key is there so that the empty list after loading shows that keys are left out, and not
    // merely that there were none.
    trajectory->GetTCurve()->GetKeysRef().cps.push_back(key);
    auto loaded = ReloadAs<Animation::Trajectory>(trajectory);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetTCurve(), nullptr);
    // The curve's name is the trajectory's name with a suffix, so "walk" gives "walk_TCurve" and
    // "walk_RCurve".
    EXPECT_EQ(loaded->GetTCurve()->GetName(), "walk_TCurve");
    EXPECT_EQ(loaded->GetTCurve()->GetType(), 14);
    EXPECT_TRUE(loaded->GetTCurve()->GetKeysRef().cps.empty());
    EXPECT_EQ(loaded->GetRCurve()->GetName(), "walk_RCurve");
}

TEST(ObjectArchive, UnknownNamesAndShortArchivesRaiseTheArchiveException)
{
    auto node = std::make_shared<Base::Node>("plain", ToInt(NodeType::Node));
    std::string bytes = SaveObjectArchive(node);
    const auto at = bytes.find("TAVO::Base::Node");
    ASSERT_NE(at, std::string::npos);
    std::string renamed = bytes;
    // The new name has the same 16 characters in length, so the layout of the archive stays intact
    // and the load fails on the unknown name alone.
    renamed.replace(at, 16, "TAVO::Base::Nope");
    EXPECT_THROW(LoadObjectArchive(renamed), cereal::Exception);
    // The cuts cover an archive with no bytes, one that ends near its start and one that lacks
    // just its last byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() - 1})
        EXPECT_THROW(LoadObjectArchive(bytes.substr(0, cut)), cereal::Exception) << cut;
    // The untouched bytes still load, so the failures above come from the edits, and a failed load
    // does not spoil later ones.
    EXPECT_EQ(LoadObjectArchive(bytes)->GetName(), "plain");
}

TEST(ObjectArchive, BlankInstancesFollowTheirArchiveDefaults)
{
    // Default construction differs from construction with a name and a type, which gives a scale
    // of one. Fields that an archive leaves out keep these blank values after loading.
    EXPECT_TRUE(Base::Transform().GetScale().Equals(Vec3(0, 0, 0)));
    EXPECT_EQ(Base::Transform().GetName(), "");
    EXPECT_EQ(SceneObj::ImageOverlay().GetImage().data.size(), 0);
    EXPECT_EQ(Animation::AnimationLayer().GetColor(), Color());
}
