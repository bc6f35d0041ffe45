// Transform, mesh, light, mirroring, material and joint nodes: world matrices, derived outputs and
// what each node copies into its object.
#include "SpatialNodeFixture.h"

#include "scenegraph/nodes/SGMesh.h"
#include "scenegraph/nodes/SGMirroring.h"

#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

#include <cmath>
#include <functional>
#include <utility>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

Quaternion AboutZ(double degrees)
{
    const double half = degrees * M_PI / 360.0;
    return {0.0, 0.0, std::sin(half), std::cos(half)};
}

void ExpectRow(const Mat4x4& m, int row, double a, double b, double c, double d)
{
    EXPECT_NEAR(m.m[row * 4 + 0], a, 1e-12) << "row " << row;
    EXPECT_NEAR(m.m[row * 4 + 1], b, 1e-12) << "row " << row;
    EXPECT_NEAR(m.m[row * 4 + 2], c, 1e-12) << "row " << row;
    EXPECT_NEAR(m.m[row * 4 + 3], d, 1e-12) << "row " << row;
}

TEST_F(SpatialNodeTest, TransformWorldIsLocalTimesParentWorldAndMeshTakesItsParents)
{
    SGBaseNode* parent = Make(2, "Parent");
    SGBaseNode* child = Make(2, "Child");
    SGBaseNode* mesh = Make(19, "Mesh");
    SetTranslation(parent, {10, 0, 0});
    SetTranslation(child, {1, 2, 3});
    SetScale(child, {2, 2, 2});
    ConnectParentPair(parent, child);
    ConnectParentPair(child, mesh);

    const Mat4x4 local = Get<Mat4x4>(child, "InternalLTMatrix");
    ExpectRow(local, 0, 2, 0, 0, 0);
    ExpectRow(local, 3, 1, 2, 3, 1);
    const Mat4x4 world = Get<Mat4x4>(child, "WorldTransform");
    ExpectRow(world, 0, 2, 0, 0, 0);
    ExpectRow(world, 1, 0, 2, 0, 0);
    ExpectRow(world, 2, 0, 0, 2, 0);
    ExpectRow(world, 3, 11, 2, 3, 1);
    EXPECT_TRUE(Get<Mat4x4>(mesh, "WorldTransform").Equals(world));

    // A parent move reaches the mesh through the chain of world matrices.
    Set(parent, "TransY", 5.0);
    ExpectRow(Get<Mat4x4>(mesh, "WorldTransform"), 3, 11, 7, 3, 1);
}

TEST_F(SpatialNodeTest, TransformIgnoresChangesWithinToleranceAndStashesOnlyWhenMarked)
{
    SGBaseNode* node = Make(2, "T");
    auto transform = std::dynamic_pointer_cast<Base::Transform>(node->GetObject());
    Set(node, "TransX", 1.0);
    Evaluate(node);
    Set(node, "TransX", 1.0 + 5e-7);
    EXPECT_DOUBLE_EQ(Get<Mat4x4>(node, "InternalLTMatrix").m[12], 1.0);

    EXPECT_DOUBLE_EQ(transform->GetStashedTranslation().x, 1.0); // a new node's inputs start dirty
    Set(node, "TransX", 4.0);
    Evaluate(node); // StashLocalParams is true but clean: no stash
    EXPECT_DOUBLE_EQ(transform->GetStashedTranslation().x, 1.0);
    Attr<bool>(node, "StashLocalParams")->MarkDirty();
    Evaluate(node);
    EXPECT_DOUBLE_EQ(transform->GetStashedTranslation().x, 4.0);
    EXPECT_TRUE(Get<Mat4x4>(node, "BindPoseMat").Equals(Mat4x4()));
}

