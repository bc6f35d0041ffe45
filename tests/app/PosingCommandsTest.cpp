// The posing commands on a humanoid imported under a moved, turned and scaled transform: effectors
// and their priorities, the solver settings, participation and pinning (steps, typed values, the
// levels the skeleton's shape gives, the pinning mode), and the creation and gizmo modes.
#include "CentralFixture.h"
#include "HookRecorder.h"

#include "app/central/Cursors.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/SkeletonFixtures.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <algorithm>
#include <mutex>
#include <set>

namespace TAVO::Testing {
namespace {

using Application::GlobalRenderer;
using IKSolver::EffectorType;
using IKSolver::IKSolverType;
using Math::Mat4x4;
using Math::Vec3;

// Checks the posing commands by importing a skeleton, selecting nodes, calling a command and
// comparing node attributes, the last message and the diff counter. The fixture below supplies the
// import, the selection and locked reads and writes of levels and world matrices. Selection is
// shared state that commands act on, so tests clear it before they choose the next target. The
// counter moves when a store point finds something to record, so tests that expect one from a
// refused command leave an edit pending first. Some modes live in the renderer or in globals and
// are switched back after use.
std::string Gray(const std::string& text)
{
    return "<br><span style='color:gray'>" + text + "</span>";
}
// The colour of hints and refusals, though the confirmations of setPriority use it too.
std::string Orange(const std::string& text)
{
    return "<br><span style='color:orange'>" + text + "</span>";
}

// Keeps no state of its own. Its helpers take the scene mutex themselves where they touch
// attributes, so tests call them, and the ordinary commands, without holding it.
class PosingTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }

    // The tree under a top transform "Character" at (1.5, 0.2, -0.7), turned (10, 35, -5) degrees
    // and scaled 1.5, converted into nodes as an import does; returns the transform's node UUID.
    std::string Import(JointTree tree, bool underTransform = true)
    {
        Central();
        // The nodes are made from exactly this set. The character must be added to it as well as
        // attached as parent of the first joint, which is taken to be the root of the tree.
        std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
        auto character = std::make_shared<Base::Transform>("Character", ToInt(NodeType::Transform));
        character->SetTranslation(Vec3(1.5, 0.2, -0.7));
        character->SetRotation(Math::Quaternion::FromEulerDegrees(10.0, 35.0, -5.0));
        character->SetScale(Vec3(1.5, 1.5, 1.5));
        if (underTransform) {
            Attach(tree.joints.front(), character);
            objects.insert(character);
        }
        double progress = 0.0;
        std::string text;
        {
            // The lock ends with this block, before the character is looked up by name.
            std::scoped_lock lock(GlobalSceneMutex);
            Graph().AddSGNodesFromBaseNodes(Graph().GetCurrentScene(), objects, &progress, &text);
        }
        return underTransform ? NodeNamed("Character") : std::string();
    }
    SG::SGBaseNode* Node(const std::string& name)
    {
        // A missing name is reported with that name, which the caller's own failure would not
        // show; the null pointer is still returned.
        SG::SGBaseNode* node = Graph().GetSGNode(NodeNamed(name));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    void Select(const std::string& uuid, bool on = true)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* node = Graph().GetSGNode(uuid);
        // SelectedOut is derived from SelectedIn when it is read. Reading it at once brings it up
        // to date, so a command that looks at either attribute sees the same selection.
        node->SetValueOf("SelectedIn", on);
        (void)node->ValueOf<bool>("SelectedOut");
    }
    void SelectNamed(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            Select(NodeNamed(name));
    }
    void DeselectAll()
    {
        // Covers joints, effectors and transforms, the kinds these tests select; other kinds keep
        // their state.
        for (int kind : {ToInt(NodeType::Joint), ToInt(NodeType::IKEffector), ToInt(NodeType::Transform)})
            for (const std::string& uuid : Graph().GetUUIDsOfType(kind))
                Select(uuid, false);
    }
    int Level(const std::string& name, const char* attribute)
    {
        SG::SGBaseNode* node = Node(name);
        std::scoped_lock lock(GlobalSceneMutex);
        // Levels are stored unsigned but may stand for negative numbers. The cast back to int
        // turns the stored 4294967295 into -1 again.
        return static_cast<int>(node->ValueOf<unsigned>(attribute));
    }
    void SetLevel(const std::string& name, const char* attribute, int level)
    {
        SG::SGBaseNode* node = Node(name);
        std::scoped_lock lock(GlobalSceneMutex);
        // A negative level wraps to its unsigned form here and is turned back by Level.
        node->SetValueOf(attribute, static_cast<unsigned>(level));
    }
    Mat4x4 World(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(uuid)->ValueOf<Mat4x4>("WorldTransform");
    }
    // The interactive solve the viewport runs after an edit.
    void Solve()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* handler = Graph().GetSGNode(Graph().GetDefaultIKHandler());
        ASSERT_NE(handler, nullptr);
        handler->SetValueOf("AllowIKRun", true);
        // Setting a flag that may already be true might not count as a change, so it is marked
        // dirty by hand. Reading ForceUpdate then pulls the evaluation that runs the solver.
        handler->GetAttribute("AllowIKRun")->MarkDirty();
        (void)handler->ValueOf<bool>("ForceUpdate");
    }
    std::vector<std::string> Effectors() { return Graph().GetUUIDsOfType(ToInt(NodeType::IKEffector)); }
    // The new effectors, oldest name first.
    std::vector<std::string> EffectorsByName()
    {
        std::vector<std::string> uuids = Effectors();
        // Sorted by number and not by text, since as text Effector10 would come before Effector9.
        std::sort(uuids.begin(), uuids.end(), [&](const std::string& a, const std::string& b) {
            return NameNumber(a) < NameNumber(b);
        });
        return uuids;
    }
    unsigned long NameNumber(const std::string& uuid)
    {
        const std::string name = Graph().GetSGNode(uuid)->GetObject()->GetName();
        EXPECT_EQ(name.rfind("Effector", 0), 0u) << name;
        // Skips the eight letters of "Effector", so Effector12 gives 12. A name without digits
        // after them makes stoul throw.
        return std::stoul(name.substr(8));
    }
    // An effector on the joint, made through the command, left deselected.
    std::string EffectorOn(const std::string& jointName)
    {
        // With everything else deselected the command can make an effector for this joint alone.
        DeselectAll();
        // The new effector is found by comparing the lists before and after, so nothing depends on
        // the order in which the graph returns UUIDs.
        const std::vector<std::string> before = Effectors();
        SelectNamed({jointName.c_str()});
        Central().CreateEffector();
        for (const std::string& uuid : Effectors())
            if (std::find(before.begin(), before.end(), uuid) == before.end())
                return uuid;
        ADD_FAILURE() << "no effector on " << jointName;
        return {};
    }
    unsigned Steps() { return Graph().GetDiffCounter(); }
    // An undoable edit without a store point of its own: the next store point records it (a store
    // point with nothing to record makes no step).
    void PendingEdit()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* handler = Graph().GetSGNode(Graph().GetDefaultIKHandler());
        // Adding one to the present value guarantees a real change, however often this is called
        // in a test.
        handler->SetValueOf("MaxIterations", handler->ValueOf<int>("MaxIterations") + 1);
    }
};

