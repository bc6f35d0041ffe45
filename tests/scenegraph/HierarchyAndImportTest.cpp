// Factory rows of the spatial classes, hierarchy queries, the import of an object tree, and the
// object-model refresh from the graph.
#include "SpatialNodeFixture.h"

#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/ObjectModelRefresh.h"
#include "tests/support/SceneFixtures.h"

#include "core/objectmodel/scene/Light.h"

#include <QSignalSpy>

#include <algorithm>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::Mat4x4;
using Math::Vec3;
using Strings = std::vector<std::string>;

TEST_F(SpatialNodeTest, TypeNamesAndWhichTypesMakeNodes)
{
    const struct {
        int type;
        const char* name;
    } names[] = {{-1, "NO TYPE DETECTED"}, {40, "NO TYPE DETECTED"}, {8, "IKOrientationEffector"},
                 {39, "LAST"}, {24, "Key"}, {2, "Transform"}, {37, "Mirroring"}};
    for (const auto& n : names)
        EXPECT_EQ(SceneGraph::GetNodeTypeName(n.type), n.name) << n.type;

    for (int type : {-1, 0, 7, 8, 24, 39, 40})
        EXPECT_EQ(Graph->CreateNode(type, "x", true), "") << type;
    for (int type : {1, 2, 3, 4, 10, 19, 20, 37}) {
        SGBaseNode* node = Graph->GetSGNode(Graph->CreateNode(type, "n", true));
        ASSERT_NE(node, nullptr) << type;
        EXPECT_EQ(node->GetType(), type);
    }
}

TEST_F(SpatialNodeTest, StructureChangeIsAnnouncedForItsTypesUnlessQuiet)
{
    for (int type = 0; type < 40; ++type)
        EXPECT_EQ(SceneGraph::IsStructureChangeType(type), type == 3 || type == 6 || type == 9 || type == 12 || type == 19)
            << type;
    QSignalSpy spy(Graph, &SceneGraph::SGStructureChanged);
    for (int type : {1, 2, 3, 4, 10, 19, 20, 37}) {
        spy.clear();
        Graph->CreateNode(type, "loud", false);
        EXPECT_EQ(spy.count(), SceneGraph::IsStructureChangeType(type) ? 1 : 0) << type;
        spy.clear();
        Graph->CreateNode(type, "quiet", true);
        EXPECT_EQ(spy.count(), 0) << type;
    }
}

TEST_F(SpatialNodeTest, ChildrenKeepConnectionOrderAndSubtreeIsPostOrder)
{
    SGBaseNode* r = Make(2, "R");
    SGBaseNode* a = Make(2, "A");
    SGBaseNode* b = Make(2, "B");
    SGBaseNode* c = Make(2, "C");
    SGBaseNode* a1 = Make(2, "A1");
    ConnectSelfToParent(r, b);
    ConnectSelfToParent(r, c);
    ConnectSelfToParent(r, a);
    ConnectSelfToParent(a, a1);
    EXPECT_EQ(Graph->GetChildren(r->GetUUID()), (Strings{b->GetUUID(), c->GetUUID(), a->GetUUID()}));

    Strings subtree;
    Graph->CollectSubtree(r->GetUUID(), subtree);
    EXPECT_EQ(subtree, (Strings{b->GetUUID(), c->GetUUID(), a1->GetUUID(), a->GetUUID(), r->GetUUID()}));

    Graph->DisConnectByName(r->GetUUID(), "Self", c->GetUUID(), "Parent", false);
    EXPECT_EQ(Graph->GetChildren(r->GetUUID()), (Strings{b->GetUUID(), a->GetUUID()}));

    LogCapture log;
    EXPECT_TRUE(Graph->GetChildren("NO-SUCH-NODE").empty());
    EXPECT_TRUE(log.Contains("GetNodesBelowOutAttribWithInAttribName() : SGNODE IS NULL"));
}

