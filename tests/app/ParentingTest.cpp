// Parenting by picking: the picked node's world matrix is kept, cycles and wrong kinds are refused,
// and the command runs inside a frame on another thread, reaching the GUI through queued signals.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "renderer/core/RendererCompanions.h"
#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TAVO::Testing {
namespace {

class ParentingTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    std::string Transform(const std::string& name, const std::string& parent, const Math::Vec3& at,
                          const Math::Quaternion& turn, const Math::Vec3& scale)
    {
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::Transform), name, true);
        const std::string above = parent.empty() ? Graph().GetCurrentScene() : parent;
        Graph().ConnectByName(above, "Self", uuid, "Parent", true);
        if (Graph().GetSGNode(above)->HasAttribute("WorldTransform"))
            Graph().ConnectByName(above, "WorldTransform", uuid, "ParentWorldTransform", true);
        SG::SGBaseNode* node = Graph().GetSGNode(uuid);
        node->SetValueOf("TransX", at.x);
        node->SetValueOf("TransY", at.y);
        node->SetValueOf("TransZ", at.z);
        node->SetValueOf("Rotation", turn);
        node->SetValueOf("ScaleX", scale.x);
        node->SetValueOf("ScaleY", scale.y);
        node->SetValueOf("ScaleZ", scale.z);
        return uuid;
    }
    Math::Mat4x4 World(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(uuid)->ValueOf<Math::Mat4x4>("WorldTransform");
    }
    // SetParent as the renderer calls it: on another thread, inside a frame's hold of the mutex.
    void PickParentInFrame(const std::string& child, const std::string& parent)
    {
        std::thread frame([&] {
            std::scoped_lock lock(GlobalSceneMutex);
            Central().SetParent(child, parent);
        });
        frame.join();
        QCoreApplication::processEvents();
    }
};

// The climb that sets recruitment levels counts the links as they stand right after a re-parent,
// before anything evaluated the moved joint, wherever it is on the way up.
TEST_F(ParentingTest, StepsToTheRootFollowAJointMovedJustBefore)
{
    Central();
    std::scoped_lock lock(GlobalSceneMutex);
    const JointChain chain = BuildJointChainLocked({"Clavicle", "Shoulder", "Elbow", "Wrist"}, {.worldLinked = true});
    const std::string& wrist = chain.joints[3];
    EXPECT_EQ(SG::CountStepsToRootOrSplit(wrist, false), 4); // up to the skeleton, which is no joint
    // A joint one link above the wrist, then one two links above, moves under the skeleton.
    struct Move {
        std::size_t joint;
        int steps;
    };
    for (const Move move : {Move{2, 2}, Move{1, 3}}) {
        SCOPED_TRACE(move.joint);
        const std::string& moved = chain.joints[move.joint];
        const std::string& above = chain.joints[move.joint - 1];
        Graph().DisConnectByName(above, "Self", moved, "Parent", true);
        Graph().ConnectByName(chain.skeleton, "Self", moved, "Parent", true);
        EXPECT_EQ(SG::CountStepsToRootOrSplit(wrist, false), move.steps);
        Graph().DisConnectByName(chain.skeleton, "Self", moved, "Parent", true);
        Graph().ConnectByName(above, "Self", moved, "Parent", true);
        EXPECT_EQ(SG::CountStepsToRootOrSplit(wrist, false), 4);
    }
}

TEST_F(ParentingTest, TheChildKeepsItsWorldMatrixUnderItsNewParent)
{
    const auto turn = [](double x, double y, double z) { return Math::Quaternion::FromEulerDegrees(x, y, z); };
    const std::string a = Transform("A", "", {1, 2, 3}, turn(10, 20, 30), {2, 2, 2});
    const std::string child = Transform("Child", a, {0.5, -1, 2}, turn(-40, 5, 60), {1, 1.5, 0.5});
    const std::string b = Transform("B", "", {-3, 0, 1}, turn(0, 90, 45), {1.5, 1.5, 1.5}); // parents without shear
    const Math::Mat4x4 before = World(child);

    QSignalSpy rebuilt(&Graph(), &SG::SceneGraph::TreeModelStructureChanged);
    PickParentInFrame(child, b);
    EXPECT_EQ(Graph().GetSGNode(child)->ValueOf<std::string>("Parent"), b);
    const Math::Mat4x4 after = World(child);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after.m[i], before.m[i], 1e-5) << i;
    EXPECT_EQ(Graph().GetChildren(a), std::vector<std::string>{});
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:grey'>Parent set for transform</span>"));
}

TEST_F(ParentingTest, TheViewportsReParentClickReachesSetParent)
{
    const std::string a = Transform("A", "", {1, 0, 0}, {}, {1, 1, 1});
    const std::string child = Transform("Child", "", {0, 1, 0}, {}, {1, 1, 1});
    std::thread frame([&] {
        std::scoped_lock lock(GlobalSceneMutex);
        Renderer::ParentPickedNode(child, a); // what the pick calls when the click hits a
    });
    frame.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(Graph().GetSGNode(child)->ValueOf<std::string>("Parent"), a);
}

