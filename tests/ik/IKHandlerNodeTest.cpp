// One interactive IK run through the handler node: what it solves, what it writes back, which
// goals it moves, and how it picks the reference posture.
#include "IKSceneFixture.h"

#include "core/objectmodel/NodeType.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/nodes/JointSync.h"
#include "ik/nodes/SGRefPos.h"

namespace TAVO::Testing {
namespace {

using IKSolver::EffectorType;
using Math::Vec3;

// Two tolerances are used with this helper: 1e-2 where the solver has to reach a goal, since it
// only converges towards it, and 1e-9 where a joint or goal must not have moved or must have been
// copied.
double Distance(const Vec3& a, const Vec3& b)
{
    return a.Subtract(b).Length();
}

using IKHandlerNode = IKSceneTest;

TEST_F(IKHandlerNode, ARunPosesTheJointsOnceAndTheEffectorReachesItsGoal)
{
    JointTree arm = ImportArm(4);
    SG::SGBaseNode* effector = AddEffector(arm.joints[3]);
    // The goal lies sqrt(1.0 + 4.84 + 0.16) = 2.45 units from the root, within the 3 units of the
    // stretched arm, so the solver can reach it.
    const Vec3 goal(1.0, 2.2, 0.4);
    SetGoal(effector, goal);

    ReadHandler(); // no request: nothing moves
    EXPECT_LT(Distance(WorldPositionOf(arm.joints[3]), Vec3(0.0, 3.0, 0.0)), 1e-9);

    RunIK();
    EXPECT_LT(Distance(WorldPositionOf(arm.joints[3]), goal), 1e-2);
    EXPECT_TRUE(Goal(effector).Equals(goal)) << "a sticky enabled effector keeps its goal";
    // Layers and effectors live for one run only. Anything that needs them must look before the
    // run ends, and the next run starts from empty lists.
    EXPECT_TRUE(Handler()->GetIKHandler()->GetSolutionLayers().empty());
    EXPECT_TRUE(Handler()->GetIKHandler()->GetEffectors().empty());

    // The request was used up: another read with a new goal solves nothing.
    const Vec3 solved = WorldPositionOf(arm.joints[3]);
    // The new goal differs clearly from the solved position, so a second solve would show up as a
    // moved joint.
    SetGoal(effector, Vec3(-1.0, 2.0, 0.0));
    ReadHandler();
    EXPECT_LT(Distance(WorldPositionOf(arm.joints[3]), solved), 1e-9);
}

TEST_F(IKHandlerNode, ARunReadsEveryJointOfItsSkeletonFromItsNodeOnce)
{
    JointTree arm = ImportArm(5);
    AddEffector(arm.joints[4]);
    SetGoal(Graph->GetSGNode(Graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)).front()), Vec3(0.8, 3.5, 0.3));
    // The counter keeps running across tests, so only the difference around the run means
    // anything. Five joints must give exactly five reads, although the effector's chain uses
    // joints of the same skeleton.
    const uint64_t before = IKSolver::JointReadsSoFar();
    RunIK();
    EXPECT_EQ(IKSolver::JointReadsSoFar() - before, arm.joints.size()) << "the chain joints are not read a second time";
}

TEST_F(IKHandlerNode, JointsThatDoNotMoveAreNotRecordedForTheStorePoint)
{
    JointTree arm = ImportArm(3);
    AddEffector(arm.joints[2]); // goal on the joint itself
    // Called after the arm and effector are set up and directly before the run, so that the check
    // below is about what the run itself changes.
    Graph->InitStorePoints();
    RunIK();
    for (const auto& joint : arm.joints)
        EXPECT_EQ(Graph->GetNewlyModifiedNodes().count(NodeOf(joint)->GetUUID()), 0u) << joint->GetName();
}

