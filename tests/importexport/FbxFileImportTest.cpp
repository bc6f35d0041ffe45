// The FBX loader on real files through the assimp-backed kit: ASCII FBX and DAE written by assimp's
// own exporters from a small skinned, animated character, the same FBX rewritten as binary, and an
// animated DAE written by hand.
#include "tests/importexport/FbxFileWriter.h"
#include "tests/importexport/FbxKitFake.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <QFile>

#include <array>
#include <cmath>
#include <set>

namespace TAVO::Testing {

TEST_F(FbxImportTest, SkeletonSkinAndAnimationArriveFromFilesAssimpWrote)
{
    // assimp's DAE writer gives animation its reader does not resolve: the animated DAE is written
    // by hand.
    struct Case {
        std::string format;
        const char* file;
        bool animated;
    };
    for (const auto& [format, file, animated] : {Case{"fbxa", "walk.fbx", true}, Case{"fbx", "walkb.fbx", true},
                                                 Case{"collada", "still.dae", false}, Case{"dae by hand", "walk.dae", true}}) {
        SG::SceneGraph::NewScene();
        const std::string path = PathOf(file);
        if (format == "dae by hand")
            ASSERT_TRUE(WriteSkinnedCharacterDae(path));
        else
            ASSERT_TRUE(WriteSkinnedCharacter(path, format, 1, animated)) << format;
        ImportFile(path);
        ASSERT_TRUE(MessageLines().empty() || MessageLines().back().find("could not") == std::string::npos) << format << LogText();

        const auto hipsNodes = NodesNamed("Hips");
        ASSERT_EQ(hipsNodes.size(), 1u) << format;
        const std::string hips = hipsNodes.front();
        const std::string spine = NodeNamed("Spine");
        EXPECT_EQ(TypeOf(hips), ToInt(NodeType::Joint)) << format;
        EXPECT_EQ(TypeOf(spine), ToInt(NodeType::Joint)) << format;
        // Lengths arrive times the unit scale of the file (the writer's unit is its own choice).
        const double unit = Fbx->GetUnitScale();
        std::shared_ptr<Base::Transform> spineObject;
        {
            std::lock_guard lock(GlobalSceneMutex);
            spineObject = std::dynamic_pointer_cast<Base::Transform>(SG::SceneGraph::GetInstance()->GetSGNode(spine)->GetObject());
        }
        ASSERT_TRUE(spineObject) << format;
        EXPECT_NEAR(spineObject->GetTranslation().y, 0.5 * unit, 1e-4 * unit) << format;

        // Skin: the lower rows follow Hips, the upper ones Spine, in the scene-graph bind list.
        const auto mesh = OnlyMesh();
        ASSERT_TRUE(mesh) << format;
        std::string meshNode;
        {
            std::lock_guard lock(GlobalSceneMutex);
            meshNode = SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(mesh)->GetUUID();
        }
        EXPECT_TRUE(Value<bool>(meshNode, "IsSkinableIn")) << format;
        const auto binds = Value<SceneObj::bindMatrices>(meshNode, "BindMatrices");
        ASSERT_EQ(binds.entries.size(), 2u) << format;
        std::map<std::string, int> position;
        for (std::size_t b = 0; b < binds.entries.size(); ++b)
            position[binds.entries[b].jointUUID] = static_cast<int>(b);
        ASSERT_TRUE(position.count(hips) && position.count(spine)) << format;
        const auto& vertices = mesh->GetVertexInfos();
        ASSERT_FALSE(vertices.empty()) << format;
        for (const auto& vertex : vertices) {
            EXPECT_FLOAT_EQ(vertex.jointWeights[0], 1.0f) << format;
            const bool upper = vertex.position[1] > 1.1f * static_cast<float>(Fbx->GetUnitScale());
            EXPECT_EQ(static_cast<int>(vertex.jointIndices[0]), position[upper ? spine : hips]) << format << " y " << vertex.position[1];
        }
        ASSERT_FALSE(mesh->GetMaterials().empty()) << format;
        EXPECT_FLOAT_EQ(mesh->GetMaterials()[0]->GetDiffuse().g, 0.25f) << format;

        if (!animated)
            continue;
        // Animation: one stack whose Hips translation ends at 1 s (frame 24 of the timeline) one
        // metre higher.
        const auto stacks = StacksOf(CurrentScene());
        ASSERT_EQ(stacks.size(), 1u) << format;
        const std::string curve = CurveOf(hips, "TransY", LayerOf(stacks[0]));
        ASSERT_FALSE(curve.empty()) << format;
        const auto keys = KeysOf(curve).cps;
        ASSERT_GE(keys.size(), 2u) << format;
        EXPECT_NEAR(keys.back().knot, 24.0, 1e-3) << format;
        EXPECT_NEAR(keys.back().value - keys.front().value, unit, 1e-3 * unit) << format;
    }
}

TEST_F(FbxImportTest, AFileInAnotherAxisSystemArrivesTurnedOrMirroredWithItsFacesOutwards)
{
    // Armature, a top node, walks 1 m along the file's Z; the strip faces the file's +Z.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> settings;
        const char* walkChannel; // where the walk arrives, and its sign
        double walkSign;
        float normalZ; // the strip's normals in its node's own axes
    };
    const Case cases[] = {
        {"Y up", {}, "TransZ", 1.0, 1.0f},
        {"Z up", {{"UpAxis", 2}, {"FrontAxis", 1}, {"FrontAxisSign", -1}}, "TransY", 1.0, 1.0f},
        {"left-handed", {{"FrontAxisSign", -1}}, "TransZ", -1.0, -1.0f},
    };
    for (const Case& c : cases) {
        SG::SceneGraph::NewScene();
        const std::string path = PathOf(std::string(c.name) + ".fbx");
        ASSERT_TRUE(WriteSkinnedCharacter(path, "fbxa")) << c.name;
        for (const auto& [name, value] : c.settings)
            ASSERT_TRUE(SetGlobalSetting(path, name, value)) << c.name << " " << name;
        ImportFile(path);
        const double unit = Fbx->GetUnitScale();
        const auto stacks = StacksOf(CurrentScene());
        ASSERT_EQ(stacks.size(), 1u) << c.name;
        const std::string armature = NodeNamed("Armature");
        const std::string walk = CurveOf(armature, c.walkChannel, LayerOf(stacks[0]));
        ASSERT_FALSE(walk.empty()) << c.name;
        const auto keys = KeysOf(walk).cps;
        ASSERT_EQ(keys.size(), 2u) << c.name;
        EXPECT_NEAR(keys[1].value - keys[0].value, c.walkSign * unit, 1e-4 * unit) << c.name;

        const auto mesh = OnlyMesh();
        ASSERT_TRUE(mesh) << c.name;
        const auto& vertices = mesh->GetVertexInfos();
        ASSERT_FALSE(mesh->GetPrimitiveInfos().empty()) << c.name;
        for (const auto& face : mesh->GetPrimitiveInfos()) {
            ASSERT_GE(face.indices.size(), 3u) << c.name;
            const auto& p0 = vertices.at(static_cast<std::size_t>(face.indices[0]));
            const auto& p1 = vertices.at(static_cast<std::size_t>(face.indices[1]));
            const auto& p2 = vertices.at(static_cast<std::size_t>(face.indices[2]));
            const float ax = p1.position[0] - p0.position[0], ay = p1.position[1] - p0.position[1];
            const float bx = p2.position[0] - p0.position[0], by = p2.position[1] - p0.position[1];
            EXPECT_FLOAT_EQ(p0.normal[2], c.normalZ) << c.name;
            EXPECT_GT((ax * by - ay * bx) * p0.normal[2], 0.0f) << c.name; // the face turns the way its normal points
        }
    }
}

