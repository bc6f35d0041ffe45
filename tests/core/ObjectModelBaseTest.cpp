/*
 * Checks how transforms keep their local and world state and how nodes are linked into a tree.
 * Setters change the local matrix at once, while the world matrix waits for UpdateWorld, which
 * walks down from the node it is called on. A parent owns its children through shared pointers and
 * a child refers back weakly, which decides when nodes are freed. Tests that need a tree mostly
 * link it through one helper.
 */
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <gtest/gtest.h>

using namespace TAVO;
using Base::BaseNode;
using Base::Transform;
using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

namespace {

// A link has two halves that are set separately: the child's reference to its parent and the
// parent's list of children. Both are needed, since the world update goes down the lists while
// GetParent and HasParent read the child's side. Without a parent the node is a root.
std::shared_ptr<Transform> MakeTransform(const std::string& name, const std::shared_ptr<BaseNode>& parent = nullptr)
{
    auto t = std::make_shared<Transform>(name, ToInt(NodeType::Transform));
    if (parent) {
        t->SetParent(parent);
        parent->AddChild(t);
    }
    return t;
}

} // namespace

TEST(ObjectModelBase, NewTransformHasRestStateAndSettersLeaveWorldStale)
{
    Transform t("t", ToInt(NodeType::Transform));
    EXPECT_TRUE(t.GetScale().Equals(Vec3(1, 1, 1)));
    EXPECT_TRUE(t.GetRotation().Equals(Quaternion()));
    EXPECT_TRUE(t.GetTranslation().Equals(Vec3()));
    EXPECT_TRUE(t.GetLocalTransform().Equals(Mat4x4()));
    EXPECT_FALSE(t.GetSelected());
    EXPECT_EQ(t.GetType(), 2);

    t.SetTranslation(Vec3(1, 2, 3));
    const Mat4x4 local = t.GetLocalTransform();
    // The translation sits in the last row, not the last column: (1, 2, 3) gives the row 1, 2, 3,
    // 1.
    const double* row3 = local.Row(3);
    EXPECT_EQ(row3[0], 1.0);
    EXPECT_EQ(row3[1], 2.0);
    EXPECT_EQ(row3[2], 3.0);
    EXPECT_EQ(row3[3], 1.0);
    EXPECT_TRUE(t.GetWorldTransform().Equals(Mat4x4()));
}

TEST(ObjectModelBase, RotationIsNormalisedUnlessTooShort)
{
    Transform t("t", ToInt(NodeType::Transform));
    t.SetRotation(Quaternion(0, 0, 2, 0));
    EXPECT_TRUE(t.GetRotation().Equals(Quaternion(0, 0, 1, 0)));
    // Dividing by so small a length would turn near-zero noise into a full rotation, so the value
    // stays as given, while the length of 2 above is scaled to 1.
    t.SetRotation(Quaternion(0, 0, 1e-6, 0));
    EXPECT_EQ(t.GetRotation().z, 1e-6); // left as given
}

TEST(ObjectModelBase, DecomposeKeepsRotatedNonUniformScale)
{
    Transform t("t", ToInt(NodeType::Transform));
    t.SetScale(Vec3(2, 1, 0.5));
    // A quarter turn about z swaps the x and y directions, so scales read from the wrong side of
    // the matrix would come out as (1, 2, 0.5).
    t.SetRotation(Quaternion::FromEulerDegrees(0, 0, 90));
    t.SetTranslation(Vec3(5, 0, 0));
    const Mat4x4 local = t.GetLocalTransform();
    // Each round works on the result of the one before, so a small error per round would add up
    // and show.
    for (int i = 0; i < 5; ++i) {
        t.DecomposeLocal();
        EXPECT_TRUE(t.GetScale().Equals(Vec3(2, 1, 0.5))) << "step " << i;
        t.RebuildLocal();
        EXPECT_TRUE(t.GetLocalTransform().Equals(local)) << "step " << i;
    }
}