TEST_F(IKHandlerNode, LooseGoalsSnapBackToTheirJointsAndTakeNoPart)
{
    JointTree arm = ImportArm(3);
    JointTree other = ImportArm(3, Vec3(1.0, 0.0, 0.0));
    SG::SGBaseNode* disabled = AddEffector(arm.joints[2]);
    SG::SGBaseNode* nonSticky = AddEffector(other.joints[2]);
    // The two effectors are loose for different reasons: one is switched off, the other is
    // non-sticky and not being moved with the gizmo. Each sits on its own arm, so a solve of
    // either would show separately.
    Set(disabled, "Enabled", false);
    Set(nonSticky, "NonSticky", true);
    // Both goals are moved off their joints first; otherwise neither the snap back nor the missing
    // solve could be seen.
    SetGoal(disabled, Vec3(0.5, 1.0, 0.5));
    SetGoal(nonSticky, Vec3(1.0, 1.0, 0.0));

    RunIK();
    // Neither took part: the joints stay, and each goal is back on its joint.
    EXPECT_LT(Distance(WorldPositionOf(arm.joints[2]), Vec3(0.0, 2.0, 0.0)), 1e-9);
    EXPECT_LT(Distance(WorldPositionOf(other.joints[2]), Vec3(2.0, 0.0, 0.0)), 1e-9);
    EXPECT_LT(Distance(Goal(disabled), Vec3(0.0, 2.0, 0.0)), 1e-9);
    EXPECT_LT(Distance(Goal(nonSticky), Vec3(2.0, 0.0, 0.0)), 1e-9);

    // Moved with the gizmo, the non-sticky one takes part; afterwards its goal follows its joint.
    SetGoal(nonSticky, Vec3(1.2, 0.8, 0.0));
    // This flag is what lets a non-sticky effector take part in the run. The goal is sqrt(1.44 +
    // 0.64) = 1.44 units from the root of a 2-unit arm, so it can be reached.
    Set(nonSticky, "MovingUsingGizmo", true);
    RunIK();
    const Vec3 reached = WorldPositionOf(other.joints[2]);
    EXPECT_LT(Distance(reached, Vec3(1.2, 0.8, 0.0)), 1e-2);
    // The goal is compared with the position the joint really reached, at 1e-9, and not with the
    // requested one, which is matched only to 1e-2. The run overwrites the request with the
    // result.
    EXPECT_LT(Distance(Goal(nonSticky), reached), 1e-9);
}

TEST_F(IKHandlerNode, MaxIterationsAndSolverChoiceReachTheHandler)
{
    ImportArm(2);
    SG::SGIKHandler* node = Handler();
    Set(node, "MaxIterations", 25);
    Set(node, "IKSolverType", IKSolver::IKSolverType::MultiCore);
    Set(node, "PFIKSolverType", IKSolver::IKSolverType::OpenCL);
    ReadHandler();
    IKSolver::IKHandler* handler = node->GetIKHandler();
    EXPECT_EQ(handler->GetIKSolverType(), IKSolver::IKSolverType::MultiCore);
    // This getter gives the plain number of the choice, 3 for OpenCL, where GetIKSolverType gives
    // the enum value.
    EXPECT_EQ(handler->GetPFIKSolverType(), 3);
    // Reading without a request copies the settings only; the run hands over MaxIterations.
    EXPECT_EQ(handler->GetMaxIterations(), 10);
}

// One knot value and whether a posture with that knot is chosen at frame 10.
struct KnotCase {
    double knot;
    bool matches;
};

class RefPosChoice : public IKSceneTest, public ::testing::WithParamInterface<KnotCase> {};

TEST_P(RefPosChoice, KnotWithinOneMillionthOfTheFrameMatches)
{
    const std::string refPos = Graph->CreateNode(ToInt(NodeType::RefPos), "PrefPos_0", true);
    Set(Graph->GetSGNode(refPos), "KnotValue", GetParam().knot);
    // The limit is an absolute distance. 10.0000005 is 5e-7 away and matches, while 10.000002 is
    // 2e-6 away and does not; a limit scaled by the frame, 1e-6 * 10 = 1e-5, would accept it. No
    // match gives an empty string.
    EXPECT_EQ(SG::SGIKHandler::ChooseRefPosNode("", 10.0), GetParam().matches ? refPos : std::string());
}

INSTANTIATE_TEST_SUITE_P(Knots, RefPosChoice,
                         ::testing::Values(KnotCase{10.0, true}, KnotCase{10.0000005, true}, KnotCase{9.9999995, true},
                                           KnotCase{10.000002, false}, KnotCase{9.999998, false}));