TEST_F(FbxImportTest, ReadMeshFromFileReturnsTheMeshAndLeavesTheGraphAlone)
{
    const std::string path = PathOf("icon.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(path, "fbxa"));
    const std::size_t before = NodeCount();
    const auto mesh = Fbx->ReadMeshFromFile(path);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetPrimitiveInfos().size(), 4u);
    EXPECT_EQ(NodeCount(), before);
    EXPECT_EQ(Fbx->GetImportProgress(), 0.0); // no import progress for an icon mesh
    EXPECT_FALSE(Fbx->ReadMeshFromFile(PathOf("missing.fbx")));
}

TEST_F(FbxImportTest, ACorruptOrMissingFileLeavesTheGraphUnchanged)
{
    QByteArray corrupt("Kaydara FBX Binary  ");
    corrupt.append('\0');
    corrupt.append(QByteArray(64, '\x7f'));
    const std::string broken = Write("broken.fbx", corrupt);
    // A real binary file cut in half, and one whose first record claims to end beyond the file.
    const std::string whole = PathOf("whole.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(whole, "fbx"));
    QFile wholeFile(QString::fromStdString(whole));
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray binary = wholeFile.readAll();
    QByteArray overrun = binary;
    overrun[27 + 3] = '\x7f';
    const std::string cut = Write("cut.fbx", binary.left(binary.size() / 2));
    const std::string overrunning = Write("overrun.fbx", overrun);
    const std::string scene = CurrentScene();
    const std::size_t before = NodeCount();
    for (const std::string& path : {broken, cut, overrunning, PathOf("missing.dae"), Write("notes.txt", "walk")}) {
        Messages.clear();
        ImportFile(path);
        EXPECT_EQ(NodeCount(), before) << path;
        EXPECT_EQ(CurrentScene(), scene) << path;
        ASSERT_EQ(MessageLines().size(), 1u) << path;
        EXPECT_NE(MessageLines()[0].find("File could not be loaded"), std::string::npos) << path;
    }
}

} // namespace TAVO::Testing

