// The FBX exporter through a recording writer (the kit scene it was handed, the format and the IO
// settings), and round trips through the real writer back into our FBX loader and into assimp.
#include "importexport/fbx/FBXExporter.h"
#include "importexport/common/ImportHelpers.h"
#include "importexport/fbx/FBXLoader.h"
#include "importexport/fbxkit/FbxDocument.h"
#include "tests/importexport/ExportFixture.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/utils/AtomicFileWrite.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/LightType.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>

namespace TAVO::Testing {

namespace {

// Keeps what the exporter handed to the write side; fails the write when told to.
struct Recorded {
    // Shares ownership of the kit scene, so the tests can still read it after the export has
    // returned and the writer is gone. The next recorded write replaces it.
    std::shared_ptr<const FbxKit::ExportScene> scene;
    std::string path;
    // Stays at -1 until a write is recorded; after that it is an index into
    // FbxKit::WriterRegistry().
    int format = -1;
    FbxKit::IOSettings settings;
    int writes = 0;
};

// Stands in for the real writer and touches no disk. Its findings go into a Recorded owned by the
// fixture, because the writer itself is handed to the exporter as a unique_ptr and the test keeps
// no hold on it.
class RecordingWriter : public FbxKit::Writer {
public:
    RecordingWriter(Recorded& record, bool fail) : Record(record), Fail(fail) {}
    // Records its arguments before it decides the result, so a write told to fail still leaves its
    // scene, path, format and settings in the record.
    bool Write(std::shared_ptr<const FbxKit::ExportScene> scene, const std::string& path, int format,
               const FbxKit::IOSettings& settings, std::string& error) override
    {
        Record.scene = std::move(scene);
        Record.path = path;
        Record.format = format;
        Record.settings = settings;
        ++Record.writes;
        if (Fail)
            error = "disk full";
        return !Fail;
    }

private:
    // A reference, so the Recorded must outlive each writer that is made for it.
    Recorded& Record;
    bool Fail;
};

// Looks at direct children only, so a hit also proves who the parent is. Answers the first child
// of that name, or nullptr when there is none.
const FbxKit::Node* Child(const FbxKit::Node& node, const std::string& name)
{
    for (int c = 0; c < node.GetChildCount(); ++c) {
        if (node.GetChild(c)->GetName() == name)
            return node.GetChild(c);
    }
    return nullptr;
}

// Searches the node itself and then its whole subtree, depth first, and answers the first match or
// nullptr. It says nothing about where the match hangs; use Child where the parent matters.
const FbxKit::Node* Find(const FbxKit::Node& node, const std::string& name)
{
    if (node.GetName() == name)
        return &node;
    for (int c = 0; c < node.GetChildCount(); ++c) {
        if (const FbxKit::Node* found = Find(*node.GetChild(c), name))
            return found;
    }
    return nullptr;
}

} // namespace

// Holds one exporter per test. SetUp installs the recorder, so a test that needs a real file calls
// SetWriterFactory with an empty factory first. The export parameters stay on the exporter from
// one export to the next within a test.
class FbxExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        Fbx = std::make_unique<ImportExport::FBXExporter>();
        UseRecorder(false);
    }

    void UseRecorder(bool fail)
    {
        // The factory makes a new writer at each call, and all of them fill the same Record, so
        // Record shows the last write. The fail flag is copied into the lambda: changing it takes
        // another call of UseRecorder.
        Fbx->SetWriterFactory([this, fail] { return std::make_unique<RecordingWriter>(Record, fail); });
    }

    // Exports to name in the folder; answers the recorded scene.
    const FbxKit::ExportScene& ExportFbx(const std::string& name = "out.fbx")
    {
        // The reference answered below points into Record.scene, so it must not be used after a
        // later export has been recorded.
        Fbx->SetExportFileName(PathOf(name));
        Fbx->Export();
        // EXPECT rather than ASSERT, because ASSERT leaves with a plain return and this method has
        // to answer a reference.
        EXPECT_TRUE(Record.scene);
        // Stands in when nothing was recorded: the failed expectation above is reported, and the
        // caller goes on with an empty scene instead of dereferencing null.
        static const FbxKit::ExportScene empty("none");
        return Record.scene ? *Record.scene : empty;
    }

    // Sets the divisor of the scene's lengths. The exporter writes length × export scale /
    // "ScaleFactor", so 0.01 makes a stored 1 into 100 at an export scale of 1.
    void SetSceneScaleFactor(const std::string& scene, double factor)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->GetSGNode(scene)->SetValueOf("ScaleFactor", factor);
    }

    // T is deduced from the argument, so the literal at the call picks the type that is handed
    // over: 2.0f passes a float where 2.0 would pass a double.
    template <class T>
    void Set(const std::string& uuid, const char* attribute, const T& value)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->GetSGNode(uuid)->SetValueOf(attribute, value);
    }

    std::unique_ptr<ImportExport::FBXExporter> Fbx;
    Recorded Record;
};

// --- Node tree, scale and the writer's format ---

TEST_F(FbxExport, TreeHoldsLimbNodeJointsUnderTheTransformWithScaledTranslations)
{
    // The arguments are the numbers of joints, vertices and materials: here three joints, six
    // vertices and one material.
    CharacterScene c = BuildCharacter(3, 6, 1);
    const std::string scene = AddCharacter(c);
    SetSceneScaleFactor(scene, 0.01);
    // The flags are positional. As the tests use them, the third writes animation, the fourth
    // bakes whole frames, the fifth embeds media, the sixth writes all stacks and the seventh asks
    // for binary; the last value is the export scale.
    Fbx->SetExportParams(true, true, true, false, false, false, false, 2.0);
    const FbxKit::ExportScene& out = ExportFbx();

    const FbxKit::Node& root = *out.scene.GetRootNode();
    EXPECT_EQ(root.GetName(), "FBXRoot");
    // The scene node itself is not written; the transform carries the character's mesh.
    const FbxKit::Node* character = Child(root, "Character");
    // ASSERT ends the test at a missing node, where EXPECT would go on and dereference the null
    // pointer on the next line.
    ASSERT_TRUE(character);
    ASSERT_TRUE(character->GetNodeAttribute());
    EXPECT_EQ(character->GetNodeAttribute()->GetAttributeType(), FbxKit::AttributeType::Mesh);
    const FbxKit::Node* hips = Child(*character, "Hips");
    ASSERT_TRUE(hips);
    int joints = 0;
    // The names of the lower joints are taken from the built skeleton, so the check does not
    // depend on how the fixture names them.
    for (const std::string& name : {std::string("Hips"), c.skeleton.joints[1]->GetName(), c.skeleton.joints[2]->GetName()}) {
        const FbxKit::Node* joint = Find(root, name);
        ASSERT_TRUE(joint) << name;
        const auto* skeleton = dynamic_cast<const FbxKit::Skeleton*>(joint->GetNodeAttribute());
        ASSERT_TRUE(skeleton) << name;
        EXPECT_EQ(skeleton->skeletonType, FbxKit::SkeletonType::LimbNode) << name;
        EXPECT_DOUBLE_EQ(skeleton->size, 13.5212) << name;
        // The at() also checks that the joint has an entry at all, since a missing one throws and
        // fails the test. The preferred angle repeats the joint's own rotation.
        EXPECT_EQ(out.preferredAngles.at(joint).x, joint->lclRotation.x) << name;
        ++joints;
    }
    EXPECT_EQ(joints, 3);
    // Hips stands 1 above the transform: 1 × export scale 2 / "ScaleFactor" 0.01.
    EXPECT_NEAR(hips->lclTranslation.y, 200.0, 1e-9);
    // Mesh control points follow the same rule.
    const auto* mesh = static_cast<const FbxKit::Mesh*>(character->GetNodeAttribute());
    // The tolerance is wider than the one for the joint because vertex positions are floats, and
    // the factor of 200 enlarges their rounding error.
    EXPECT_NEAR(mesh->controlPoints[1].x, c.mesh->GetVertexInfos()[1].position[0] * 200.0, 1e-3);
    EXPECT_EQ(Fbx->GetExportProgressText(), "Export success");
    EXPECT_TRUE(Fbx->GetLastExportSucceeded());
    EXPECT_TRUE(Record.settings.GetBoolProp("Export|AdvOptGrp|Fbx|Animation"));
    EXPECT_TRUE(Record.settings.GetBoolProp("Export|AdvOptGrp|Fbx|Global_Settings"));
}

TEST_F(FbxExport, BinaryWhenBinaryFileOrEmbedMediaElseAscii)
{
    AddCharacter(BuildCharacter(1, 3, 1));
    struct Case {
        bool binary;
        bool embed;
        bool expectBinary;
    };
    // The expected form is binary OR embed. The third case is the telling one: binary was not
    // asked for, yet embedding alone selects a binary format.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}, Case{true, true, true}}) {
        Fbx->SetExportParams(true, true, false, false, c.embed, false, c.binary, 1.0);
        ExportFbx();
        // Must come before the lookup: a format still at -1 would turn into a huge index through
        // the cast to size_t.
        ASSERT_GE(Record.format, 0);
        EXPECT_EQ(FbxKit::WriterRegistry()[static_cast<std::size_t>(Record.format)].binary, c.expectBinary)
            << c.binary << c.embed;
        EXPECT_EQ(Record.settings.GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED"), c.embed);
    }
}

