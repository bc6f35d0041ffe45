// The click pick and the box selection: the weighted pick table (with stand-in renderables that
// report fixed hit distances), and clicks, boxes, modes and the selection queue on real joints under
// the default camera.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/RendererCompanions.h"
#include "renderer/renderables/BaseRenderable.h"
#include "tests/renderer/MeshScene.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/renderer/StandInRenderable.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::RendererGLTest;
using Testing::StandIn;

// Looks the settings node up afresh on each call, so no test keeps a pointer to it from an earlier
// scene.
SGBaseNode* Settings()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    return graph->GetSGNode(graph->GetDefaultAllSettingsNode());
}

// Returns the queue as a copy in selection order, with the most recently selected id at the end.
std::vector<std::string> Queue()
{
    return Settings()->ValueOf<std::vector<std::string>>("SelectionQueue");
}

struct Candidate {
    NodeType kind;
    double distance; // negative: a miss
};

// The candidates are added in list order, which matters for ties; winner indexes that same list.
struct PickCase {
    const char* what;
    std::vector<Candidate> candidates;
    int winner; // index, or -1 for none
};

// The pick multiplies each hit distance by the weight of its kind and takes the smallest product.
// A joint at 2 gives 2 × 0.2 = 0.4 and beats a retarget end at 1, which gives 1 × 0.5 = 0.5. A
// product must also stay below 1000000, so a mesh at 20000 (× 50) just fails.
TEST_F(RendererGLTest, TheClickPickWeighsEachKindsHitDistance)
{
    const std::vector<PickCase> cases = {
        {"a key at 10 beats a mesh at 0.5 (0.1 against 25)", {{NodeType::Mesh, 0.5}, {NodeType::CP, 10}}, 1},
        {"a tangent handle beats a key at the same distance", {{NodeType::CP, 1}, {NodeType::Tangent, 1}}, 1},
        {"a transform (0.05) beats a joint (0.2)", {{NodeType::Joint, 1}, {NodeType::Transform, 1}}, 1},
        {"a joint at 2 beats a retarget end at 1", {{NodeType::RetargetLineEnd, 1}, {NodeType::Joint, 2}}, 1},
        {"a mesh (50) beats an overlay (100)", {{NodeType::ImageOverlay, 1}, {NodeType::Mesh, 1}}, 1},
        {"an effector and a light tie: the earlier wins", {{NodeType::IKEffector, 1}, {NodeType::Light, 1}}, 0},
        {"a trajectory and a mirroring plane weigh 1", {{NodeType::Mirroring, 3}, {NodeType::Trajectory, 2}}, 1},
        {"a hit at 0 never wins", {{NodeType::Joint, 0}, {NodeType::Light, 5}}, 1},
        {"a weighted 1000000 never wins", {{NodeType::Mesh, 20000}}, -1},
        {"a miss is no hit", {{NodeType::Joint, -1}}, -1},
        {"kinds outside the table are never picked", {{NodeType::Bone, 0.001}, {NodeType::Pin, 0.001}}, -1},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new picker for each case keeps the renderables of one row out of the next; the
        // fixture's own renderer takes no part.
        TAVORenderer picker;
        picker.SetRendererSize(QSize(Width, Height));
        std::vector<StandIn*> standIns;
        for (std::size_t i = 0; i < c.candidates.size(); ++i) {
            auto made = std::make_unique<StandIn>(c.candidates[i].kind, c.candidates[i].distance, "id" + std::to_string(i));
            standIns.push_back(made.get());
            picker.AddRenderable(std::move(made));
        }
        bool picked = false;
        {
            // The pick runs with the scene mutex held by the caller, as in the other direct calls
            // of PickUnderMouse here.
            std::scoped_lock lock(GlobalSceneMutex);
            picked = picker.PickUnderMouse(Vec3(0, 0, 10), Vec3(0, 0, -1));
        }
        EXPECT_EQ(picked, c.winner >= 0);
        for (std::size_t i = 0; i < standIns.size(); ++i)
            EXPECT_EQ(standIns[i]->selected, static_cast<int>(i) == c.winner) << i;
    }
}