// One line per node, its depth in bars, then its children in connection order one bar deeper; a
// node that is not there prints an empty name and no type.
TEST_F(SpatialNodeTest, PrintHierarchyWritesEachNodeThenItsChildrenOneLevelDeeper)
{
    SGBaseNode* r = Make(2, "R");
    SGBaseNode* a = Make(2, "A");
    SGBaseNode* b = Make(3, "B");
    SGBaseNode* a1 = Make(2, "A1");
    SGBaseNode* skeleton = Make(4, "S");
    ConnectSelfToParent(r, b);
    ConnectSelfToParent(r, a);
    ConnectSelfToParent(a, a1);
    // Another destination of "Self" is no child.
    ASSERT_TRUE(Graph->ConnectByName(r->GetUUID(), "Self", skeleton->GetUUID(), "Root", false));
    const auto line = [](const std::string& bars, SGBaseNode* node, const std::string& name, const std::string& type) {
        return bars + "- [" + node->GetUUID() + "]  " + name + " [" + type + "]\n";
    };

    LogCapture log;
    testing::internal::CaptureStdout();
    Graph->PrintHierarchy(r->GetUUID(), 2);
    Graph->PrintHierarchy(a1->GetUUID(), 0);
    Graph->PrintHierarchy("NO-SUCH-NODE", 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, line("||", r, "R", "Transform") + line("|||", b, "B", "Joint") + line("|||", a, "A", "Transform")
                           + line("||||", a1, "A1", "Transform") + line("", a1, "A1", "Transform")
                           + "|- [NO-SUCH-NODE]   [None]\n");
    EXPECT_TRUE(log.Contains("GetNodesBelowOutAttribWithInAttribName() : SGNODE IS NULL")) << log.Text();
}

TEST_F(SpatialNodeTest, ConnectedNodesMatchTheOtherEndsName)
{
    SGBaseNode* parent = Make(2, "P");
    SGBaseNode* child = Make(2, "C");
    ConnectParentPair(parent, child);
    EXPECT_EQ(Graph->GetConnectedNodes(child->GetUUID(), "Parent", "Self"), Strings{parent->GetUUID()});
    EXPECT_TRUE(Graph->GetConnectedNodes(child->GetUUID(), "Parent", "WorldTransform").empty());
    EXPECT_EQ(Graph->GetConnectedNodes(parent->GetUUID(), "WorldTransform", "ParentWorldTransform"),
              Strings{child->GetUUID()});
    EXPECT_TRUE(Graph->GetConnectedNodes(parent->GetUUID(), "NoSuchAttribute", "Parent").empty());

    EXPECT_EQ(Graph->GetAttributeUUID(child->GetUUID(), "Parent"), child->GetAttribute("Parent")->GetUUIDString());
    EXPECT_EQ(Graph->GetAttributeUUID(child->GetUUID(), "Nothing"), "");
}

