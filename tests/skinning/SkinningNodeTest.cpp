// The skinning node binding tubes to a chain in the default scene: the lists, the binding, the
// joints' bind poses, progress, and the refusals that must leave every mesh as it was.
#include "SkinningNodeFixture.h"

#include "skinning/nodes/PointMatcher.h"
#include "skinning/nodes/SkinningGather.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/SGBaseNode.h"

#include <algorithm>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Vec3;

// Points are paired by index up to the shorter list, and two empty lists give 0. Callers have to
// check the sizes first, or missing points would go unnoticed.
double Farthest(const std::vector<Vec3>& a, const std::vector<Vec3>& b)
{
    double farthest = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        farthest = std::max(farthest, a[i].Subtract(b[i]).Length());
    return farthest;
}

TEST_F(SkinningNodeTest, BindsATubeSoItStaysPutAndFollowsTheJoints)
{
    const std::vector<std::string> joints = ImportChain();
    const std::string tube = ImportTube("Tube", -0.2, 2.2);
    const std::vector<Vec3> before = WorldPoints(tube);
    // Naming the middle joint is enough to bind to the whole chain: further down, the tube's foot
    // has to stay with j0, which was not in the list.
    RunSkinning({tube}, {joints[1]});

    EXPECT_EQ(Lines(), std::vector<std::string>{Green("Attached mesh to the skeleton")});
    std::scoped_lock lock(GlobalSceneMutex);
    // A successful run empties both lists, whereas a refused one keeps them.
    EXPECT_TRUE(SkinningNode().ValueOf<std::vector<std::string>>("Meshes").empty());
    EXPECT_TRUE(SkinningNode().ValueOf<std::vector<std::string>>("Joints").empty());
    SG::SGBaseNode& mesh = *Graph->GetSGNode(tube);
    EXPECT_TRUE(mesh.ValueOf<bool>("IsSkinableOut"));
    const auto vertices = mesh.ValueOf<SceneObj::VertexInfo>("VertexInfos");
    // Each vertex owns four weight records, and ExtraInfos holds the same number, so both sizes
    // are four times the vertex count.
    EXPECT_EQ(mesh.ValueOf<SceneObj::WeightInfo>("WeightInfos").size(), 4 * vertices.size());
    EXPECT_EQ(mesh.ValueOf<SceneObj::WeightInfo>("ExtraInfos").size(), 4 * vertices.size());
    const std::vector<Vec3> bound = Skinning::CollectSkinnedMeshWorldPoints(mesh);
    ASSERT_EQ(bound.size(), before.size());
    // Binding must not move anything while the joints stand in their bind pose. The 1e-5 leaves
    // room for rounding in the weights.
    EXPECT_LT(Farthest(bound, before), 1e-5);

    // Turning the middle joint bends the tube's upper part and leaves its foot.
    SG::SGBaseNode& middle = *Graph->GetSGNode(joints[1]);
    // The turn is about j1 at y = 1. A point on the axis at y = 2.2 is 1.2 away, so following j1
    // fully would move it 2 * 1.2 * sin(30°) = 1.2. The limit of 0.5 below leaves room for weight
    // shared with other joints.
    middle.SetValueOf("Rotation", Math::Quaternion::FromEulerDegrees(0.0, 0.0, 60.0));
    const std::vector<Vec3> bent = Skinning::CollectSkinnedMeshWorldPoints(mesh);
    double footMoved = 0.0;
    double tipMoved = 0.0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const double moved = bent[i].Subtract(before[i]).Length();
        // Points are sorted into foot and tip by their height before the bend, because the bend
        // changes the heights themselves.
        if (before[i].y < 0.0)
            footMoved = std::max(footMoved, moved);
        if (before[i].y > 2.0)
            tipMoved = std::max(tipMoved, moved);
    }
    EXPECT_LT(footMoved, 0.05);
    EXPECT_GT(tipMoved, 0.5);
}