// A stored "ScaleFactor" of 0 is not divided by, and an export scale of 0 is refused.
TEST_F(FbxExport, ZeroScalesNeitherCollapseNorDivide)
{
    CharacterScene c = BuildCharacter(1, 3, 1);
    const std::string scene = AddCharacter(c);
    // With a factor of 0 the conversion is left out as a whole: neither a division nor the export
    // scale reaches the length, so Hips is expected at its stored 1 and not at 1 × 3.
    SetSceneScaleFactor(scene, 0.0);
    Fbx->SetExportParams(true, true, false, false, false, false, false, 3.0);
    Fbx->SetExportParams(true, true, false, false, false, false, false, 0.0);
    const FbxKit::ExportScene& out = ExportFbx();
    const FbxKit::Node* hips = Find(*out.scene.GetRootNode(), "Hips");
    ASSERT_TRUE(hips);
    // The refused 0 left the scale at 3; the scene factor 0 leaves the value undivided.
    EXPECT_NEAR(hips->lclTranslation.y, 1.0, 1e-9);
}

// --- Selection ---

TEST_F(FbxExport, SelectedOnlyReattachesSelectedJointsAndKeepsTheirMeshes)
{
    CharacterScene c = BuildCharacter(3, 6, 1);
    AddCharacter(c);
    // Nothing is selected at this point, so the first export must come out empty.
    Fbx->SetSelectedOnly(true);
    {
        // The block keeps this reference from being used after the second export below, which
        // replaces the recorded scene. The one node counted is the root itself.
        const FbxKit::ExportScene& out = ExportFbx();
        EXPECT_EQ(out.scene.GetRootNode()->GetChildCount(), 0);
        EXPECT_EQ(out.scene.GetNodeCount(), 1);
    }
    // The middle joint is chosen because its parent Hips stays unselected, so the joint cannot
    // keep its place in the tree and has to be attached elsewhere.
    const std::string middle = c.skeleton.joints[1]->GetName();
    SetSelected(NodeNamed(middle), true);
    const FbxKit::ExportScene& out = ExportFbx();
    const FbxKit::Node& root = *out.scene.GetRootNode();
    EXPECT_FALSE(Find(root, "Hips"));
    // The mesh bound to the selected joint is written with its transform, and the joint hangs under
    // that transform, its nearest written ancestor.
    const FbxKit::Node* character = Child(root, "Character");
    ASSERT_TRUE(character);
    EXPECT_TRUE(Child(*character, middle));
    ASSERT_EQ(out.skins.size(), 1u);
    // Holds for a cluster without a link and for one linked to the selected joint. A link to a
    // joint that was left out of the file fails it.
    for (const FbxKit::ExportCluster& cluster : out.skins.front()->clusters)
        EXPECT_EQ(cluster.link != nullptr, cluster.link && cluster.link->GetName() == middle) << cluster.name;
}

// --- Skin and bind pose ---

TEST_F(FbxExport, ClustersFollowJointUuidsWithScaledLinksAndThePoseKeepsStoredMatrices)
{
    CharacterScene c = BuildCharacter(3, 9, 1);
    const std::string scene = AddCharacter(c);
    SetSceneScaleFactor(scene, 0.01);
    // NodeNamed answers the UUID of the node with that name, and NameOf goes the other way.
    // Attributes are read and set by UUID.
    const std::string mesh = NodeNamed("Body");
    // Vertex 0: weights 0.7, 0.3, 0, 0.000001 on joints 0, 1, 2, 2; only the first two count.
    auto weights = Value<SceneObj::WeightInfo>(mesh, "WeightInfos");
    // WeightInfos is a flat list with four {joint, weight} slots per vertex, so entries 0 to 3
    // belong to vertex 0. The joint number is a position in the entries of BindMatrices.
    weights[0] = {0, 0.7f};
    weights[1] = {1, 0.3f};
    weights[2] = {2, 0.0f};
    weights[3] = {2, 0.000001f};
    Set(mesh, "WeightInfos", weights);
    const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
    Math::Mat4x4 bindPose;
    // m[13] is the Y translation of the matrix; the rest stays as the default constructor leaves
    // it, the identity. This is a bind pose 10 up.
    bindPose.m[13] = 10.0;
    for (const auto& entry : bind.entries)
        Set(entry.jointUUID, "BindPoseMat", bindPose);
    // An interim matrix of (0, 5, 0) in the file's units: 5 / 0.01 × 2 = 1000 in the export's.
    SceneObj::bindMatrices interim = bind;
    // The copy keeps the joint UUIDs, by which interim and bind entries belong together; only the
    // matrices are replaced.
    for (auto& entry : interim.entries) {
        entry.matrix = Math::Mat4x4();
        entry.matrix.m[13] = 5.0;
    }
    // Entry 0 is the control: with no interim translation its link must show the scaled bind pose
    // alone.
    interim.entries[0].matrix = Math::Mat4x4(); // identity: no change
    Set(mesh, "InterimBindMatTrans", interim);
    // The bind pose is multiplied by the export scale but not divided by "ScaleFactor": 10 × 2 =
    // 20. The interim translation goes through both, giving 1000, so the links are expected at 20
    // for entry 0 and at 20 - 1000 = -980 for the others.
    Fbx->SetExportParams(true, true, false, false, false, false, false, 2.0);
    const FbxKit::ExportScene& out = ExportFbx();

    ASSERT_EQ(out.skins.size(), 1u);
    const FbxKit::ExportSkin& skin = *out.skins.front();
    EXPECT_EQ(skin.name, "Skin1");
    ASSERT_TRUE(skin.deformed);
    std::vector<std::string> uuids;
    for (const auto& entry : bind.entries)
        uuids.push_back(entry.jointUUID);
    // The exporter orders clusters by joint UUID and not by bind entry. Sorting the UUIDs gives
    // the position, and with it the number in the name, that each cluster must have.
    std::sort(uuids.begin(), uuids.end());
    ASSERT_EQ(skin.clusters.size(), uuids.size());
    for (std::size_t i = 0; i < uuids.size(); ++i) {
        const FbxKit::ExportCluster& cluster = skin.clusters[i];
        EXPECT_EQ(cluster.name, "cluster_" + std::to_string(i));
        ASSERT_TRUE(cluster.link);
        EXPECT_EQ(cluster.link->GetName(), NameOf(uuids[i]));
        const bool first = uuids[i] == bind.entries[0].jointUUID;
        // Link: the bind pose's translation × export scale, less the interim one where there is one.
        EXPECT_NEAR(cluster.transformLink.m[13], first ? 20.0 : 20.0 - 1000.0, 1e-6) << cluster.name;
        const auto vertex0 = std::find(cluster.indices.begin(), cluster.indices.end(), 0);
        // Only the joints of entries 0 and 1 hold vertex 0. Both slots on joint 2 carry too little
        // weight, so its cluster must not list the vertex at all, not even with a weight of zero.
        const bool weighs0 = uuids[i] == bind.entries[0].jointUUID || uuids[i] == bind.entries[1].jointUUID;
        EXPECT_EQ(vertex0 != cluster.indices.end(), weighs0) << cluster.name;
    }
    ASSERT_EQ(out.poses.size(), 1u);
    const FbxKit::Pose& pose = out.poses.front();
    EXPECT_TRUE(pose.bindPose);
    EXPECT_EQ(pose.name, "Character");
    int joints = 0;
    // The pose keeps the stored 10, where the cluster links above show the scaled 20. The two sets
    // of matrices are thus in different units, and scaling the pose as well would break this
    // check.
    for (const FbxKit::PoseEntry& entry : pose.entries) {
        // A pose entry whose node carries no skeleton is passed over, so the count and the matrix
        // check cover joints alone.
        if (!dynamic_cast<const FbxKit::Skeleton*>(entry.node->GetNodeAttribute()))
            continue;
        ++joints;
        EXPECT_DOUBLE_EQ(entry.matrix.m[13], 10.0) << entry.node->GetName();
        EXPECT_FALSE(entry.local);
    }
    EXPECT_EQ(joints, 3);
}

namespace {

// The skin's file arrays that the export handed the writer are the ones the writer would make of
// the skin's clusters itself.
void ExpectPreparedArraysAsTheWriterMakesThem(const FbxKit::ExportScene& out, const FbxKit::ExportSkin& skin)
{
    // The map is keyed by the address of the skin, so the caller must pass the very object held in
    // out.skins; a copy would not be found.
    const auto prepared = out.preparedSkins.find(&skin);
    ASSERT_NE(prepared, out.preparedSkins.end());
    ASSERT_TRUE(prepared->second && prepared->second->Fits(skin));
    // The arrays are made afresh from the finished clusters and then compared. skin.deformed must
    // be set, since the number of control points comes from it.
    const FbxKit::SkinArrays want = FbxKit::MakeSkinArrays(skin.clusters, skin.deformed->GetControlPointsCount());
    // The sizes are asserted first because the loop indexes both lists with the same number.
    ASSERT_EQ(prepared->second->clusters.size(), want.clusters.size());
    for (std::size_t c = 0; c < want.clusters.size(); ++c) {
        EXPECT_TRUE(prepared->second->clusters[c].indices == want.clusters[c].indices) << c;
        EXPECT_TRUE(prepared->second->clusters[c].weights == want.clusters[c].weights) << c;
    }
}

} // namespace