TEST_F(SpatialNodeTest, LightDirectionFollowsTheWorldMatrixOfTheSameEvaluation)
{
    SGBaseNode* light = Make(10, "Light");
    EXPECT_TRUE(Get<Vec3>(light, "LightDir").Equals(Vec3(0, -1, 0)));

    Set(light, "Rotation", AboutZ(90));
    const Vec3 direction = Get<Vec3>(light, "LightDir");
    EXPECT_NEAR(direction.x, 1.0, 1e-12);
    EXPECT_NEAR(direction.y, 0.0, 1e-12);
    EXPECT_NEAR(direction.z, 0.0, 1e-12);
    const Mat4x4 world = Get<Mat4x4>(light, "WorldTransform");
    ExpectRow(world, 0, 0, 1, 0, 0);
    ExpectRow(world, 1, -1, 0, 0, 0);

    SetScale(light, {2, 2, 2});
    EXPECT_NEAR(Get<Vec3>(light, "LightDir").Length(), 2.0, 1e-12);

    // Selection lives in the node, not in the wrapped light.
    Set(light, "SelectedIn", true);
    EXPECT_TRUE(Get<bool>(light, "SelectedOut"));
    EXPECT_FALSE(std::dynamic_pointer_cast<Base::Transform>(light->GetObject())->GetSelected());
}

TEST_F(SpatialNodeTest, MirroringClassifiesItsRotationIntoAnAxisAlignedPlane)
{
    SGBaseNode* plane = Make(37, "Mirror");
    EXPECT_EQ(Get<unsigned>(plane, "AAPlane"), 2u);
    EXPECT_TRUE(Get<Quaternion>(plane, "Rotation").Equals(SGMirroring::PlaneRotation(2)));

    const Quaternion plane1 = SGMirroring::PlaneRotation(1);
    Quaternion nearPlane1 = plane1;
    nearPlane1.x += 1e-7;
    Quaternion offPlane1 = plane1;
    offPlane1.x += 1e-5;
    const Quaternion plane2 = SGMirroring::PlaneRotation(2);
    const struct {
        Quaternion rotation;
        unsigned expected;
    } cases[] = {
        {Quaternion(0, 0, 0, 1), 0u},
        {plane1, 1u},
        {nearPlane1, 1u},
        {offPlane1, 3u},
        {plane2, 2u},
        {AboutZ(45), 3u},
        {Quaternion(0, 0, 0, -1), 3u},
        {Quaternion(-plane2.x, -plane2.y, -plane2.z, -plane2.w), 3u},
    };
    for (const auto& c : cases) {
        Set(plane, "Rotation", c.rotation);
        EXPECT_EQ(Get<unsigned>(plane, "AAPlane"), c.expected)
            << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z << " " << c.rotation.w;
    }
    Set(plane, "Rotation", Quaternion(0, 0, 0, 1));
    EXPECT_TRUE(Get<Mat4x4>(plane, "WorldTransform").Equals(Get<Mat4x4>(plane, "InternalLTMatrix")));
}

TEST_F(SpatialNodeTest, MeshSelectionRecordsItsParentOrLogsWhenThereIsNone)
{
    SGBaseNode* orphan = Make(19, "Orphan");
    Evaluate(orphan);
    {
        LogCapture log;
        Set(orphan, "SelectedIn", true);
        EXPECT_TRUE(Get<bool>(orphan, "SelectedOut"));
        EXPECT_TRUE(log.Contains("ERROR: SGMesh DOES NOT HAVE A PARENT SGTransform, THIS IS AN ERROR."));
    }

    SGBaseNode* parent = Make(2, "Parent");
    SGBaseNode* mesh = Make(19, "Mesh");
    ConnectParentPair(parent, mesh);
    Evaluate(mesh);
    Graph->InitStorePoints();
    LogCapture log;
    Set(mesh, "SelectedIn", true);
    Evaluate(mesh);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Graph->GetNewlyModifiedNodes().count(parent->GetUUID()), 1u);
}