// Each pickable kind against a light (weight 1) hit at distance 1: the kind hit 2% nearer than
// 1 / weight wins, 2% farther loses, so every weight of the table is pinned.
TEST_F(RendererGLTest, EveryPickableKindCarriesItsOwnWeight)
{
    const std::vector<std::pair<NodeType, double>> weights = {
        {NodeType::Transform, 0.05}, {NodeType::Joint, 0.2},          {NodeType::IKEffector, 1.0},
        {NodeType::Light, 1.0},      {NodeType::Tangent, 0.005},      {NodeType::Mesh, 50.0},
        {NodeType::ImageOverlay, 100.0}, {NodeType::CP, 0.01},        {NodeType::Trajectory, 1.0},
        {NodeType::RetargetLine, 1.0}, {NodeType::RetargetLineStart, 0.5}, {NodeType::RetargetLineEnd, 0.5},
        {NodeType::Mirroring, 1.0},
    };
    for (const auto& [kind, weight] : weights) {
        // Dividing by the weight makes the weighted hit equal to the factor. A mesh hit at 0.98 /
        // 50 = 0.0196 weighs 0.98 and beats the light's 1; at 1.02 / 50 = 0.0204 it weighs 1.02
        // and loses. Neither factor gives a tie, so the order of adding does not matter.
        for (const double factor : {0.98, 1.02}) {
            SCOPED_TRACE(testing::Message() << "kind " << ToInt(kind) << " at " << factor << " / weight");
            TAVORenderer picker;
            picker.SetRendererSize(QSize(Width, Height));
            auto made = std::make_unique<StandIn>(kind, factor / weight, "kind");
            StandIn* candidate = made.get();
            picker.AddRenderable(std::move(made));
            auto light = std::make_unique<StandIn>(NodeType::Light, 1.0, "light");
            StandIn* reference = light.get();
            picker.AddRenderable(std::move(light));
            std::scoped_lock lock(GlobalSceneMutex);
            EXPECT_TRUE(picker.PickUnderMouse(Vec3(0, 0, 10), Vec3(0, 0, -1)));
            // Exactly one of the two is selected in each pass, so a pick that selected both or the
            // wrong one fails here.
            EXPECT_EQ(candidate->selected, factor < 1.0);
            EXPECT_EQ(reference->selected, factor > 1.0);
        }
    }
}

// Each kind is tried with its switch on and then off, against a trajectory that has no entry in
// the switch list and is there to win when the kind drops out.
TEST_F(RendererGLTest, EachSettingsSwitchTakesOnlyItsOwnKindOutOfThePick)
{
    const std::vector<std::pair<const char*, NodeType>> switches = {
        {"TransformVisible", NodeType::Transform}, {"JointVisible", NodeType::Joint},
        {"IKEffectorVisible", NodeType::IKEffector}, {"LightVisible", NodeType::Light},
        {"MeshVisible", NodeType::Mesh},           {"ControlPointVisible", NodeType::CP},
    };
    for (const auto& [name, kind] : switches) {
        SCOPED_TRACE(name);
        // Off, the kind hit at a tiny distance loses to a trajectory at 1; every other switch off
        // leaves it winning.
        for (const auto& [other, unused] : switches) {
            (void)unused;
            // The pass for the previous kind ended with its switch off, so all six are turned on
            // again before the next kind is tried.
            Settings()->SetValueOf(other, true);
        }
        for (const bool on : {true, false}) {
            Settings()->SetValueOf(name, on);
            TAVORenderer picker;
            picker.SetRendererSize(QSize(Width, Height));
            // At 1e-4 even the heaviest kind in the list, the mesh, weighs only 50 × 1e-4 = 0.005,
            // far below the trajectory's 1. Losing can therefore only come from the switch.
            auto made = std::make_unique<StandIn>(kind, 1e-4, "kind");
            StandIn* candidate = made.get();
            picker.AddRenderable(std::move(made));
            picker.AddRenderable(std::make_unique<StandIn>(NodeType::Trajectory, 1.0, "path"));
            std::scoped_lock lock(GlobalSceneMutex);
            // True for both settings: with the switch off the trajectory is picked instead, so the
            // return value alone would not tell the two apart.
            EXPECT_TRUE(picker.PickUnderMouse(Vec3(0, 0, 10), Vec3(0, 0, -1)));
            EXPECT_EQ(candidate->selected, on) << on;
        }
    }
}