// ---- Effectors ----

TEST_F(PosingTest, EffectorsOnSelectedJointsTakeTheirWorldPosesAndASolveLeavesThePose)
{
    const std::string character = Import(BuildHumanoid());
    const std::vector<std::string> joints = {NodeNamed("LeftHand"), NodeNamed("RightForearm")};
    // The world matrices are read before the command, since they are the reference for the goals
    // and, after the solve, for the pose.
    std::vector<Mat4x4> worlds;
    for (const std::string& joint : joints)
        worlds.push_back(World(joint));
    for (const std::string& joint : joints)
        Select(joint);
    const unsigned steps = Steps();
    Central().CreateEffector();

    EXPECT_TRUE(ShowedMessage(Gray("Created effector(s)")));
    EXPECT_EQ(Steps(), steps + 1) << "one store point";
    const std::vector<std::string> effectors = EffectorsByName();
    ASSERT_EQ(effectors.size(), 2u);
    // Only the distance between the numbers is checked, so the test does not depend on where the
    // count starts.
    EXPECT_EQ(NameNumber(effectors[1]), NameNumber(effectors[0]) + 1);
    for (const std::string& uuid : effectors) {
        SG::SGBaseNode* effector = Graph().GetSGNode(uuid);
        const std::string joint = effector->ValueOf<std::string>("Joint");
        // The order of the effectors need not follow the order of the joints, so each one is
        // matched through the joint it names.
        const auto at = std::find(joints.begin(), joints.end(), joint);
        ASSERT_NE(at, joints.end());
        const Mat4x4& world = worlds[at - joints.begin()];
        const Vec3 goal(effector->ValueOf<double>("TransGoalX"), effector->ValueOf<double>("TransGoalY"),
                        effector->ValueOf<double>("TransGoalZ"));
        EXPECT_TRUE(goal.Equals(world.GetTranslation())) << "goals are world values";
        // The turn of the joint's world matrix without the transform's scale of 1.5.
        const auto turn = effector->ValueOf<Math::Quaternion>("RotGoal");
        // A rotation taken from a matrix that still contains the scale would not come out as a
        // unit quaternion.
        EXPECT_NEAR(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w, 1.0, 1e-9);
        // Putting scale 1.5, the goal turn and the translation together again must give the
        // joint's world matrix, so nothing but the scale was left out.
        EXPECT_TRUE(Mat4x4::ComposeSRT(Vec3(1.5, 1.5, 1.5), turn.ToMat4x4(), world.GetTranslation()).Equals(world));
        EXPECT_TRUE(World(uuid).GetTranslation().Equals(world.GetTranslation())) << "drawn at its joint";
        EXPECT_EQ(effector->ValueOf<EffectorType>("EffectorType"), EffectorType::Both);
        EXPECT_EQ(effector->ValueOf<int>("Priority"), 1);
        EXPECT_FALSE(effector->ValueOf<bool>("TempEffector"));
        // The effector is a sibling of the skeleton below the character, not a child of its joint.
        // Both links are checked: one gives its place in the tree, the other the matrix it is
        // drawn with.
        EXPECT_EQ(Graph().GetConnectedNodes(uuid, "Parent", "Self"), std::vector<std::string>{character});
        EXPECT_EQ(Graph().GetConnectedNodes(uuid, "ParentWorldTransform", "WorldTransform"),
                  std::vector<std::string>{character});
        EXPECT_EQ(Graph().GetSGNode(joint)->ValueOf<std::string>("Effector"), uuid);
        EXPECT_FALSE(Graph().GetSGNode(joint)->ValueOf<bool>("SelectedOut")) << "the joint is deselected";
    }

    // The goals equal the poses the joints already have, so a solve has nothing to correct. A goal
    // in the wrong space or with a wrong turn would pull the skeleton away here.
    Solve();
    for (size_t i = 0; i < joints.size(); ++i)
        EXPECT_TRUE(World(joints[i]).Equals(worlds[i])) << "the pose is kept, turn included: " << i;

    // A joint that carries an effector gets a new one, which it then names; the count goes on.
    const unsigned long last = NameNumber(effectors[1]);
    // The command deselected both joints, so this selects the left hand alone. The older effector
    // stays in the scene, which makes three, while the joint names the newest.
    SelectNamed({"LeftHand"});
    Central().CreateEffector();
    const std::vector<std::string> now = EffectorsByName();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(NameNumber(now[2]), last + 1);
    EXPECT_EQ(Node("LeftHand")->ValueOf<std::string>("Effector"), now[2]);
}

