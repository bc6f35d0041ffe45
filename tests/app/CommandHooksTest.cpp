// The controller's calls into the subsystems behind its command hooks (key editor, keying, rest poses,
// retargeter): each command calls its hook at the right step, with the right arguments and with the
// scene mutex held or not as the hook's name says. Also the weight-painting checks of selection.
#include "CentralFixture.h"
#include "HookRecorder.h"

#include "app/central/Cursors.h"
#include "app/central/KeyCommands.h"
#include "app/central/KeyEditorModel.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/RefPostures.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <functional>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Application::GlobalRenderer;

constexpr const char* Deleted = "<br><span style='color:gray'>Deleted selected object(s)</span>";
constexpr const char* NothingDeleted = "<br><span style='color:orange'>Select deleteable object(s) to delete</span>";

class CommandHooksTest : public CentralTest {
protected:
    void TearDown() override
    {
        Central::AutoKey = false;
        GlobalRenderer().SetWeightPaintMode(false);
        GlobalRenderer().SetControlInWeightMode(false);
        CentralTest::TearDown();
    }
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    std::string Create(NodeType type, const std::string& name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().CreateNode(ToInt(type), name, true);
    }
    void Select(const std::vector<std::string>& uuids)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(Graph().GetDefaultAllSettingsNode()).SetValueOf("SelectionQueue", uuids);
    }
    std::string CurveWithASelectedKey()
    {
        Math::CPs<double> keys;
        keys.cps.resize(2);
        keys.cps[1].knot = 10.0;
        keys.cps[1].selected = true;
        const std::string curve = Create(NodeType::InterpBezierAC, "Curve");
        std::scoped_lock lock(GlobalSceneMutex);
        Node(curve).SetValueOf("ControlPoints", keys);
        return curve;
    }
    // Two keys on the spline, the second selected or not.
    void SetSplineKeys(const std::string& spline, bool secondSelected)
    {
        Math::CPs<Math::Vec3> keys;
        keys.cps.resize(2);
        keys.cps[1].knot = 1.0;
        keys.cps[1].selected = secondSelected;
        std::scoped_lock lock(GlobalSceneMutex);
        Node(spline).SetValueOf("ControlPoints", keys);
    }
    // Every call was made with the scene mutex held (or not), on the GUI thread.
    static void ExpectLocking(const HookRecorder& hooks, bool locked)
    {
        for (const HookCall& call : hooks.Calls()) {
            EXPECT_EQ(call.sceneLocked, locked) << call.name;
            EXPECT_TRUE(call.guiThread) << call.name;
        }
    }
};

// Copying keys clears the key editor's selection afterwards; a cut deletes the selected keys first.
// Copying a joint alone leaves the key editor alone.
TEST_F(CommandHooksTest, CopyOfKeysClearsTheKeySelectionAndACutDeletesTheKeysFirst)
{
    struct Case {
        bool cut;
        bool curve;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, true, {"ClearKeySelection"}},
        {true, true, {"DeleteSelectedKeys", "ClearKeySelection"}},
        {true, false, {}},
    };
    Central();
    const std::string curve = CurveWithASelectedKey();
    const std::string joint = Central::TAVOCentral::CreateNewJoint("J", Math::Vec3(0, 0, 0), "");
    for (const Case& c : cases) {
        HookRecorder hooks;
        Select({c.curve ? curve : joint});
        EXPECT_EQ(Central().Copy(c.cut), c.curve) << c.cut << c.curve;
        EXPECT_EQ(hooks.Names(), c.calls) << c.cut << c.curve;
        ExpectLocking(hooks, true);
    }
}

// Every way of clearing the selection clears the key editor's too, under the scene mutex; a pick of
// nothing does it inside the frame, which already holds the mutex.
TEST_F(CommandHooksTest, EveryWayOfClearingTheSelectionClearsTheKeySelection)
{
    const std::pair<const char*, std::function<void(Central::TAVOCentral&)>> ways[] = {
        {"clearSelections", [](Central::TAVOCentral& c) { c.clearSelections(); }},
        {"clearCPsSelection", [](Central::TAVOCentral& c) { c.clearCPsSelection(); }},
        {"newScene", [](Central::TAVOCentral& c) { c.newScene(); }},
        {"picked nothing",
         [](Central::TAVOCentral&) {
             std::scoped_lock frame(GlobalSceneMutex);
             emit GlobalRenderer().pickedNothing();
         }},
    };
    Central();
    for (const auto& [name, clear] : ways) {
        HookRecorder hooks;
        clear(Central());
        EXPECT_EQ(hooks.Names(), std::vector<std::string>{"ClearKeySelection"}) << name;
        ExpectLocking(hooks, true);
    }
}