TEST_F(IKHandlerNode, CurrentRefPosWinsOverTheKnotAndKindNoneGivesNoPostures)
{
    JointTree arm = ImportArm(2);
    const std::string atFrame = Graph->CreateNode(ToInt(NodeType::RefPos), "PrefPos_0", true);
    const std::string current = Graph->CreateNode(ToInt(NodeType::RefPos), "PrefPos_1", true);
    Set(Graph->GetSGNode(atFrame), "KnotValue", 5.0);
    Set(Graph->GetSGNode(current), "KnotValue", 7.0);
    // The current node has knot 7 and would lose at frame 5 by its knot, so it can win only
    // through its UUID. The next line shows that a UUID without a node falls back to the knot
    // search.
    EXPECT_EQ(SG::SGIKHandler::ChooseRefPosNode(current, 5.0), current);
    EXPECT_EQ(SG::SGIKHandler::ChooseRefPosNode("no such node", 5.0), atFrame);

    // Kind None contributes nothing, whichever way the node was found.
    auto* node = dynamic_cast<SG::SGRefPos*>(Graph->GetSGNode(current));
    ASSERT_NE(node, nullptr);
    node->CaptureSkelRefPos();
    // The same vector goes into both calls and holds one entry at the end, so the call with kind
    // None must leave it empty.
    std::vector<std::string> posed;
    EXPECT_TRUE(SG::SGIKHandler::ReferencePosturesOf(current, posed).postures.empty());
    Set(Graph->GetSGNode(current), "RefPosType", IKSolver::RefPosType::User);
    const auto postures = SG::SGIKHandler::ReferencePosturesOf(current, posed);
    const std::string skelUUID = Graph->GetSGNodeUUIDForBaseNode(arm.skel);
    ASSERT_EQ(postures.postures.count(skelUUID), 1u);
    ASSERT_EQ(postures.postures.at(skelUUID).size(), 1u);
    // The stored pose comes back as a column with one row per degree of freedom of the skeleton.
    EXPECT_EQ(postures.postures.at(skelUUID)[0].rows, static_cast<uint32_t>(arm.skel->GetDOFCount()));
    EXPECT_EQ(posed, std::vector<std::string>{skelUUID});
}

TEST_F(IKHandlerNode, ASkeletonPosedForItsReferencePostureButWithoutLayerGetsItsJointsBack)
{
    JointTree solved = ImportArm(3);
    JointTree idle = ImportArm(3, Vec3(1.0, 0.0, 0.0));
    SG::SGBaseNode* effector = AddEffector(solved.joints[2]);
    SetGoal(effector, Vec3(0.5, 1.8, 0.2));

    // A posture captured with the idle arm bent, chosen by its knot at the current frame.
    const auto bent = Math::Quaternion::FromEulerDegrees(0.0, 0.0, 40.0);
    // The order matters: bend the joint, capture, then straighten it again. The captured posture
    // then differs from the nodes' pose, so a posture left behind in the objects can be told from
    // the restored pose.
    Set(NodeOf(idle.joints[1]), "Rotation", bent);
    auto* refPos = dynamic_cast<SG::SGRefPos*>(Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::RefPos), "PrefPos_0", true)));
    refPos->CaptureSkelRefPos();
    Set<IKSolver::RefPosType>(refPos, "RefPosType", IKSolver::RefPosType::User);
    Set(refPos, "KnotValue", 3.0);
    // The frame equals the knot set above, which is what makes the run choose this posture.
    Set(Timeline, "CurrentFrame", 3.0);
    Set(NodeOf(idle.joints[1]), "Rotation", Math::Quaternion());
    // Reading each world transform makes the joint nodes evaluate, so the objects are back in the
    // straight pose before the run starts.
    for (const auto& joint : idle.joints)
        (void)Get<Math::Mat4x4>(NodeOf(joint), "WorldTransform");

    RunIK();
    // The idle arm has no effector and gets no layer, but its posture is still worked out, which
    // means posing its joints. This makes the restoring checked below necessary.
    ASSERT_EQ(Handler()->GetIKHandler()->GetReferencePostures().size(), 2u) << "both skeletons have a posture";
    EXPECT_LT(Distance(WorldPositionOf(solved.joints[2]), Vec3(0.5, 1.8, 0.2)), 1e-2);
    // The idle arm's objects hold its nodes' pose again, not the posture's.
    EXPECT_TRUE(idle.joints[1]->GetRotation().Equals(Math::Quaternion()));
    // These checks read the joint objects directly. Asking the nodes could evaluate them again and
    // hide a pose left over in the objects.
    EXPECT_LT(Distance(idle.joints[2]->GetWorldTransform().GetTranslation(), Vec3(2.0, 0.0, 0.0)), 1e-9);
}

} // namespace
} // namespace TAVO::Testing
