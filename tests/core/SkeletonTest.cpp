/*
 * Exercises a skeleton built from a tree of joints: how joints are listed and given places in the
 * DOF vector, how a posture is read and written, and how chains, path lengths and lifetimes come
 * out. Listing the joints assigns each a starting row in that vector, and the vector calls depend
 * on those rows. Writing a posture changes local transforms only, so UpdateWorldTransforms has to
 * follow before world matrices are read. Most tests use the five-joint tree, a root with two
 * branches of two joints each.
 */
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/JointPaths.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "tests/support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace TAVO;
using Math::Mat4x4;
using Math::MatMxN;
using Math::Quaternion;
using Math::Vec3;
using Skeleton::Joint;

namespace {

std::vector<std::string> Names(const std::vector<std::shared_ptr<Joint>>& joints)
{
    std::vector<std::string> names;
    for (const auto& j : joints)
        names.push_back(j->GetName());
    return names;
}

std::vector<int> SkelDOFIndices(const Skeleton::Skel& skel)
{
    std::vector<int> indices;
    for (const auto& j : skel.GetJoints())
        indices.push_back(j->GetSkelDOFIndex());
    return indices;
}

// Puts the constraint of every joint in agreement with the joint's transform, as the
// importers do before the first solve.
void SyncConstraints(const Testing::JointTree& tree)
{
    // The order matters: the constraint first takes over the joint's rotation, scale and
    // translation, then the local transform is rebuilt from the constraint. World matrices depend
    // on the parents, so they are updated once after all the local ones are done.
    for (const auto& joint : tree.joints) {
        joint->GetAnatomicalJoint()->SetFromLocalRotation(joint->GetRotation(), joint->GetScale(), joint->GetTranslation());
        joint->UpdateLocalTransformFromConstraint();
    }
    tree.skel->UpdateWorldTransforms();
}

// Copies the matrices, so the result is a snapshot that later updates do not touch. Joints are
// keyed by name, so names must be unique within the tree or one joint would replace another.
std::map<std::string, Mat4x4> WorldMatrices(const Testing::JointTree& tree)
{
    std::map<std::string, Mat4x4> world;
    for (const auto& joint : tree.joints)
        world[joint->GetName()] = joint->GetWorldTransform();
    return world;
}

} // namespace

TEST(Skeleton, JointListIsDepthFirstAndDOFIndicesFollowTheKinds)
{
    auto tree = Testing::BuildFiveJointTree();
    auto& skel = *tree.skel;
    // The whole branch below child1 comes before child2. The DOF rows and the chain indices below
    // follow this order.
    EXPECT_EQ(Names(skel.GetJoints()), (std::vector<std::string>{"root", "child1", "grand1", "child2", "grand2"}));
    EXPECT_EQ(SkelDOFIndices(skel), (std::vector<int>{0, 3, 6, 9, 12}));
    EXPECT_EQ(skel.GetDOFVector().rows, 15u);
    for (const auto& joint : tree.joints)
        EXPECT_EQ(joint->GetSkel(), tree.skel);

    // The second joint of the list becomes six-DOF: the skeleton relays itself out.
    skel.GetJoints()[1]->SetAnatomicalType(2);
    // The joint starting at row 3 now takes six rows, 3 to 8, so each joint after it moves down by
    // three and the total goes from 15 to 18.
    EXPECT_EQ(SkelDOFIndices(skel), (std::vector<int>{0, 3, 9, 12, 15}));
    const MatMxN dofs = skel.GetDOFVector();
    EXPECT_EQ(dofs.rows, 18u);
    EXPECT_EQ(dofs.cols, 1u);
}

TEST(Skeleton, JointsBelowOtherNodesAreNotListed)
{
    auto tree = Testing::BuildFiveJointTree();
    auto mesh = std::make_shared<SceneObj::Mesh>("mesh");
    tree.Find("child1")->AddChild(mesh);
    mesh->SetParent(tree.Find("child1"));
    // The walk from the root follows joints only and stops at the mesh, so this joint is not
    // counted and the list stays at five.
    Testing::AddJoint("hidden", Vec3(1, 0, 0), mesh);
    tree.skel->SetJointsFromRoot(tree.joints[0]);
    EXPECT_EQ(tree.skel->GetJoints().size(), 5u);
}

TEST(Skeleton, JointReachedTwiceIsListedOnce)
{
    auto tree = Testing::BuildChain(2);
    tree.joints[1]->AddChild(tree.joints[0]); // a loop back to the root
    tree.joints[0]->AddChild(tree.joints[1]); // and the same child twice
    // The walk has to remember the joints it has met: without that, the loop would never end and
    // the repeated child would be listed twice. Two joints of three DOFs give the count of 6.
    tree.skel->SetJointsFromRoot(tree.joints[0]);
    EXPECT_EQ(Names(tree.skel->GetJoints()), (std::vector<std::string>{"j0", "j1"}));
    EXPECT_EQ(tree.skel->GetDOFCount(), 6);
    tree.joints[1]->ClearChildren(); // let the tree be freed
}