// A skin large enough that its weights are gathered in several runs at once: each cluster holds
// the vertices its joint weighs, in vertex order, with their weights, as one pass over the list.
TEST_F(FbxExport, ClustersOfALargeSkinHoldEveryWeighedVertexInVertexOrder)
{
    constexpr int Vertices = 40000; // 160,000 weights
    CharacterScene c = BuildCharacter(3, Vertices, 1);
    AddCharacter(c);
    const std::string mesh = NodeNamed("Body");
    const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
    SceneObj::WeightInfo weights(4 * static_cast<std::size_t>(Vertices));
    // The map iterates in UUID order, which is the order the clusters come in, so the two can be
    // walked side by side further down.
    std::map<std::string, std::vector<std::pair<int, double>>> expected;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Every joint in every slot somewhere, some weights too small to count, and an entry out of
        // range (5 of 3) that counts for none.
        const int joint = static_cast<int>((i * 7 + i / 5) % 4);
        // Each eleventh entry falls below the threshold of 1e-5; the others run from 1/14 to
        // 13/14.
        const float weight = i % 11 == 0 ? 0.000001f : static_cast<float>(i % 13 + 1) / 14.0f;
        weights[i] = {joint == 3 ? 5 : joint, weight};
        // i / 4 is the vertex, and i only rises, so each list is in vertex order. A joint may hold
        // one vertex twice: entries 4 and 5 both put vertex 1 on joint 0, and they stay two
        // entries instead of being summed.
        if (joint < 3 && weight > 1e-5f)
            expected[bind.entries[static_cast<std::size_t>(joint)].jointUUID].emplace_back(static_cast<int>(i / 4), weight);
    }
    Set(mesh, "WeightInfos", weights);
    Fbx->SetExportParams(true, true, false, false, false, false, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();

    ASSERT_EQ(out.skins.size(), 1u);
    const FbxKit::ExportSkin& skin = *out.skins.front();
    ASSERT_EQ(skin.clusters.size(), expected.size());
    std::size_t next = 0;
    for (const auto& [uuid, list] : expected) {
        const FbxKit::ExportCluster& cluster = skin.clusters[next++];
        ASSERT_TRUE(cluster.link);
        EXPECT_EQ(cluster.link->GetName(), NameOf(uuid));
        ASSERT_EQ(cluster.indices.size(), list.size()) << cluster.name;
        ASSERT_EQ(cluster.weights.size(), list.size()) << cluster.name;
        // Mismatches are counted and reported once per cluster, since one message per weight could
        // run to thousands. The comparison is exact: the expected weights are the same floats
        // widened to double.
        int wrong = 0;
        for (std::size_t k = 0; k < list.size(); ++k)
            wrong += cluster.indices[k] != list[k].first || cluster.weights[k] != list[k].second;
        EXPECT_EQ(wrong, 0) << cluster.name;
    }
    // The file's arrays handed to the writer are the ones it would make of the clusters itself.
    ExpectPreparedArraysAsTheWriterMakesThem(out, skin);
}