TEST_F(PosingTest, AnEffectorOnAClickBuiltSkeletonHangsFromTheSceneAndWithoutSelectionNothingIsMade)
{
    Central();
    const std::string scene = Graph().GetCurrentScene();
    std::string root, tip;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Each joint lies at (0, 1, 0) relative to its parent, so the tip is at (0, 2, 0) in the
        // world, the place expected for its effector at the end.
        root = Central::TAVOCentral::CreateNewJoint("Joint1", Vec3(0, 1, 0), "");
        tip = Central::TAVOCentral::CreateNewJoint("Joint2", Vec3(0, 1, 0), "");
        Graph().ConnectByName(scene, "Self", root, "Parent", true);
        Graph().ConnectByName(root, "Self", tip, "Parent", true);
        Graph().ConnectByName(root, "WorldTransform", tip, "ParentWorldTransform", true);
    }
    // Building the joints took no store point, so that work is still unrecorded. The refused
    // command records it, which is why the counter moves although no effector is made.
    const unsigned steps = Steps();
    Central().CreateEffector();
    EXPECT_TRUE(ShowedMessage(Orange("Select a joint to create an effector")));
    EXPECT_TRUE(Effectors().empty());
    EXPECT_EQ(Steps(), steps + 1) << "the store point is taken all the same";

    Select(tip);
    Central().CreateEffector();
    ASSERT_EQ(Effectors().size(), 1u);
    const std::string effector = Effectors().front();
    const std::vector<std::string> children = Graph().GetChildren(scene);
    EXPECT_NE(std::find(children.begin(), children.end(), effector), children.end())
        << "the tree and the renderables' walk reach it";
    // The root joint has no world matrix coming from a parent, so the effector gets no such link
    // either and its goal is used as it stands.
    EXPECT_TRUE(Graph().GetConnectedNodes(effector, "ParentWorldTransform", "WorldTransform").empty());
    EXPECT_TRUE(World(effector).GetTranslation().Equals(Vec3(0, 2, 0)));
}

TEST_F(PosingTest, PrioritiesStayWithinOneToNinetyNine)
{
    Import(BuildHumanoid());
    const std::string a = EffectorOn("LeftHand");
    const std::string b = EffectorOn("RightHand");
    const auto priority = [&](const std::string& uuid) { return Graph().GetSGNode(uuid)->ValueOf<int>("Priority"); };

    struct Case {
        int val;
        int expected;
        const char* message;
    };
    Select(a);
    // Values below the range are raised to 1, while 100 is refused with the hint to select
    // something. The rows build on one another: the 99 expected in the last row is the value the
    // row before it wrote.
    for (const Case& c : {Case{0, 1, "Priority Set to 1"}, Case{-5, 1, "Priority Set to 1"},
                          Case{99, 99, "Priority Set to 99"}, Case{100, 99, "Select an effector to set its priority"}}) {
        Central().setPriority(c.val);
        EXPECT_EQ(priority(a), c.expected) << c.val;
        EXPECT_EQ(Messages().back(), Orange(c.message)) << c.val;
    }

    // The steps read SelectedIn; 99 is the top.
    Select(b);
    // One selected effector stands at the top and the other has room: the first stays at 99, the
    // second goes from 5 to 6, and one success is enough for the gray line.
    Graph().GetSGNode(b)->SetValueOf("Priority", 5);
    Central().increasePriority();
    EXPECT_EQ(priority(a), 99);
    EXPECT_EQ(priority(b), 6);
    EXPECT_EQ(Messages().back(), Gray("Increased effector priority"));
    // Now the effector at 99 is the only one selected, so nothing can rise and the line turns
    // orange.
    Select(b, false);
    Central().increasePriority();
    EXPECT_EQ(Messages().back(), Orange("Cannot increased effector priority any more"));

    Select(a, false);
    Select(b);
    // The same at the lower end. The increase that follows lifts the value to 2, which gives the
    // next decrease something to do.
    Graph().GetSGNode(b)->SetValueOf("Priority", 1);
    Central().decreasePriority();
    EXPECT_EQ(priority(b), 1);
    EXPECT_EQ(Messages().back(), Orange("Cannot decrease effector priority any more"));
    Central().increasePriority();
    Central().decreasePriority();
    EXPECT_EQ(Messages().back(), Gray("Decreased effector priority"));

    Select(b, false);
    Central().increasePriority();
    EXPECT_EQ(Messages().back(), Orange("Select an effector to increase its priority"));
    Central().decreasePriority();
    EXPECT_EQ(Messages().back(), Orange("Select an effector to decrease its priority"));
}