TEST_F(RendererGLTest, AHitBehindTheRayOriginOrAnInvisibleRenderableNeverWins)
{
    TAVORenderer picker;
    picker.SetRendererSize(QSize(Width, Height));
    auto behind = std::make_unique<StandIn>(NodeType::Joint, 1.0, "behind");
    behind->hitsBehind = true; // reports a hit at -1
    StandIn* behindView = behind.get();
    auto hidden = std::make_unique<StandIn>(NodeType::Joint, 0.5, "hidden");
    hidden->SetVisible(false);
    StandIn* hiddenView = hidden.get();
    picker.AddRenderable(std::move(behind));
    picker.AddRenderable(std::move(hidden));
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_FALSE(picker.PickUnderMouse(Vec3(0, 0, 10), Vec3(0, 0, -1)));
    EXPECT_FALSE(behindView->selected);
    EXPECT_FALSE(hiddenView->selected);
}

// The best hit is chosen first and a mesh is refused only afterwards. In front, the mesh weighs
// 0.001 × 50 = 0.05 against the joint's 5 × 0.2 = 1, wins and ends the pick with nothing. At
// distance 1 it weighs 50, so the joint wins and is selected as usual.
TEST_F(RendererGLTest, InWeightPaintModeAMeshInFrontPicksNothingButDoesNotLetThingsBehindWin)
{
    for (const bool meshInFront : {true, false}) {
        TAVORenderer picker;
        picker.SetRendererSize(QSize(Width, Height));
        auto mesh = std::make_unique<StandIn>(NodeType::Mesh, meshInFront ? 0.001 : 1.0, "mesh");
        auto joint = std::make_unique<StandIn>(NodeType::Joint, 5.0, "joint");
        StandIn* jointView = joint.get();
        picker.AddRenderable(std::move(mesh));
        picker.AddRenderable(std::move(joint));
        picker.SetWeightPaintMode(true);
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(picker.PickUnderMouse(Vec3(0, 0, 10), Vec3(0, 0, -1)), !meshInFront);
        EXPECT_EQ(jointView->selected, !meshInFront);
    }
}

TEST_F(RendererGLTest, ASettingsSwitchTakesItsKindOutOfThePick)
{
    TAVORenderer picker;
    picker.SetRendererSize(QSize(Width, Height));
    auto joint = std::make_unique<StandIn>(NodeType::Joint, 1.0, "joint");
    auto tangent = std::make_unique<StandIn>(NodeType::Tangent, 1000.0, "tangent");
    StandIn* jointView = joint.get();
    StandIn* tangentView = tangent.get();
    picker.AddRenderable(std::move(joint));
    picker.AddRenderable(std::move(tangent));
    Settings()->SetValueOf("JointVisible", false);
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_TRUE(picker.PickUnderMouse(Vec3(0, 0, 10), Vec3(0, 0, -1)));
    EXPECT_FALSE(jointView->selected);
    EXPECT_TRUE(tangentView->selected) << "tangent handles have no switch";
}

// Three joints in a row in front of the close camera.
struct Row {
    std::vector<SGBaseNode*> joints;
};

// Puts real joints into the scene and lets the tests name them by index: At gives the pixel to
// click, Selected and Id read the result back from the node.
class PickSceneTest : public Testing::CloseViewTest {
protected:
    // The joints stand at x = -0.3, 0 and 0.3. At repeats this formula, so the two must change
    // together or the clicks miss.
    void BuildScene() override
    {
        for (int i = 0; i < 3; ++i) {
            SGBaseNode* joint = Testing::MakeNode(NodeType::Joint, "J" + std::to_string(i));
            Testing::PlaceNode(joint, -0.3 + 0.3 * i, 0, 0);
            row.joints.push_back(joint);
        }
    }
    QPoint At(int i) const { return ScreenPoint(Vec3(-0.3 + 0.3 * i, 0, 0)); }
    bool Selected(int i) const { return row.joints[i]->ValueOf<bool>("SelectedOut"); }
    std::string Id(int i) const { return row.joints[i]->GetUUID(); }