TEST_F(SpatialNodeTest, MeshCopiesListsOnlyWhenTheirValueChanged)
{
    auto object = std::make_shared<SceneObj::Mesh>("Mesh");
    SGBaseNode* parent = Make(2, "Parent");
    SGBaseNode* mesh = Wrap(19, object);
    ConnectParentPair(parent, mesh);
    SceneObj::VertexInfo vertices(3);
    vertices[1].position[0] = 1.0f;
    Set(mesh, "VertexInfos", vertices);
    Set(mesh, "WeightInfos", SceneObj::WeightInfo{{1, 0.5f}});
    Evaluate(mesh);
    EXPECT_EQ(object->GetVertexInfos(), vertices);
    EXPECT_EQ(object->GetWeightInfos().size(), 1u);

    // A later write (as automatic skinning makes) reaches the mesh.
    vertices.push_back(SceneObj::VertexRecord{});
    Set(mesh, "VertexInfos", vertices);
    Set(mesh, "PrimitiveInfos", SceneObj::PrimitiveInfo{{"m", "", 0, {0, 1, 2}}});
    Set(mesh, "WeightInfos", SceneObj::WeightInfo{{2, 1.0f}, {3, 0.0f}});
    Evaluate(mesh);
    EXPECT_EQ(object->GetVertexInfos().size(), 4u);
    EXPECT_EQ(object->GetPrimitiveInfos().size(), 1u);
    EXPECT_EQ(object->GetWeightInfos().size(), 2u);

    // Moving and selecting copy no list: a value only the mesh holds survives.
    object->GetVertexInfos()[0].position[0] = 99.0f;
    object->GetWeightInfos()[0].weight = 0.25f;
    Set(parent, "TransX", 3.0);
    Set(mesh, "SelectedIn", true);
    Evaluate(mesh);
    EXPECT_EQ(object->GetVertexInfos()[0].position[0], 99.0f);
    EXPECT_EQ(object->GetWeightInfos()[0].weight, 0.25f);
    EXPECT_DOUBLE_EQ(Get<Mat4x4>(mesh, "WorldTransform").m[12], 3.0);
}

// The mesh object and its node share one snapshot of each list: wrapping the mesh copies none, an
// edit of the mesh's list in place leaves the node's value as it was, and a value written to the
// node reaches the mesh as the node's own snapshot.
TEST_F(SpatialNodeTest, MeshAndItsNodeShareOneSnapshotOfEachList)
{
    auto object = std::make_shared<SceneObj::Mesh>("Mesh");
    SceneObj::VertexInfo vertices(3);
    vertices[2].jointIndices[0] = 1.0f;
    object->SetGeometry(vertices, SceneObj::PrimitiveInfo{{"m", "", 0, {0, 1, 2}}});
    SGBaseNode* parent = Make(2, "Parent");
    SGBaseNode* mesh = Wrap(19, object);
    ConnectParentPair(parent, mesh);
    auto* vertexList = mesh->GetAttributeAs<SceneObj::VertexInfo>("VertexInfos");
    auto* primitiveList = mesh->GetAttributeAs<SceneObj::PrimitiveInfo>("PrimitiveInfos");
    auto* weightList = mesh->GetAttributeAs<SceneObj::WeightInfo>("WeightInfos");
    auto* extraList = mesh->GetAttributeAs<SceneObj::WeightInfo>("ExtraInfos");
    ASSERT_TRUE(vertexList && primitiveList && weightList && extraList);
    EXPECT_EQ(vertexList->GetSnapshotNoUpdate(), object->ShareVertexInfos());
    EXPECT_EQ(primitiveList->GetSnapshotNoUpdate(), object->SharePrimitiveInfos());
    EXPECT_EQ(weightList->GetSnapshotNoUpdate(), object->ShareWeightInfos());
    EXPECT_EQ(extraList->GetSnapshotNoUpdate(), object->ShareExtraInfos());
    EXPECT_EQ(vertexList->GetCommittedSnapshot(), object->ShareVertexInfos());
    Evaluate(mesh);
    EXPECT_EQ(vertexList->GetSnapshotNoUpdate(), object->ShareVertexInfos());
    EXPECT_EQ(weightList->GetSnapshotNoUpdate()->at(8).jointIndex, 1);

    object->GetVertexInfos()[0].position[0] = 5.0f;
    EXPECT_EQ(vertexList->GetSnapshotNoUpdate()->at(0).position[0], 0.0f);
    EXPECT_EQ(std::as_const(*object).GetVertexInfos()[0].position[0], 5.0f);

    vertices[1].position[1] = 7.0f;
    Set(mesh, "VertexInfos", vertices);
    Evaluate(mesh);
    EXPECT_EQ(object->ShareVertexInfos(), vertexList->GetSnapshotNoUpdate());
    EXPECT_EQ(std::as_const(*object).GetVertexInfos()[1].position[1], 7.0f);
}