TEST_F(PosingTest, TypeEnabledAndStickyEditTheSelectedEffectorsOnly)
{
    Import(BuildHumanoid());
    const std::string a = EffectorOn("LeftHand");
    const std::string b = EffectorOn("RightHand");
    SG::SGBaseNode* nodeA = Graph().GetSGNode(a);
    SG::SGBaseNode* nodeB = Graph().GetSGNode(b);

    // Leaves something to record, so a store point taken by a command that changes nothing still
    // shows in the counter.
    PendingEdit();
    unsigned steps = Steps();
    Central().setIKEffectorType("Both");
    EXPECT_EQ(Messages().back(), Orange("Select an effector to change its type"));
    EXPECT_EQ(Steps(), steps + 1) << "a store point even so";
    // False tells the caller that no selected effector was toggled.
    EXPECT_FALSE(Central().toggleIKEffectorEnabled());

    Select(a);
    // The text of the interface differs from the name of the value: "Rotate" stands for
    // Orientation.
    Central().setIKEffectorType("Rotate");
    EXPECT_EQ(nodeA->ValueOf<EffectorType>("EffectorType"), EffectorType::Orientation);
    EXPECT_EQ(nodeB->ValueOf<EffectorType>("EffectorType"), EffectorType::Both);
    EXPECT_EQ(Messages().back(), Gray("Effector(s) type changed to :  Rotate"));
    // A text that is not an effector type gets the same hint as an empty selection and leaves the
    // type alone.
    Central().setIKEffectorType("Up");
    EXPECT_EQ(nodeA->ValueOf<EffectorType>("EffectorType"), EffectorType::Orientation);
    EXPECT_EQ(Messages().back(), Orange("Select an effector to change its type"));

    // Each selected effector flips its own state.
    nodeB->SetValueOf("Enabled", false);
    Select(b);
    // The two start in opposite states, so a command that set one common value for both would fail
    // here.
    EXPECT_TRUE(Central().toggleIKEffectorEnabled());
    EXPECT_FALSE(nodeA->ValueOf<bool>("Enabled"));
    EXPECT_TRUE(nodeB->ValueOf<bool>("Enabled"));
    EXPECT_EQ(Messages().back(), Gray("Enabled toggeled for selected Effector(s)"));
    Central().toggleIKEffectorNonSticky();
    EXPECT_TRUE(nodeA->ValueOf<bool>("NonSticky"));
    EXPECT_TRUE(nodeB->ValueOf<bool>("NonSticky"));
    EXPECT_EQ(Messages().back(), Gray("Toggeled Effector(s) stickyness"));

    Central().setBothTempEffectors(true);
    EXPECT_TRUE(GlobalRenderer().GetBothTempEffectors());
    EXPECT_EQ(Messages().back(), Gray("IK : Gizmos lock Rotation or Translation"));
    // The setting lives in the renderer, which outlasts this test, so it is switched off again.
    Central().setBothTempEffectors(false);
    EXPECT_FALSE(GlobalRenderer().GetBothTempEffectors());
    EXPECT_EQ(Messages().back(), Gray("IK : Gizmos do not lock Rotation or Translation"));
}

TEST_F(PosingTest, WithAutoKeyNewEffectorsAreKeyedUnderTheCommandsLockAndARunningJobRefusesTheCommands)
{
    Import(BuildChain(3));
    // Must exist before the command runs so that it can record the keying call.
    HookRecorder hooks;
    // A global switch: it is reset right after the one command that needs it, so that the commands
    // below do not key.
    Central::AutoKey = true;
    SelectNamed({"j2"});
    Central().CreateEffector();
    Central::AutoKey = false;
    ASSERT_EQ(hooks.Names(), std::vector<std::string>{"CreateKeyForLocked"});
    EXPECT_EQ(hooks.Calls()[0].arguments, Effectors().front());
    EXPECT_TRUE(hooks.Calls()[0].sceneLocked) << "the keying must not wait for the lock the command holds";

    SelectNamed({"j1"});
    // A known value, so that a level written despite the running job would be seen.
    SetLevel("j1", "RecruitmentLevel", 0);
    // The job has to be running during all three commands. It is released before the results are
    // read, and the one effector counted then is the one made above.
    StartBlockingJob();
    Central().CreateEffector();
    Central().RecUpto(true);
    Central().SetJointAnatomicalType(1);
    ReleaseBlockingJob();
    Central().WaitForJob();
    EXPECT_EQ(Effectors().size(), 1u);
    EXPECT_EQ(Level("j1", "RecruitmentLevel"), 0);
    // Type 1 would have made the joint SixDOF, so the old value shows that the command did
    // nothing.
    EXPECT_EQ(Node("j1")->ValueOf<Skeleton::AnatomicalType>("AnatomicalType"), Skeleton::AnatomicalType::BallAndSocket);
    EXPECT_TRUE(ShowedMessage(Central::TAVOCentral::BusyMessage));
}

// ---- Solver settings ----

