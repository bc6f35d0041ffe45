// Animation stacks from the controller: switching with its two store points, creating, deleting and
// the refusals.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

class AnimationStackCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central().CreateTestScene();
        Joint = NodeNamed("Joint1");
        Central().CreateKeyFor({Joint}, true, false); // makes the first stack
        Central().CreateStorePoint();
        Scene = QString::fromStdString(SG::SceneGraph::GetInstance()->GetCurrentScene());
        First = CurrentStack();
    }
    void TearDown() override
    {
        Central::PlayRunning = false;
        CentralTest::TearDown();
    }
    static SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    QString CurrentStack() const
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return QString::fromStdString(Graph().GetSGNode(Scene.toStdString())->ValueOf<std::string>("CurrentAnimStackOut"));
    }
    // The scene's stacks, in child order.
    std::vector<QString> Stacks() const
    {
        std::scoped_lock lock(GlobalSceneMutex);
        std::vector<QString> stacks;
        for (const std::string& child : Graph().GetChildren(Scene.toStdString()))
            if (Graph().GetSGNode(child)->GetType() == ToInt(NodeType::AnimationStack))
                stacks.push_back(QString::fromStdString(child));
        return stacks;
    }
    std::string StackName(const QString& uuid) const
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(uuid.toStdString())->GetObject()->GetName();
    }
    bool JointAnimated() const
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return !Graph().GetConnectedNodes(Joint, "TransX", "OutVal").empty();
    }

    std::string Joint;
    QString Scene;
    QString First;
};

// A new empty stack takes the joint's curves off it; switching back puts them on; two undos after
// the switch give back the empty stack.
TEST_F(AnimationStackCommandsTest, SwitchingStacksSwitchesWhatDrivesTheJoint)
{
    ASSERT_TRUE(JointAnimated());
    ASSERT_TRUE(Central().CreateNewAnimationStack(Scene, ""));
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Created animation ''.</span>");
    const QString second = CurrentStack();
    EXPECT_NE(second, First);
    EXPECT_EQ(StackName(second), "AnimStack0");
    EXPECT_FALSE(JointAnimated());

    Central().ChangeAnimStack(First);
    EXPECT_EQ(CurrentStack(), First);
    EXPECT_TRUE(JointAnimated());
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Animaton Changed to: " + StackName(First) + "</span>");
    Central().Undo();
    EXPECT_EQ(CurrentStack(), First);
    EXPECT_FALSE(JointAnimated());
    Central().Undo();
    EXPECT_EQ(CurrentStack(), second);
    EXPECT_FALSE(JointAnimated());
}

// While playing, none of the three takes a store point.
TEST_F(AnimationStackCommandsTest, NoStorePointsWhilePlaying)
{
    Central::PlayRunning = true;
    const unsigned before = Graph().GetDiffCounter();
    ASSERT_TRUE(Central().CreateNewAnimationStack(Scene, "Walk"));
    Central().ChangeAnimStack(First, Scene);
    ASSERT_TRUE(Central().DeleteSelectedAnimationStack(Scene, First));
    EXPECT_EQ(Graph().GetDiffCounter(), before);
}

// Deleting: the last stack is refused, so is anything that is not a stack of the scene (a joint is
// not deleted as one); deleting the current stack makes the first remaining one current.
TEST_F(AnimationStackCommandsTest, DeletingKeepsOneStackAndOnlyDeletesStacks)
{
    EXPECT_FALSE(Central().DeleteSelectedAnimationStack(Scene, First));
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Cannot delete the last animation of the scene.</span>");
    EXPECT_FALSE(Central().DeleteSelectedAnimationStack(Scene, QString::fromStdString(Joint)));
    EXPECT_NE(Graph().GetSGNode(Joint), nullptr);
    Central().ChangeAnimStack(QString::fromStdString(Joint)); // not a stack: nothing
    EXPECT_EQ(CurrentStack(), First);

    ASSERT_TRUE(Central().CreateNewAnimationStack(Scene, "Run"));
    ASSERT_TRUE(Central().CreateNewAnimationStack(Scene, "Jump"));
    ASSERT_EQ(Stacks().size(), 3u);
    const QString jump = CurrentStack();
    ASSERT_TRUE(Central().DeleteSelectedAnimationStack(Scene, jump));
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Animaton Changed to: " + StackName(First) + "</span>");
    EXPECT_EQ(Stacks().size(), 2u);
    EXPECT_EQ(CurrentStack(), First);
    EXPECT_TRUE(JointAnimated());
    EXPECT_EQ(Graph().GetSGNode(jump.toStdString()), nullptr);
}

} // namespace
} // namespace TAVO::Testing
