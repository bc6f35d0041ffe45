// Foot-sliding reduction between the two humanoids: goals that follow the source feet's steps scaled
// by the transfer scale (and stay while the source feet stay), no effector left after a transfer, the
// IK handler's reference postures left on, short chains and the root never held.
#include "RetargetFixture.h"

#include "retarget/nodes/SceneJoints.h"
#include "retarget/transfer/SlidingReduction.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/retarget/Retargeter.h"
#include "scenegraph/core/SGBaseNode.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Quaternion;
using Math::Vec3;
using Retarget::RetargetChain;

class SlidingReductionTest : public RetargetTest {
protected:
    void SetUp() override
    {
        RetargetTest::SetUp();
        MapPair();
        std::scoped_lock lock(GlobalSceneMutex);
        RetargeterNode().SetMinimizeSlidingUsingIK(true);
    }
    bool Transfer(bool recomputeScale, bool captureTargetRoot)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return RetargeterNode().TransferPosture(recomputeScale, captureTargetRoot);
    }
    Retarget::Retargeter& Object() const { return *RetargeterNode().GetRetargeter(); }
    Vec3 At(const std::string& uuid) const
    {
        return Graph->GetSGNode(uuid)->ValueOf<Math::Mat4x4>("WorldTransform").GetTranslation();
    }
    int Effectors() const { return static_cast<int>(Graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)).size()); }
    // The sliding chain whose target end joint has this name.
    const RetargetChain* Sliding(const std::string& targetEnd) const
    {
        for (const RetargetChain& chain : Object().SlidingChains)
            if (chain.TargetJoints.front() == NodeNamed(targetEnd))
                return &chain;
        return nullptr;
    }
    void MoveSourceHips(const Vec3& by)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* hips = Graph->GetSGNode(NodeNamed("Hips"));
        for (const auto& [name, d] : {std::pair{"TransX", by.x}, std::pair{"TransY", by.y}, std::pair{"TransZ", by.z}})
            hips->SetValueOf(name, hips->ValueOf<double>(name) + d);
    }
};

TEST_F(SlidingReductionTest, TheFeetGoalsFollowTheSourceFeetStepsScaledAndNoEffectorStays)
{
    const int effectorsBefore = Effectors();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph->GetSGNode(Graph->GetDefaultIKHandler())->SetValueOf("UseRefPos", false);
    }
    ASSERT_TRUE(Transfer(true, true));
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Effectors(), effectorsBefore) << "the temporary effectors are deleted again";
    EXPECT_TRUE(Graph->GetSGNode(Graph->GetDefaultIKHandler())->ValueOf<bool>("UseRefPos"));
    ASSERT_FALSE(Object().SlidingChains.empty());
    for (const RetargetChain& chain : Object().SlidingChains)
        EXPECT_NE(chain.TargetJoints.front(), NodeNamed("T_Hips")) << "the root is never held";
    const RetargetChain* left = Sliding("T_LeftToe");
    ASSERT_NE(left, nullptr);
    // The reset put the goal where the target foot stood after the posing, and the solve kept it there.
    const Vec3 firstGoal = left->TargetGoalPosition;
    EXPECT_LT(At(left->TargetJoints.front()).Subtract(firstGoal).Length(), 1e-3);
    EXPECT_EQ(Graph->GetSGNode(left->TargetJoints.front())->ValueOf<unsigned>("RecruitmentLevel"),
              left->TargetJoints.size() - 1);
}

TEST_F(SlidingReductionTest, AStillSourceFootKeepsTheGoalAndAStepMovesItByTheScaledStep)
{
    ASSERT_TRUE(Transfer(true, true));
    const double scale = Object().TransferScale;
    const Vec3 goal = Sliding("T_LeftToe")->TargetGoalPosition;
    ASSERT_TRUE(Transfer(false, false));
    EXPECT_LT(Sliding("T_LeftToe")->TargetGoalPosition.Subtract(goal).Length(), 1e-12) << "the source foot stayed";

    // A step: the hips move and the knee bends, so the chain posing alone would not put the target
    // foot where the scaled step goes.
    const Vec3 footBefore = At(NodeNamed("LeftToe"));
    MoveSourceHips({0.1, 0, 0.05});
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph->GetSGNode(NodeNamed("LeftShin"))->SetValueOf("Rotation", Quaternion::FromEulerDegrees(-35, 0, 0));
    }
    ASSERT_TRUE(Transfer(false, false));
    const Vec3 step = At(NodeNamed("LeftToe")).Subtract(footBefore);
    ASSERT_GT(step.Length(), 0.1);
    const RetargetChain* left = Sliding("T_LeftToe");
    EXPECT_LT(left->TargetGoalPosition.Subtract(goal.Add(step.Scale(scale))).Length(), 1e-9);
    EXPECT_LT(At(left->TargetJoints.front()).Subtract(left->TargetGoalPosition).Length(), 1e-2)
        << "the solve carries the target foot to its goal";
}