TEST_F(PosingTest, SolverSettingsWriteTheNamedHandlerAndAlwaysTakeAStorePoint)
{
    Central();
    const QString handler = QString::fromStdString(Graph().GetDefaultIKHandler());
    SG::SGBaseNode* node = Graph().GetSGNode(handler.toStdString());
    const auto solver = [&] { return node->ValueOf<IKSolverType>("IKSolverType"); };

    struct Case {
        const char* text;
        IKSolverType expected;
        std::vector<std::string> messages; // the lines this call adds
    };
    // The tests run without OpenCL: the choice is kept and the fallback said.
    const Case cases[] = {
        {"Seqential", IKSolverType::Sequential, {Gray("IKSolver set to Sequential")}},
        {"Sequential", IKSolverType::Sequential, {}},
        {"MultiCore", IKSolverType::MultiCore, {Gray("IKSolver set to MultiCore")}},
        {"OpenCL", IKSolverType::OpenCL,
         {Gray("IKSolver set to OpenCL"), Orange("OpenCL is not available: the MultiCore solver is used instead")}},
    };
    // The rows run in order on one handler. "Seqential" is the text the command accepts;
    // "Sequential" adds neither a line nor a step, and the solver it expects is the one left by
    // the first row.
    for (const Case& c : cases) {
        const size_t lines = Messages().size();
        const unsigned steps = Steps();
        Central().setIKSolverType(c.text, handler);
        EXPECT_EQ(solver(), c.expected) << c.text;
        const std::vector<std::string> shown = Messages();
        // Compares all lines added by the call and not just the last, because OpenCL produces two:
        // the choice and the fallback.
        EXPECT_EQ(std::vector<std::string>(shown.begin() + lines, shown.end()), c.messages) << c.text;
        EXPECT_EQ(Steps(), steps + (c.messages.empty() ? 0 : 1)) << c.text;
    }

    const size_t lines = Messages().size();
    // The motion editing solver does not take this text, and the second call names no existing
    // node. Neither adds a line.
    Central().setPFIKSolverType("Seqential", handler);
    Central().setIKSolverType("MultiCore", "no such node");
    EXPECT_EQ(Messages().size(), lines);
    Central().setPFIKSolverType("MultiCore", handler);
    EXPECT_EQ(node->ValueOf<IKSolverType>("PFIKSolverType"), IKSolverType::MultiCore);
    EXPECT_EQ(Messages().back(), Gray("MotionEditing IKSolver set to MultiCore"));

    Central().setMaxIKIterations(25, handler);
    EXPECT_EQ(node->ValueOf<int>("MaxIterations"), 25);
    EXPECT_EQ(Messages().back(), Gray("IKSolver max iteration set to : 25"));
    Central().setMaxIKIterations(-3, handler);
    // The line repeats the number as it was given, negative or not.
    EXPECT_EQ(Messages().back(), Gray("IKSolver max iteration set to : -3"));

    // Created before the two calls so that it catches one signal from each; the first argument of
    // each is compared below.
    QSignalSpy gui(&Graph(), &SG::SceneGraph::UpdateGUISignal);
    Central().setUseRefPos(true, handler);
    EXPECT_TRUE(node->ValueOf<bool>("UseRefPos"));
    EXPECT_EQ(Messages().back(), Gray("IKSolver will use Preferred posture"));
    Central().setUseRefPos(false, handler);
    EXPECT_EQ(Messages().back(), Gray("IKSolver will NOT use Preferred posture"));
    ASSERT_EQ(gui.size(), 2);
    EXPECT_TRUE(gui[0][0].toBool()) << "true only refreshes the panels";
    EXPECT_FALSE(gui[1][0].toBool());

    // An unknown text or node changes nothing, yet the edit left pending goes into a store point.
    PendingEdit();
    // The two calls are counted from the same start: one step after the first, two after the
    // second, each recording its own pending edit.
    unsigned steps = Steps();
    Central().setPFIKSolverType("Seqential", handler);
    EXPECT_EQ(Steps(), steps + 1);
    PendingEdit();
    Central().setMaxIKIterations(30, "no such node");
    EXPECT_EQ(Steps(), steps + 2);

    // With an edit pending, an unchanged counter means that no store point was taken, and not
    // merely that there was nothing to record.
    PendingEdit();
    steps = Steps();
    const size_t before = Messages().size();
    Central().setUseStartPos(true);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Messages().size(), before);
}

// ---- Participation and pinning ----

TEST_F(PosingTest, UpToTheRootOrTheSplitAndDownToTheLeafOrTheSplitFollowTheSkeletonsShape)
{
    Import(BuildHumanoid());
    struct Case {
        const char* joint;
        bool command; // false: RecUpto, true: PinUpto
        // True stops at a split of the skeleton, false goes on to the root or the leaf.
        bool mode;
        int expected;
        const char* message;
    };
    constexpr int Kept = 7; // set before the command: a case that leaves the level shows it
    const Case cases[] = {
        {"LeftHand", false, true, 3, "Participated up to split parent node"},
        {"LeftHand", false, false, 5, "Participated up to root node"},
        {"LeftFinger1_1", false, true, 0, "Participated up to split parent node"},
        {"LeftFinger1_3", false, true, 2, "Participated up to split parent node"},
        {"Hips", false, true, 0, "Participated up to split parent node"},
        {"Hips", false, false, -1, "Participated up to root node"},
        {"LeftToe", false, true, 3, "Participated up to split parent node"},
        {"Hips", true, false, 9, "Pinned down to leaf node"},
        {"LeftHand", true, false, 3, "Pinned down to leaf node"},
        {"Hips", true, true, 2, "Pinned down to next split"},
        {"LeftClavicle", true, true, 3, "Pinned down to next split"},
        {"LeftThigh", true, true, Kept, "Pinned down to next split"},
        {"LeftFinger2_3", true, false, Kept, "Pinned down to leaf node"},
    };
    // For the left hand the split is 3 levels up and the root 5. LeftThigh and LeftFinger2_3 keep
    // their 7, yet the gray success line is still shown. Hips up to the root gives -1, which Level
    // returns as a negative number.
    for (const Case& c : cases) {
        const char* attribute = c.command ? "PinningRecruitmentLevel" : "RecruitmentLevel";
        DeselectAll();
        SetLevel(c.joint, attribute, Kept);
        SelectNamed({c.joint});
        if (c.command)
            Central().PinUpto(c.mode);
        else
            Central().RecUpto(c.mode);
        EXPECT_EQ(Level(c.joint, attribute), c.expected) << c.joint << " " << c.command << c.mode;
        EXPECT_EQ(Messages().back(), Gray(c.message)) << c.joint;
    }

    // Through a selected effector, and without any selection.
    const std::string effector = EffectorOn("RightHand");
    // The joint itself is not selected: the effector stands for it. The right hand gets 3, as the
    // left hand did in the table.
    Select(effector);
    Central().RecUpto(true);
    EXPECT_EQ(Level("RightHand", "RecruitmentLevel"), 3);
    DeselectAll();
    Central().RecUpto(true);
    EXPECT_EQ(Messages().back(), Orange("Select a joint or effector to update its participation"));
    Central().PinUpto(true);
    EXPECT_EQ(Messages().back(), Orange("Select a joint or effector to update its pinning"));
}