TEST_F(SpatialNodeTest, MeshTakesFoundMaterialsAndResolvesBindJointIndices)
{
    auto object = std::make_shared<SceneObj::Mesh>("Mesh");
    object->GetBindMatrices().entries = {{"A", Mat4x4()}, {"B", Mat4x4()}};
    SGBaseNode* mesh = Wrap(19, object);
    SGBaseNode* material = Make(20, "Material");
    Set(mesh, "Materials", std::vector<std::string>{"NO-SUCH-NODE", material->GetUUID()});
    Evaluate(mesh);
    ASSERT_EQ(object->GetMaterials().size(), 1u);
    EXPECT_EQ(object->GetMaterials()[0], material->GetObject());

    auto* node = dynamic_cast<SGMesh*>(mesh);
    node->ResolveBindJointIndices({"B", "X"});
    EXPECT_EQ(object->GetBindJointIndices(), (std::vector<int>{-1, 0}));
    node->ResolveBindJointIndices({"X", "Y"});
    EXPECT_EQ(object->GetBindJointIndices(), (std::vector<int>{-1, -1}));
}

TEST_F(SpatialNodeTest, MaterialIsNotUndoableAndStoresChangedValues)
{
    SGBaseNode* node = Make(20, "Material");
    auto material = std::dynamic_pointer_cast<SceneObj::Material>(node->GetObject());
    EXPECT_FALSE(node->IsUndoable());
    EXPECT_FALSE(Get<bool>(node, "hasTransparency"));

    Set(node, "Diffuse", Color(1, 1, 1, 0.5f));
    EXPECT_TRUE(Get<bool>(node, "hasTransparency"));
    Set(node, "Diffuse", Color(1, 1, 1, 1));
    EXPECT_TRUE(Get<bool>(node, "hasTransparency"));

    Set(node, "Shininess", 0.0f);
    Set(node, "TTiling", 3.0f);
    Evaluate(node);
    EXPECT_EQ(material->GetShininess(), 2048.0f);
    EXPECT_EQ(Get<float>(node, "Shininess"), 0.0f);
    EXPECT_EQ(material->GetTiling(), (std::pair<float, float>(1.0f, 3.0f)));
}

TEST_F(SpatialNodeTest, JointTypeChangeComesBeforeAxisAndOrientMatrix)
{
    SGBaseNode* node = Make(3, "J");
    auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(node->GetObject());
    Mat4x4 orient;
    orient.m[12] = 0.5;
    Set(node, "AnatomicalType", Skeleton::AnatomicalType::SixDOF);
    Set(node, "OrientMatrix", orient);
    Evaluate(node);
    ASSERT_EQ(joint->GetAnatomicalType(), 2);
    ASSERT_NE(joint->GetAnatomicalJoint(), nullptr);
    EXPECT_TRUE(joint->GetAnatomicalJoint()->GetOrientMatrix().Equals(orient));

    // Type 0 releases the constraint; an OrientMatrix written with it has nowhere to go.
    orient.m[13] = 0.25;
    Set(node, "AnatomicalType", Skeleton::AnatomicalType::None);
    Set(node, "OrientMatrix", orient);
    Evaluate(node);
    EXPECT_EQ(joint->GetAnatomicalJoint(), nullptr);

    // World matrix: rebuilt local x parent world, also stored on the joint.
    Set(node, "TransX", 2.0);
    const Mat4x4 world = Get<Mat4x4>(node, "WorldTransform");
    EXPECT_DOUBLE_EQ(world.m[12], 2.0);
    EXPECT_TRUE(joint->GetWorldTransform().Equals(world));
    Mat4x4 zero;
    zero.SetZero();
    EXPECT_TRUE(Get<Mat4x4>(node, "BindPoseMat").Equals(zero));
}