// Two bind entries of one joint make one cluster, its vertices in vertex order (for a vertex in
// both, the earlier entry's weight first), and so do the file's arrays made with it.
TEST_F(FbxExport, TwoBindEntriesOfOneJointMakeOneClusterInVertexOrder)
{
    constexpr int Vertices = 20000;
    CharacterScene c = BuildCharacter(3, Vertices, 1);
    AddCharacter(c);
    const std::string mesh = NodeNamed("Body");
    auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
    ASSERT_EQ(bind.entries.size(), 3u);
    // The copy becomes entry 3, so the joint numbers 1 and 3 in the weights now mean the same
    // joint.
    bind.entries.push_back(bind.entries[1]);
    Set(mesh, "BindMatrices", bind);
    SceneObj::WeightInfo weights(4 * static_cast<std::size_t>(Vertices));
    std::vector<std::pair<int, double>> expected; // entry 1's joint
    for (int v = 0; v < Vertices; ++v) {
        const auto at = 4 * static_cast<std::size_t>(v);
        // Slot 0 names the later bind entry (3) and slot 1 the earlier one (1), so an exporter
        // that followed the order of the slots instead of the entries would put the two weights
        // the wrong way round.
        weights[at] = {v % 3 == 0 ? 3 : 0, 0.5f};
        weights[at + 1] = {v % 5 == 0 ? 1 : 2, 0.25f};
        // The earlier entry's weight goes first. The list therefore begins (0, 0.25), (0, 0.5),
        // (3, 0.5), (5, 0.25), and a vertex divisible by 15 appears twice.
        if (v % 5 == 0)
            expected.emplace_back(v, 0.25);
        if (v % 3 == 0)
            expected.emplace_back(v, 0.5);
    }
    Set(mesh, "WeightInfos", weights);
    Fbx->SetExportParams(true, true, false, false, false, false, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();

    ASSERT_EQ(out.skins.size(), 1u);
    const FbxKit::ExportSkin& skin = *out.skins.front();
    // Four bind entries but three clusters: the doubled entry must not make one of its own.
    ASSERT_EQ(skin.clusters.size(), 3u);
    // The cluster is looked up by its link, because clusters are ordered by UUID and the position
    // of this joint is not known beforehand.
    const auto merged = std::find_if(skin.clusters.begin(), skin.clusters.end(), [&](const FbxKit::ExportCluster& cluster) {
        return cluster.link && cluster.link->GetName() == NameOf(bind.entries[1].jointUUID);
    });
    ASSERT_NE(merged, skin.clusters.end());
    ASSERT_EQ(merged->indices.size(), expected.size());
    int wrong = 0;
    for (std::size_t k = 0; k < expected.size(); ++k)
        wrong += merged->indices[k] != expected[k].first || merged->weights[k] != expected[k].second;
    EXPECT_EQ(wrong, 0);
    ExpectPreparedArraysAsTheWriterMakesThem(out, skin);
}

// A mesh of more polygons than one run of the conversion holds, triangles and quads and a polygon of
// one corner, with material numbers that come back after others: the mesh keeps every polygon in
// order with its corners and its number, counts its distinct numbers once, and the geometry the
// writer is handed fits it.
TEST_F(FbxExport, PolygonsOfALargeMeshKeepTheirOrderCornersAndMaterialNumbers)
{
    constexpr int Vertices = 3000;
    constexpr int Polygons = 40000;
    AddCharacter(BuildCharacter(1, Vertices, 1));
    const std::string mesh = NodeNamed("Body");
    SceneObj::PrimitiveInfo polygons(Polygons);
    std::vector<int> starts;
    std::vector<int> corners;
    for (int p = 0; p < Polygons; ++p) {
        SceneObj::PrimitiveRecord& polygon = polygons[static_cast<std::size_t>(p)];
        // The first half alternates between 0 and 1; the second half is 0 with a 5 at each
        // multiple of 7. The number 0 thus returns long after others have been seen, and a count
        // made separately for each stretch of polygons would count it again.
        polygon.materialIndex = p < 20000 ? p % 2 : (p % 7 == 0 ? 5 : 0);
        // Polygon 999 and each thousandth after it get a single corner; the rest are triangles at
        // even p and quads at odd p.
        const int size = p % 1000 == 999 ? 1 : 3 + p % 2;
        // The modulo keeps each corner on the vertex list. Polygon 1, a quad, gets the corners 5,
        // 22, 39 and 56.
        for (int c = 0; c < size; ++c)
            polygon.indices.push_back((p * 5 + c * 17) % Vertices);
        // The start is the number of corners before this polygon, so it must be taken before the
        // corners are added: 0, 3, 7 for the first three polygons.
        starts.push_back(static_cast<int>(corners.size()));
        corners.insert(corners.end(), polygon.indices.begin(), polygon.indices.end());
    }
    Set(mesh, "PrimitiveInfos", polygons);
    Fbx->SetExportParams(true, true, false, false, false, false, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();

    const FbxKit::Node* carrier = Find(*out.scene.GetRootNode(), "Character");
    ASSERT_TRUE(carrier);
    const auto* m = dynamic_cast<const FbxKit::Mesh*>(carrier->GetNodeAttribute());
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->polygonStarts == starts);
    EXPECT_TRUE(m->polygonVertices == corners);
    // The numbers are kept per polygon as the scene stores them, gaps included: a polygon of
    // material 5 still says 5 here.
    const auto numbers = out.polygonMaterials.find(m);
    ASSERT_NE(numbers, out.polygonMaterials.end());
    ASSERT_EQ(numbers->second.size(), polygons.size());
    int wrong = 0;
    for (std::size_t p = 0; p < polygons.size(); ++p)
        wrong += numbers->second[p] != polygons[p].materialIndex;
    EXPECT_EQ(wrong, 0);
    // The layer lists one position per distinct number and not the numbers themselves, so the
    // three numbers give 0, 1, 2, and 5 does not appear.
    ASSERT_TRUE(m->GetLayer(0) && m->GetLayer(0)->materials);
    EXPECT_EQ(m->GetLayer(0)->materials->indexArray, (std::vector<int>{0, 1, 2})); // numbers 0, 1 and 5
    const auto prepared = out.preparedGeometry.find(m);
    ASSERT_NE(prepared, out.preparedGeometry.end());
    EXPECT_TRUE(prepared->second->Fits(*m));
    // Every polygon but those of one corner, each ending on its last corner complemented.
    std::size_t kept = 0;
    // The mesh still holds the 40 polygons of one corner, but the file's arrays leave them out:
    // 40000 - 40 = 39960 material entries.
    for (const auto& polygon : polygons)
        kept += polygon.indices.size() >= 3 ? 1 : 0;
    EXPECT_EQ(prepared->second->materials.size(), kept);
}

// The file's arrays the conversion hands the writer are the ones the writer would make of the mesh
// itself, for polygons over several runs with corners off the vertex list (kept in the mesh, left
// out of the file) and material numbers no slot has.
TEST_F(FbxExport, TheConvertedMeshsFileArraysAreTheOnesTheWriterWouldMake)
{
    constexpr int Vertices = 3000;
    constexpr int Polygons = 40000;
    AddCharacter(BuildCharacter(1, Vertices, 1));
    const std::string mesh = NodeNamed("Body");
    SceneObj::PrimitiveInfo polygons(Polygons);
    for (int p = 0; p < Polygons; ++p) {
        SceneObj::PrimitiveRecord& polygon = polygons[static_cast<std::size_t>(p)];
        static const int Numbers[] = {0, 3, -2, std::numeric_limits<int>::max(), 1};
        // Numbers repeats every five polygons while the size below repeats every three, so each
        // number meets triangles, quads and pentagons alike.
        polygon.materialIndex = Numbers[p % 5];
        const int size = 3 + p % 3;
        for (int c = 0; c < size; ++c)
            polygon.indices.push_back((p * 7 + c * 13) % Vertices);
        // Some corners off the list: a triangle with one is left out, a quad or more keeps the rest.
        if (p % 11 == 0)
            polygon.indices[static_cast<std::size_t>(p % size)] = p % 2 ? -1 : Vertices + p;
    }
    // The last polygon has no corners at all, which makes 40001 in the scene.
    polygons.push_back({"Material0", "", 0, {}});
    Set(mesh, "PrimitiveInfos", polygons);
    // Every value of a vertex its own, so that no list can stand in for another.
    SceneObj::VertexInfo vertices(Vertices);
    for (int i = 0; i < Vertices; ++i) {
        // The steps are sums of powers of two and so exact in a float. Vertex 1 gets the position
        // 1, 1.125, 1.25, the normal -1.25, -1.5, -1.75 and the texture coordinate 0.5, 0.5625;
        // the negative sign tells normals from positions.
        SceneObj::VertexRecord& v = vertices[static_cast<std::size_t>(i)];
        for (int c = 0; c < 3; ++c) {
            v.position[c] = static_cast<float>(i) + 0.125f * static_cast<float>(c);
            v.normal[c] = -static_cast<float>(i) - 0.25f * static_cast<float>(c + 1);
        }
        v.texcoord[0] = 0.5f * static_cast<float>(i);
        v.texcoord[1] = 0.5f * static_cast<float>(i) + 0.0625f;
    }
    Set(mesh, "VertexInfos", vertices);
    Fbx->SetExportParams(true, true, false, false, false, false, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();

    const FbxKit::Node* carrier = Find(*out.scene.GetRootNode(), "Character");
    const auto* m = carrier ? dynamic_cast<const FbxKit::Mesh*>(carrier->GetNodeAttribute()) : nullptr;
    ASSERT_TRUE(m);
    const auto prepared = out.preparedGeometry.find(m);
    ASSERT_NE(prepared, out.preparedGeometry.end());
    const FbxKit::GeometryArrays& got = *prepared->second;
    // The expected arrays are made from the exported mesh and not from the scene's lists, so a
    // difference can only come from how the arrays were built during the conversion.
    const FbxKit::GeometryArrays want = FbxKit::MakeGeometryArrays(*m, &out.polygonMaterials.at(m), std::numeric_limits<int>::max());
    EXPECT_TRUE(got.Fits(*m));
    EXPECT_EQ(got.points, want.points);
    // The scalar fields are compared one by one so that a failure names the one that is off and
    // shows both values.
    EXPECT_EQ(got.polygons, want.polygons);
    EXPECT_EQ(got.cornerBound, want.cornerBound);
    EXPECT_TRUE(got.vertices == want.vertices);
    EXPECT_TRUE(got.normals == want.normals);
    EXPECT_TRUE(got.uvs == want.uvs);
    EXPECT_EQ(got.corners.size(), want.corners.size());
    EXPECT_TRUE(got.corners == want.corners);
    EXPECT_TRUE(got.materials == want.materials);
    EXPECT_EQ(got.writeNormals, want.writeNormals);
    EXPECT_EQ(got.writeUVs, want.writeUVs);
    // The fixture does leave polygons out.
    EXPECT_LT(want.materials.size(), polygons.size());
}

// --- Materials and textures ---

TEST_F(FbxExport, MaterialKindsConnectTheirPropertiesAndStoredImagesBecomeNewJpegFiles)
{
    CharacterScene c = BuildCharacter(1, 3, 2); // Material1 is used by no polygon
    AddCharacter(c);
    const std::string used = NodeNamed("Material0");
    SceneObj::TextureInfo files;
    files.fileNames = {"diffuse.png", "normal.png", "spec.png", "factor.png", "other.png"};
    // Kinds 0 to 3 each have a material property to connect to. Kind 5 has none, so "other.png"
    // must be missing from the four connections expected below.
    files.kinds = {0, 1, 2, 3, 5};
    Set(used, "TexInfo", files);
    Set(used, "STiling", 2.0f);
    // The value is compared as a widened float further down, because 0.2f and the double 0.2 are
    // different numbers.
    Set(used, "Transparency", Color(0.2f, 0.2f, 0.2f, 1.0f));
    SceneObj::TextureInfo images;
    // These pictures exist only inside the scene, so the exporter has to write them out as files
    // before a texture can refer to them.
    images.images = {{"PNG", PngBytes(4, 4, 0xFF336699).toBase64()}, {"", PngBytes(4, 4, 0xFF996633).toBase64()}};
    images.kinds = {0, 1};
    Set(NodeNamed("Material1"), "TexInfo", images);
    // An earlier export's texture keeps its name: numbering goes past it.
    ASSERT_TRUE(QFile(QString::fromStdString(PathOf("TexFile_41.jpg"))).open(QIODevice::WriteOnly));

    const FbxKit::ExportScene& out = ExportFbx();
    ASSERT_EQ(out.materials.size(), 2u);
    // Written in the scene graph's order, which is not the order of their names.
    const bool inOrder = out.materials[0]->GetName() == "Material0";
    // Picks by name and takes the other one as second, so both orders of the two materials pass.
    const FbxKit::PhongMaterial& first = *out.materials[inOrder ? 0 : 1];
    EXPECT_EQ(first.shadingModel, "Phong");
    ASSERT_TRUE(first.FindProperty("TransparentColor"));
    EXPECT_DOUBLE_EQ(first.FindProperty("TransparentColor")->value[0], static_cast<double>(0.2f));
    std::vector<std::pair<std::string, std::string>> connected;
    for (const FbxKit::TextureRecord& t : first.textures) {
        connected.emplace_back(t.name, t.materialProperty);
        EXPECT_DOUBLE_EQ(t.scale[0], 2.0);
    }
    EXPECT_EQ(connected, (std::vector<std::pair<std::string, std::string>>{{"DiffuseUV_Texture", "Diffuse"},
                                                                           {"NormalMapUV_Texture", "NormalMap"},
                                                                           {"SpecularMapUV_Texture", "Specular"},
                                                                           {"SpecularFactorMapUV_Texture", "SpecularFactor"}}));
    // The unused material is still written; its images became JPEG files numbered past 41.
    const FbxKit::PhongMaterial& second = *out.materials[inOrder ? 1 : 0];
    ASSERT_EQ(second.textures.size(), 2u);
    // Starts below zero so that the first file passes the comparison; after that each number must
    // exceed the one before.
    int number = -1;
    for (const FbxKit::TextureRecord& t : second.textures) {
        const QString name = QFileInfo(QString::fromStdString(t.fileName)).fileName();
        EXPECT_TRUE(name.startsWith("TexFile_")) << t.fileName;
        // mid(8) drops the eight characters of "TexFile_" and section keeps what stands before the
        // first dot: "TexFile_42.jpg" gives 42.
        const int n = name.mid(8).section('.', 0, 0).toInt();
        EXPECT_GT(n, 41);
        EXPECT_GT(n, number);
        number = n;
        QFile file(QString::fromStdString(t.fileName));
        // The file must exist and begin with the bytes FF D8 FF of a JPEG stream, so its content
        // is checked and not just its extension.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << t.fileName;
        EXPECT_TRUE(file.read(3).startsWith("\xFF\xD8\xFF")) << t.fileName;
    }
    // The mesh carries its own material slots.
    const FbxKit::Node* character = Find(*out.scene.GetRootNode(), "Character");
    ASSERT_TRUE(character);
    // Two slots although the polygons use only one: the slots follow the mesh's list of materials,
    // not the use made of them.
    EXPECT_EQ(character->GetMaterialCount(), 2);
}

// With "Embed Media" the texture files travel inside the file, and a reader that finds no such file
// beside it takes the image the file carries.
TEST_F(FbxExport, EmbeddedMediaTravelInTheFileAndReadBackWithoutTheirFiles)
{
    CharacterScene c = BuildCharacter(1, 3, 1);
    AddCharacter(c);
    SceneObj::TextureInfo images;
    images.images = {{"PNG", PngBytes(8, 4, 0xFF336699).toBase64()}};
    images.kinds = {0};
    Set(NodeNamed("Material0"), "TexInfo", images);
    // An empty factory brings back the real writer, which this test needs in order to have a file
    // to read.
    Fbx->SetWriterFactory({});
    // Binary is off and embedding on. Embedding forces the binary form, which is why the file is
    // parsed with ParseFbxBinary below.
    Fbx->SetExportParams(true, true, false, false, true, false, false, 1.0);
    const std::string path = PathOf("embedded.fbx");
    Fbx->SetExportFileName(path);
    Fbx->Export();
    ASSERT_TRUE(Fbx->GetLastExportSucceeded());

    const QStringList written = QDir(QString::fromStdString(PathOf(""))).entryList({"TexFile_*.jpg"}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    QFile jpeg(QString::fromStdString(PathOf(written.front().toStdString())));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // The bytes are read before the file is removed, since they are what the embedded copy is
    // compared with.
    const QByteArray jpegBytes = jpeg.readAll();
    jpeg.close();
    // With the JPEG gone from the folder, the loader can get the picture only from inside the FBX
    // file.
    ASSERT_TRUE(jpeg.remove());

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The length is passed along because binary data may hold zero bytes, at which a view made
    // from the pointer alone would end.
    const auto document = FbxKit::ParseFbxBinary(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(document);
    const FbxKit::FbxRecord* video = document->FindRecord("Objects")->FindChild("Video");
    ASSERT_TRUE(video);
    ASSERT_TRUE(video->FindChild("Content"));
    EXPECT_EQ(video->FindChild("Content")->properties.at(0).bytes, jpegBytes.toStdString());

    // Clears the exported scene first, so the "Material0" looked up after loading is the one that
    // was read from the file.
    SG::SceneGraph::NewScene();
    ImportExport::FBXLoader loader;
    loader.SetFileName(path);
    loader.SetImportParams(true, true, false, true, 1.0);
    ASSERT_TRUE(loader.Load());
    const auto read = Value<SceneObj::TextureInfo>(NodeNamed("Material0"), "TexInfo");
    ASSERT_EQ(read.images.size(), 1u);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(read.images.front().data)));
    // Only the size is compared, because JPEG is lossy and the pixels need not come back exactly.
    EXPECT_EQ(image.size(), QSize(8, 4));
}

TEST_F(FbxExport, AnImageThatCannotBeWrittenIsReportedAndNotConnected)
{
    AddCharacter(BuildCharacter(1, 3, 1));
    SceneObj::TextureInfo images;
    // The text survives the base64 decoding but is no picture, so the failure comes when the image
    // is read and not earlier.
    images.images = {{"PNG", QByteArray("not an image").toBase64()}};
    images.kinds = {0};
    Set(NodeNamed("Material0"), "TexInfo", images);
    const FbxKit::ExportScene& out = ExportFbx();
    ASSERT_EQ(out.materials.size(), 1u);
    // The material itself is still written; it only lacks the texture, so the file does not refer
    // to a picture that is missing.
    EXPECT_TRUE(out.materials[0]->textures.empty());
    EXPECT_TRUE(QDir(Folder.path()).entryList({"TexFile_*"}).isEmpty());
    const auto lines = MessageLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("color:red'>Texture could not be written") != std::string::npos;
    }));
    // The recorder accepted the write, so this failure comes from the image alone: one lost
    // texture is enough for the export to count as not succeeded.
    EXPECT_FALSE(Fbx->GetLastExportSucceeded());
}