TEST_F(PosingTest, TheImportGivesEachJointTheLevelParticipationUpToTheSplitGives)
{
    Import(BuildHumanoid());
    // Filled before the command runs, since RecUpto overwrites the same attribute that is
    // compared.
    std::map<std::string, int> imported;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // The name says that the caller must already hold the scene mutex, hence the lock in this
        // block.
        Central().SetRecruitmentLevelsLocked();
    }
    std::vector<std::string> joints;
    for (const std::string& uuid : Graph().GetUUIDsOfType(ToInt(NodeType::Joint))) {
        SG::SGBaseNode* joint = Graph().GetSGNode(uuid);
        // A joint of this type is neither selected nor compared, because its level does not follow
        // the rule tested here.
        if (joint->ValueOf<Skeleton::AnatomicalType>("AnatomicalType") == Skeleton::AnatomicalType::SixDOF)
            continue; // the root under the transform keeps its own
        joints.push_back(uuid);
        imported[uuid] = static_cast<int>(joint->ValueOf<unsigned>("RecruitmentLevel"));
        Select(uuid);
    }
    // Guards the comparison: if the loop skipped joints or found none, the checks below would pass
    // without testing anything.
    ASSERT_EQ(joints.size(), 49u);
    Central().RecUpto(true);
    for (const std::string& uuid : joints)
        EXPECT_EQ(static_cast<int>(Graph().GetSGNode(uuid)->ValueOf<unsigned>("RecruitmentLevel")), imported[uuid])
            << Graph().GetSGNode(uuid)->GetObject()->GetName();
    // A fixed value as an anchor, since the two calculations could otherwise agree on the same
    // wrong result.
    EXPECT_EQ(imported[NodeNamed("LeftHand")], 3);
}

TEST_F(PosingTest, StepsStayWithinTheSkeletonAndAJointSelectedWithItsEffectorStepsTwice)
{
    // j0 (below the transform) -> j1 -> j2 -> j3 -> j4: j4 has four joint ancestors, j0 none.
    Import(BuildChain(5));
    struct Step {
        const char* joint;
        const char* attribute;
        int before;
        // A pointer to the command, so that one loop can run all four of them.
        void (Central::TAVOCentral::*command)();
        int after;
    };
    using C = Central::TAVOCentral;
    const Step steps[] = {
        {"j4", "RecruitmentLevel", 2, &C::IncreaseRecuitment, 3},
        {"j4", "RecruitmentLevel", 3, &C::IncreaseRecuitment, 4},
        {"j4", "RecruitmentLevel", 4, &C::IncreaseRecuitment, 4},
        {"j4", "RecruitmentLevel", -1, &C::IncreaseRecuitment, 0},
        {"j0", "RecruitmentLevel", 0, &C::IncreaseRecuitment, 0},
        {"j4", "RecruitmentLevel", 0, &C::DecreaseRecuitment, 0},
        {"j4", "RecruitmentLevel", -1, &C::DecreaseRecuitment, -2},
        {"j1", "PinningRecruitmentLevel", 2, &C::IncreasePinnedRecuitment, 3},
        {"j1", "PinningRecruitmentLevel", 3, &C::IncreasePinnedRecuitment, 3},
        {"j4", "PinningRecruitmentLevel", 0, &C::IncreasePinnedRecuitment, 0},
        {"j1", "PinningRecruitmentLevel", 0, &C::DecreasePinnedRecuitment, 0},
        {"j1", "PinningRecruitmentLevel", 2, &C::DecreasePinnedRecuitment, 1},
    };
    // Raising participation stops at the number of joint ancestors, 4 for j4 and 0 for j0; raising
    // pinning stops at the joints below, 3 for j1 and 0 for j4. Lowering stops at 0, but a level
    // that is already negative goes further down, from -1 to -2.
    for (const Step& s : steps) {
        DeselectAll();
        SetLevel(s.joint, s.attribute, s.before);
        SelectNamed({s.joint});
        (Central().*s.command)();
        EXPECT_EQ(Level(s.joint, s.attribute), s.after) << s.joint << " " << s.attribute << " from " << s.before;
    }
    // The line left by the last row of the table.
    EXPECT_EQ(Messages().back(), Gray("Decreased pinning"));

    const std::string effector = EffectorOn("j3");
    // Both the joint and its effector lead to j3, so one command steps it twice, from 0 to 2. With
    // three ancestors above j3, the limit does not interfere.
    SetLevel("j3", "RecruitmentLevel", 0);
    SelectNamed({"j3"});
    Select(effector);
    Central().IncreaseRecuitment();
    EXPECT_EQ(Level("j3", "RecruitmentLevel"), 2);
    EXPECT_EQ(Messages().back(), Gray("Increased participation"));

    DeselectAll();
    Central().IncreasePinnedRecuitment();
    EXPECT_EQ(Messages().back(), Orange("Select a joint or effector to update its pinning"));
    Central().DecreaseRecuitment();
    EXPECT_EQ(Messages().back(), Orange("Select a joint or effector to update its participation"));
}