// While weight painting a click never adds to the selection, and a box selects only with Ctrl held.
TEST_F(CommandHooksTest, WeightPaintingKeepsClicksAndBoxesFromSelecting)
{
    struct Case {
        bool painting;
        bool control;
        bool multipleTaken;
        bool boxTaken;
    };
    const Case cases[] = {
        {false, false, true, true},
        {true, false, false, false},
        {true, true, false, true},
    };
    Central();
    float corner = 1.0f;
    for (const Case& c : cases) {
        GlobalRenderer().SetWeightPaintMode(c.painting);
        GlobalRenderer().SetControlInWeightMode(c.control);
        const std::size_t cursors = Central::GlobalCursorStack().size();
        Central().setMultipleSelection(true);
        EXPECT_EQ(GlobalRenderer().GetMultipleSelection(), c.multipleTaken) << c.painting << c.control;
        EXPECT_EQ(Central::GlobalCursorStack().size(), cursors + (c.multipleTaken ? 1 : 0)) << c.painting << c.control;
        if (c.multipleTaken)
            Central().setMultipleSelection(false);
        corner += 1.0f;
        Central().SetPickBox(corner, corner, corner + 1, corner + 1);
        EXPECT_EQ(GlobalRenderer().GetPickBox()[0] == corner, c.boxTaken) << c.painting << c.control;
    }
}

TEST_F(CommandHooksTest, AutoKeyTogglesAndSaysSo)
{
    Central().toggleAutoKey();
    EXPECT_TRUE(Central::AutoKey);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>AutoKey enabled</span>");
    Central().toggleAutoKey();
    EXPECT_FALSE(Central::AutoKey);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>AutoKey disabled</span>");
}

// With auto-key on, a left release keys the selection first: the renderer still sees the button down
// and the scene mutex is free (keying takes it itself). Off, or during a job, nothing is keyed.
TEST_F(CommandHooksTest, AutoKeyKeysTheSelectionBeforeTheReleaseReachesTheRenderer)
{
    Central();
    HookRecorder hooks;
    std::vector<bool> buttonDownAtKey;
    Central::CommandHooks::CreateKeyForSelected.Register([&] {
        hooks.Record("CreateKeyForSelected");
        buttonDownAtKey.push_back(GlobalRenderer().IsMouseLeftPressed());
    });
    for (const bool autoKey : {false, true}) {
        Central::AutoKey = autoKey;
        Central().setMouseLeftPressed();
        Central().setMouseLeftReleased();
    }
    EXPECT_EQ(hooks.Names(), std::vector<std::string>{"CreateKeyForSelected"});
    EXPECT_EQ(buttonDownAtKey, std::vector<bool>{true});
    ExpectLocking(hooks, false);

    hooks.Reset();
    StartBlockingJob();
    Central().setMouseLeftReleased();
    ReleaseBlockingJob();
    EXPECT_TRUE(hooks.Names().empty());
}

// After a sketch the joints the sketch solver moved are keyed, when auto-key is on.
TEST_F(CommandHooksTest, AutoKeyAfterASketchKeysTheJointsTheSolverMoved)
{
    Central();
    const std::vector<std::string> moved = {"A-JOINT", "B-JOINT"};
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(Graph().GetDefaultSketchSolver())
            .GetAttributeAs<std::vector<std::string>>("MovedSGJoints")
            ->SetValue(moved);
    }
    HookRecorder hooks;
    for (const bool autoKey : {false, true}) {
        Central::AutoKey = autoKey;
        emit GlobalRenderer().FinishedSketching();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(hooks.Names(), std::vector<std::string>{"CreateKeyFor"});
    EXPECT_EQ(hooks.Calls()[0].arguments, "A-JOINT,B-JOINT");
    ExpectLocking(hooks, false);
}

