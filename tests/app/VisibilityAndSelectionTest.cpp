// Showing and hiding subtrees, selecting from the tree, the selection tools, renaming and the
// per-family visibility switches.
#include "CentralFixture.h"

#include "app/central/Cursors.h"
#include "app/render/ViewportRenderer.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

// Drives the controller's show/hide, selection, tool and rename calls and checks what they leave
// in the scene graph, the renderer, the cursor stack and the message log. Transforms are made
// directly in the graph, and the tests then act through Central() and read the node attributes
// back. SelectedOut carries each node's selection state, while the order of selection is a uuid
// list kept on the default settings node. The last message identifies an outcome, and an unchanged
// message count shows that a call stayed silent.
class VisibilityAndSelectionTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    // A transform below parent ("" = the current scene), with its visibility.
    std::string Transform(const std::string& name, const std::string& parent, bool visible)
    {
        // Called for its side effects, and ahead of the lock so that none of them run while this
        // thread holds the scene mutex.
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::Transform), name, true);
        // Linking the parent's Self to the child's Parent is what forms the subtree that show/hide
        // walks later.
        Graph().ConnectByName(parent.empty() ? Graph().GetCurrentScene() : parent, "Self", uuid, "Parent", true);
        Graph().GetSGNode(uuid)->SetValueOf("Visible", visible);
        return uuid;
    }
    bool Visible(const std::string& uuid) { return Graph().GetSGNode(uuid)->ValueOf<bool>("Visible"); }
    std::vector<std::string> Queue()
    {
        return Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->ValueOf<std::vector<std::string>>("SelectionQueue");
    }
    size_t ShownCount() const { return Messages().size(); }
};

TEST_F(VisibilityAndSelectionTest, ASubtreeFollowsTheClickedNodesState)
{
    // The states are mixed on purpose: flipping each node separately would turn Shown off, while
    // following the parent turns all four on.
    const std::string parent = Transform("Parent", "", false);
    const std::string shown = Transform("Shown", parent, true);
    const std::string hidden = Transform("Hidden", parent, false);
    const std::string grandchild = Transform("Grandchild", hidden, false);

    // Parent is hidden, so the new state is visible, and it is written to the whole subtree. Shown
    // was already visible and stays so.
    Central().ToggleShowHide(QString::fromStdString(parent));
    for (const std::string& uuid : {parent, shown, hidden, grandchild})
        EXPECT_TRUE(Visible(uuid));
    EXPECT_TRUE(ShowedMessage("<br><span style='color:gray'>Visibility changed for Parent and its children </span>"));
    // Only the clicked node and what lies below it change, so Grandchild follows Hidden while
    // Parent above keeps its state.
    Central().ToggleShowHide(QString::fromStdString(hidden), 0);
    EXPECT_FALSE(Visible(hidden));
    EXPECT_FALSE(Visible(grandchild));
    EXPECT_TRUE(Visible(parent));

    // A node of another kind changes nothing.
    const size_t before = ShownCount();
    // The light's uuid names a real node, so this covers a node of the wrong kind rather than a
    // failed lookup.
    Central().ToggleShowHide(QString::fromStdString(Graph().GetDefaultLight()), 0);
    EXPECT_EQ(ShownCount(), before);
}

TEST_F(VisibilityAndSelectionTest, WithoutAUuidTheSelectionOrElseEverythingToggles)
{
    const std::string a = Transform("A", "", true);
    const std::string b = Transform("B", "", false);
    const std::string child = Transform("Child", a, true);

    // Nothing selected, not all: nothing happens and nothing is shown.
    const size_t before = ShownCount();
    // The third argument, when false, withholds the fallback to every transform that an empty
    // selection otherwise gets.
    Central().ToggleShowHide(QString(), 0, false);
    EXPECT_TRUE(Visible(a));
    EXPECT_EQ(ShownCount(), before);

    // Nothing selected: every transform toggles its own state, with the flashing line.
    Central().ToggleShowHide();
    EXPECT_FALSE(Visible(a));
    // B comes on in the same call that turns A and Child off, so no common state is imposed here,
    // unlike a click on one node.
    EXPECT_TRUE(Visible(b));
    EXPECT_FALSE(Visible(child));
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Visibility changed for all Joints and Meshes</span>");

    // A selected transform: it and its subtree only.
    Central().SetBoxSelected({QString::fromStdString(a)}, true);
    // With an empty uuid the selection supplies the roots. Child is not selected itself and is
    // reached through A; B is the control and must stay visible through both calls.
    Central().ToggleShowHide(QString(), 1);
    EXPECT_TRUE(Visible(a));
    EXPECT_TRUE(Visible(child));
    EXPECT_TRUE(Visible(b));
    Central().ToggleShowHide(QString(), 0);
    EXPECT_FALSE(Visible(a));
    EXPECT_FALSE(Visible(child));
    EXPECT_TRUE(Visible(b));
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Visibility changed for selected and children</span>");
}