// --- Animation ---

// Keys lie at frame / the timeline's rate seconds; the file declares that rate and the keys' range.
TEST_F(FbxExport, KeysLandAtFrameOverTheTimelinesRateAndBakingCoversTheWholeFrames)
{
    CharacterScene c = BuildCharacter(1, 3, 1);
    const std::string scene = AddCharacter(c);
    SetSceneScaleFactor(scene, 0.01);
    NewStack(scene);
    const std::string hips = NodeNamed("Hips");
    Math::CPs<double> keys;
    keys.cps.resize(2);
    // Both knots lie between whole frames on purpose, so keys copied from the curve can be told
    // from keys baked at whole frames.
    keys.cps[0].knot = 2.5;
    keys.cps[0].value = 0.1;
    keys.cps[1].knot = 7.5;
    keys.cps[1].value = 0.3;
    Key(hips, "TransX", keys);
    // Set to a frame that is neither the first nor the last of the range, so that a timeline left
    // where baking ended would show in the check at the end of the loop.
    SetTimeline("CurrentFrame", 4.0);
    SetTimeline("FPS", 25.0);
    struct Case {
        bool bake;
        std::vector<double> frames;
    };
    // Without baking the keys stay at 2.5 / 25 = 0.1 s and 7.5 / 25 = 0.3 s. With baking they lie
    // at whole frames 1 to 8, from 0.04 s to 0.32 s, so the range reaches past both original keys.
    for (const Case& c : {Case{false, {2.5, 7.5}}, Case{true, {1, 2, 3, 4, 5, 6, 7, 8}}}) {
        Fbx->SetExportParams(true, true, true, c.bake, false, false, false, 1.0);
        const FbxKit::ExportScene& out = ExportFbx();
        ASSERT_EQ(out.scene.animStacks.size(), 1u);
        EXPECT_EQ(out.scene.animStacks[0]->name, "FBXAnimStack_0");
        ASSERT_EQ(out.scene.animStacks[0]->layers.size(), 1u);
        const FbxKit::AnimLayer& layer = *out.scene.animStacks[0]->layers[0];
        EXPECT_EQ(layer.GetName(), "FBXAnimLayer_0");
        const FbxKit::Node* node = Find(*out.scene.GetRootNode(), "Hips");
        ASSERT_TRUE(node);
        const FbxKit::AnimCurve* x = layer.GetCurve(node, FbxKit::TransformProperty::Translation, 0);
        ASSERT_TRUE(x) << c.bake;
        // Y and Z exist without keys; rotation and scaling are not animated.
        ASSERT_TRUE(layer.GetCurve(node, FbxKit::TransformProperty::Translation, 1));
        EXPECT_EQ(layer.GetCurve(node, FbxKit::TransformProperty::Translation, 1)->KeyGetCount(), 0);
        EXPECT_FALSE(layer.GetCurve(node, FbxKit::TransformProperty::Rotation, 0));
        ASSERT_EQ(x->keys.size(), c.frames.size()) << c.bake;
        for (std::size_t k = 0; k < c.frames.size(); ++k)
            EXPECT_DOUBLE_EQ(x->keys[k].seconds, c.frames[k] / 25.0) << c.bake;
        EXPECT_EQ(out.timeProtocol, 1);
        EXPECT_EQ(out.scene.GetGlobalSettings().framesPerSecond, 25.0);
        EXPECT_DOUBLE_EQ(out.scene.animStacks[0]->localStart, c.frames.front() / 25.0) << c.bake;
        EXPECT_DOUBLE_EQ(out.scene.animStacks[0]->localStop, c.frames.back() / 25.0) << c.bake;
        EXPECT_DOUBLE_EQ(out.scene.GetGlobalSettings().timeSpanStop, c.frames.back() / 25.0) << c.bake;
        // Checked only without baking, where key 0 is the first key of the curve: 0.1 / 0.01 = 10.
        // A baked key 0 lies at frame 1, before that key. The cast is there because the file's
        // keys hold floats.
        if (!c.bake) {
            EXPECT_EQ(x->keys[0].value, static_cast<float>(0.1 / 0.01));
        }
        // The timeline is back where it was.
        EXPECT_DOUBLE_EQ(Value<double>(SG::SceneGraph::GetInstance()->GetDefaultTimeline(), "CurrentFrameOut"), 4.0);
    }

    // With the animation flag off no stack is written, although the scene still has one, and no
    // hold time is reported.
    Fbx->SetExportParams(true, true, false, false, false, false, false, 1.0);
    EXPECT_TRUE(ExportFbx().scene.animStacks.empty());
    EXPECT_EQ(Fbx->GetLastAnimationHoldMs(), 0.0);
}

// A channel whose curve holds no keys animates its property only where every frame is baked; the
// property's other channels then exist without keys.
TEST_F(FbxExport, AKeylessCurveAnimatesItsPropertyOnlyWhenBaked)
{
    CharacterScene c = BuildCharacter(1, 3, 1);
    const std::string scene = AddCharacter(c);
    NewStack(scene);
    const std::string hips = NodeNamed("Hips");
    Math::CPs<double> keys;
    keys.cps.resize(2);
    keys.cps[0].knot = 1.0;
    keys.cps[1].knot = 4.0;
    Key(hips, "TransX", keys);
    // ScaleY gets a curve that exists but is empty. TransX next to it has real keys and gives the
    // range that is exported.
    Key(hips, "ScaleY", Math::CPs<double>{});
    for (const bool bake : {false, true}) {
        Fbx->SetExportParams(true, true, true, bake, false, false, false, 1.0);
        const FbxKit::ExportScene& out = ExportFbx();
        ASSERT_EQ(out.scene.animStacks.size(), 1u);
        ASSERT_EQ(out.scene.animStacks[0]->layers.size(), 1u);
        const FbxKit::AnimLayer& layer = *out.scene.animStacks[0]->layers[0];
        const FbxKit::Node* node = Find(*out.scene.GetRootNode(), "Hips");
        ASSERT_TRUE(node);
        const FbxKit::AnimCurve* x = layer.GetCurve(node, FbxKit::TransformProperty::Translation, 0);
        ASSERT_TRUE(x) << bake;
        // Baking the range from 1 to 4 gives a key at frames 1, 2, 3 and 4; without baking only
        // the two stored keys are written.
        EXPECT_EQ(x->keys.size(), bake ? 4u : 2u);
        const FbxKit::AnimCurve* y = layer.GetCurve(node, FbxKit::TransformProperty::Scaling, 1);
        // Without baking the whole property is missing, its other channels included, and not just
        // the empty one.
        if (!bake) {
            EXPECT_FALSE(y);
            EXPECT_FALSE(layer.GetCurve(node, FbxKit::TransformProperty::Scaling, 0));
            continue;
        }
        ASSERT_TRUE(y);
        // When baked, the empty curve gets a key at each frame that TransX has.
        EXPECT_EQ(y->keys.size(), x->keys.size());
        ASSERT_TRUE(layer.GetCurve(node, FbxKit::TransformProperty::Scaling, 0));
        EXPECT_EQ(layer.GetCurve(node, FbxKit::TransformProperty::Scaling, 0)->KeyGetCount(), 0);
    }
}

