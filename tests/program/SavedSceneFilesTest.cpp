// Scene files written by earlier versions of the program (fixtures/, never rewritten): the default
// scene, a skinned character whose Hips, j1 and j2 are driven by keyed curves, and the same character
// with long curves (written by the slice-packing writer), open with all they hold. Other tests that
// need a file of an earlier writer use these.
#include "tests/scenegraph/SceneFileFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/values/retarget/RetargetMap.h"
#include "scenegraph/attributes/AttributeValueTypes.h"
#include "tests/support/SceneFixtures.h"

#include <cmath>
#include <cstring>

namespace TAVO::Testing {

using namespace SG;
namespace {

// Curves of the animated joints: channels 0-2 feed the joint's Euler node, 3-5 its translation.
// Their keys: SineKeys(0, LastFrame, Step, 30, 0.07, 0.3 x joint number + channel).
const char* const AnimatedJoints[] = {"Hips", "j1", "j2"};
struct CurveFrames {
    int LastFrame = 48;
    int Step = 6;
    double Tolerance = 1e-9; // of a curve's value at a key's frame (the knot solver's, finer for closer keys)
};
Math::CPs<double> CurveKeys(int joint, int channel, CurveFrames frames = {})
{
    return TAVO::Testing::SineKeys(0, frames.LastFrame, frames.Step, 30.0, 0.07, joint * 0.3 + channel);
}

class SavedSceneFilesTest : public SceneFileTest {
protected:
    std::multiset<std::string> NamesAndTypes()
    {
        std::multiset<std::string> names;
        for (const auto& [uuid, node] : Graph->GetSGNodeMap()) {
            if (node->GetType() != ToInt(NodeType::Diff))
                names.insert(node->GetObject()->GetName() + "|" + std::to_string(node->GetType()));
        }
        return names;
    }
    SGBaseNode* Named(const std::string& name, NodeType type)
    {
        for (const auto& [uuid, node] : Graph->GetSGNodeMap()) {
            if (node->GetType() == ToInt(type) && node->GetObject()->GetName() == name)
                return node;
        }
        ADD_FAILURE() << "no node " << name;
        return nullptr;
    }
    void ExpectCharacterWithCurves(CurveFrames frames);
};

TEST_F(SavedSceneFilesTest, DefaultSceneOpensAsTheDefaultScene)
{
    ASSERT_TRUE(Graph->LoadFromFile(SavedSceneFile("default-scene.pwz")));
    const auto loaded = NamesAndTypes();
    for (const std::string& uuid : {Graph->GetDefaultCamera(), Graph->GetDefaultTimeline(), Graph->GetDefaultAllSettingsNode(),
                                    Graph->GetDefaultIKHandler(), Graph->GetCurrentScene(), Graph->GetRootUUID(),
                                    Graph->GetDefaultRetargeter()})
        EXPECT_NE(Graph->GetSGNode(uuid), nullptr) << uuid;
    // The retargeter was saved before it carried a map: it opens with every attribute it has now, empty.
    SGBaseNode* retargeter = Graph->GetSGNode(Graph->GetDefaultRetargeter());
    ASSERT_NE(retargeter, nullptr);
    for (const char* name : {"Sources", "Targets", "MappingIn", "Mapping", "GizmoChangedJoints", "PreserveTwists"})
        EXPECT_TRUE(retargeter->HasAttribute(name)) << name;
    EXPECT_TRUE(retargeter->ValueOf<Retarget::RetargetMap>("Mapping").empty());
    EXPECT_TRUE(retargeter->ValueOf<bool>("PreserveTwists"));
    EXPECT_FALSE(Graph->Undo());

    SceneGraph::NewScene();
    EXPECT_EQ(loaded, NamesAndTypes());
}

// The character of both character files: its joints, mesh, material, skin and curves, and the
// curves still driving the joints.
void SavedSceneFilesTest::ExpectCharacterWithCurves(CurveFrames frames)
{
    const TAVO::Testing::CharacterScene built = TAVO::Testing::BuildCharacter(7, 30, 2);
    for (const auto& joint : built.skeleton.joints)
        EXPECT_NE(Named(joint->GetName(), NodeType::Joint), nullptr);
    EXPECT_EQ(Graph->GetUUIDsOfType(ToInt(NodeType::Joint)).size(), 7u);
    EXPECT_NE(Named("Material1", NodeType::Material), nullptr);

    SGBaseNode* mesh = Named("Body", NodeType::Mesh);
    ASSERT_NE(mesh, nullptr);
    const auto vertices = mesh->StoredValueOf<SceneObj::VertexInfo>("VertexInfos");
    const SceneObj::VertexInfo& expected = built.mesh->GetVertexInfos();
    ASSERT_EQ(vertices.size(), expected.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        SCOPED_TRACE(v);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(vertices[v].position[k], expected[v].position[k]);
            EXPECT_EQ(vertices[v].normal[k], expected[v].normal[k]);
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(vertices[v].jointIndices[k], expected[v].jointIndices[k]);
            EXPECT_EQ(vertices[v].jointWeights[k], expected[v].jointWeights[k]);
        }
    }
    const auto weights = mesh->StoredValueOf<SceneObj::WeightInfo>("WeightInfos");
    ASSERT_EQ(weights.size(), 4 * expected.size());
    EXPECT_EQ(weights[4].jointIndex, 1);
    EXPECT_EQ(weights[4].weight, 0.75f);
    const auto bind = mesh->StoredValueOf<SceneObj::bindMatrices>("BindMatrices");
    ASSERT_EQ(bind.entries.size(), 7u);
    EXPECT_EQ(bind.entries[0].jointUUID, "Hips");
    EXPECT_TRUE(mesh->StoredValueOf<bool>("IsSkinableIn"));