namespace TAVO::Testing {

namespace {

// The skinned character's DAE at path with each (from, to) of changes made in its text; false when
// a from is not in it or the file cannot be written.
bool WriteChangedCharacterDae(const std::string& path, const std::vector<std::pair<QByteArray, QByteArray>>& changes)
{
    if (!WriteSkinnedCharacterDae(path))
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    for (const auto& [from, to] : changes) {
        if (!text.contains(from))
            return false;
        text.replace(from, to);
    }
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// DAE joints take their node's name (not its id), and a JOINT node no skin names is a joint too.
TEST_F(FbxImportTest, DaeJointsTakeTheirNodesNamesSkinnedOrNot)
{
    const std::string path = PathOf("named.dae");
    ASSERT_TRUE(WriteChangedCharacterDae(
        path, {{R"(<node id="Spine" name="Spine" sid="Spine" type="JOINT">)",
                R"(<node id="Armature_spine_001" name="spine.001" sid="Spine" type="JOINT">)"},
               {R"(<translate sid="location">0 0.5 0</translate>)",
                R"(<translate sid="location">0 0.5 0</translate><node id="Armature_tip" name="tip" sid="Tip" type="JOINT"/>)"}}));
    ImportFile(path);
    EXPECT_EQ(TypeOf(NodeNamed("spine.001")), ToInt(NodeType::Joint));
    EXPECT_EQ(TypeOf(NodeNamed("tip")), ToInt(NodeType::Joint));
    EXPECT_TRUE(NodesNamed("Armature_spine_001").empty());
    const auto mesh = OnlyMesh();
    ASSERT_TRUE(mesh);
    std::string meshNode;
    {
        std::lock_guard lock(GlobalSceneMutex);
        meshNode = SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(mesh)->GetUUID();
    }
    const auto binds = Value<SceneObj::bindMatrices>(meshNode, "BindMatrices");
    std::set<std::string> bound;
    for (const auto& entry : binds.entries)
        bound.insert(NameOf(entry.jointUUID));
    EXPECT_EQ(bound, (std::set<std::string>{"Hips", "spine.001"}));
}

} // namespace TAVO::Testing

namespace TAVO::Testing {

// A DAE skin's bind-shape matrix places the mesh: at rest the mesh lies where its skin draws it,
// and skinning moves it no further.
TEST_F(FbxImportTest, DaeBindShapeMatrixPlacesTheMeshWhereItsSkinDrawsIt)
{
    const std::string path = PathOf("shaped.dae");
    // A quarter turn about Z, then 0.25 along X.
    ASSERT_TRUE(WriteChangedCharacterDae(path, {{"<bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>",
                                                 "<bind_shape_matrix>0 -1 0 0.25 1 0 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>"}}));
    ImportFile(path);
    const auto mesh = OnlyMesh();
    ASSERT_TRUE(mesh);
    std::string meshNode;
    {
        std::lock_guard lock(GlobalSceneMutex);
        meshNode = SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(mesh)->GetUUID();
    }
    const auto place = [](const Math::Mat4x4& m, const Math::Vec3& p) {
        return Math::Vec3{p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                          p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
    };
    const auto rounded = [](const Math::Vec3& p) {
        return std::array<long, 3>{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
    };
    // The file's points (x, y) turned to (-y, x) and moved 0.25 along X.
    const std::set<std::array<long, 3>> expected{{-2500, 0, 0}, {-2500, 10000, 0}, {-12500, 10000, 0}, {-12500, 0, 0}};
    const Math::Mat4x4 meshWorld = Value<Math::Mat4x4>(Value<std::string>(meshNode, "Parent"), "WorldTransform");
    const auto binds = Value<SceneObj::bindMatrices>(meshNode, "BindMatrices");
    std::set<std::array<long, 3>> still;
    std::set<std::array<long, 3>> skinned;
    for (const auto& v : Value<SceneObj::VertexInfo>(meshNode, "VertexInfos")) {
        const Math::Vec3 local{v.position[0], v.position[1], v.position[2]};
        still.insert(rounded(place(meshWorld, local)));
        Math::Vec3 drawn{0.0, 0.0, 0.0};
        for (int k = 0; k < 4; ++k) {
            const auto j = static_cast<std::size_t>(v.jointIndices[k]);
            if (v.jointWeights[k] <= 0.0f || j >= binds.entries.size())
                continue;
            const Math::Vec3 p = place(Value<Math::Mat4x4>(binds.entries[j].jointUUID, "WorldTransform"), place(binds.entries[j].matrix, local));
            drawn = {drawn.x + v.jointWeights[k] * p.x, drawn.y + v.jointWeights[k] * p.y, drawn.z + v.jointWeights[k] * p.z};
        }
        skinned.insert(rounded(drawn));
    }
    EXPECT_EQ(still, expected);
    EXPECT_EQ(skinned, expected);
}

} // namespace TAVO::Testing