    Row row;
};

// The steps build on each other: each click starts from the selection the one before it left, so
// their order cannot be changed freely.
TEST_F(PickSceneTest, ClicksSelectToggleAndClearAndTheQueueFollows)
{
    QSignalSpy nothing(renderer.get(), &TAVORenderer::pickedNothing);
    Testing::ClickAt(*renderer, At(0));
    EXPECT_TRUE(Selected(0));
    Testing::ClickAt(*renderer, At(1));
    EXPECT_FALSE(Selected(0)) << "without Shift a click replaces the selection";
    EXPECT_TRUE(Selected(1));
    EXPECT_EQ(Queue(), std::vector<std::string>{Id(1)});

    // This switch plays the part of a held Shift key for the clicks that follow.
    renderer->SetMultipleSelection(true);
    Testing::ClickAt(*renderer, At(2));
    EXPECT_TRUE(Selected(1));
    EXPECT_TRUE(Selected(2));
    EXPECT_EQ(Queue(), (std::vector<std::string>{Id(1), Id(2)}));
    Testing::ClickAt(*renderer, At(1));
    EXPECT_FALSE(Selected(1)) << "with Shift a click toggles only that joint";
    EXPECT_TRUE(Selected(2));
    // The pixel near the corner lies off all three joints, so it serves as the empty click
    // throughout these tests.
    Testing::ClickAt(*renderer, QPoint(5, 5));
    EXPECT_TRUE(Selected(2)) << "an empty click with Shift changes nothing";
    EXPECT_EQ(nothing.count(), 0);

    renderer->SetMultipleSelection(false);
    // Joint 2 is the only one still selected after the toggling above, which is what makes this
    // plain click deselect it rather than replace a selection.
    Testing::ClickAt(*renderer, At(2));
    EXPECT_FALSE(Selected(2)) << "clicking the only selected joint deselects it";
    Testing::ClickAt(*renderer, At(0));
    Testing::ClickAt(*renderer, QPoint(5, 5));
    EXPECT_FALSE(Selected(0));
    // Only the last click counts: neither the empty click with Shift nor the click that deselected
    // joint 2 emits the signal.
    EXPECT_EQ(nothing.count(), 1);
    EXPECT_TRUE(Queue().empty()) << "clearing takes the joints out of the queue";
}

TEST_F(PickSceneTest, SeveralCamerasStillPickOnceWithTheDefaultCamerasRay)
{
    // A camera looking away: its ray would miss and clear what the default camera's ray picked.
    SGBaseNode* other = Testing::MakeNode(NodeType::Camera, "Elsewhere");
    // This camera looks along +X from a point far off the row, so a ray of its own could not meet
    // a joint.
    Testing::AimCamera(other, Vec3(50, 50, 50), Vec3(60, 50, 50));
    SGBaseNode* twin = Testing::MakeNode(NodeType::Camera, "Twin");
    // The twin faces the middle of the row, so a second ray through it could hit the same joint
    // again and turn the selection back off.
    Testing::AimCamera(twin, Vec3(0, 0, 1.5), Vec3(0, 0, 0));
    renderer->Render();
    Testing::ClickAt(*renderer, At(1));
    EXPECT_TRUE(Selected(1)) << "one hit, not undone by the other cameras";
    renderer->SetMultipleSelection(true);
    Testing::ClickAt(*renderer, At(2));
    EXPECT_TRUE(Selected(2)) << "a second camera's hit does not toggle it back";
}