    EXPECT_EQ(Graph->GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)).size(), 18u);
    EXPECT_EQ(Graph->GetUUIDsOfType(ToInt(NodeType::Euler2QuatNode)).size(), 3u);
    for (int j = 0; j < 3; ++j) {
        for (int channel = 0; channel < 6; ++channel) {
            const std::string name = "Curve_" + std::string(AnimatedJoints[j]) + "_" + std::to_string(channel);
            SGBaseNode* curve = Named(name, NodeType::InterpBezierAC);
            ASSERT_NE(curve, nullptr);
            const auto keys = curve->StoredValueOf<Math::CPs<double>>("ControlPoints").cps;
            const auto wanted = CurveKeys(j, channel, frames).cps;
            ASSERT_EQ(keys.size(), wanted.size()) << name;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                EXPECT_EQ(keys[k].knot, wanted[k].knot);
                EXPECT_EQ(keys[k].value, wanted[k].value);
                EXPECT_EQ(keys[k].knotTanOut, wanted[k].knotTanOut);
            }
        }
    }

    // The curves still drive the joints: at a key's frame a translation is the key's value.
    std::lock_guard lock(GlobalSceneMutex);
    ASSERT_TRUE(Graph->GetSGNode(Graph->GetDefaultTimeline())->SetValueOf("CurrentFrame", 12.0));
    SGBaseNode* hips = Named("Hips", NodeType::Joint);
    ASSERT_NE(hips, nullptr);
    double transX = 0.0;
    for (int read = 0; read < 4; ++read) // dirty flags trail a pull by one read per node
        transX = hips->ValueOf<double>("TransX");
    EXPECT_NEAR(transX, CurveKeys(0, 3, frames).cps[static_cast<std::size_t>(12 / frames.Step)].value, frames.Tolerance);
}

TEST_F(SavedSceneFilesTest, SkinnedAnimatedCharacterOpensWithItsMeshAndCurves)
{
    ASSERT_TRUE(Graph->LoadFromFile(SavedSceneFile("skinned-animated-character.pwz")));
    ExpectCharacterWithCurves({48, 6, 1e-9});
}

// The same character with 500 keys per curve, saved by the writer that formats and packs in slices:
// its text is longer than one slice, so its zlib stream holds a flush point between two slices.
TEST_F(SavedSceneFilesTest, CharacterWithLongCurvesSavedInSlicesOpens)
{
    const QByteArray bytes = ReadBytes(SavedSceneFile("character-with-long-curves.pwz"));
    ASSERT_GE(bytes.size(), 4);
    const auto* length = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t textBytes = (std::size_t{length[0]} << 24) | (std::size_t{length[1]} << 16) | (std::size_t{length[2]} << 8) | length[3];
    EXPECT_GT(textBytes, SceneFile::PackSliceBytes);

    ASSERT_TRUE(Graph->LoadFromFile(SavedSceneFile("character-with-long-curves.pwz")));
    ExpectCharacterWithCurves({499, 1, 1e-7});
}

} // namespace
} // namespace TAVO::Testing
