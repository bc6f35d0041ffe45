/*
 * Builds small, complete IK scenes in a freshly reset graph and drives them by reading attributes.
 * SetUp makes the scene, timeline and settings nodes and registers the last two as defaults; a
 * test then imports an arm, adds effectors and asks for a run. The handler node is made on first
 * use and shared by the rest of the test, so its iteration count is fixed by whichever call comes
 * first. Many reads discard their value: the read is what makes the graph evaluate.
 */
#include "IKSceneFixture.h"

#include "core/objectmodel/NodeType.h"

#include <set>
#include "tests/support/EmptyGraph.h"

namespace TAVO::Testing {

using IKSolver::EffectorType;

void IKSceneTest::SetUp()
{
    Graph = TAVO::Testing::ResetToEmptyGraph();
    Scene = Graph->CreateNode(ToInt(NodeType::Scene), "DefaultScene", true);
    // The default nodes the handler node reads: timeline, settings; the handler comes with Handler().
    Timeline = Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::TimeLine), "DefaultTimeline", true));
    Settings = Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::AllSettingsNode), "DefaultAllSettingsNode", true));
    // Registered by UUID before a handler can exist, because Handler() makes its node later and
    // that node reads these defaults.
    Graph->SetDefaultTimeline(Timeline->GetUUID());
    Graph->SetDefaultAllSettingsNode(Settings->GetUUID());
    Graph->SetDefaultIKHandler("");
    Graph->InitStorePoints();
}

void IKSceneTest::TearDown()
{
    // The default ids are cleared before the reset, so they don't go on naming nodes of the
    // finished test.
    Graph->SetDefaultTimeline("");
    Graph->SetDefaultAllSettingsNode("");
    Graph->SetDefaultIKHandler("");
    TAVO::Testing::ResetToEmptyGraph();
}

// Needs count to be at least 1, since the first joint is read after the import. Recruitment level
// i equals the number of joints above joint i: in an arm of 4, the last joint gets 3 and the root
// 0.
JointTree IKSceneTest::ImportArm(int count, const Math::Vec3& step)
{
    JointTree arm = BuildChain(count, step);
    for (int i = 0; i < count; ++i)
        arm.joints[i]->SetRecruitmentLevel(i);
    std::set<std::shared_ptr<Base::BaseNode>> objects(arm.joints.begin(), arm.joints.end());
    double progress = 0.0;
    std::string text;
    Graph->AddSGNodesFromBaseNodes(Scene, objects, &progress, &text);
    // The import makes its own skeleton object; the arm follows it.
    arm.skel = arm.joints[0]->GetSkel();
    // The matrices are discarded; reading them through the nodes brings each joint's world
    // transform up to date before a test looks at it.
    for (const auto& joint : arm.joints)
        (void)Get<Math::Mat4x4>(NodeOf(joint), "WorldTransform");
    // Called again after SetUp's call, because the import has added nodes since.
    Graph->InitStorePoints();
    return arm;
}

// maxIterations counts only on the call that creates the node. ConnectToHandler calls this with
// the default of 200, so a test that wants another limit must call Handler(n) before it adds an
// effector.
SG::SGIKHandler* IKSceneTest::Handler(int maxIterations)
{
    if (!HandlerNode) {
        HandlerNode = dynamic_cast<SG::SGIKHandler*>(Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::IKHandler), "DefaultIKHandler", true)));
        Graph->SetDefaultIKHandler(HandlerNode->GetUUID());
        Set(HandlerNode, "IKSolverType", IKSolver::IKSolverType::Sequential);
        Set(HandlerNode, "MaxIterations", maxIterations);
        Set(HandlerNode, "CamEye", Math::Vec3(0.0, 1.5, 10.0));
        // This calls Handler() again, which doesn't recurse further because HandlerNode is already
        // set.
        ReadHandler();
    }
    return HandlerNode;
}

SG::SGBaseNode* IKSceneTest::AddEffector(const std::shared_ptr<Skeleton::Joint>& joint, EffectorType type)
{
    SG::SGBaseNode* effector = MakeEffector(joint, type);
    ConnectToHandler(effector);
    return effector;
}