// Opening a scene saved without rest poses records the loaded pose as its rest pose; one saved with
// them keeps them.
TEST_F(CommandHooksTest, OpeningASceneWithoutRestPosesRecordsThem)
{
    for (const bool withRestPoses : {false, true}) {
        Central().newScene();
        if (withRestPoses) {
            IKSolver::RefPostures rest;
            rest.namedPostures.push_back({"Skeleton", {}, {}, {}});
            std::scoped_lock lock(GlobalSceneMutex);
            Node(Graph().GetDefaultAllSettingsNode()).SetValueOf("RestPostures", rest);
        }
        const QString path = TempPath(withRestPoses ? "with.pwz" : "without.pwz");
        SaveAs(path);
        HookRecorder hooks;
        Central().openFile(path);
        EXPECT_EQ(hooks.Names(), withRestPoses ? std::vector<std::string>{}
                                               : std::vector<std::string>{"SaveMissingRestPoses"})
            << withRestPoses;
        ExpectLocking(hooks, true);
    }
}

// A joint found without a bind pose is first put back into its rest pose, then bound there; when
// every joint has one nothing is reset.
TEST_F(CommandHooksTest, AJointWithoutABindPoseIsResetToItsRestPoseBeforeItIsBound)
{
    Central();
    const std::string joint = Central::TAVOCentral::CreateNewJoint("J", Math::Vec3(1, 2, 3), "");
    HookRecorder hooks;
    std::vector<bool> unboundAtReset;
    Central::CommandHooks::ResetRestPosesLocked.Register([&] {
        hooks.Record("ResetRestPoses");
        unboundAtReset.push_back(Node(joint).ValueOf<Math::Mat4x4>("BindPoseMat").m[0] == 0.0);
    });
    for (const bool bound : {true, false}) {
        std::scoped_lock lock(GlobalSceneMutex);
        Math::Mat4x4 zero;
        std::fill(std::begin(zero.m), std::end(zero.m), 0.0);
        Node(joint).SetValueOf("BindPoseMat", bound ? Node(joint).ValueOf<Math::Mat4x4>("WorldTransform") : zero);
        Central().RepairBindPosesLocked();
    }
    EXPECT_EQ(hooks.Names(), std::vector<std::string>{"ResetRestPoses"});
    EXPECT_EQ(unboundAtReset, std::vector<bool>{true});
    ExpectLocking(hooks, true);
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_NE(Node(joint).ValueOf<Math::Mat4x4>("BindPoseMat").m[0], 0.0);
}

// Every retargeter (the default scene's and one more) drops its flagged mappings under the scene
// mutex; a removal counts as a deletion.
TEST_F(CommandHooksTest, DeleteAsksEveryRetargeterToDropItsFlaggedMappings)
{
    Central();
    Create(NodeType::Retargeter, "Retargeter");
    const std::vector<std::string> retargeters = Graph().GetUUIDsOfType(ToInt(NodeType::Retargeter));
    ASSERT_EQ(retargeters.size(), 2u);
    for (const bool removed : {false, true}) {
        HookRecorder hooks;
        hooks.mappingsRemoved = removed;
        Central().DeleteObject();
        std::vector<std::string> asked;
        for (const HookCall& call : hooks.Calls())
            asked.push_back(call.name + " " + call.arguments);
        EXPECT_EQ(asked, (std::vector<std::string>{"RemoveFlaggedMappings " + retargeters[0],
                                                   "RemoveFlaggedMappings " + retargeters[1]}));
        ExpectLocking(hooks, true);
        EXPECT_EQ(Messages().back(), removed ? Deleted : NothingDeleted);
    }
}

// Dropping selected spline keys has the trajectory-driven keys rewritten, under the scene mutex.
TEST_F(CommandHooksTest, DroppedSplineKeysHaveTheTrajectoryDrivenKeysRewritten)
{
    Central();
    const std::string spline = Create(NodeType::SketchSpline, "Spline");
    for (const bool keySelected : {false, true}) {
        SetSplineKeys(spline, keySelected);
        HookRecorder hooks;
        Central().DeleteObject();
        const std::vector<std::string> names = hooks.Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "ModifyKeysForPFIK"), keySelected ? 1 : 0) << keySelected;
        ExpectLocking(hooks, true);
    }
}