TEST_F(SlidingReductionTest, TheSolveHoldsAFootAtAGoalThePosingAloneMisses)
{
    ASSERT_TRUE(Transfer(true, true));
    // The goal raised and moved forward a little, as a source foot planted higher would leave it; the
    // source stays, so the goal stays there.
    const Vec3 raised(0, 0.06, 0.04);
    RetargetChain* left = nullptr;
    for (RetargetChain& chain : Object().SlidingChains)
        if (chain.TargetJoints.front() == NodeNamed("T_LeftToe"))
            left = &chain;
    ASSERT_NE(left, nullptr);
    const Vec3 posed = At(left->TargetJoints.front());
    left->TargetGoalPosition = left->TargetGoalPosition.Add(raised);
    ASSERT_TRUE(Transfer(false, false));
    const RetargetChain* held = Sliding("T_LeftToe");
    EXPECT_LT(At(held->TargetJoints.front()).Subtract(held->TargetGoalPosition).Length(), 5e-3);
    EXPECT_GT(At(held->TargetJoints.front()).Subtract(posed).Length(), 0.05);
}

TEST_F(SlidingReductionTest, EffectorGoalsByResetScaleAndChainLength)
{
    ASSERT_TRUE(Transfer(true, true));
    std::scoped_lock lock(GlobalSceneMutex);
    Retarget::SceneJoints joints(*Graph);
    RetargetChain chain = *Sliding("T_LeftToe");
    const std::string targetEnd = chain.TargetJoints.front();
    const Vec3 source = At(chain.SourceJoints.front());
    struct Row {
        const char* Case;
        bool Reset;
        double Scale;
        Vec3 Expected;
    };
    // A source foot that stepped 10 units since the last call.
    const Vec3 previousGoal(1, 2, 3);
    const Row rows[] = {
        {"scale 0.5: a 10-unit step moves the goal 5", false, 0.5, Vec3(6, 2, 3)},
        {"scale 1", false, 1.0, Vec3(11, 2, 3)},
        {"reset: the goal is where the target foot stands", true, 0.5, At(targetEnd)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        chain.TargetGoalPosition = previousGoal;
        chain.SourcePreviousPosition = source.Subtract({10, 0, 0});
        const std::string effector = Retarget::CreateSlidingEffector(chain, joints, row.Reset, row.Scale);
        ASSERT_FALSE(effector.empty());
        SG::SGBaseNode* node = Graph->GetSGNode(effector);
        const Vec3 goal(node->ValueOf<double>("TransGoalX"), node->ValueOf<double>("TransGoalY"),
                        node->ValueOf<double>("TransGoalZ"));
        EXPECT_LT(goal.Subtract(row.Expected).Length(), 1e-9);
        EXPECT_LT(chain.TargetGoalPosition.Subtract(row.Expected).Length(), 1e-9);
        EXPECT_LT(chain.SourcePreviousPosition.Subtract(source).Length(), 1e-12);
        EXPECT_EQ(static_cast<int>(node->ValueOf<IKSolver::EffectorType>("EffectorType")), 3);
        EXPECT_TRUE(node->ValueOf<bool>("TempEffector"));
        joints.DeleteTemporaryEffector(effector);
    }

    // Two joints on the target side: its end is recruited but gets no effector, and the chain keeps
    // what it remembered.
    RetargetChain shortChain = chain;
    shortChain.TargetJoints.resize(2);
    shortChain.TargetGoalPosition = previousGoal;
    const int before = Effectors();
    EXPECT_TRUE(Retarget::CreateSlidingEffector(shortChain, joints, false, 1.0).empty());
    EXPECT_EQ(Effectors(), before);
    EXPECT_TRUE(shortChain.TargetGoalPosition.Equals(previousGoal));
    EXPECT_EQ(Graph->GetSGNode(targetEnd)->ValueOf<unsigned>("RecruitmentLevel"), 1u);
}

TEST_F(SlidingReductionTest, WithoutTheSwitchNoFootIsHeld)
{
    {
        std::scoped_lock lock(GlobalSceneMutex);
        RetargeterNode().SetMinimizeSlidingUsingIK(false);
        Graph->GetSGNode(Graph->GetDefaultIKHandler())->SetValueOf("UseRefPos", false);
    }
    ASSERT_TRUE(Transfer(true, true));
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_FALSE(Graph->GetSGNode(Graph->GetDefaultIKHandler())->ValueOf<bool>("UseRefPos")) << "no solve ran";
}

} // namespace
} // namespace TAVO::Testing
