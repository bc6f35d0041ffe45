// The FBX loader on real files through the assimp-backed kit: FBX binary and ASCII and DAE written by
// assimp's own exporters from a small skinned, animated character.
#include "tests/importexport/FbxFileWriter.h"
#include "tests/importexport/FbxKitFake.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <QFile>

namespace TAVO::Testing {

TEST_F(FbxImportTest, SkeletonSkinAndAnimationArriveFromFilesAssimpWrote)
{
    for (const std::string format : {"fbxa", "collada"}) {
        SG::SceneGraph::NewScene();
        const bool animated = format != "collada";
        const std::string path = PathOf(format == "collada" ? "walk.dae" : "walk.fbx");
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
        std::shared_ptr<SceneObj::Mesh> mesh;
        {
            std::lock_guard lock(GlobalSceneMutex);
            for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap()) {
                if (node && node->GetType() == ToInt(NodeType::Mesh))
                    mesh = std::dynamic_pointer_cast<SceneObj::Mesh>(node->GetObject());
            }
        }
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
        // Animation: one stack whose Hips translation ends at frame 30 (1 s) one metre higher.
        std::vector<std::string> stacks;
        const std::string scene = CurrentScene();
        {
            std::lock_guard lock(GlobalSceneMutex);
            auto* graph = SG::SceneGraph::GetInstance();
            for (const std::string& uuid : graph->GetChildren(scene)) {
                if (graph->GetSGNode(uuid)->GetType() == ToInt(NodeType::AnimationStack))
                    stacks.push_back(uuid);
            }
        }
        ASSERT_EQ(stacks.size(), 1u) << format;
        std::string layer;
        std::string curve;
        {
            std::lock_guard lock(GlobalSceneMutex);
            auto* graph = SG::SceneGraph::GetInstance();
            layer = graph->GetAnimLayerAt(stacks[0], 0);
            curve = graph->GetAnimCurveInLayer(hips, "TransY", layer);
        }
        ASSERT_FALSE(curve.empty()) << format;
        const auto keys = Value<Math::CPs<double>>(curve, "ControlPoints").cps;
        ASSERT_GE(keys.size(), 2u) << format;
        EXPECT_NEAR(keys.back().knot, 30.0, 1e-3) << format;
        EXPECT_NEAR(keys.back().value - keys.front().value, unit, 1e-3 * unit) << format;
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
    EXPECT_FALSE(Fbx->ReadMeshFromFile(PathOf("missing.fbx")));
}

TEST_F(FbxImportTest, ACorruptOrMissingFileLeavesTheGraphUnchanged)
{
    QByteArray corrupt("Kaydara FBX Binary  ");
    corrupt.append('\0');
    corrupt.append(QByteArray(64, '\x7f'));
    const std::string broken = Write("broken.fbx", corrupt);
    const std::string scene = CurrentScene();
    const std::size_t before = NodeCount();
    for (const std::string& path : {broken, PathOf("missing.dae"), Write("notes.txt", "walk")}) {
        Messages.clear();
        ImportFile(path);
        EXPECT_EQ(NodeCount(), before) << path;
        EXPECT_EQ(CurrentScene(), scene) << path;
        ASSERT_EQ(MessageLines().size(), 1u) << path;
        EXPECT_NE(MessageLines()[0].find("File could not be loaded"), std::string::npos) << path;
    }
}

} // namespace TAVO::Testing