TEST_F(SkinningNodeTest, BindMatricesByFirstAppearanceInterimIdentitiesByUUID)
{
    const std::vector<std::string> joints = ImportChain();
    const std::string tube = ImportTube("Tube", -0.2, 2.2);
    RunSkinning({tube}, {joints[0]});
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode& mesh = *Graph->GetSGNode(tube);
    const auto weights = mesh.ValueOf<SceneObj::WeightInfo>("WeightInfos");
    const auto binding = mesh.ValueOf<SceneObj::bindMatrices>("BindMatrices");
    const auto interim = mesh.ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
    // The order in which the weight records first name each index is 0, 1, 2, ...
    int next = 0;
    // next is the lowest index not yet seen. The sequence 0, 1, 0, 2 takes it through 1, 2, 2, 3
    // and passes, while 0, 2 fails, since 2 turns up when 1 is due.
    for (const SceneObj::WeightRecord& record : weights) {
        ASSERT_LT(record.jointIndex, static_cast<int>(binding.entries.size()));
        if (record.jointIndex == next)
            ++next;
        EXPECT_LT(record.jointIndex, next);
    }
    // Together with the range check in the loop, this shows that each bind matrix is used by at
    // least one weight record.
    EXPECT_EQ(next, static_cast<int>(binding.entries.size()));
    std::vector<std::string> bound;
    for (const auto& entry : binding.entries)
        bound.push_back(entry.jointUUID);
    std::vector<std::string> interimJoints;
    for (const auto& entry : interim.entries) {
        interimJoints.push_back(entry.jointUUID);
        EXPECT_TRUE(entry.matrix.Equals(Math::Mat4x4()));
    }
    // Just the copy of the bound joints is sorted. The interim entries are compared as they come,
    // so they must already be in ascending UUID order.
    std::sort(bound.begin(), bound.end());
    EXPECT_EQ(interimJoints, bound);
    // Each bind matrix is the mesh's world matrix times the joint's inverse world matrix.
    for (const auto& entry : binding.entries) {
        const Math::Mat4x4 world = Graph->GetSGNode(entry.jointUUID)->ValueOf<Math::Mat4x4>("WorldTransform");
        // Multiplying the bind matrix by the joint's world matrix cancels the inverse and must
        // give the mesh's world matrix, which saves inverting anything here.
        EXPECT_TRUE(entry.matrix.Multiply(world).Equals(mesh.ValueOf<Math::Mat4x4>("WorldTransform")));
    }
}

TEST_F(SkinningNodeTest, OnlyTheFirstJointsSkeletonIsBoundTo)
{
    const std::vector<std::string> first = ImportChain();
    // At 0.05 to the side, this chain lies well within the tube's radius of 0.3. Its position
    // therefore can't be what keeps it out of the binding, only its place in the list.
    const std::vector<std::string> second = ImportChain(Vec3(0.05, 0, 0)); // inside the same tube
    const std::string tube = ImportTube("Tube", -0.2, 2.2);
    RunSkinning({tube}, {first[2], second[0]});
    std::scoped_lock lock(GlobalSceneMutex);
    const auto binding = Graph->GetSGNode(tube)->ValueOf<SceneObj::bindMatrices>("BindMatrices");
    // With no entries the loop below would check nothing and the test would pass.
    ASSERT_FALSE(binding.entries.empty());
    for (const auto& entry : binding.entries)
        EXPECT_NE(std::find(first.begin(), first.end(), entry.jointUUID), first.end());
}

