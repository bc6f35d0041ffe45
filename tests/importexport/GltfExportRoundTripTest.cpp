// An export read back through our own importer gives the same animated character: the skinned
// joints, the weights, and the key frames with the joints' orientations at them.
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
    // The key frames of Hips's X turn in the current stack.
    std::vector<double> KnotsOfHipsTurn()
    {
        const std::string scene = CurrentScene();
        const std::string stack = Value<std::string>(scene, "CurrentAnimStackOut");
        const auto drivers = Connected(NodeNamed("Hips"), "Rotation", "Quat");
        if (drivers.size() != 1u || stack.empty()) {
            ADD_FAILURE() << "Hips has no single Euler driver in a current stack";
            return {};
        }
        std::vector<double> knots;
        for (const auto& key : KeysOf(CurveOf(drivers[0], "RotX", LayerOf(stack))).cps)
            knots.push_back(key.knot);
        return knots;
    }
    // Per frame: joint name → (orientation, height).
    std::vector<std::map<std::string, std::pair<Math::Quaternion, double>>> PoseAt(const std::vector<double>& frames)
    {
        std::vector<std::map<std::string, std::pair<Math::Quaternion, double>>> poses;
        for (double frame : frames) {
            JumpToFrame(frame);
            auto& pose = poses.emplace_back();
            for (const char* joint : {"Hips", "Spine"}) {
                const std::string uuid = NodeNamed(joint);
                pose[joint] = {Value<Math::Quaternion>(uuid, "Rotation"), Value<double>(uuid, "TransY")};
            }
        }
        return poses;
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

TEST_P(GltfExportRoundTrip, GivesTheSameSkinnedJointsWeightsAndKeyedOrientations)
{
    // The animated character: "Walk" (current) turns Hips from rest to 90° about X and lifts it
    // between frames 0 and 24; Spine rests turned 30° about Z.
    ImportCharacter();
    const std::string mesh = MeshNamed("BodyMesh");
    const std::vector<std::string> joints = BindNames(mesh);
    const Skinning skinning = SkinningOf(mesh);
    const std::vector<double> keyFrames = KnotsOfHipsTurn();
    ASSERT_EQ(keyFrames, (std::vector<double>{0, 24}));
    const auto posed = PoseAt(keyFrames);

    // The export runs at frame 24, so the file's rest pose is the last key's: back at frame 0 the
    // joints must stand at their first keys.
    const std::string name = std::string("roundtrip.") + GetParam();
    ASSERT_TRUE(Export(name).ok);
    SG::SceneGraph::NewScene();
    Import(OutputOf(name));

    // The keys come back at the same frames and give the same orientations, whatever Euler angles
    // stand for them.
    EXPECT_EQ(KnotsOfHipsTurn(), keyFrames);
    const auto again = PoseAt(keyFrames);
    for (std::size_t k = 0; k < keyFrames.size(); ++k) {
        for (const auto& [joint, pose] : posed[k]) {
            const Math::Quaternion& a = pose.first;
            const Math::Quaternion& b = again[k].at(joint).first;
            EXPECT_NEAR(SameRotation(a, b), 1.0, 1e-5) << joint << " frame " << keyFrames[k];
            EXPECT_NEAR(again[k].at(joint).second, pose.second, 1e-5) << joint << " frame " << keyFrames[k];
        }
    }
    JumpToFrame(0.0);

    const std::string back = MeshNamed("BodyMesh");
    EXPECT_EQ(BindNames(back), joints);
    for (const char* joint : {"Hips", "Spine"})
        EXPECT_EQ(TypeOf(NodeNamed(joint)), ToInt(NodeType::Joint)) << joint;
    const Skinning weights = SkinningOf(back);
    ASSERT_EQ(weights.size(), skinning.size());
    for (const auto& [position, influence] : skinning) {
        auto found = weights.find(position);
        ASSERT_NE(found, weights.end());
        ASSERT_EQ(found->second.size(), influence.size());
        for (const auto& [joint, weight] : influence)
            EXPECT_NEAR(found->second.at(joint), weight, 1e-6) << joint;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GltfExportRoundTrip, ::testing::Values("gltf", "glb"));

} // namespace TAVO::Testing