TEST_F(SpatialNodeTest, JointWeightsAreAppliedOnAnyDifference)
{
    SGBaseNode* node = Make(3, "J");
    auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(node->GetObject());
    const double nudged = std::nextafter(1.0, 2.0);
    Set(node, "IKRotWeight", nudged);
    Evaluate(node);
    EXPECT_EQ(joint->GetIKRotWeight(), nudged);
}

// Transform (2) and joint (3) nodes find their inputs once and remember the nodes their links name;
// what they read must still be what the node holds now.
TEST_F(SpatialNodeTest, ReplacedInputsAreTheOnesTheWorldMatrixReads)
{
    for (const int type : {2, 3}) {
        SCOPED_TRACE(type);
        SGBaseNode* node = Make(type, "T");
        Set(node, "TransX", 1.0);
        EXPECT_DOUBLE_EQ(Get<Mat4x4>(node, "WorldTransform").m[12], 1.0);
        node->AddDoubleAttribute("TransX", Input, FromInputs, true, 7.0);
        node->MarkDirty(true);
        EXPECT_DOUBLE_EQ(Get<Mat4x4>(node, "WorldTransform").m[12], 7.0);
        // An input of another type is no input of the node's: it reads as 0.
        node->AddIntAttribute("TransX", Input, FromInputs, true, 5);
        node->MarkDirty(true);
        EXPECT_DOUBLE_EQ(Get<Mat4x4>(node, "WorldTransform").m[12], 0.0);
    }
}

TEST_F(SpatialNodeTest, ParentAndSkeletonLinksFollowTheirTextAndTheNodesInTheGraph)
{
    SGBaseNode* first = Make(2, "First");
    SGBaseNode* skeleton = Make(4, "Skeleton");
    for (const int type : {2, 3}) {
        SCOPED_TRACE(type);
        SGBaseNode* second = Make(2, "Second");
        SGBaseNode* node = Make(type, "Child");
        const auto object = node->GetObject();
        Set<std::string>(node, "Parent", first->GetUUID());
        Evaluate(node);
        EXPECT_EQ(object->GetParent(), first->GetObject());
        Set<std::string>(node, "Parent", second->GetUUID());
        Evaluate(node);
        EXPECT_EQ(object->GetParent(), second->GetObject());

        // The node it names leaves the graph: an evaluation finds nothing and keeps the link it had
        // (run under AddressSanitizer, a remembered node would be read after its deletion).
        const std::string secondUUID = second->GetUUID();
        const std::weak_ptr<Base::BaseNode> secondObject = second->GetObject();
        ASSERT_TRUE(Graph->DeleteNode(secondUUID, false));
        Evaluate(node);
        EXPECT_FALSE(object->HasParent(first->GetObject()));
        Set<std::string>(node, "Parent", first->GetUUID());
        Evaluate(node);
        EXPECT_EQ(object->GetParent(), first->GetObject());
    }

    SGBaseNode* joint = Make(3, "Joint");
    const auto jointObject = std::dynamic_pointer_cast<Skeleton::Joint>(joint->GetObject());
    Set<std::string>(joint, "Skeleton", skeleton->GetUUID());
    Evaluate(joint);
    EXPECT_EQ(jointObject->GetSkel(), skeleton->GetObject());
    // A node that is not a skeleton is not taken, and the skeleton link stays.
    Set<std::string>(joint, "Skeleton", first->GetUUID());
    Evaluate(joint);
    EXPECT_EQ(jointObject->GetSkel(), skeleton->GetObject());
}