TEST_F(SkinningNodeTest, BindPoseTranslationIsDividedByANonZeroSceneScale)
{
    // The root stands at (1, 2, 3). A scale of 0.01 gives 1 / 0.01 = 100 for x, a scale of 2
    // halves each component, and 0 must leave the translation undivided.
    const struct {
        double scale;
        Vec3 expected;
    } cases[] = {{0.01, {100, 200, 300}}, {0.0, {1, 2, 3}}, {2.0, {0.5, 1, 1.5}}};
    for (const auto& c : cases) {
        SG::SceneGraph::NewScene();
        const std::vector<std::string> joints = ImportChain(Vec3(1, 2, 3));
        const std::string tube = ImportTube("Tube", 1.8, 4.2);
        {
            // The lock is held in a block of its own, because RunSkinning locks the scene again
            // and then needs it free.
            std::scoped_lock lock(GlobalSceneMutex);
            Graph->GetSGNode(Graph->GetCurrentScene())->SetValueOf("ScaleFactor", c.scale);
        }
        // The tube sits around the chain moved by (1, 2, 3) only in y; its x and z stay near the chain.
        RunSkinning({tube}, {joints[0]});
        std::scoped_lock lock(GlobalSceneMutex);
        // Elements 12, 13 and 14 of the matrix hold the translation.
        const Math::Mat4x4 pose = Graph->GetSGNode(joints[0])->ValueOf<Math::Mat4x4>("BindPoseMat");
        EXPECT_NEAR(pose.m[12], c.expected.x, 1e-9) << c.scale;
        EXPECT_NEAR(pose.m[13], c.expected.y, 1e-9) << c.scale;
        EXPECT_NEAR(pose.m[14], c.expected.z, 1e-9) << c.scale;
    }
}