TEST(Skeleton, PostureRoundTripKeepsWorldMatricesOverManySteps)
{
    auto tree = Testing::BuildFiveJointTree();
    // A rotated, non-uniformly scaled joint with a rotated constraint frame, and a
    // six-DOF joint with a rotated frame and its own translation.
    auto child1 = tree.Find("child1");
    child1->SetScale(Vec3(1.0, 2.0, 0.5));
    child1->SetRotation(Quaternion::FromEulerDegrees(25, -40, 60));
    child1->GetAnatomicalJoint()->SetLocalAxisOfRotation(Quaternion::FromEulerDegrees(0, 30, 45).ToMat3x3());
    auto child2 = tree.Find("child2");
    child2->SetAnatomicalType(2);
    child2->SetRotation(Quaternion::FromEulerDegrees(-10, 80, 5));
    child2->GetAnatomicalJoint()->SetLocalAxisOfRotation(Quaternion::FromEulerDegrees(90, 0, 20).ToMat3x3());
    tree.Find("grand1")->SetRotation(Quaternion::FromEulerDegrees(0, 0, 170));
    SyncConstraints(tree);
    const auto before = WorldMatrices(tree);
    const Vec3 scaleBefore = child1->GetScale();
    const Vec3 translationBefore = child1->GetTranslation();

    // Reading the posture and writing it straight back should change nothing. Repeating it 500
    // times lets a small error in the conversion add up until the comparison can see it.
    for (int step = 0; step < 500; ++step) {
        ASSERT_TRUE(tree.skel->SetPosture(tree.skel->GetDOFVector()));
        tree.skel->UpdateWorldTransforms();
    }
    for (const auto& [name, world] : WorldMatrices(tree))
        EXPECT_TRUE(world.Equals(before.at(name))) << name;
    // A three-DOF joint has no rows for scale or translation, so a posture must leave both as they
    // were.
    EXPECT_TRUE(child1->GetScale().Equals(scaleBefore));
    EXPECT_TRUE(child1->GetTranslation().Equals(translationBefore));
}

TEST(Skeleton, PostureWritesRotationsAndRefusesMisfitVectors)
{
    auto tree = Testing::BuildFiveJointTree();
    MatMxN dofs = tree.skel->GetDOFVector();
    // Rows are addressed by DOF index: child1 is second in the list and starts at row 3, grand1 is
    // third and starts at row 6.
    dofs.Row(3)[0] = 0.5f;  // child1 about x
    dofs.Row(6)[0] = 1e-7f; // grand1: below the exp-map threshold
    // Gives grand1 a clear 30 degree rotation first. The tiny vector must then replace it with the
    // identity; were small values skipped, the old rotation would remain.
    tree.Find("grand1")->GetAnatomicalJoint()->SetState(Quaternion::FromEulerDegrees(0, 30, 0), Vec3(), Vec3());
    ASSERT_TRUE(tree.skel->SetPosture(dofs));
    EXPECT_TRUE(tree.Find("child1")->GetRotation().Equals(Vec3(0.5f, 0, 0).ToQuaternion()));
    EXPECT_TRUE(tree.Find("grand1")->GetAnatomicalJoint()->GetRotation().Equals(Quaternion()));
    // Local matrices changed, world matrices wait for the update walk.
    EXPECT_TRUE(tree.Find("grand1")->GetWorldTransform().GetTranslation().Equals(Vec3(1, 3, 0)));

    const Mat4x4 local = tree.Find("child1")->GetLocalTransform();
    // The vector must have exactly 15 rows and one column. One row too few, one column too many
    // and an empty matrix are each refused, and child1's unchanged local matrix shows that nothing
    // was written on the way.
    EXPECT_FALSE(tree.skel->SetPosture(MatMxN(14, 1)));
    EXPECT_FALSE(tree.skel->SetPosture(MatMxN(15, 2)));
    EXPECT_FALSE(tree.skel->SetPosture(MatMxN()));
    EXPECT_TRUE(tree.Find("child1")->GetLocalTransform().Equals(local));
}