TEST_F(VisibilityAndSelectionTest, TheSelectionQueueKeepsSelectionOrderWithoutRepeats)
{
    const std::string a = Transform("A", "", true);
    const std::string b = Transform("B", "", true);
    const QString qa = QString::fromStdString(a);
    const QString qb = QString::fromStdString(b);

    // B comes first although A was created first, so the expected order can only come from the
    // request. The unknown uuid is dropped without disturbing the other two.
    Central().SetBoxSelected({qb, qa, QStringLiteral("no-such-node")}, true);
    EXPECT_EQ(Queue(), (std::vector<std::string>{b, a}));
    Central().SetBoxSelected({qb}, true);
    // Selecting B again neither adds a second entry nor moves it behind A.
    EXPECT_EQ(Queue(), (std::vector<std::string>{b, a}));
    EXPECT_TRUE(Graph().GetSGNode(b)->ValueOf<bool>("SelectedOut"));
    Central().SetBoxSelected({qb}, false);
    EXPECT_EQ(Queue(), (std::vector<std::string>{a}));
    EXPECT_FALSE(Graph().GetSGNode(b)->ValueOf<bool>("SelectedOut"));
    // Deselecting a node that is not queued changes only its own flag.
    Graph().GetSGNode(b)->SetValueOf("SelectedIn", true);
    // B is no longer queued but its input flag was just set by hand. The call must still clear
    // that flag, and must not remove A in its place.
    Central().SetBoxSelected({qb}, false);
    EXPECT_EQ(Queue(), (std::vector<std::string>{a}));
    EXPECT_FALSE(Graph().GetSGNode(b)->ValueOf<bool>("SelectedOut"));
}

TEST_F(VisibilityAndSelectionTest, SelectionToolsShowTheirNameAndPopTheCursor)
{
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    // Mode 7 is left out because it selects no tool and shows no name; it is checked separately
    // below.
    const std::vector<std::pair<uint, std::string>> tools = {
        {0, "Pointer"}, {1, "Move"}, {2, "Rotation"}, {3, "Image Overlay Pencil"}, {4, "Image Overlay Eraser"},
        {5, "Image Overlay Move"}, {6, "Image Overlay Scale"}, {8, "Scale"},
    };
    for (const auto& [mode, name] : tools) {
        Central().setSelectionMode(mode);
        EXPECT_EQ(renderer.GetSelectionMode(), static_cast<int>(mode));
        EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Selected " + name + "</span>");
    }
    // 7 pops the cursor and changes nothing else.
    Central().pushCursor(QStringLiteral("PointerPlus"));
    // Taken after the push, so the pop made by mode 7 shows as one entry less.
    const size_t depth = Central::GlobalCursorStack().size();
    const size_t shown = ShownCount();
    Central().setSelectionMode(7);
    EXPECT_EQ(Central::GlobalCursorStack().size(), depth - 1);
    // 8 is the last mode the loop set, so finding it here proves that 7 was not stored as the
    // mode.
    EXPECT_EQ(renderer.GetSelectionMode(), 8);
    EXPECT_EQ(ShownCount(), shown);

    Central().setMultipleSelection(true);
    EXPECT_EQ(Central::GlobalCursorStack().back(), "PointerPlus");
    EXPECT_TRUE(renderer.GetMultipleSelection());
    Central().setMultipleSelection(false);
    EXPECT_FALSE(renderer.GetMultipleSelection());

    Central().SetPickBox(10, 20, 30, 40);
    // The pick box is stored multiplied by the window scale factor: at a factor of 1.5, the input
    // 10, 20, 30, 40 would be kept as 15, 30, 45, 60.
    const float scale = Central::TAVOCentral::GetWindowsScaleFactor();
    EXPECT_EQ(renderer.GetPickBox(), (std::array<float, 4>{10 * scale, 20 * scale, 30 * scale, 40 * scale}));
}

TEST_F(VisibilityAndSelectionTest, RenamingReachesTheTreeAndTheSwitchesReachTheSettings)
{
    const std::string a = Transform("A", "", true);
    // Fills the tree while the node still has its old name. The test asks for no further update,
    // so the new name has to reach the model through the rename call.
    Central().UpdateTreeViewModel();
    Central().SetObjectName(QString::fromStdString(a), QStringLiteral("Renamed"));
    EXPECT_EQ(Central::TAVOCentral::GetNameForUUID(QString::fromStdString(a)), "Renamed");
    EXPECT_EQ(Central::TAVOCentral::GetNameForUUID(QStringLiteral("no-such-node")), "");
    const Central::TreeViewModel& tree = Central::GlobalTreeViewModel();
    bool listed = false;
    // The position of the row is not part of the check, so a match in any row will do.
    for (int row = 0; row < tree.rowCount(); ++row)
        listed = listed || tree.data(tree.index(row, 0)).toString() == "Renamed";
    EXPECT_TRUE(listed);

    // The values alternate, so two neighbouring arguments that were swapped on their way to the
    // settings would show up in the table below, which lists them in argument order.
    Central().SetAllRenderableVisible(false, true, false, true, false, true, false, true, false);
    SG::SGBaseNode* settings = Graph().GetSGNode(Graph().GetDefaultAllSettingsNode());
    const std::vector<std::pair<const char*, bool>> expected = {
        {"JointVisible", false}, {"BoneVisible", true},       {"IKEffectorVisible", false},
        {"MeshVisible", true},   {"LightVisible", false},     {"SplineVisible", true},
        {"ControlPointVisible", false}, {"GroundVisible", true}, {"TransformVisible", false},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(settings->ValueOf<bool>(name), value) << name;
}

} // namespace
} // namespace TAVO::Testing