TEST_F(SkinningNodeTest, FourMeshesOnTwoThreadsReportProgressAfterEachTask)
{
    const std::vector<std::string> joints = ImportChain();
    std::vector<std::string> tubes;
    // The tubes stand end to end, from -0.2 to 0.4, 0.4 to 1.0, 1.0 to 1.6 and 1.6 to 2.2, so each
    // has a part of the chain inside it.
    for (int i = 0; i < 4; ++i)
        tubes.push_back(ImportTube("Tube" + std::to_string(i), -0.2 + 0.6 * i, 0.4 + 0.6 * i, 0.3 + 0.05 * i));
    Tasks::TaskPool pool(2);
    SkinningNode().UseTaskPool(&pool);
    QSignalSpy progress(Graph, &SG::SceneGraph::updateProcessingProgress);
    RunSkinning(tubes, {joints[0]});
    // The node keeps a pointer to a pool that lives on this test's stack, so it is taken back
    // before the pool is destroyed.
    SkinningNode().UseTaskPool(nullptr);
    std::vector<double> values;
    for (const QList<QVariant>& call : progress)
        values.push_back(call.at(0).toDouble());
    // Four meshes make steps of a quarter. The values rise in this order whichever thread finishes
    // first, and the run ends at 0.75 without reporting 1.0.
    EXPECT_EQ(values, (std::vector<double>{0.0, 0.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(Lines(), std::vector<std::string>{Green("Attached mesh to the skeleton")});
    std::scoped_lock lock(GlobalSceneMutex);
    for (const std::string& tube : tubes)
        EXPECT_TRUE(Graph->GetSGNode(tube)->ValueOf<bool>("IsSkinableOut"));
}

TEST_F(SkinningNodeTest, RefusalsChangeNoMeshAndKeepTheLists)
{
    const std::vector<std::string> joints = ImportChain();
    const std::string tube = ImportTube("Tube", -0.2, 2.2);
    // A polygon naming a vertex the mesh does not have.
    const std::string broken = ImportTube("Broken", -0.2, 2.2, 0.4);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // The polygons are read as a copy, so the change takes effect once they are written back.
        // Index 100000 is far beyond the tube's vertices.
        auto polygons = Graph->GetSGNode(broken)->ValueOf<SceneObj::PrimitiveInfo>("PrimitiveInfos");
        polygons.front().indices.push_back(100000);
        Graph->GetSGNode(broken)->SetValueOf("PrimitiveInfos", polygons);
    }
    // The scene's own UUID names an existing node that is no joint.
    const std::string transform = Graph->GetCurrentScene();
    const struct {
        std::vector<std::string> meshes;
        std::vector<std::string> joints;
        bool tubeBound;
    } cases[] = {
        {{tube}, {transform}, false},        // the first joint is no joint
        {{broken}, {joints[0]}, false},      // the only mesh is left out
        {{broken, tube}, {joints[0]}, true}, // the good one binds, the run still reports the failure
    };
    for (const auto& c : cases) {
        // The spy keeps lines from earlier cases, and each case must see exactly one.
        LogSpy->clear();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            // The tube is set back to unbound and re-evaluated, so IsSkinableOut tells what this
            // case did and nothing from an earlier one.
            Graph->GetSGNode(tube)->SetValueOf("IsSkinableIn", false);
            (void)Graph->GetSGNode(tube)->ValueOf<bool>("ForceUpdate");
        }
        RunSkinning(c.meshes, c.joints);
        EXPECT_EQ(Lines(), std::vector<std::string>{Orange("Could not attach bones to the given mesh")});
        std::scoped_lock lock(GlobalSceneMutex);
        // The lists stay filled even in the third case, where one mesh was bound, because the run
        // as a whole counts as failed.
        EXPECT_EQ(SkinningNode().ValueOf<std::vector<std::string>>("Meshes"), c.meshes);
        EXPECT_EQ(SkinningNode().ValueOf<std::vector<std::string>>("Joints"), c.joints);
        EXPECT_EQ(Graph->GetSGNode(tube)->ValueOf<bool>("IsSkinableOut"), c.tubeBound);
        EXPECT_FALSE(Graph->GetSGNode(broken)->ValueOf<bool>("IsSkinableOut"));
    }
}

TEST_F(SkinningNodeTest, EvaluatedUnderTheSceneLockItDoesNothing)
{
    const std::vector<std::string> joints = ImportChain();
    const std::string tube = ImportTube("Tube", -0.2, 2.2);
    std::scoped_lock lock(GlobalSceneMutex);
    SkinningNode().SetValueOf("Meshes", std::vector<std::string>{tube});
    SkinningNode().SetValueOf("Joints", std::vector<std::string>{joints[0]});
    (void)SkinningNode().ValueOf<bool>("ForceUpdate");
    EXPECT_FALSE(Graph->GetSGNode(tube)->ValueOf<bool>("IsSkinableOut"));
    // Not even a refusal is logged: under the lock the run neither binds nor reports a failure.
    EXPECT_TRUE(Lines().empty());
}

// Order beats distance within 1e-4. The point (1, 0, 0.00003) is closest to vertex 2, at 0.00002,
// but vertex 1 at 0.00003 comes first and wins. Beyond that distance the nearest vertex is taken
// and the flag set: 0.4 on the x axis is 0.4 from vertex 0 and 0.6 from vertex 1, so 0 is the
// answer.
TEST(PointMatcher, FirstVertexWithinTheDistanceElseTheNearest)
{
    const std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {1, 0, 0.00005}, {1, 0, 0}, {5, 5, 5}};
    const Skinning::PointMatcher matcher(positions);
    const struct {
        Vec3 point;
        int match;
        bool nearest;
    } cases[] = {
        {{1, 0, 0.00003}, 1, false}, // within 1e-4 of vertices 1, 2 and 3: the first
        {{0, 0, 0.00009}, 0, false},
        {{4, 4, 4}, 4, true}, // matched by nothing: the nearest
        {{0.4, 0, 0}, 0, true},
    };
    for (const auto& c : cases) {
        bool nearest = false;
        EXPECT_EQ(matcher.Match(c.point, nearest), c.match);
        EXPECT_EQ(nearest, c.nearest);
    }
    bool nearest = false;
    // With no vertices there is no nearest one either, and the answer is -1.
    EXPECT_EQ(Skinning::PointMatcher({}).Match({0, 0, 0}, nearest), -1);
}

} // namespace
} // namespace TAVO::Testing