TEST(Skeleton, JointSetVectorsUseChainIndicesAndLeaveOtherJoints)
{
    auto tree = Testing::BuildFiveJointTree();
    tree.Find("grand2")->SetAnatomicalType(2);
    Skeleton::JointSet set{tree.Find("child1"), tree.Find("grand2")};
    EXPECT_EQ(Skeleton::Skel::GetDOFCountForJointMap(set), 9);
    // Has to run before the vector is read or written, since both use the chain indices it hands
    // out. These count only the joints of the set: three rows for child1 and six for grand2, 9 in
    // all.
    tree.skel->AssignChainDOFIndices(set);
    MatMxN dofs = tree.skel->GetDOFVectorForJointMap(set);
    ASSERT_EQ(dofs.rows, 9u);
    const auto grand2 = tree.Find("grand2");
    // A six-DOF joint holds its rotation in the first three rows and its translation in the next
    // three, so this is the row of x. The start is read from the joint because the test does not
    // assume which joint of the set comes first.
    const int t = grand2->GetChainDOFIndex() + 3;
    dofs.Row(t)[0] = 4.0f;
    ASSERT_TRUE(tree.skel->SetDOFVectorForJointMap(dofs, set));
    EXPECT_TRUE(grand2->GetTranslation().Equals(Vec3(4, 0, 0)));
    // The root is not in the set, so it keeps -1, the mark of having no chain index.
    EXPECT_EQ(tree.Find("root")->GetChainDOFIndex(), -1);
}

TEST(Skeleton, LeafToRootChains)
{
    std::vector<int> leaves, starts, lengths, chains;
    Testing::BuildChain(1).skel->BuildLeafToRootChains(leaves, starts, lengths, chains);
    EXPECT_EQ(leaves, std::vector<int>{0});
    EXPECT_EQ(starts, std::vector<int>{0});
    EXPECT_EQ(lengths, std::vector<int>{1});
    EXPECT_EQ(chains, std::vector<int>{0});

    leaves.clear(), starts.clear(), lengths.clear(), chains.clear();
    auto tree = Testing::BuildFiveJointTree();
    tree.skel->BuildLeafToRootChains(leaves, starts, lengths, chains);
    EXPECT_EQ(leaves, (std::vector<int>{2, 4}));
    EXPECT_EQ(starts, (std::vector<int>{0, 3}));
    EXPECT_EQ(lengths, (std::vector<int>{3, 3}));
    // The entries are positions in the joint list, and each chain is written from the root to its
    // leaf. Chain 0 starts at 0 and reads 0, 1, 2 (root, child1, grand1); chain 1 starts at 3 and
    // reads 0, 3, 4 (root, child2, grand2).
    EXPECT_EQ(chains, (std::vector<int>{0, 1, 2, 0, 3, 4}));
    EXPECT_EQ(tree.skel->GetLeafJointCount(), 2);
}

TEST(Skeleton, JointPathLengths)
{
    auto tree = Testing::BuildFiveJointTree();
    auto other = Testing::BuildChain(2);
    const auto grand1 = tree.Find("grand1");
    EXPECT_EQ(Skeleton::GetJointPathLength(grand1, grand1), 0.0);
    // Joints in separate trees have no path between them, which is reported as -1; 0 is already
    // the length from a joint to itself.
    EXPECT_EQ(Skeleton::GetJointPathLength(grand1, other.joints[1]), -1.0);
    // grand1 -> child1 is 2 long, child1 -> root is 1 long.
    EXPECT_DOUBLE_EQ(Skeleton::GetJointPathLength(grand1, tree.Find("root")), 3.0);
    EXPECT_DOUBLE_EQ(Skeleton::GetJointPathLength(tree.Find("root"), grand1), 3.0);
    // Across the branches: 2 + 1 + 1 + 3.
    EXPECT_DOUBLE_EQ(Skeleton::GetJointPathLength(grand1, tree.Find("grand2")), 7.0);
    // Depth counts the steps up to the root, so the root itself would be 0.
    EXPECT_EQ(Skeleton::GetNodeDepth(grand1), 2);
}

TEST(Skeleton, DroppingTheSkeletonFreesItsJoints)
{
    // Weak pointers watch the objects without keeping them alive. Once the block ends and the tree
    // is dropped, a cycle of shared pointers between skeleton and joints would leave some of them
    // unexpired.
    std::vector<std::weak_ptr<Joint>> joints;
    std::weak_ptr<Skeleton::Skel> skel;
    {
        auto tree = Testing::BuildFiveJointTree();
        tree.skel->GetJoints()[1]->SetAnatomicalType(2); // relinks through the skeleton
        for (const auto& j : tree.joints)
            joints.push_back(j);
        skel = tree.skel;
    }
    EXPECT_TRUE(skel.expired());
    for (const auto& j : joints)
        EXPECT_TRUE(j.expired());
}

TEST(Skeleton, UnownedSkeletonListsJointsWithoutLinkingThem)
{
    auto tree = Testing::BuildChain(3);
    // This skeleton lives on the stack with no shared_ptr owning it, so there is no shared pointer
    // to it that joints could be given. It can still list them, but they go on pointing to the
    // skeleton of their tree.
    Skeleton::Skel local("stack");
    local.SetJointsFromRoot(tree.joints[0]);
    EXPECT_EQ(local.GetJoints().size(), 3u);
    EXPECT_EQ(tree.joints[2]->GetSkelDOFIndex(), 6);
    EXPECT_EQ(tree.joints[0]->GetSkel(), tree.skel);
}