// Each mode is checked on its own: one that blocks picking is switched off again before the next
// is tried, so a missing pick can be put down to a single cause.
TEST_F(PickSceneTest, ImageToolsCameraModeAndSketchModeNeverPick)
{
    for (int mode : {3, 4, 5, 6}) {
        renderer->SetSelectionMode(mode);
        Testing::ClickAt(*renderer, At(0));
        EXPECT_FALSE(Selected(0)) << mode;
    }
    // The camera check needs a joint that is already selected, and this click also shows that
    // leaving the blocked modes restores picking.
    renderer->SetSelectionMode(1);
    Testing::ClickAt(*renderer, At(0));
    ASSERT_TRUE(Selected(0)) << "the move tool picks";
    renderer->SetManipulateCamera(true);
    Testing::ClickAt(*renderer, QPoint(5, 5));
    EXPECT_TRUE(Selected(0)) << "camera mode: an empty click does not clear";
    renderer->SetManipulateCamera(false);
    renderer->SetSketchMode(true);
    // Shift is off, so a normal click here would select joint 1 and drop joint 0; both staying as
    // they were shows that the click was ignored.
    Testing::ClickAt(*renderer, At(1));
    EXPECT_FALSE(Selected(1));
    EXPECT_TRUE(Selected(0));
}

// With Shift the result is the selection at the press with the box contents toggled: joint 0
// stashed and joints 0, 1, 2 boxed leave 1 and 2. Without Shift the contents simply replace the
// selection.
TEST_F(PickSceneTest, ABoxWithShiftTogglesItsContentsAgainstTheSelectionAtThePress)
{
    // Box selection: left, bottom, right, top in pixels, as the interface sends it.
    const auto box = [this](int first, int last) {
        // Pixel rows count downwards, so the bottom edge is y + 8 and the top edge y - 8; the 8
        // pixels of margin also give a box around a single joint some area.
        const QPoint a = At(first), b = At(last);
        std::scoped_lock lock(GlobalSceneMutex);
        return renderer->BoxSelect(a.x() - 8, a.y() + 8, b.x() + 8, b.y() - 8);
    };
    Testing::ClickAt(*renderer, At(0));
    ASSERT_TRUE(Selected(0));
    renderer->SetMultipleSelection(true);
    renderer->SetMouse(5, 5);
    // The press must come before the box call, as the box toggles against what was stashed here,
    // and after the Shift switch is set.
    Testing::PressLeft(*renderer); // stashes the selection at the press
    EXPECT_TRUE(box(0, 2));
    EXPECT_FALSE(Selected(0)) << "met twice: stashed and inside";
    EXPECT_TRUE(Selected(1));
    EXPECT_TRUE(Selected(2));
    const auto queue = Queue();
    ASSERT_GE(queue.size(), 2u);
    // Only the last two entries are compared, so the check does not depend on what stands before
    // them in the queue.
    EXPECT_EQ(std::vector<std::string>(queue.end() - 2, queue.end()), (std::vector<std::string>{Id(1), Id(2)}));
    Testing::ReleaseLeft(*renderer);

    renderer->SetMultipleSelection(false);
    // A new press starts a new box without Shift, so the stash of the first drag must not bring
    // joint 2 back.
    Testing::PressLeft(*renderer);
    EXPECT_TRUE(box(1, 1));
    EXPECT_FALSE(Selected(2)) << "without Shift the box starts from nothing";
    EXPECT_TRUE(Selected(1));
    Settings()->SetValueOf("JointVisible", false);
    EXPECT_FALSE(box(0, 2)) << "hidden joints are not boxed";
    EXPECT_FALSE(Selected(1)) << "an empty box deselects everything";
    Testing::ReleaseLeft(*renderer);
}

