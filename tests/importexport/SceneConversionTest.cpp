// A skinned character written as .gltf and as .glb: its node tree, scene, skin, geometry and
// embedded texture after an import.
#include "tests/importexport/ImportFixture.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <QImage>

#include <algorithm>

namespace TAVO::Testing {

using StringList = std::vector<std::string>;

class SkinnedCharacterImport : public ImportTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string WriteCharacter(const CharacterOptions& options = {})
    {
        const GltfWriter gltf = SkinnedCharacter(options);
        const std::string suffix = GetParam();
        return Write("character." + suffix, suffix == "glb" ? gltf.Glb() : gltf.Gltf());
    }
    std::string MeshNode() { return NodeNamed("BodyMesh"); }
};

TEST_P(SkinnedCharacterImport, BuildsRootnodeArmatureHipsSpineUnderTheCurrentLoadedScene)
{
    Import(WriteCharacter(), 2.0);
    EXPECT_TRUE(MessageLines().empty());
    const std::string scene = CurrentScene();
    EXPECT_EQ(NameOf(scene), "Loaded Scene");
    EXPECT_EQ(Value<double>(scene, "ScaleFactor"), 2.0);
    EXPECT_EQ(Value<double>(SG::SceneGraph::GetInstance()->GetDefaultAllSettingsNode(), "SceneScale"), 2.0);

    const std::string rootnode = NodeNamed("Rootnode");
    EXPECT_EQ(Value<std::string>(rootnode, "Parent"), scene);
    EXPECT_EQ(ChildNames(rootnode), StringList{"Armature"});
    const std::string armature = NodeNamed("Armature");
    // The graph connects children in the order of the gathered set (by address), not the file's.
    StringList armatureChildren = ChildNames(armature);
    std::sort(armatureChildren.begin(), armatureChildren.end());
    EXPECT_EQ(armatureChildren, (StringList{"Body", "Hips"}));
    EXPECT_EQ(ChildNames(NodeNamed("Hips")), StringList{"Spine"});
    EXPECT_EQ(ChildNames(NodeNamed("Body")), StringList{"BodyMesh"});

    const std::pair<const char*, NodeType> types[] = {{"Rootnode", NodeType::Transform}, {"Armature", NodeType::Transform},
                                                      {"Hips", NodeType::Joint},         {"Spine", NodeType::Joint},
                                                      {"Body", NodeType::Transform},     {"BodyMesh", NodeType::Mesh},
                                                      {"Skin", NodeType::Material}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(TypeOf(NodeNamed(name)), ToInt(type)) << name;

    // Lengths times the import scale; rotations as the file gives them.
    EXPECT_DOUBLE_EQ(Value<double>(armature, "TransY"), 2.0);
    EXPECT_DOUBLE_EQ(Value<double>(NodeNamed("Spine"), "TransY"), 1.0);
    const Math::Quaternion spine = Value<Math::Quaternion>(NodeNamed("Spine"), "Rotation");
    EXPECT_NEAR(spine.z, std::sin(M_PI / 12.0), 1e-6);
}

TEST_P(SkinnedCharacterImport, BindListFollowsBoneNamesWithIdentityInterimMatrices)
{
    Import(WriteCharacter(), 2.0);
    const std::string mesh = MeshNode();
    const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
    ASSERT_EQ(bind.entries.size(), 2u);
    EXPECT_EQ(bind.entries[0].jointUUID, NodeNamed("Hips"));
    EXPECT_EQ(bind.entries[1].jointUUID, NodeNamed("Spine"));
    EXPECT_TRUE(bind.entries[0].matrix.Equals(Math::Mat4x4()));
    // Spine's inverse bind translation (0, 0, 10) times the import scale, in the last row.
    const double* row3 = bind.entries[1].matrix.m + 12;
    EXPECT_EQ((std::vector<double>{row3[0], row3[1], row3[2], row3[3]}), (std::vector<double>{0, 0, 20, 1}));

    const auto interim = Value<SceneObj::bindMatrices>(mesh, "InterimBindMatTrans");
    ASSERT_EQ(interim.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(interim.entries[i].jointUUID, bind.entries[i].jointUUID);
        EXPECT_TRUE(interim.entries[i].matrix.Equals(Math::Mat4x4()));
    }
    EXPECT_TRUE(Value<bool>(mesh, "IsSkinableIn"));
}

TEST_P(SkinnedCharacterImport, VerticesFollowFirstUseAndCarryJointIndicesInNameOrder)
{
    Import(WriteCharacter(), 2.0);
    const std::string mesh = MeshNode();
    const auto faces = Value<SceneObj::PrimitiveInfo>(mesh, "PrimitiveInfos");
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(faces[1].indices, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(faces[0].materialName, "Skin");
    EXPECT_EQ(faces[0].materialIndex, 0);

    const auto vertices = Value<SceneObj::VertexInfo>(mesh, "VertexInfos");
    ASSERT_EQ(vertices.size(), 4u);
    // Source vertex 3 at (1, 1, 0) comes first; source vertex 0 last. Positions times the scale.
    EXPECT_EQ((std::vector<float>(vertices[0].position, vertices[0].position + 3)), (std::vector<float>{2, 2, 0}));
    EXPECT_EQ((std::vector<float>(vertices[3].position, vertices[3].position + 3)), (std::vector<float>{0, 0, 0}));
    // Bone 0 is Spine (weight 0.7), bone 1 Hips (0.3); by name Hips is joint 0 and Spine joint 1.
    EXPECT_EQ((std::vector<float>(vertices[3].jointIndices, vertices[3].jointIndices + 4)), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ((std::vector<float>(vertices[3].jointWeights, vertices[3].jointWeights + 4)),
              (std::vector<float>{0.7f, 0.3f, 0, 0}));
    EXPECT_EQ((std::vector<float>(vertices[0].jointWeights, vertices[0].jointWeights + 4)), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ((std::vector<float>(vertices[0].normal, vertices[0].normal + 3)), (std::vector<float>{0, 0, 1}));
    // (1, 1) in the file: the library's glTF reader turns v into 1 - v, the import keeps what it gives.
    EXPECT_EQ((std::vector<float>(vertices[0].texcoord, vertices[0].texcoord + 2)), (std::vector<float>{1, 0}));
    EXPECT_EQ((std::vector<float>(vertices[0].color, vertices[0].color + 4)), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(Value<std::vector<std::string>>(mesh, "Materials"), StringList{NodeNamed("Skin")});
}

TEST_P(SkinnedCharacterImport, EmbeddedPngIsKeptAsPngWithoutAFileName)
{
    Import(WriteCharacter());
    const auto textures = Value<SceneObj::TextureInfo>(NodeNamed("Skin"), "TexInfo");
    ASSERT_EQ(textures.images.size(), 1u);
    EXPECT_EQ(textures.images[0].name, "PNG");
    EXPECT_EQ(textures.kinds, std::vector<int32_t>{0});
    EXPECT_TRUE(textures.fileNames.empty());
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(textures.images[0].data), "PNG"));
    EXPECT_EQ(image.size(), QSize(2, 2));
}

TEST_P(SkinnedCharacterImport, BoneWithoutANodeKeepsTheJointIndicesAligned)
{
    // The skin's bone 0 names a node outside the scene: a placeholder keeps Hips at index 0 and the
    // missing bone at index 1, and the mesh is kept.
    Import(WriteCharacter({.ghostJoint = true}));
    const std::string mesh = MeshNode();
    const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
    ASSERT_EQ(bind.entries.size(), 2u);
    EXPECT_TRUE(NodesNamed("Ghost").empty());
    EXPECT_EQ(bind.entries[1].jointUUID, NodeNamed("Hips"));
    EXPECT_TRUE(bind.entries[0].jointUUID.empty());
    EXPECT_TRUE(bind.entries[0].matrix.Equals(Math::Mat4x4()));
    const auto vertices = Value<SceneObj::VertexInfo>(mesh, "VertexInfos");
    ASSERT_EQ(vertices.size(), 4u);
    for (const auto& vertex : vertices) {
        for (float joint : vertex.jointIndices)
            EXPECT_LT(joint, static_cast<float>(bind.entries.size()));
    }
    EXPECT_TRUE(Log->Contains("Could not find sgnode for basenode"));
}

TEST_P(SkinnedCharacterImport, FaceNamingAMissingVertexNeverReachesTheMesh)
{
    // The library drops such a face or refuses the mesh; either way the rest of the file is imported
    // and no face of the graph names a vertex the mesh does not have.
    Import(WriteCharacter({.badIndex = 40}));
    EXPECT_EQ(NodesNamed("Spine").size(), 1u);
    EXPECT_EQ(NameOf(CurrentScene()), "Loaded Scene");
    for (const std::string& mesh : NodesNamed("BodyMesh")) {
        const auto vertices = Value<SceneObj::VertexInfo>(mesh, "VertexInfos");
        for (const auto& face : Value<SceneObj::PrimitiveInfo>(mesh, "PrimitiveInfos")) {
            for (int32_t index : face.indices)
                EXPECT_LT(static_cast<std::size_t>(index), vertices.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gltf, SkinnedCharacterImport, ::testing::Values("gltf", "glb"));

} // namespace TAVO::Testing

namespace TAVO::Testing {

// A skin that no mesh uses still makes its joints: a 29-joint skeleton (a spine of 9 with two arms
// and two legs of 5) beside an unskinned mesh, one joint without a name.
TEST_F(ImportTest, JointsOfASkinNoMeshUsesAreJointsWithTheirNamesAndParents)
{
    GltfWriter gltf;
    std::vector<std::pair<std::string, int>> joints; // name, parent index in joints (-1 for the root)
    const auto add = [&](const std::string& name, int parent) {
        QJsonObject node{{"translation", QJsonArray{0, 0.1, 0}}};
        if (!name.empty())
            node["name"] = QString::fromStdString(name);
        const int index = gltf.AddNode(node);
        if (parent >= 0)
            gltf.AddChild(parent, index);
        joints.emplace_back(name, parent);
        return index;
    };
    int spine = add("Hips", -1);
    const int hips = spine;
    for (int i = 1; i < 9; ++i)
        spine = add(i == 4 ? "" : "Spine" + std::to_string(i), spine);
    for (const std::string limb : {"ArmL", "ArmR", "LegL", "LegR"}) {
        int parent = limb.rfind("Arm", 0) == 0 ? spine : hips;
        for (int k = 0; k < 5; ++k)
            parent = add(limb + std::to_string(k), parent);
    }
    ASSERT_EQ(joints.size(), 29u);
    const int positions = gltf.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int indices = gltf.AddIndices({0, 1, 2});
    gltf.AddMesh({{"name", "PropMesh"},
                  {"primitives", QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", positions}}},
                                                        {"indices", indices}}}}});
    const int prop = gltf.AddNode({{"name", "Prop"}, {"mesh", 0}});
    QJsonArray skinJoints;
    for (int i = 0; i < 29; ++i)
        skinJoints.append(i);
    gltf.AddSkin({{"joints", skinJoints}});
    gltf.SetSceneNodes({hips, prop});

    Import(Write("skeleton.glb", gltf.Glb()));
    std::map<std::string, std::string> parentOf; // joint name -> parent joint name
    std::vector<std::string> uuids;
    {
        std::lock_guard lock(GlobalSceneMutex);
        uuids = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Joint));
    }
    for (const std::string& uuid : uuids) {
        const std::string parent = Value<std::string>(uuid, "Parent");
        parentOf[NameOf(uuid)] = TypeOf(parent) == ToInt(NodeType::Joint) ? NameOf(parent) : std::string();
    }
    ASSERT_EQ(parentOf.size(), 29u);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        // assimp names a node without a name after its index.
        const auto name = [&](std::size_t j) { return joints[j].first.empty() ? "nodes[" + std::to_string(j) + "]" : joints[j].first; };
        SCOPED_TRACE(name(i));
        ASSERT_EQ(parentOf.count(name(i)), 1u);
        EXPECT_EQ(parentOf[name(i)], joints[i].second < 0 ? "" : name(static_cast<std::size_t>(joints[i].second)));
    }
    EXPECT_EQ(TypeOf(NodeNamed("Prop")), ToInt(NodeType::Transform));
}

} // namespace TAVO::Testing