TEST_F(SpatialNodeTest, TopTransformRecruitedChainAndVisibility)
{
    SGBaseNode* upper = Make(2, "Upper");
    SGBaseNode* lower = Make(2, "Lower");
    SGBaseNode* hips = Make(3, "Hips");
    SGBaseNode* spine = Make(3, "Spine");
    SGBaseNode* chest = Make(3, "Chest");
    ConnectParentPair(upper, lower);
    ConnectParentPair(lower, hips);
    ConnectParentPair(hips, spine);
    ConnectParentPair(spine, chest);
    EXPECT_EQ(Graph->GetTopTransform(chest->GetUUID()), upper->GetUUID());
    EXPECT_EQ(Graph->GetTopTransform(Make(3, "Lonely")->GetUUID()), "");

    // A damaged file can name the node itself, or a descendant, as "Parent": the walk ends, keeping the
    // last transform it met, instead of going round for ever.
    SGBaseNode* selfParent = Make(2, "SelfParent");
    Set(selfParent, "Parent", selfParent->GetUUID());
    EXPECT_EQ(Graph->GetTopTransform(selfParent->GetUUID()), selfParent->GetUUID());
    SGBaseNode* looped = Make(3, "Looped");
    Set(looped, "Parent", selfParent->GetUUID());
    EXPECT_EQ(Graph->GetTopTransform(looped->GetUUID()), selfParent->GetUUID());
    Set(upper, "Parent", chest->GetUUID());
    EXPECT_EQ(Graph->GetTopTransform(chest->GetUUID()), upper->GetUUID());
    Set(upper, "Parent", std::string());

    Set(chest, "RecruitmentLevel", 2u);
    EXPECT_EQ(GetRecruitedJointChain(chest->GetUUID()), (Strings{spine->GetUUID(), hips->GetUUID()}));
    EXPECT_TRUE(GetRecruitedJointChain(upper->GetUUID()).empty());

    Set(lower, "Visible", false);
    EXPECT_FALSE(Graph->IsVisible(lower->GetUUID()));
    EXPECT_TRUE(Graph->IsVisible(upper->GetUUID()));
    EXPECT_FALSE(Graph->IsParentVisible(hips->GetUUID()));
    EXPECT_TRUE(Graph->IsParentVisible(lower->GetUUID()));
    // The root has no "Visible": its children count as under a visible parent.
    ConnectSelfToParent(Graph->GetSGNode(Graph->GetRootUUID()), upper);
    EXPECT_TRUE(Graph->IsParentVisible(upper->GetUUID()));
    EXPECT_FALSE(Graph->IsVisible(Graph->GetRootUUID()));
}

class ImportTest : public SpatialNodeTest {
protected:
    // A plain node stands in for the loader's scene node (the scene node class comes with the
    // animation nodes); the import only connects from its "Self".
    std::string MakeScene() { return Make(1, "Scene")->GetUUID(); }
    SGBaseNode* NodeOf(const std::shared_ptr<Base::BaseNode>& object) { return Graph->GetSGNodeForBaseNode(object); }
};