TEST_F(FbxExport, AllStacksAreWrittenAndTheCurrentStackIsRestored)
{
    ImportCharacter();
    const std::string scene = CurrentScene();
    // Read before the export, because writing all stacks has to make each one current in turn.
    const std::string before = Value<std::string>(scene, "CurrentAnimStackOut");
    Fbx->SetExportParams(true, true, true, false, false, true, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();
    std::vector<std::string> names;
    for (const auto& stack : out.scene.animStacks) {
        names.push_back(stack->name);
        ASSERT_EQ(stack->layers.size(), 1u);
        EXPECT_EQ(stack->layers[0]->GetName(), "FBXAnimLayer_0");
    }
    // Sorted because the order of the stacks in the file is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Walk", "Wave"}));
    // Each stack keys what it animates: Wave turns Spine, Walk moves Hips.
    const FbxKit::Node* hips = Find(*out.scene.GetRootNode(), "Hips");
    ASSERT_TRUE(hips);
    for (const auto& stack : out.scene.animStacks) {
        const bool walk = stack->name == "Walk";
        // The Y translation of Hips must exist in Walk and be absent from Wave. Finding it in both
        // would mean that one stack's curves leaked into the other.
        EXPECT_EQ(stack->layers[0]->GetCurve(hips, FbxKit::TransformProperty::Translation, 1) != nullptr, walk) << stack->name;
    }
    EXPECT_EQ(Value<std::string>(scene, "CurrentAnimStackOut"), before);
}

TEST_F(FbxExport, TwoAnimatedScenesExportTheSelectedAnimationsOnly)
{
    // Importing twice puts two animated scenes in the graph, each with its own stacks.
    ImportCharacter();
    ImportCharacter();
    // All stacks are asked for, but with more than one animated scene that request gives way to
    // the selected animations: a single stack with the default name and not "Walk" or "Wave".
    Fbx->SetExportParams(true, true, true, false, false, true, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();
    ASSERT_EQ(out.scene.animStacks.size(), 1u);
    EXPECT_EQ(out.scene.animStacks[0]->name, "FBXAnimStack_0");
    EXPECT_EQ(MessageLines(), std::vector<std::string>{
                                  "<br><span style='color:orange'>Multiple scenes, exporting selected animations only</span>"});
}

// Joints that an effector recruits are solved and keyed at every frame of the range, their Euler
// angles unwrapped so that neighbouring keys never jump by half a turn or more.
TEST_F(FbxExport, RecruitedJointsAreKeyedEveryFrameWithUnwrappedAngles)
{
    CharacterScene c = BuildCharacter(1, 3, 1);
    const std::string scene = AddCharacter(c);
    NewStack(scene);
    const std::string hips = NodeNamed("Hips");
    Math::CPs<double> turn;
    turn.cps.resize(3);
    for (int k = 0; k < 3; ++k) {
        turn.cps[static_cast<std::size_t>(k)].knot = k;
        // The curve passes half a turn: from 179 to -179 is a step of -358 in numbers but a turn
        // of only 2 degrees.
        turn.cps[static_cast<std::size_t>(k)].value = std::array{179.0, -179.0, -170.0}[static_cast<std::size_t>(k)];
    }
    {
        // The block limits the lock to the direct work on the graph; it is released before
        // AddEffector and the export run.
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(hips), 0);
        // The three curves are X, Y and Z. Only Z has keys, so any key found on the other channels
        // later must come from the solving.
        ImportExport::WriteChannelCurvesLocked(graph, hips, ImportExport::ChannelKind::Rotation, {Math::CPs<double>{}, {}, turn},
                                               layer, true);
    }
    AddEffector(hips);
    Fbx->SetExportParams(true, true, true, false, false, false, false, 1.0);
    const FbxKit::ExportScene& out = ExportFbx();
    ASSERT_EQ(out.scene.animStacks.size(), 1u);
    const FbxKit::AnimLayer& layer = *out.scene.animStacks[0]->layers[0];
    const FbxKit::Node* node = Find(*out.scene.GetRootNode(), "Hips");
    ASSERT_TRUE(node);
    for (const auto property : {FbxKit::TransformProperty::Translation, FbxKit::TransformProperty::Rotation,
                                FbxKit::TransformProperty::Scaling}) {
        // All nine channels must have a key at frames 0, 1 and 2, although only the Z rotation was
        // keyed: a solved joint is written as a whole.
        for (int channel = 0; channel < 3; ++channel) {
            const FbxKit::AnimCurve* curve = layer.GetCurve(node, property, channel);
            ASSERT_TRUE(curve);
            ASSERT_EQ(curve->KeyGetCount(), 3) << static_cast<int>(property) << channel;
        }
    }
    const FbxKit::AnimCurve& z = *layer.GetCurve(node, FbxKit::TransformProperty::Rotation, 2);
    // A full turn is added to the second and third values: -179 + 360 = 181 and -170 + 360 = 190.
    // The steps are then 2 and 9 degrees, so a reader that interpolates between the keys does not
    // spin the joint backwards.
    EXPECT_NEAR(z.keys[0].value, 179.0, 0.01);
    EXPECT_NEAR(z.keys[1].value, 181.0, 0.01);
    EXPECT_NEAR(z.keys[2].value, 190.0, 0.01);
}

// --- Success and failure ---

TEST_F(FbxExport, SuccessIsReportedOnlyAfterTheWriteAndAFailureKeepsTheOldFile)
{
    AddCharacter(BuildCharacter(1, 3, 1));
    // The recorder now refuses the write. The scene itself converts without trouble, so the
    // message can only come from the writer's error text.
    UseRecorder(true);
    ExportFbx();
    EXPECT_FALSE(Fbx->GetLastExportSucceeded());
    EXPECT_EQ(Fbx->GetExportProgressText(), "Export failed");
    EXPECT_EQ(MessageLines().back(), "<br><span style='color:red'>Export failed: disk full</span>");

    // The real writer: a folder in place of the file cannot be replaced, and stays.
    Fbx->SetWriterFactory({});
    const std::string path = PathOf("taken.fbx");
    // Makes a folder at the very path of the export.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    Fbx->SetExportFileName(path);
    Fbx->Export();
    EXPECT_FALSE(Fbx->GetLastExportSucceeded());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path)).isDir());

    // The real writer on a disk that fills up part way, binary (written as its pieces) and ASCII: a
    // red message, and the file written before stays as it was.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        // Set once for both exports of this pass, so the second would write the same content as
        // the first and half of its size is sure to be too little.
        Fbx->SetExportParams(true, true, true, true, false, false, binary, 1.0);
        const std::string kept = PathOf(binary ? "kept-binary.fbx" : "kept-ascii.fbx");
        Fbx->SetExportFileName(kept);
        Fbx->Export();
        ASSERT_TRUE(Fbx->GetLastExportSucceeded());
        QFile before(QString::fromStdString(kept));
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // Kept for two uses: its length sets the budget, and its bytes are what the file must
        // still hold after the failed export.
        const QByteArray old = before.readAll();
        before.close();
        Common::SetWriteBudgetForTesting(old.size() / 2);
        Fbx->Export();
        // Takes the limit off again. The budget lies outside the exporter, so leaving it would
        // also stop the first export of the next pass, which has to succeed.
        Common::SetWriteBudgetForTesting(-1);
        EXPECT_FALSE(Fbx->GetLastExportSucceeded());
        EXPECT_NE(MessageLines().back().find("color:red'>Export failed: the write stopped after"), std::string::npos) << MessageLines().back();
        QFile after(QString::fromStdString(kept));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), old);
    }
}


// --- Round trip through the real writer ---

namespace {

// What a round trip compares: per joint name, its type, the vertices it weighs (by position) and its
// keys (frame → translation X and orientation at that frame).
struct CharacterState {
    // The number of the node's type, which tells whether a joint came back as a joint.
    std::map<std::string, int> types;
    // Vertices are identified by their rounded position and not by index, as a reader may number
    // them differently.
    std::map<std::string, std::map<std::array<int, 3>, float>> weights;
    // Frames are looked up by exact double, so the states that are compared must be taken with the
    // same list of frames.
    std::map<std::string, std::map<double, std::pair<double, Math::Quaternion>>> poses;
};

} // namespace

// Runs each of its tests once per file form; the parameter is true for binary. Its static Key
// hides the Key with which other tests set channel curves, so the curves here are written with
// WriteChannelCurvesLocked.
class FbxExportRoundTrip : public FbxExport, public ::testing::WithParamInterface<bool> {
protected:
    // Positions rounded to a thousandth, so a vertex is found again after the unit conversions.
    static std::array<int, 3> Key(const SceneObj::VertexRecord& v)
    {
        // Rounding to the nearest puts 0.99996 and 1.00004 on the same 1000, where cutting off
        // would part them. Vertices that fall in one thousandth share a key and their weights are
        // added.
        return {static_cast<int>(std::lround(v.position[0] * 1000.0f)), static_cast<int>(std::lround(v.position[1] * 1000.0f)),
                static_cast<int>(std::lround(v.position[2] * 1000.0f))};
    }