// Until their subsystems register them the hooks are empty, and every command that calls one still
// does its own part: the copy fills the clipboard, the release reaches the renderer, the bind poses are
// repaired, a delete drops the selected spline key and says nothing was deleted otherwise.
TEST_F(CommandHooksTest, WithEmptyHooksEveryCommandStillDoesItsOwnPart)
{
    namespace H = Central::CommandHooks;
    // Keying and the key editor are registered at start-up; this test runs without them and puts
    // them back after.
    H::CreateKeyForSelected.Clear();
    H::CreateKeyFor.Clear();
    H::CreateKeyForLocked.Clear();
    H::ModifyKeysForPFIKLocked.Clear();
    H::RemoveFlaggedMappingsLocked.Clear();
    H::DeleteSelectedKeysLocked.Clear();
    H::ClearKeySelectionLocked.Clear();
    H::SetKeyInterpolation.Clear();
    H::SaveMissingRestPosesLocked.Clear();
    H::ResetRestPosesLocked.Clear();
    struct RestoreKeying {
        ~RestoreKeying()
        {
            Central::Keying::RegisterKeyHooks();
            Central::Trajectories::RegisterTrajectoryHooks();
            Central::RegisterRetargetHooks();
            Central::RegisterKeyEditorHooks();
            Central::RegisterPostureHooks();
        }
    } restoreKeying;
    for (const bool registered :
         {H::DeleteSelectedKeysLocked.IsRegistered(), H::ClearKeySelectionLocked.IsRegistered(),
          H::SetKeyInterpolation.IsRegistered(), H::CreateKeyForSelected.IsRegistered(), H::CreateKeyFor.IsRegistered(),
          H::ModifyKeysForPFIKLocked.IsRegistered(), H::SaveMissingRestPosesLocked.IsRegistered(),
          H::ResetRestPosesLocked.IsRegistered(), H::RemoveFlaggedMappingsLocked.IsRegistered()})
        ASSERT_FALSE(registered);
    Central();
    Central::AutoKey = true;

    // Copy and cut of keys.
    const std::string curve = CurveWithASelectedKey();
    for (const bool cut : {false, true}) {
        Central::GlobalClipboard() = QJsonArray();
        Select({curve});
        EXPECT_TRUE(Central().Copy(cut)) << cut;
        EXPECT_EQ(Central::GlobalClipboard().size(), 1) << cut;
        EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Copied control points</span>") << cut;
    }

    // A press and release with auto-key on, and a finished sketch.
    Central().setMouseLeftPressed();
    ASSERT_TRUE(GlobalRenderer().IsMouseLeftPressed());
    Central().setMouseLeftReleased();
    EXPECT_FALSE(GlobalRenderer().IsMouseLeftPressed());
    emit GlobalRenderer().FinishedSketching();
    QCoreApplication::processEvents();

    // A joint without a bind pose is bound where it stands (its rotation part is the world matrix's).
    const std::string joint = Central::TAVOCentral::CreateNewJoint("J", Math::Vec3(1, 2, 3), "");
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Math::Mat4x4 zero;
        std::fill(std::begin(zero.m), std::end(zero.m), 0.0);
        Node(joint).SetValueOf("BindPoseMat", zero);
        Central().RepairBindPosesLocked();
        const Math::Mat4x4 bound = Node(joint).ValueOf<Math::Mat4x4>("BindPoseMat");
        const Math::Mat4x4 world = Node(joint).ValueOf<Math::Mat4x4>("WorldTransform");
        EXPECT_TRUE(std::equal(std::begin(bound.m), std::begin(bound.m) + 12, std::begin(world.m)));
        EXPECT_EQ(bound.m[15], 1.0);
    }

    // Delete: a selected spline key goes; with nothing selected the retargeters remove nothing.
    const std::string spline = Create(NodeType::SketchSpline, "Spline");
    SetSplineKeys(spline, true);
    Select({});
    Central().DeleteObject();
    EXPECT_EQ(Messages().back(), Deleted);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(Node(spline).ValueOf<Math::CPs<Math::Vec3>>("ControlPoints").cps.size(), 1u);
    }
    Central().DeleteObject();
    EXPECT_EQ(Messages().back(), NothingDeleted);

    // Opening a scene without rest poses.
    const QString path = TempPath("plain.pwz");
    SaveAs(path);
    MessageSpy->clear();
    Central().openFile(path);
    for (const std::string& line : Messages())
        EXPECT_EQ(line.find("color:red"), std::string::npos) << line;
}

} // namespace
} // namespace TAVO::Testing