TEST_F(ImportTest, CharacterBecomesSkeletonNodesWiredToTheirParents)
{
    TAVO::Testing::CharacterScene character = TAVO::Testing::BuildCharacter(7, 30, 2);
    auto light = std::make_shared<SceneObj::Light>("Sun");
    auto objects = character.Objects();
    objects.insert(light);
    const std::string scene = MakeScene();

    double progress = 0.0;
    std::string text;
    Strings texts;
    QObject::connect(Graph, &SceneGraph::UpdateProgressImport, Graph, [&] { texts.push_back(text); });
    {
        LogCapture log;
        Graph->AddSGNodesFromBaseNodes(scene, objects, &progress, &text);
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front(); // every connection was made
    }
    QObject::disconnect(Graph, &SceneGraph::UpdateProgressImport, Graph, nullptr);

    // One skeleton made, named after its root, numbered 0, fed by the root's node and under the scene.
    const Strings skeletons = Graph->GetUUIDsOfType(4);
    ASSERT_EQ(skeletons.size(), 1u);
    SGBaseNode* skel = Graph->GetSGNode(skeletons[0]);
    SGBaseNode* hips = NodeOf(character.skeleton.joints[0]);
    EXPECT_EQ(skel->GetObject()->GetName(), "Skeleton_Hips");
    EXPECT_EQ(Get<int>(skel, "SkelID"), 0);
    EXPECT_EQ(Graph->GetConnectedNodes(skel->GetUUID(), "Root", "Self"), Strings{hips->GetUUID()});
    EXPECT_EQ(Graph->GetConnectedNodes(skel->GetUUID(), "Parent", "Self"), Strings{scene});

    // The root joint below a transform becomes six-DOF and carries its translation.
    EXPECT_EQ(Get<Skeleton::AnatomicalType>(hips, "AnatomicalType"), Skeleton::AnatomicalType::SixDOF);
    EXPECT_DOUBLE_EQ(Get<double>(hips, "TransY"), 1.0);
    EXPECT_EQ(Graph->GetConnectedNodes(hips->GetUUID(), "Parent", "Self"), Strings{NodeOf(character.transform)->GetUUID()});
    SGBaseNode* j1 = NodeOf(character.skeleton.joints[1]);
    EXPECT_EQ(Get<Skeleton::AnatomicalType>(j1, "AnatomicalType"), Skeleton::AnatomicalType::BallAndSocket);
    EXPECT_EQ(Graph->GetConnectedNodes(j1->GetUUID(), "ParentWorldTransform", "WorldTransform"), Strings{hips->GetUUID()});
    for (const auto& joint : character.skeleton.joints)
        EXPECT_EQ(Get<std::string>(NodeOf(joint), "Skeleton"), skel->GetUUID()) << joint->GetName();

    // Parentless light under the root, transform and materials under the scene, mesh under its transform.
    EXPECT_EQ(Graph->GetConnectedNodes(NodeOf(light)->GetUUID(), "Parent", "Self"), Strings{Graph->GetRootUUID()});
    EXPECT_EQ(Graph->GetConnectedNodes(NodeOf(character.transform)->GetUUID(), "Parent", "Self"), Strings{scene});
    SGBaseNode* mesh = NodeOf(character.mesh);
    EXPECT_EQ(Get<Strings>(mesh, "Materials"),
              (Strings{NodeOf(character.materials[0])->GetUUID(), NodeOf(character.materials[1])->GetUUID()}));
    for (const auto& material : character.materials)
        EXPECT_EQ(Graph->GetConnectedNodes(NodeOf(material)->GetUUID(), "Parent", "Self"), Strings{scene});
    EXPECT_EQ(Graph->GetConnectedNodes(mesh->GetUUID(), "Parent", "Self"), Strings{NodeOf(character.transform)->GetUUID()});

    // Progress: 0.3 over the given objects, plus one step for the skeleton made here.
    const double step = 0.3 / static_cast<double>(objects.size());
    EXPECT_NEAR(progress, 0.3 + step, 1e-12);
    ASSERT_EQ(texts.size(), objects.size() + 1);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Adding Sun To SceneGraph "), texts.end());
    EXPECT_EQ(texts.back(), "Adding Skeleton_Hips To SceneGraph ");
    EXPECT_EQ(Graph->GetImportedObjects().size(), objects.size() + 1);

    // World matrices reach the joints: moving the transform moves Hips.
    Set(NodeOf(character.transform), "TransX", 5.0);
    EXPECT_DOUBLE_EQ(Get<Mat4x4>(hips, "WorldTransform").m[12], 5.0);
    EXPECT_DOUBLE_EQ(Get<Mat4x4>(hips, "WorldTransform").m[13], 1.0);
}

TEST_F(ImportTest, TwoHierarchiesAreNumberedInTheOrderOfTheirRootJoints)
{
    TAVO::Testing::JointTree first = TAVO::Testing::BuildChain(3);
    TAVO::Testing::JointTree second = TAVO::Testing::BuildChain(2);
    std::set<std::shared_ptr<Base::BaseNode>> objects(first.joints.begin(), first.joints.end());
    objects.insert(second.joints.begin(), second.joints.end());
    double progress = 0.0;
    std::string text;
    Graph->AddSGNodesFromBaseNodes(MakeScene(), objects, &progress, &text);

    // The set is ordered by address; the root met first gets number 0.
    const auto firstRoot = std::find_if(objects.begin(), objects.end(), [&](const auto& object) {
        return object == first.joints[0] || object == second.joints[0];
    });
    const std::string expectedFirst = "Skeleton_" + (*firstRoot)->GetName();
    std::map<int, std::string> byId;
    for (const std::string& uuid : Graph->GetUUIDsOfType(4)) {
        SGBaseNode* skel = Graph->GetSGNode(uuid);
        byId[Get<int>(skel, "SkelID")] = skel->GetObject()->GetName();
    }
    ASSERT_EQ(byId.size(), 2u);
    EXPECT_EQ(byId[0], expectedFirst);
    EXPECT_EQ(byId.count(1), 1u);
    // A parentless root joint keeps its type and gets no parent connection.
    EXPECT_EQ(Get<Skeleton::AnatomicalType>(NodeOf(first.joints[0]), "AnatomicalType"),
              Skeleton::AnatomicalType::BallAndSocket);
    EXPECT_TRUE(Graph->GetConnectedNodes(NodeOf(first.joints[0])->GetUUID(), "Parent", "Self").empty());
}

