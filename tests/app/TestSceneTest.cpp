// The test scene: a box two units tall and a two-joint skeleton standing in it.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <cmath>
#include <mutex>

namespace TAVO::Testing {
namespace {

using TestSceneTest = CentralTest;

// Names are not unique in the graph, so every match is returned, in node map order. Nodes without
// an object are skipped, and the pointers stay owned by the graph.
std::vector<SG::SGBaseNode*> NodesNamed(const std::string& name)
{
    std::vector<SG::SGBaseNode*> found;
    for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap())
        if (node->GetObject() && node->GetObject()->GetName() == name)
            found.push_back(node);
    return found;
}

TEST_F(TestSceneTest, BuildsTheBoxAndATwoUnitBoneAndRepeatsWithSameNames)
{
    Central().CreateTestScene();
    // Counted over the whole graph, so a default node of the new scene sharing one of these names
    // would fail here too.
    for (const char* name : {"MeshTransform1", "TestMesh", "skel0", "Root", "Joint1", "RootTransform1"})
        EXPECT_EQ(NodesNamed(name).size(), 1u) << name;

    // Held to the end of the test, so no frame that takes this mutex runs between the reads below.
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode* root = NodesNamed("Root").front();
    SG::SGBaseNode* joint1 = NodesNamed("Joint1").front();
    SG::SGBaseNode* skel = NodesNamed("skel0").front();
    EXPECT_EQ(skel->ValueOf<std::string>("Root"), root->GetUUID());
    EXPECT_EQ(joint1->ValueOf<std::string>("Skeleton"), skel->GetUUID());
    const Math::Mat4x4 rootWorld = root->ValueOf<Math::Mat4x4>("WorldTransform");
    const Math::Mat4x4 jointWorld = joint1->ValueOf<Math::Mat4x4>("WorldTransform");
    // The distance between the joints ignores where the root stands and which way the bone points.
    const Math::Vec3 a = rootWorld.GetTranslation(), b = jointWorld.GetTranslation();
    EXPECT_NEAR(std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z)), 2.0,
                1e-9);

    // The cast is unchecked and relies on the name alone. Eight corners and two triangles for each
    // of six faces give 8 and 12.
    const auto mesh = std::static_pointer_cast<SceneObj::Mesh>(NodesNamed("TestMesh").front()->GetObject());
    ASSERT_EQ(mesh->GetVertexInfos().size(), 8u);
    ASSERT_EQ(mesh->GetPrimitiveInfos().size(), 12u);
    // The bounds start inverted, so the first vertex replaces both.
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto& vertex : mesh->GetVertexInfos())
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], vertex.position[axis]);
            high[axis] = std::max(high[axis], vertex.position[axis]);
        }
    EXPECT_FLOAT_EQ(low[0], -0.05f);
    EXPECT_FLOAT_EQ(high[0], 0.05f);
    EXPECT_FLOAT_EQ(low[1], 0.0f);
    EXPECT_FLOAT_EQ(high[1], 2.0f);
    // Compared element by element: {1, 2, 3} is the same triangle with the same winding, yet would
    // fail.
    EXPECT_EQ(mesh->GetPrimitiveInfos()[1].indices, (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(TestSceneTest, ASecondCallAddsASecondSet)
{
    Central().CreateTestScene();
    Central().CreateTestScene();
    // Both sets keep the same names; a suffix on the second would leave a count of 1.
    EXPECT_EQ(NodesNamed("skel0").size(), 2u);
    EXPECT_EQ(NodesNamed("Joint1").size(), 2u);
}

} // namespace
} // namespace TAVO::Testing