TEST_F(PosingTest, TypedLevelsActOnTheSelectedJointOrEffectorAndANegativeLevelSurvivesTheFile)
{
    Import(BuildChain(5));
    struct Case {
        const char* joint;
        bool pinning;
        int val;
        int expected;
    };
    constexpr int Kept = 1;
    const Case cases[] = {
        {"j4", false, 10, Kept}, {"j4", false, 4, 4}, {"j4", false, 0, 0}, {"j4", false, -1, -1},
        {"j1", true, 5, 3},      {"j1", true, 2, 2},  {"j1", true, 0, 0},  {"j4", true, 2, Kept},
    };
    // The two kinds treat a value beyond the limit differently. Participation 10 on j4, with four
    // ancestors, is dropped and the level stays 1; pinning 5 on j1, with three joints below, is
    // cut to 3. Pinning on j4, with nothing below, leaves the 1 as well. Participation accepts -1.
    for (const Case& c : cases) {
        const char* attribute = c.pinning ? "PinningRecruitmentLevel" : "RecruitmentLevel";
        DeselectAll();
        SetLevel(c.joint, attribute, Kept);
        SelectNamed({c.joint});
        const size_t lines = Messages().size();
        if (c.pinning)
            Central().PinToVal(c.val, QString::fromStdString(NodeNamed(c.joint)));
        else
            Central().RecToVal(c.val, QString::fromStdString(NodeNamed(c.joint)));
        EXPECT_EQ(Level(c.joint, attribute), c.expected) << c.joint << " " << c.pinning << " " << c.val;
        EXPECT_EQ(Messages().size(), lines) << "no message";
    }

    // An unselected joint is left; a selected effector stands for its joint.
    DeselectAll();
    // The UUID alone is not enough: with nothing selected, the named joint keeps its level of 0.
    Central().RecToVal(2, QString::fromStdString(NodeNamed("j3")));
    EXPECT_EQ(Level("j3", "RecruitmentLevel"), 0);
    const std::string effector = EffectorOn("j3");
    Select(effector);
    // Here the UUID is that of the effector, and the level is written to the joint it belongs to.
    Central().RecToVal(2, QString::fromStdString(effector));
    EXPECT_EQ(Level("j3", "RecruitmentLevel"), 2);

    // -1 was stored on j4 above: it is saved and read back as -1.
    ASSERT_EQ(Level("j4", "RecruitmentLevel"), -1);
    // The scene is emptied between saving and loading, so the level read at the end can only come
    // from the file. The joint is found by name again after loading.
    const QString path = TempPath("levels.pwz");
    SaveAs(path);
    SG::SceneGraph::NewScene();
    ASSERT_TRUE(Graph().LoadFromFile(path.toStdString()));
    EXPECT_EQ(Level("j4", "RecruitmentLevel"), -1);
}

TEST_F(PosingTest, PinningModeGoesToTheNamedJointOrToEverySelectedTarget)
{
    Import(BuildChain(5));
    const std::string effector = EffectorOn("j3");
    const auto mode = [&](const char* name) { return Node(name)->ValueOf<EffectorType>("PinningMode"); };
    SelectNamed({"j1", "j2"});
    // Adds j3 to the targets through its effector, while j4 stays out and serves as the control.
    Select(effector);

    Central().setPinningMode("Rot", "*");
    for (const char* joint : {"j1", "j2", "j3"})
        EXPECT_EQ(mode(joint), EffectorType::Orientation) << joint;
    EXPECT_EQ(mode("j4"), EffectorType::Both);
    const std::vector<std::string> lines = Messages();
    // Three joints changed, but the command speaks once and not per joint.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Gray("Canged pinning mode to : Rotate")), 1);

    const size_t count = Messages().size();
    // An unknown mode is passed over without a line, yet a store point is taken; the pending edit
    // makes it visible in the counter.
    PendingEdit();
    const unsigned steps = Steps();
    Central().setPinningMode("Up", "*");
    EXPECT_EQ(mode("j1"), EffectorType::Orientation);
    EXPECT_EQ(Messages().size(), count);
    EXPECT_EQ(Steps(), steps + 1);

    // A UUID in place of the star addresses that joint directly, so it needs no selection.
    Central().setPinningMode("Trans", QString::fromStdString(NodeNamed("j4"))); // not selected
    EXPECT_EQ(mode("j4"), EffectorType::Translation);
    EXPECT_EQ(Messages().back(), Gray("Canged pinning mode to : Translate"));
    Central().setPinningMode("None", "");
    EXPECT_EQ(Messages().back(), Orange("Select a Joint to set its pinning mode"));
}

// ---- Creation and gizmo modes ----

TEST_F(PosingTest, CreationModesDeselectTheirKindWhenSwitchedOffAndGiveBackOnlyTheirOwnCursor)
{
    Import(BuildChain(3));
    // Gives the cursor stack its bottom entry, "Pointer", which has to be the only one left
    // whenever all modes are off.
    Central::PushInitialCursor();
    const std::string character = NodeNamed("Character");
    SelectNamed({"j0", "j2"});
    Select(character);

    // A right press switches both modes off: with neither on, the cursor stack stays.
    Central().SetCreateJoints(false);
    Central().SetCreateTrans(false);
    // Switching off a mode that was not on must not pop an entry, or the initial cursor would be
    // lost.
    EXPECT_EQ(Central::GlobalCursorStack().size(), 1u);
    EXPECT_FALSE(Node("j0")->ValueOf<bool>("SelectedOut")) << "joints selected before are deselected too";
    EXPECT_FALSE(Node("j2")->ValueOf<bool>("SelectedOut"));
    EXPECT_FALSE(Graph().GetSGNode(character)->ValueOf<bool>("SelectedOut"));

    Central().SetCreateJoints(true);
    EXPECT_TRUE(Central().getJointCreatingMode());
    EXPECT_EQ(Central::GlobalCursorStack().back(), "Cross");
    Central().SetCreateJoints(false);
    // The joint mode has already taken back its "Cross", so this second call, for a mode that was
    // never on, must leave the stack alone.
    Central().SetCreateTrans(false);
    EXPECT_FALSE(Central().getJointCreatingMode());
    EXPECT_EQ(Central::GlobalCursorStack(), std::deque<std::string>{"Pointer"});

    // The same rule for the weight mode: off without on changes nothing, and on followed by off
    // ends with the initial cursor.
    Central().setControlInWeightMode(false);
    EXPECT_EQ(Central::GlobalCursorStack().size(), 1u);
    Central().setControlInWeightMode(true);
    Central().setControlInWeightMode(false);
    EXPECT_EQ(Central::GlobalCursorStack(), std::deque<std::string>{"Pointer"});

    Central().SetSkelNewScene(true);
    EXPECT_TRUE(Central().GetSkelNewScene());
    EXPECT_EQ(Messages().back(), Gray("Creating a new scene per new skeleton"));
    Central().SetSkelNewScene(false);
    EXPECT_EQ(Messages().back(), Gray("Not creating new scene per new skeleton"));
    Central().setControlInCreateJoints(true);
    EXPECT_TRUE(GlobalRenderer().GetControlInCreateJoints());
    Central().setControlInCreateJoints(false);
}