TEST_F(SpatialNodeTest, RefreshRebuildsJointChildrenFromTheGraphOnly)
{
    SGBaseNode* hips = Make(3, "Hips");
    SGBaseNode* spine = Make(3, "Spine");
    SGBaseNode* mesh = Make(19, "Mesh");
    ConnectParentPair(hips, spine);
    ConnectParentPair(hips, mesh);
    RebuildJointHierarchy(hips->GetUUID());
    const auto& children = hips->GetObject()->GetChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], spine->GetObject());
    EXPECT_EQ(spine->GetObject()->GetParent(), hips->GetObject());

    SGBaseNode* transform = Make(2, "T");
    ConnectSelfToParent(transform, hips);
    transform->GetObject()->AddChild(mesh->GetObject());
    RebuildJointHierarchy(transform->GetUUID()); // not a joint: nothing changes
    EXPECT_EQ(transform->GetObject()->GetChildren().size(), 1u);

    // A skeleton node refreshes the joint list and parent world matrix from the graph.
    SGBaseNode* skel = Make(4, "Skel");
    SetTranslation(transform, {0, 3, 0});
    ConnectParentPair(transform, hips);
    Graph->ConnectByName(hips->GetUUID(), "Self", skel->GetUUID(), "Root", false);
    Evaluate(skel);
    auto skelObject = std::dynamic_pointer_cast<Skeleton::Skel>(skel->GetObject());
    EXPECT_EQ(skelObject->GetJoints().size(), 2u);
    EXPECT_DOUBLE_EQ(skelObject->GetParentWorldTransform().m[13], 3.0);
    EXPECT_TRUE(spine->GetAttribute("WorldTransform")->IsDirty());
}

// A bind entry whose joint is gone takes the matrix that undoes its (interim-adjusted) bind matrix into
// the mesh's own world matrix, so the vertices it weighs stay where the mesh places them unskinned.
TEST_F(SpatialNodeTest, MeshJointWorldMatricesOfMissingJointsKeepTheBindPose)
{
    SGBaseNode* joint = Make(3, "J");
    SetTranslation(joint, {0, 2, 0});
    SGBaseNode* holder = Make(2, "Holder");
    SetTranslation(holder, {1, 0, 0});
    SGBaseNode* meshNode = Make(19, "M");
    ConnectParentPair(holder, meshNode);
    Evaluate(meshNode);
    auto mesh = std::dynamic_pointer_cast<SceneObj::Mesh>(meshNode->GetObject());
    ASSERT_NE(mesh, nullptr);
    Mat4x4 bind, interim;
    bind.m[13] = -2.0;  // the inverse of a joint 2 up
    interim.m[14] = 0.5; // an interim edit of the missing joint's bind pose
    mesh->GetBindMatrices().entries = {{"NO-SUCH-NODE", bind}, {joint->GetUUID(), Mat4x4()}};
    mesh->GetInterimBindMatTrans().entries = {{"NO-SUCH-NODE", interim}};
    mesh->UpdateJointWorldTransforms(); // through the hook the scene graph installed
    ASSERT_EQ(mesh->GetJointWorldTransforms().size(), 2u);
    const Mat4x4 placed = bind.Multiply(interim).Multiply(mesh->GetJointWorldTransforms()[0]);
    EXPECT_TRUE(placed.Equals(meshNode->ValueOf<Mat4x4>("WorldTransform"))) << "bind x world = the mesh's place";
    EXPECT_DOUBLE_EQ(placed.m[12], 1.0);
    EXPECT_DOUBLE_EQ(mesh->GetJointWorldTransforms()[1].m[13], 2.0) << "an existing joint: its world matrix";
}

} // namespace
} // namespace TAVO::Testing