TEST_F(ParentingTest, CyclesNothingAndOtherKindsAreRefused)
{
    const std::string a = Transform("A", "", {1, 0, 0}, {}, {1, 1, 1});
    const std::string child = Transform("Child", a, {0, 1, 0}, {}, {1, 1, 1});
    const std::string grandchild = Transform("Grandchild", child, {0, 0, 1}, {}, {1, 1, 1});
    QSignalSpy rebuilt(&Graph(), &SG::SceneGraph::TreeModelStructureChanged);

    struct Case {
        std::string child, parent, message;
        int rebuilds; // a cycle returns at once, the others still refresh
    };
    const std::string circular = "<br><span style='color:orange'>Cannot create circular chains, choose another</span>";
    const std::vector<Case> cases = {
        {a, grandchild, circular, 0},
        {a, a, circular, 0},
        {a, "", "<br><span style='color:orange'>Select something to set as parent</span>", 1},
        {a, Graph().GetDefaultLight(), "<br><span style='color:orange'>Select a Transform or Joint to set as parent</span>", 1},
    };
    for (const Case& c : cases) {
        const int before = rebuilt.count();
        PickParentInFrame(c.child, c.parent);
        EXPECT_EQ(Messages().back(), c.message) << c.parent;
        EXPECT_EQ(rebuilt.count() - before, c.rebuilds) << c.parent;
        EXPECT_EQ(Graph().GetSGNode(a)->ValueOf<std::string>("Parent"), Graph().GetCurrentScene());
        EXPECT_EQ(Graph().GetSGNode(grandchild)->ValueOf<std::string>("Parent"), child);
    }
}

TEST_F(ParentingTest, ANodeWhoseStoredParentNamesItselfGetsNoParentLinkToItself)
{
    Central();
    std::scoped_lock lock(GlobalSceneMutex);
    for (NodeType type : {NodeType::Transform, NodeType::Joint}) {
        const std::string uuid = Graph().CreateNode(ToInt(type), "Loop", true);
        SG::SGBaseNode* node = Graph().GetSGNode(uuid);
        node->SetValueOf("Parent", uuid); // as a damaged file can carry it
        node->ValueOf<bool>("ForceUpdate");
        (void)node->ValueOf<Math::Mat4x4>("WorldTransform");
        EXPECT_NE(node->GetObject()->GetParent(), node->GetObject()) << ToInt(type);
    }
}


// A damaged file can make "Parent" links run in a loop. Every climb of the controller ends, says so
// once, and leaves the scene as it was: re-parenting onto the loop, the recruitment levels and the copy
// of a joint whose stored level is far above the graph's size.
TEST_F(ParentingTest, AParentLoopFromAFileEndsEveryClimbWithAMessage)
{
    constexpr int LoopSize = 1000;
    const std::string outside = Transform("Outside", "", {0, 0, 0}, {}, {1, 1, 1});
    std::vector<std::string> ring;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (int i = 0; i < LoopSize; ++i)
            ring.push_back(Central::TAVOCentral::CreateNewJoint("Loop" + std::to_string(i), {0, double(i), 0}, ""));
        for (int i = 0; i + 1 < LoopSize; ++i)
            Graph().ConnectByName(ring[i + 1], "Self", ring[i], "Parent", true);
        // The graph refuses the connection that would close the loop; a file can still name it.
        Graph().GetSGNode(ring[LoopSize - 1])->SetValueOf<std::string>("Parent", ring[0]);
        Graph().GetSGNode(ring[0])->SetValueOf<unsigned>("RecruitmentLevel", 1000000);
    }
    const QString file = TempPath("parent-loop.pwz");
    ASSERT_TRUE(Graph().SaveToFile(file.toStdString()));
    ASSERT_TRUE(Graph().LoadFromFile(file.toStdString()));
    ASSERT_NE(Graph().GetSGNode(ring[LoopSize / 2]), nullptr);
    const auto loopLines = [this] {
        int count = 0;
        for (const std::string& line : Messages())
            count += line.find("form a loop") != std::string::npos ? 1 : 0;
        return count;
    };

    ASSERT_EQ(Graph().GetSGNode(ring[LoopSize - 1])->StoredValueOf<std::string>("Parent"), ring[0]);
    const std::string outsideParent = Graph().GetSGNode(outside)->StoredValueOf<std::string>("Parent");
    PickParentInFrame(outside, ring[LoopSize / 2]);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:orange'>Cannot create circular chains, choose another</span>"));
    EXPECT_EQ(loopLines(), 1);
    EXPECT_EQ(Graph().GetSGNode(outside)->StoredValueOf<std::string>("Parent"), outsideParent);

    Central().SetBoxSelected(QStringList{QString::fromStdString(ring[0])}, true, false);
    Central().Copy();
    ASSERT_EQ(Central::GlobalClipboard().size(), 1);
    // At most one step per node of the graph.
    const size_t nodes = Graph().GetSGNodeMap().size();
    EXPECT_LE(size_t(Central::GlobalClipboard()[0].toObject().value("RecruitedJoints").toArray().size()), nodes);
    EXPECT_EQ(loopLines(), 2);

    {
        std::scoped_lock lock(GlobalSceneMutex);
        Central().SetRecruitmentLevelsLocked();
        for (const std::string& joint : ring)
            EXPECT_LE(Graph().GetSGNode(joint)->StoredValueOf<unsigned>("RecruitmentLevel"), nodes);
    }
    EXPECT_EQ(loopLines(), 3) << "one line per command, not one per joint";
}

} // namespace
} // namespace TAVO::Testing