    // Reads the state from whatever scene is current, so one method serves both before the export
    // and after the load. It moves the timeline and leaves it at the last frame of the list.
    CharacterState StateOf(const std::vector<std::string>& joints, const std::vector<double>& frames)
    {
        CharacterState state;
        std::string mesh;
        {
            std::lock_guard lock(GlobalSceneMutex);
            const auto meshes = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh));
            // The mesh is taken only when there is exactly one. Otherwise the expectation below
            // fails and the weights stay empty, while types and poses are still collected.
            if (meshes.size() == 1u)
                mesh = meshes.front();
        }
        EXPECT_FALSE(mesh.empty());
        if (!mesh.empty()) {
            const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
            for (const auto& v : Value<SceneObj::VertexInfo>(mesh, "VertexInfos")) {
                for (int k = 0; k < 4; ++k) {
                    // A negative index becomes a huge number through the cast and so fails the
                    // range check on the next line, as an unused slot should.
                    const auto j = static_cast<std::size_t>(v.jointIndices[k]);
                    // Very small weights are dropped alike before and after the trip, so a reader
                    // that discards them makes no difference. Slots that name the same joint are
                    // summed.
                    if (v.jointWeights[k] > 1e-4f && j < bind.entries.size())
                        state.weights[NameOf(bind.entries[j].jointUUID)][Key(v)] += v.jointWeights[k];
                }
            }
        }
        for (const std::string& name : joints)
            state.types[name] = TypeOf(NodeNamed(name));
        for (double frame : frames) {
            // Must come before the values are read, as they are those of the current frame.
            JumpToFrame(frame);
            for (const std::string& name : joints) {
                const std::string uuid = NodeNamed(name);
                state.poses[name][frame] = {Value<double>(uuid, "TransX"), Value<Math::Quaternion>(uuid, "Rotation")};
            }
        }
        return state;
    }
};

TEST_P(FbxExportRoundTrip, OurLoaderAndAssimpReadBackJointsWeightsAndKeys)
{
    const bool binary = GetParam();
    CharacterScene c = BuildCharacter(4, 24, 1);
    const std::string scene = AddCharacter(c);
    SetSceneScaleFactor(scene, 0.01);
    NewStack(scene);
    std::vector<std::string> joints;
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(graph.GetSGNodeUUIDForBaseNode(c.skeleton.joints[0])), 0);
        double phase = 0.0;
        for (const auto& joint : c.skeleton.joints) {
            joints.push_back(joint->GetName());
            const std::string uuid = graph.GetSGNodeUUIDForBaseNode(joint);
            // Each joint gets its own phase, so curves that end up on the wrong joint give
            // different values and are noticed.
            phase += 0.7;
            ImportExport::WriteChannelCurvesLocked(graph, uuid, ImportExport::ChannelKind::Translation,
                                                   {SineKeys(0, 24, 6, 0.25, 0.2, phase), {}, {}}, layer, true);
            ImportExport::WriteChannelCurvesLocked(graph, uuid, ImportExport::ChannelKind::Rotation,
                                                   {SineKeys(0, 24, 6, 40.0, 0.2, phase), {}, SineKeys(0, 24, 6, 70.0, 0.3, phase)},
                                                   layer, true);
        }
    }
    // These are the knots of the curves written above, so poses are compared at the keys and not
    // at interpolated frames in between.
    const std::vector<double> frames{0, 6, 12, 18, 24};
    // Taken before the export, as the scene is thrown away before the file is loaded again.
    const CharacterState before = StateOf(joints, frames);

    Fbx->SetWriterFactory({});
    Fbx->SetExportParams(true, true, true, false, false, false, binary, 1.0);
    const std::string path = PathOf(binary ? "character-binary.fbx" : "character-ascii.fbx");
    Fbx->SetExportFileName(path);
    Fbx->Export();
    ASSERT_TRUE(Fbx->GetLastExportSucceeded()) << MessageLines().back();
    QFile written(QString::fromStdString(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A binary FBX file opens with this text of 18 characters; the ASCII form must not have it.
    EXPECT_EQ(written.read(18) == "Kaydara FBX Binary", binary);

    // assimp reads the joints as bones with their weights and keys at the same frames.
    Assimp::Importer importer;
    // Flags of 0 ask assimp for no post-processing, so vertices and weights are counted as its
    // importer delivers them.
    const aiScene* read = importer.ReadFile(path, 0);
    ASSERT_TRUE(read) << importer.GetErrorString();
    ASSERT_GE(read->mNumMeshes, 1u);
    std::map<std::string, unsigned> boneWeights;
    for (unsigned m = 0; m < read->mNumMeshes; ++m) {
        // Summed over all meshes, because assimp splits a mesh by material and a joint's weights
        // may then be spread over several bones of the same name.
        for (unsigned b = 0; b < read->mMeshes[m]->mNumBones; ++b)
            boneWeights[read->mMeshes[m]->mBones[b]->mName.C_Str()] += read->mMeshes[m]->mBones[b]->mNumWeights;
    }
    for (const auto& [name, weighed] : before.weights)
        EXPECT_EQ(boneWeights[name], weighed.size()) << name;
    ASSERT_EQ(read->mNumAnimations, 1u);
    const aiAnimation& animation = *read->mAnimations[0];
    const double ticks = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 30.0;
    int channels = 0;
    for (unsigned ch = 0; ch < animation.mNumChannels; ++ch) {
        const aiNodeAnim& channel = *animation.mChannels[ch];
        // Channels of nodes that are not joints are passed over; the count after the loop makes
        // sure that no joint is missing.
        if (!before.types.count(channel.mNodeName.C_Str()))
            continue;
        ++channels;
        ASSERT_EQ(channel.mNumPositionKeys, frames.size()) << channel.mNodeName.C_Str();
        // Key 1 was set at frame 6. Ticks divided by the rate give seconds, and 24 frames a second
        // turn those back into frames: 0.25 s × 24 = 6.
        EXPECT_NEAR(channel.mPositionKeys[1].mTime / ticks * 24.0, 6.0, 1e-3) << ticks;
    }
    EXPECT_EQ(channels, static_cast<int>(joints.size()));

    // Our loader gives back the same joints, weights and keyed poses.
    SG::SceneGraph::NewScene();
    ImportExport::FBXLoader loader;
    loader.SetFileName(path);
    loader.SetImportParams(true, true, true, true, 1.0);
    ASSERT_TRUE(loader.Load()) << MessageLines().back();
    const CharacterState after = StateOf(joints, frames);
    for (const std::string& name : joints) {
        EXPECT_EQ(after.types.at(name), ToInt(NodeType::Joint)) << name;
        for (double frame : frames) {
            const auto& [x, q] = before.poses.at(name).at(frame);
            const auto& [x2, q2] = after.poses.at(name).at(frame);
            EXPECT_NEAR(x2, x, 1e-4) << name << " frame " << frame;
            EXPECT_NEAR(SameRotation(q, q2), 1.0, 1e-5) << name << " frame " << frame;
        }
    }
    ASSERT_EQ(after.weights.size(), before.weights.size());
    for (const auto& [name, weighed] : before.weights) {
        // Comparing the sizes first shows vertices that were added on the way, which the loop over
        // the old ones would not notice.
        ASSERT_EQ(after.weights.at(name).size(), weighed.size()) << name;
        for (const auto& [vertex, weight] : weighed)
            EXPECT_NEAR(after.weights.at(name).at(vertex), weight, 1e-5) << name;
    }
}

// Names the two runs "Ascii" and "Binary", so a failure shows at once which form broke.
INSTANTIATE_TEST_SUITE_P(Forms, FbxExportRoundTrip, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "Binary" : "Ascii";
});

} // namespace TAVO::Testing