// The parent link is remembered between evaluations; every way the link's text is replaced (a
// write, a restore of an archived state as undo does, a revert, a pull from a connected "Self")
// makes the next evaluation follow the new text.
TEST_F(SpatialNodeTest, AParentLinkFollowsEveryReplacementOfItsText)
{
    SGBaseNode* first = Make(2, "First");
    SGBaseNode* second = Make(2, "Second");
    for (const int type : {2, 3}) {
        SCOPED_TRACE(type);
        SGBaseNode* node = Make(type, "Child");
        const auto object = node->GetObject();
        auto* parent = Attr<std::string>(node, "Parent");
        ASSERT_NE(parent, nullptr);
        Set<std::string>(node, "Parent", first->GetUUID());
        Evaluate(node);
        ASSERT_EQ(object->GetParent(), first->GetObject());
        const std::string archived = parent->SerializeToString();

        Set<std::string>(node, "Parent", second->GetUUID());
        Evaluate(node);
        ASSERT_EQ(object->GetParent(), second->GetObject());
        parent->DeserializeFromString(archived);
        Evaluate(node);
        EXPECT_EQ(object->GetParent(), first->GetObject());

        parent->Commit(true);
        Set<std::string>(node, "Parent", second->GetUUID());
        Evaluate(node);
        ASSERT_EQ(object->GetParent(), second->GetObject());
        parent->Revert();
        Evaluate(node);
        EXPECT_EQ(object->GetParent(), first->GetObject());

        ConnectSelfToParent(second, node);
        Evaluate(node);
        EXPECT_EQ(object->GetParent(), second->GetObject());
        Evaluate(node); // the same text pulled again
        EXPECT_EQ(object->GetParent(), second->GetObject());
    }
}

// A connected parent link is marked by every move of the node it names and mostly pulls the same
// text again, so the node it found is kept. Whatever changed what the link names between two
// moves (another source, a text written into the link, a change of the graph's nodes) is followed
// by the evaluation after the next move.
TEST_F(SpatialNodeTest, AConnectedParentLinkFollowsWhatItNamesThroughMoves)
{
    struct Case {
        const char* name;
        // Changes the link of `child` (linked to `first`); answers the node it names afterwards.
        std::function<SGBaseNode*(SGBaseNode* first, SGBaseNode* second, SGBaseNode* child)> change;
    };
    const std::vector<Case> cases = {
        {"nothing but the moves", [](SGBaseNode* first, SGBaseNode*, SGBaseNode*) { return first; }},
        {"linked to another node's Self",
         [&](SGBaseNode*, SGBaseNode* second, SGBaseNode* child) {
             ConnectSelfToParent(second, child);
             return second;
         }},
        {"a text written into the link, read, then pulled over by the move",
         [&](SGBaseNode* first, SGBaseNode* second, SGBaseNode* child) {
             Set<std::string>(child, "Parent", second->GetUUID());
             Evaluate(child);
             EXPECT_EQ(child->GetObject()->GetParent(), second->GetObject());
             return first;
         }},
        {"a node added to the graph",
         [&](SGBaseNode* first, SGBaseNode*, SGBaseNode*) {
             Make(2, "Other");
             return first;
         }},
    };
    for (const int type : {2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ": " << c.name);
            SGBaseNode* first = Make(2, "First");
            SGBaseNode* second = Make(2, "Second");
            SGBaseNode* child = Make(type, "Child");
            ConnectParentPair(first, child);
            // Two moves, so that the second finds the link as the first left it.
            for (const double x : {1.0, 2.0}) {
                Set(first, "TransX", x);
                Evaluate(child);
            }
            ASSERT_EQ(child->GetObject()->GetParent(), first->GetObject());
            SGBaseNode* named = c.change(first, second, child);
            Set(first, "TransX", 3.0);
            Set(second, "TransX", 3.0);
            Evaluate(child);
            EXPECT_EQ(child->GetObject()->GetParent(), named->GetObject());
        }
    }
}

} // namespace
} // namespace TAVO::Testing