SG::SGBaseNode* IKSceneTest::MakeEffector(const std::shared_ptr<Skeleton::Joint>& joint, EffectorType type)
{
    SG::SGBaseNode* effector = Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::IKEffector), "Effector", true));
    SG::SGBaseNode* jointNode = NodeOf(joint);
    Set(effector, "EffectorType", type);
    Set(effector, "Priority", 1);
    Set(effector, "Joint", jointNode->GetUUID());
    // Both goals are taken from the joint's present world matrix, so a new effector asks for no
    // movement until a test changes its goal.
    const Math::Mat4x4 world = Get<Math::Mat4x4>(jointNode, "WorldTransform");
    SetGoal(effector, world.GetTranslation());
    Set(effector, "RotGoal", world.ToQuaternion());
    return effector;
}

void IKSceneTest::ConnectToHandler(SG::SGBaseNode* effector)
{
    // Handler() may create the handler here, on the first connection. The read that follows makes
    // the effector evaluate with its new input.
    Graph->ConnectByName(Handler()->GetUUID(), "Self", effector->GetUUID(), "IKHandler", true);
    (void)Get<bool>(effector, "ForceUpdate");
}

// Keys should come in rising knot order, since the handle positions are computed from neighbouring
// pairs. The stack and base layer are made once and reused for later channels.
std::string IKSceneTest::AnimateChannel(SG::SGBaseNode* node, const char* channel, const std::vector<std::pair<double, double>>& keys)
{
    if (Layer.empty())
        Layer = Graph->GetAnimLayerAt(Graph->CreateAnimStackWithBaseLayer("", Scene), 0);
    SG::SGBaseNode* curve = Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true));
    Math::CPs<double> list;
    for (const auto& [knot, value] : keys) {
        Math::ControlPoint<double> key;
        // Handles start on the key itself. The outer handles of the first and last key stay there,
        // as they have no neighbour on that side.
        key.knot = key.knotTanIn = key.knotTanOut = knot;
        key.value = key.tanIn = key.tanOut = value;
        list.cps.push_back(key);
    }
    // Time handles a third of the span toward each neighbour: the time curve is the straight line.
    for (size_t i = 0; i + 1 < list.cps.size(); ++i) {
        // For keys at 0 and 30 the third is 10, which puts the handles at 10 and 20. The loop's i
        // + 1 form also copes with an empty list, where size minus one would wrap round.
        const double third = (list.cps[i + 1].knot - list.cps[i].knot) / 3.0;
        list.cps[i].knotTanOut = list.cps[i].knot + third;
        list.cps[i + 1].knotTanIn = list.cps[i + 1].knot - third;
    }
    Set(curve, "ControlPoints", list);
    Set(curve, "InterpolationType", Math::InterpolationType::Linear);
    Set(curve, "AnimLayer", Layer);
    // Data runs from the timeline's frame into the curve and from the curve's value into the
    // channel, so setting the frame moves the channel.
    Graph->ConnectByName(Timeline->GetUUID(), "CurrentFrameOut", curve->GetUUID(), "Frame", true);
    Graph->ConnectByName(curve->GetUUID(), "OutVal", node->GetUUID(), channel, true);
    (void)Get<bool>(curve, "ForceUpdate");
    return curve->GetUUID();
}

void IKSceneTest::SetGoal(SG::SGBaseNode* effector, const Math::Vec3& goal)
{
    Set(effector, "TransGoalX", goal.x);
    Set(effector, "TransGoalY", goal.y);
    Set(effector, "TransGoalZ", goal.z);
}

Math::Vec3 IKSceneTest::Goal(SG::SGBaseNode* effector)
{
    return {Get<double>(effector, "TransGoalX"), Get<double>(effector, "TransGoalY"), Get<double>(effector, "TransGoalZ")};
}

void IKSceneTest::RunIK()
{
    auto* allow = Handler()->GetAttributeAs<bool>("AllowIKRun");
    allow->SetValue(true);
    // Marked by hand so that a repeated request counts as a change even if the flag is still true
    // from an earlier run.
    allow->MarkDirty();
    ReadHandler();
}

void IKSceneTest::ReadHandler()
{
    (void)Get<bool>(Handler(), "ForceUpdate");
}

SG::SGBaseNode* IKSceneTest::NodeOf(const std::shared_ptr<Base::BaseNode>& object) const
{
    return Graph->GetSGNodeForBaseNode(object);
}

Math::Vec3 IKSceneTest::WorldPositionOf(const std::shared_ptr<Skeleton::Joint>& joint) const
{
    return Get<Math::Mat4x4>(NodeOf(joint), "WorldTransform").GetTranslation();
}

} // namespace TAVO::Testing