TEST_F(PosingTest, TheJointTypeGoesToSelectedJointsAndTheRotateFKAxisCycles)
{
    Import(BuildChain(3));
    // The transform is selected along with the joints to show that the command passes over it and
    // still succeeds.
    SelectNamed({"j1", "j2", "Character"});
    const auto type = [&](const char* name) { return Node(name)->ValueOf<Skeleton::AnatomicalType>("AnatomicalType"); };
    const size_t lines = Messages().size();
    Central().SetJointAnatomicalType(1);
    EXPECT_EQ(type("j1"), Skeleton::AnatomicalType::SixDOF);
    EXPECT_EQ(type("j2"), Skeleton::AnatomicalType::SixDOF);
    // Two joints changed, one line added.
    EXPECT_EQ(Messages().size(), lines + 1);
    EXPECT_EQ(Messages().back(), Gray("Joint(s) set to 6 Degrees of Freedom"));
    EXPECT_TRUE(GlobalRenderer().IsRefPosChangePending());
    Central().SetJointAnatomicalType(0);
    EXPECT_EQ(type("j1"), Skeleton::AnatomicalType::BallAndSocket);
    EXPECT_EQ(Messages().back(), Gray("Joint(s) set to 3 Degrees of Freedom"));
    // A number without a joint type changes nothing and gives the same hint as an empty selection.
    Central().SetJointAnatomicalType(5);
    EXPECT_EQ(type("j1"), Skeleton::AnatomicalType::BallAndSocket);
    EXPECT_EQ(Messages().back(), Orange("Select joint(s) to change its type"));
    DeselectAll();
    Central().SetJointAnatomicalType(1);
    EXPECT_EQ(Messages().back(), Orange("Select joint(s) to change its type"));

    Central().setRotateFKMode(true);
    EXPECT_TRUE(Central().getRotateFKMode());
    Central().setRotateFKMode(false);
    EXPECT_FALSE(Central().getRotateFKMode());
    // Steps on until no axis is set, so that the sequence below begins at a known place. It ends
    // because the cycle returns to the zero vector.
    while (!GlobalRenderer().GetFKRotationAxis().Equals(Vec3()))
        Central().rotateFKModeNext(); // another test may have left it turned
    std::vector<Vec3> axes;
    // Four steps make one full round: X, Y, Z and then no axis, which also leaves the renderer as
    // the loop above found it.
    for (int i = 0; i < 4; ++i) {
        Central().rotateFKModeNext();
        axes.push_back(GlobalRenderer().GetFKRotationAxis());
    }
    const std::vector<Vec3> expected = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(axes[i].Equals(expected[i])) << i;

    Central().setIKFKGizmoMode(true);
    EXPECT_TRUE(GlobalRenderer().GetIKFKGizmoMode());
    Central().setIKFKGizmoMode(false);
    EXPECT_FALSE(GlobalRenderer().GetIKFKGizmoMode());
}

// The posing pages and keys call these by name: each must be an invokable of the real controller.
TEST(PosingCommandNames, EveryCommandThePosingPagesCallIsAnInvokableOfTheController)
{
    // The static meta object is enough, so this test needs neither a controller nor the fixture.
    const QMetaObject& meta = Central::TAVOCentral::staticMetaObject;
    std::set<std::string> invokables;
    // Starting at the offset leaves out methods inherited from the base class, so a name must be
    // declared by the controller itself. Signals and slots are collected too, and overloads fall
    // together in the set.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        invokables.insert(meta.method(i).name().toStdString());
    // The names are compared letter by letter, in the spelling the callers use. Calls by name are
    // resolved at run time, so a renamed command would not be noticed when compiling; it fails
    // here with its name.
    for (const char* name :
         {"CreateEffector", "setIKEffectorType", "setPriority", "increasePriority", "decreasePriority",
          "toggleIKEffectorEnabled", "toggleIKEffectorNonSticky", "setBothTempEffectors", "setIKSolverType",
          "setPFIKSolverType", "setMaxIKIterations", "setUseRefPos", "setUseStartPos", "SetOpenCLDevice",
          "IncreaseRecuitment", "DecreaseRecuitment", "IncreasePinnedRecuitment", "DecreasePinnedRecuitment",
          "RecToVal", "PinToVal", "setPinningMode", "RecUpto", "PinUpto", "SetCreateJoints", "SetCreateTrans",
          "getJointCreatingMode", "getTransformCreatingMode", "SetSkelNewScene", "GetSkelNewScene",
          "setControlInWeightMode", "setControlInCreateJoints", "SetJointAnatomicalType", "setIKFKGizmoMode",
          "setRotateFKMode", "getRotateFKMode", "rotateFKModeNext"})
        EXPECT_EQ(invokables.count(name), 1u) << name;
}

} // namespace
} // namespace TAVO::Testing