// A mesh loses to a joint under the same pixel unless it is more than 50 / 0.2 = 250 times nearer,
// so the square behind the middle joint never takes its click.
TEST_F(PickSceneTest, AMeshIsPickedByItsDepthAndInWeightPaintModeItsClickPicksNothing)
{
    // A square alone to the right of the joints, and one behind the middle joint.
    SGBaseNode* alone = Testing::AddSquareMesh("Alone", 0.45, -0.15, 0.3);
    SGBaseNode* behind = Testing::AddSquareMesh("Behind", -0.15, -0.15, 0.3, -0.2);
    // The squares are added after the fixture has built its scene, so the change is flagged and a
    // frame drawn before the first click on them.
    renderer->FlagStructureChanged();
    renderer->Render();
    // The square spans x from 0.45 to 0.75 and y from -0.15 to 0.15, which puts its centre at
    // (0.6, 0).
    const QPoint onAlone = ScreenPoint(Vec3(0.6, 0, 0));
    Testing::ClickAt(*renderer, onAlone);
    EXPECT_TRUE(alone->ValueOf<bool>("SelectedOut"));
    Testing::ClickAt(*renderer, At(1));
    EXPECT_TRUE(Selected(1)) << "the joint's 0.2 beats the mesh's 50 behind it";
    EXPECT_FALSE(behind->ValueOf<bool>("SelectedOut"));
    EXPECT_FALSE(alone->ValueOf<bool>("SelectedOut"));

    // The spy starts only now, so the count below covers just the clicks made in weight paint
    // mode.
    QSignalSpy nothing(renderer.get(), &TAVORenderer::pickedNothing);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->SetWeightPaintMode(true);
    }
    renderer->SetControlInWeightMode(true);
    Testing::ClickAt(*renderer, onAlone);
    EXPECT_FALSE(alone->ValueOf<bool>("SelectedOut")) << "a mesh as best hit picks nothing";
    EXPECT_EQ(nothing.count(), 1);
    // Joint 1 was selected before the click on the mesh. That click has to clear it, or this one
    // would meet the only selected joint and deselect it.
    Testing::ClickAt(*renderer, At(1));
    EXPECT_TRUE(Selected(1)) << "other kinds still pick while painting";
}

// The click falls on empty space, so the store point comes from the release itself and not from a
// change of selection.
TEST_F(PickSceneTest, EveryLeftReleaseTakesAStorePoint)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        graph->InitStorePoints();
        // An edit the release must record.
        graph->AddNewNodeToStorePoint(graph->CreateNode(ToInt(NodeType::Joint), "Recorded", false));
    }
    // Read after the edit is recorded and before the press, so the difference covers the press and
    // release together: exactly one step.
    const unsigned before = graph->GetDiffCounter();
    renderer->SetMouse(5, 5);
    Testing::PressLeft(*renderer);
    Testing::ReleaseLeft(*renderer);
    EXPECT_EQ(graph->GetDiffCounter(), before + 1);
}

// The first click is used up by the re-parent mode and goes to the callback; the second finds the
// mode ended and selects as usual.
TEST_F(PickSceneTest, TheReParentClickHandsChildAndPickedParentToTheControllerOnce)
{
    std::vector<std::pair<std::string, std::string>> calls;
    // The callback holds a reference to the local list, so it must be cleared before the test
    // returns.
    ParentPickedNode.Register([&calls](const std::string& child, const std::string& parent) {
        calls.emplace_back(child, parent);
    });
    renderer->SetTransParentMode("the child", true);
    Testing::ClickAt(*renderer, At(2));
    EXPECT_FALSE(Selected(2)) << "the re-parent click selects nothing";
    Testing::ClickAt(*renderer, At(1));
    // Cleared ahead of the ASSERT, which leaves the test at once on failure and would otherwise
    // keep a callback that refers to a destroyed list.
    ParentPickedNode.Clear();
    ASSERT_EQ(calls.size(), 1u) << "one-shot";
    EXPECT_EQ(calls[0], std::make_pair(std::string("the child"), Id(2)));
    EXPECT_TRUE(Selected(1));
}

// A miss also uses up the mode: the callback still runs, with an empty parent id, and the next
// click selects normally.
TEST_F(PickSceneTest, AReParentClickOnNothingHandsAnEmptyParentAndPicksNothing)
{
    std::vector<std::pair<std::string, std::string>> calls;
    ParentPickedNode.Register([&calls](const std::string& child, const std::string& parent) {
        calls.emplace_back(child, parent);
    });
    renderer->SetTransParentMode("the child", true);
    Testing::ClickAt(*renderer, QPoint(5, 5));
    Testing::ClickAt(*renderer, At(0));
    ParentPickedNode.Clear();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("the child"), std::string()));
    EXPECT_TRUE(Selected(0)) << "the mode ended with the first click";
}

} // namespace
} // namespace TAVO::Renderer