TEST(ObjectModelBase, UpdateWalkStopsAtNodesThatAreNotTransforms)
{
    auto top = MakeTransform("top");
    top->SetTranslation(Vec3(1, 0, 0));
    auto mesh = std::make_shared<SceneObj::Mesh>("mesh");
    mesh->SetParent(top);
    top->AddChild(mesh);
    auto below = MakeTransform("below", mesh);
    below->SetTranslation(Vec3(0, 1, 0));
    // Added after the mesh, so the walk must pass over the mesh and go on with the next child.
    auto sibling = MakeTransform("sibling", top);
    sibling->SetTranslation(Vec3(0, 0, 1));

    top->UpdateWorld(Mat4x4());
    EXPECT_TRUE(sibling->GetWorldTransform().GetTranslation().Equals(Vec3(1, 0, 1)));
    // Had the walk gone through the mesh, this node would stand at (1, 1, 0).
    EXPECT_TRUE(below->GetWorldTransform().Equals(Mat4x4())); // not visited
}

TEST(ObjectModelBase, StashKeepsTheOldState)
{
    Transform t("t", ToInt(NodeType::Transform));
    t.SetTranslation(Vec3(1, 1, 1));
    t.StorePreviousState();
    t.SetTranslation(Vec3(2, 2, 2));
    EXPECT_TRUE(t.GetStashedTranslation().Equals(Vec3(1, 1, 1)));
    EXPECT_TRUE(t.GetStashedScale().Equals(Vec3(1, 1, 1)));
}

TEST(ObjectModelBase, ParentLinkDoesNotKeepTheParentAlive)
{
    auto parent = MakeTransform("parent");
    auto child = MakeTransform("child", parent);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(MakeTransform("root")->GetParent(), nullptr);

    std::weak_ptr<Transform> watchParent = parent;
    std::weak_ptr<Transform> watchChild = child;
    // The child survives this line because the parent's list still holds it. Dropping the parent
    // then frees both; a strong link back would have kept the pair alive.
    child.reset();
    parent.reset();
    EXPECT_TRUE(watchParent.expired());
    EXPECT_TRUE(watchChild.expired());
}

TEST(ObjectModelBase, HasParentNamesOnlyTheLinkedParentWhileItLives)
{
    auto parent = MakeTransform("parent");
    auto other = MakeTransform("other");
    auto child = MakeTransform("child", parent);
    EXPECT_TRUE(child->HasParent(parent));
    EXPECT_FALSE(child->HasParent(other));
    EXPECT_FALSE(parent->HasParent(other));
    // A node made at the freed parent's place is another node.
    parent.reset();
    auto successor = MakeTransform("successor");
    EXPECT_FALSE(child->HasParent(successor));
}

TEST(ObjectModelBase, DetachedMeshIsFreedAndLeavesTheChildList)
{
    auto parent = MakeTransform("parent");
    auto keep = MakeTransform("keep", parent);
    auto mesh = std::make_shared<SceneObj::Mesh>("mesh");
    mesh->SetParent(parent);
    parent->AddChild(mesh);
    std::weak_ptr<SceneObj::Mesh> watch = mesh;

    // A plain pointer is used because a shared pointer kept here would hold the mesh alive and
    // hide whether detaching frees it.
    BaseNode* raw = mesh.get();
    mesh.reset(); // only the parent's list holds it now
    // The parent's list holds the last reference, so this call ends the life of the object it runs
    // on; raw must not be used afterwards.
    raw->DetachFromParent();
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(parent->GetChildren().size(), 1u);
    EXPECT_EQ(parent->GetChildren()[0], keep);

    // RemoveChild drops every occurrence of a child added twice.
    parent->AddChild(keep);
    // One call removes both entries and returns true; the next finds none and returns false. The
    // pointer stays valid because the test itself still holds the node.
    EXPECT_TRUE(parent->RemoveChild(keep.get()));
    EXPECT_TRUE(parent->GetChildren().empty());
    EXPECT_FALSE(parent->RemoveChild(keep.get()));
}
