// An export read back through our own importer gives the same character: the skinned joints, the
// weights and the joints' orientations.
#include "tests/importexport/ExportFixture.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace TAVO::Testing {

namespace {

// Per vertex (keyed by its position): joint name → weight, over the influences that weigh anything.
using Influence = std::map<std::string, float>;
using Skinning = std::map<std::array<float, 3>, Influence>;

} // namespace

class GltfExportRoundTrip : public ExportTest, public ::testing::WithParamInterface<const char*> {
protected:
    Skinning SkinningOf(const std::string& mesh)
    {
        const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
        Skinning skinning;
        for (const auto& v : Value<SceneObj::VertexInfo>(mesh, "VertexInfos")) {
            Influence& influence = skinning[{v.position[0], v.position[1], v.position[2]}];
            for (int k = 0; k < 4; ++k) {
                const auto j = static_cast<std::size_t>(v.jointIndices[k]);
                if (v.jointWeights[k] > 0.0f && j < bind.entries.size())
                    influence[NameOf(bind.entries[j].jointUUID)] += v.jointWeights[k];
            }
        }
        return skinning;
    }
    std::string MeshNamed(const std::string& name)
    {
        for (const std::string& uuid : NodesNamed(name)) {
            if (TypeOf(uuid) == ToInt(NodeType::Mesh))
                return uuid;
        }
        ADD_FAILURE() << "no mesh " << name;
        return {};
    }
    std::vector<std::string> BindNames(const std::string& mesh)
    {
        std::vector<std::string> names;
        for (const auto& entry : Value<SceneObj::bindMatrices>(mesh, "BindMatrices").entries)
            names.push_back(NameOf(entry.jointUUID));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(GltfExportRoundTrip, GivesTheSameSkinnedJointsWeightsAndOrientations)
{
    // The rest pose: Hips unturned, Spine turned 30° about Z.
    CharacterOptions still;
    still.animations = false;
    ImportCharacter(still);
    const std::string mesh = MeshNamed("BodyMesh");
    const std::vector<std::string> joints = BindNames(mesh);
    const Skinning skinning = SkinningOf(mesh);
    std::map<std::string, Math::Quaternion> orientations;
    for (const char* joint : {"Hips", "Spine"})
        orientations[joint] = Value<Math::Quaternion>(NodeNamed(joint), "Rotation");

    const std::string name = std::string("roundtrip.") + GetParam();
    ASSERT_TRUE(Export(name).ok);
    SG::SceneGraph::NewScene();
    Import(OutputOf(name));
    JumpToFrame(0.0);

    const std::string back = MeshNamed("BodyMesh");
    EXPECT_EQ(BindNames(back), joints);
    for (const char* joint : {"Hips", "Spine"}) {
        EXPECT_EQ(TypeOf(NodeNamed(joint)), ToInt(NodeType::Joint)) << joint;
        const Math::Quaternion a = orientations[joint];
        const Math::Quaternion b = Value<Math::Quaternion>(NodeNamed(joint), "Rotation");
        // q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0, 1e-5) << joint;
    }
    const Skinning again = SkinningOf(back);
    ASSERT_EQ(again.size(), skinning.size());
    for (const auto& [position, influence] : skinning) {
        auto found = again.find(position);
        ASSERT_NE(found, again.end());
        ASSERT_EQ(found->second.size(), influence.size());
        for (const auto& [joint, weight] : influence)
            EXPECT_NEAR(found->second.at(joint), weight, 1e-6) << joint;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GltfExportRoundTrip, ::testing::Values("gltf", "glb"));

} // namespace TAVO::Testing