namespace TAVO::Testing {

// A light comes back as a light with its colour, whatever the writer underneath carries itself.
TEST_F(FbxExport, ALightReadsBackAsALightWithItsColour)
{
    CharacterScene c = BuildCharacter(1, 3, 1);
    auto light = std::make_shared<SceneObj::Light>("Lamp");
    // The channel values are exact in binary and all different, so swapped channels show up and
    // rounding plays no part.
    light->SetLightColor(Color(0.25f, 0.5f, 1.0f, 1.0f));
    Attach(light, c.transform);
    AddCharacter(c, {light});
    Fbx->SetWriterFactory({});
    for (const bool binary : {false, true}) {
        Fbx->SetExportParams(true, true, false, false, false, false, binary, 1.0);
        const std::string path = PathOf(binary ? "lamp-binary.fbx" : "lamp.fbx");
        Fbx->SetExportFileName(path);
        Fbx->Export();
        ASSERT_TRUE(Fbx->GetLastExportSucceeded());
        // The loaded scene stays in place, so the second pass exports what was read from the ASCII
        // file: the binary run checks a second trip of the same light.
        SG::SceneGraph::NewScene();
        ImportExport::FBXLoader loader;
        loader.SetFileName(path);
        loader.SetImportParams(true, true, false, true, 1.0);
        ASSERT_TRUE(loader.Load());
        const std::string lamp = NodeNamed("Lamp");
        ASSERT_EQ(TypeOf(lamp), ToInt(NodeType::Light)) << binary;
        const Color colour = Value<Color>(lamp, "LightColor");
        EXPECT_FLOAT_EQ(colour.r, 0.25f) << binary;
        EXPECT_FLOAT_EQ(colour.g, 0.5f) << binary;
        EXPECT_FLOAT_EQ(colour.b, 1.0f) << binary;
    }
}

// Each light keeps its kind, emitted colour, intensity, shadows and on/off through the file, in
// both forms: the file holds the colour with "Intensity" (100 times the light's), as other tools
// multiply them.
TEST_F(FbxExport, LightsKeepTheirKindIntensityAndShadowsThroughTheFile)
{
    struct Case {
        const char* name;
        int type;
        Color colour;
        float intensity;
        bool shadows;
        bool enabled;
    };
    // The light that is off still has an intensity of 1, so a writer that expressed "off" as
    // intensity 0 would fail the intensity check.
    const Case cases[] = {{"Key", 0, Color(0.5f, 0.25f, 1.0f, 1.0f), 2.0f, true, true},
                          {"Sun", 1, Color(1.0f, 1.0f, 0.5f, 1.0f), 0.5f, false, true},
                          {"Off", 0, Color(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, true, false}};
    for (const bool binary : {false, true}) {
        // The lights are built anew for each form, so an error in the ASCII trip cannot carry over
        // into the binary one.
        SG::SceneGraph::NewScene();
        CharacterScene c = BuildCharacter(1, 3, 1);
        std::vector<std::shared_ptr<Base::BaseNode>> lights;
        for (const Case& k : cases) {
            auto light = std::make_shared<SceneObj::Light>(k.name);
            light->SetLightType(k.type);
            light->SetLightColor(k.colour);
            light->SetLightIntensity(k.intensity);
            light->SetIsCastingShadows(k.shadows);
            light->SetEnabled(k.enabled);
            Attach(light, c.transform);
            lights.push_back(light);
        }
        AddCharacter(c, lights);
        Fbx->SetWriterFactory({});
        Fbx->SetExportParams(true, true, false, false, false, false, binary, 1.0);
        const std::string path = PathOf(binary ? "lights-binary.fbx" : "lights.fbx");
        Fbx->SetExportFileName(path);
        Fbx->Export();
        ASSERT_TRUE(Fbx->GetLastExportSucceeded());
        SG::SceneGraph::NewScene();
        ImportExport::FBXLoader loader;
        loader.SetFileName(path);
        loader.SetImportParams(true, true, false, true, 1.0);
        ASSERT_TRUE(loader.Load());
        for (const Case& k : cases) {
            const std::string light = NodeNamed(k.name);
            ASSERT_EQ(TypeOf(light), ToInt(NodeType::Light)) << k.name;
            EXPECT_EQ(static_cast<int>(Value<SceneObj::LightType>(light, "LightType")), k.type) << k.name;
            // The factor of 100 must cancel out: 2 is written as 200 and comes back as 2, and 0.5
            // as 50 comes back as 0.5.
            EXPECT_FLOAT_EQ(Value<float>(light, "LightIntensity"), k.intensity) << k.name;
            const Color colour = Value<Color>(light, "LightColor");
            EXPECT_FLOAT_EQ(colour.r, k.colour.r) << k.name;
            EXPECT_FLOAT_EQ(colour.g, k.colour.g) << k.name;
            EXPECT_FLOAT_EQ(colour.b, k.colour.b) << k.name;
            EXPECT_EQ(Value<bool>(light, "IsCastingShadows"), k.shadows) << k.name;
            EXPECT_EQ(Value<bool>(light, "Enabled"), k.enabled) << k.name;
        }
    }
}

} // namespace TAVO::Testing

namespace TAVO::Testing {

namespace {

// The value of a "P" record of the Properties70 block of record.
const FbxKit::FbxProperty* P70(const FbxKit::FbxRecord& record, const std::string& name)
{
    // A "P" record lists name, type, label and flags before its values, so the first value is
    // property 4. The pointer answered lies inside record and is good only as long as the parsed
    // document; nullptr means there is no such block or name.
    const FbxKit::FbxRecord* block = record.FindChild("Properties70");
    if (!block)
        return nullptr;
    for (const FbxKit::FbxRecord& p : block->children) {
        if (p.properties.size() >= 5 && p.properties[0].bytes == name)
            return &p.properties[4];
    }
    return nullptr;
}

} // namespace

// The written file declares the unit its lengths are in, the timeline's rate and the keys' range,
// whatever the scene was read from.
TEST_F(FbxExport, TheFileDeclaresTheUnitOfItsLengthsTheRateAndTheKeysRange)
{
    struct Case {
        double sceneScale; // 0.01: read from a centimetre FBX or built here; 1: read from glTF
        double fps;
        double unitScaleFactor;
        int timeMode;
    };
    // The unit factor is centimetres per unit, which is "ScaleFactor" × 100: 0.01 gives 1 and 1
    // gives 100. The rates 24 and 30 have time modes of their own; 12 gets mode 14, for which a
    // reader needs CustomFrameRate.
    for (const Case& c : {Case{0.01, 24.0, 1.0, 11}, Case{1.0, 30.0, 100.0, 6}, Case{0.01, 12.0, 1.0, 14}}) {
        SG::SceneGraph::NewScene();
        CharacterScene character = BuildCharacter(1, 3, 1);
        const std::string scene = AddCharacter(character);
        SetSceneScaleFactor(scene, c.sceneScale);
        NewStack(scene);
        Math::CPs<double> keys;
        keys.cps.resize(2);
        // The first key lies away from frame 0, so a range that simply began at 0 would be
        // noticed.
        keys.cps[0].knot = 6.0;
        keys.cps[1].knot = 60.0;
        keys.cps[1].value = 0.5;
        Key(NodeNamed("Hips"), "TransX", keys);
        SetTimeline("FPS", c.fps);
        Fbx->SetWriterFactory({});
        // The binary flag and embedding are both off, which makes the file ASCII and lets
        // ParseFbxAscii read it.
        Fbx->SetExportParams(true, true, true, false, false, false, false, 1.0);
        const std::string path = PathOf("declared.fbx");
        Fbx->SetExportFileName(path);
        Fbx->Export();
        ASSERT_TRUE(Fbx->GetLastExportSucceeded());
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const auto document = FbxKit::ParseFbxAscii(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        ASSERT_TRUE(document);
        const FbxKit::FbxRecord* settings = document->FindRecord("GlobalSettings");
        ASSERT_TRUE(settings);
        ASSERT_TRUE(P70(*settings, "UnitScaleFactor"));
        EXPECT_DOUBLE_EQ(P70(*settings, "UnitScaleFactor")->number, c.unitScaleFactor) << c.sceneScale;
        ASSERT_TRUE(P70(*settings, "TimeMode"));
        EXPECT_EQ(P70(*settings, "TimeMode")->integer, c.timeMode) << c.fps;
        EXPECT_DOUBLE_EQ(P70(*settings, "CustomFrameRate")->number, c.fps);
        // Times are compared as whole FBX ticks. At 24 frames a second the range runs from 6 / 24
        // = 0.25 s to 60 / 24 = 2.5 s.
        EXPECT_EQ(P70(*settings, "TimeSpanStart")->integer, FbxKit::ToKTime(6.0 / c.fps));
        EXPECT_EQ(P70(*settings, "TimeSpanStop")->integer, FbxKit::ToKTime(60.0 / c.fps));
        const FbxKit::FbxRecord* objects = document->FindRecord("Objects");
        ASSERT_TRUE(objects);
        const FbxKit::FbxRecord* stack = objects->FindChild("AnimationStack");
        ASSERT_TRUE(stack);
        for (const char* name : {"LocalStart", "ReferenceStart"})
            EXPECT_EQ(P70(*stack, name)->integer, FbxKit::ToKTime(6.0 / c.fps)) << name;
        for (const char* name : {"LocalStop", "ReferenceStop"})
            EXPECT_EQ(P70(*stack, name)->integer, FbxKit::ToKTime(60.0 / c.fps)) << name;
        // The lengths are in that unit: Hips stands 1 m above its transform.
        const FbxKit::FbxRecord* hips = nullptr;
        for (const FbxKit::FbxRecord& object : objects->children) {
            // The name in the file is joined with its class, so the text to compare with is built
            // by ObjectName and not taken as plain "Hips".
            if (object.name == "Model" && object.properties.size() > 1 && object.properties[1].bytes == FbxKit::ObjectName("Model", "Hips"))
                hips = &object;
        }
        ASSERT_TRUE(hips);
        const FbxKit::FbxRecord* block = hips->FindChild("Properties70");
        double y = 0.0;
        for (const FbxKit::FbxRecord& p : block->children) {
            // A vector has its X, Y and Z at properties 4, 5 and 6, hence at least seven of them.
            // P70 answers only the first, so Y is read here by hand.
            if (p.properties.size() >= 7 && p.properties[0].bytes == "Lcl Translation")
                y = p.properties[5].number;
        }
        // The product is the height in centimetres: with a factor of 0.01 the file says 1 / 0.01 =
        // 100 units of 1 cm, and with a factor of 1 it says 1 unit of 100 cm. Both come to 100.
        EXPECT_NEAR(y * c.unitScaleFactor, 100.0, 1e-6) << c.sceneScale;
    }
}

} // namespace TAVO::Testing
