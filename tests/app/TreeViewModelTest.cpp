// The flat scene tree model: what Qt's model checker demands of it, its rows, roles, hidden and
// expanded states, rows inserted by the source, and its refill from the scene graph.
#include "CentralFixture.h"

#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>

#include <algorithm>
#include <future>
#include <thread>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Central::TreeViewModel;

// A(B(C), D), E as an item model.
struct SourceTree {
    QStandardItemModel model;
    QStandardItem* a = new QStandardItem("A");
    QStandardItem* b = new QStandardItem("B");
    QStandardItem* c = new QStandardItem("C");
    QStandardItem* d = new QStandardItem("D");
    QStandardItem* e = new QStandardItem("E");
    SourceTree()
    {
        b->appendRow(c);
        a->appendRow(b);
        a->appendRow(d);
        model.appendRow(a);
        model.appendRow(e);
    }
};

std::vector<std::string> Column(const TreeViewModel& view, int role)
{
    std::vector<std::string> values;
    for (int row = 0; row < view.rowCount(); ++row)
        values.push_back(view.data(view.index(row, 0), role).toString().toStdString());
    return values;
}

using Strings = std::vector<std::string>;

class TreeViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tester = std::make_unique<QAbstractItemModelTester>(&view, QAbstractItemModelTester::FailureReportingMode::Fatal);
        view.setSourceModel(&source.model);
    }
    void SetExpanded(int row, bool value) { view.setData(view.index(row, 0), value, TreeViewModel::IsExpandedRole); }

    SourceTree source;
    TreeViewModel view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TreeViewModelTest, RowsAreTheSourceInDepthFirstOrderAsAFlatList)
{
    EXPECT_EQ(Column(view, Qt::DisplayRole), (Strings{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(Column(view, TreeViewModel::IndentationRole), (Strings{"0", "1", "2", "1", "0"}));
    EXPECT_EQ(Column(view, TreeViewModel::HasChildrenRole), (Strings{"true", "true", "false", "false", "false"}));
    for (int row = 0; row < view.rowCount(); ++row) {
        EXPECT_FALSE(view.hasChildren(view.index(row, 0)));
        EXPECT_EQ(view.rowCount(view.index(row, 0)), 0);
        EXPECT_FALSE(view.parent(view.index(row, 0)).isValid());
    }
    EXPECT_FALSE(view.index(5, 0).isValid());
    EXPECT_FALSE(view.index(-1, 0).isValid());
    EXPECT_FALSE(view.index(0, 0, view.index(0, 0)).isValid());
    EXPECT_EQ(view.mapFromSource(source.d->index()).row(), 3);
    EXPECT_EQ(view.mapToSource(view.index(3, 0)), source.d->index());
}

TEST_F(TreeViewModelTest, CollapsedRowsHideTheirWholeSubtreeAndKeepTheirRows)
{
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "true", "true", "true", "false"}));
    SetExpanded(0, true);
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "false", "true", "false", "false"}));
    SetExpanded(1, true);
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "false", "false", "false", "false"}));
    SetExpanded(0, false);
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "true", "true", "true", "false"}));
    EXPECT_EQ(view.rowCount(), 5);
    // Expanding again shows only what lies under expanded rows; a row without children takes the flag.
    SetExpanded(0, true);
    EXPECT_TRUE(view.setData(view.index(4, 0), true, TreeViewModel::IsExpandedRole));
    EXPECT_EQ(Column(view, TreeViewModel::IsExpandedRole), (Strings{"true", "true", "false", "false", "true"}));
    view.CollapseAll();
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "true", "true", "true", "false"}));
    view.ExpandAll();
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "false", "false", "false", "false"}));
}

// The expanded flags are remembered across a refill: a row expanded under a collapsed parent stays
// expanded and its children stay hidden. Expanding or collapsing everything tells the view of every row.
TEST_F(TreeViewModelTest, ExpansionSurvivesARefillAndExpandAllReachesEveryRow)
{
    SetExpanded(1, true);
    view.setSourceModel(&source.model);
    EXPECT_EQ(Column(view, TreeViewModel::IsExpandedRole), (Strings{"false", "true", "false", "false", "false"}));
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "true", "true", "true", "false"}));
    SetExpanded(0, true);
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "false", "false", "false", "false"}));

    for (const bool expand : {false, true}) {
        QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
        expand ? view.ExpandAll() : view.CollapseAll();
        std::vector<bool> told(static_cast<size_t>(view.rowCount()), false);
        for (const QList<QVariant>& signal : changed) {
            for (int row = signal[0].toModelIndex().row(); row <= signal[1].toModelIndex().row(); ++row)
                told[static_cast<size_t>(row)] = true;
        }
        EXPECT_EQ(std::count(told.begin(), told.end(), true), view.rowCount()) << expand;
        view.setSourceModel(&source.model);
        const std::string flag = expand ? "true" : "false";
        EXPECT_EQ(Column(view, TreeViewModel::IsExpandedRole), Strings(5, flag)) << expand;
    }
}

TEST_F(TreeViewModelTest, RowsTheSourceInsertsBelowAnItemJoinAtTheirPlace)
{
    SetExpanded(0, true);
    source.b->appendRow(new QStandardItem("F")); // after C
    EXPECT_EQ(Column(view, Qt::DisplayRole), (Strings{"A", "B", "C", "F", "D", "E"}));
    source.a->insertRow(0, new QStandardItem("G")); // before B
    EXPECT_EQ(Column(view, Qt::DisplayRole), (Strings{"A", "G", "B", "C", "F", "D", "E"}));
    EXPECT_EQ(Column(view, TreeViewModel::IndentationRole), (Strings{"0", "1", "1", "2", "2", "1", "0"}));
    EXPECT_EQ(Column(view, TreeViewModel::HiddenRole), (Strings{"false", "false", "false", "true", "true", "false", "false"}));
    EXPECT_EQ(view.mapFromSource(source.d->index()).row(), 5);
    // Top-level rows are left to the controller's refill.
    source.model.appendRow(new QStandardItem("H"));
    EXPECT_EQ(view.rowCount(), 7);
}

TEST_F(TreeViewModelTest, TheTenRolesHaveTheirNumbersAndNames)
{
    const QHash<int, QByteArray> names = view.roleNames();
    const std::vector<std::pair<int, const char*>> roles = {
        {257, "indentation"}, {258, "hasChildren"}, {259, "isExpanded"}, {260, "hidden"},     {261, "isSelected"},
        {262, "SGuuid"},      {263, "SGtype"},      {264, "IsAnimated"}, {265, "IsVisible"}, {266, "ParentVisible"},
    };
    for (const auto& [role, name] : roles)
        EXPECT_EQ(names.value(role), QByteArray(name)) << role;
    EXPECT_EQ(names.value(Qt::DisplayRole), QByteArray("display"));
    // Rows without a node give the neutral answers.
    EXPECT_EQ(view.data(view.index(0, 0), TreeViewModel::SGtypeRole).toInt(), 0);
    EXPECT_FALSE(view.data(view.index(0, 0), TreeViewModel::IsSelectedRole).toBool());
    EXPECT_FALSE(view.data(view.index(0, 0), TreeViewModel::ParentVisibleRole).toBool());
}

// The refill from the scene graph, through the controller.
class SceneTreeTest : public CentralTest {};

int RowNamed(const TreeViewModel& view, const std::string& name)
{
    const Strings names = Column(view, Qt::DisplayRole);
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

TEST_F(SceneTreeTest, TheRefillListsTheSceneKindsUnderTheirNearestListedAncestor)
{
    TreeViewModel& view = Central::GlobalTreeViewModel();
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Central().CreateTestScene();
    Central().UpdateTreeViewModel();

    EXPECT_EQ(RowNamed(view, "Root"), 0);
    EXPECT_EQ(RowNamed(view, "skel0"), -1);             // a skeleton is not listed
    EXPECT_EQ(RowNamed(view, "DefaultOrientCube"), -1); // nor the orientation cube
    const int rootTransform = RowNamed(view, "RootTransform1");
    const int meshTransform = RowNamed(view, "MeshTransform1");
    ASSERT_GE(rootTransform, 0);
    ASSERT_GE(meshTransform, 0);
    const int rootJoint = rootTransform + 1;
    auto role = [&](int row, int r) { return view.data(view.index(row, 0), r); };
    EXPECT_EQ(role(rootJoint, Qt::DisplayRole).toString(), "Root");
    EXPECT_EQ(role(rootJoint + 1, Qt::DisplayRole).toString(), "Joint1");
    EXPECT_EQ(role(rootJoint, TreeViewModel::IndentationRole).toInt(),
              role(rootTransform, TreeViewModel::IndentationRole).toInt() + 1);
    EXPECT_EQ(role(rootJoint + 1, TreeViewModel::IndentationRole).toInt(),
              role(rootJoint, TreeViewModel::IndentationRole).toInt() + 1);
    EXPECT_EQ(role(meshTransform + 1, Qt::DisplayRole).toString(), "TestMesh");

    EXPECT_EQ(role(rootJoint, TreeViewModel::SGtypeRole).toInt(), ToInt(NodeType::Joint));
    EXPECT_EQ(role(meshTransform + 1, TreeViewModel::SGtypeRole).toInt(), ToInt(NodeType::Mesh));
    EXPECT_EQ(role(rootJoint, TreeViewModel::SGuuidRole).toString().size(), 36);
    EXPECT_EQ(role(0, TreeViewModel::SGtypeRole).toInt(), ToInt(NodeType::Node)); // the graph root
    EXPECT_TRUE(role(rootTransform, TreeViewModel::IsVisibleRole).toBool());
    EXPECT_FALSE(role(rootJoint, TreeViewModel::IsAnimatedRole).toBool());
    // Every row below "Root" starts collapsed and hidden.
    for (int row = 1; row < view.rowCount(); ++row)
        EXPECT_TRUE(role(row, TreeViewModel::HiddenRole).toBool()) << row;
}

TEST_F(SceneTreeTest, EveryRowCarriesItsOwnNodeAndARefillBringsChangedNodesUpToDate)
{
    TreeViewModel& view = Central::GlobalTreeViewModel();
    Central().CreateTestScene();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* node = nullptr;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::Transform)))
        if (graph.GetSGNode(uuid)->GetObject()->GetName() == "MeshTransform1")
            node = graph.GetSGNode(uuid);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->SetValueOf<double>("TransX", 3.0));
    ASSERT_TRUE(node->IsDirty());

    // Refilled twice: the second refill reuses the first one's rows.
    for (int refill = 0; refill < 2; ++refill) {
        Central().UpdateTreeViewModel();
        EXPECT_FALSE(node->IsDirty());
        for (int row = 1; row < view.rowCount(); ++row) {
            const QModelIndex index = view.index(row, 0);
            SG::SGBaseNode* shown = graph.GetSGNode(view.data(index, TreeViewModel::SGuuidRole).toString().toStdString());
            ASSERT_NE(shown, nullptr) << row;
            EXPECT_EQ(shown->GetObject()->GetName(), view.data(index).toString().toStdString()) << row;
        }
    }
    // A smaller scene leaves no row of the larger one behind.
    Central().newScene();
    for (int row = 1; row < view.rowCount(); ++row)
        EXPECT_NE(graph.GetSGNode(view.data(view.index(row, 0), TreeViewModel::SGuuidRole).toString().toStdString()),
                  nullptr);
}

// The eye button and X change a node's visibility without a refill: the controller's updateGUI tells
// the view that every row's selected and visible facts may have changed, so the rows show it at once.
TEST_F(SceneTreeTest, UpdateGuiTellsTheViewTheRowsNodeFactsChanged)
{
    TreeViewModel& view = Central::GlobalTreeViewModel();
    Central().CreateTestScene();
    Central().UpdateTreeViewModel();
    const int rootTransform = RowNamed(view, "RootTransform1");
    ASSERT_GE(rootTransform, 0);
    const int rootJoint = rootTransform + 1;
    const QString uuid = view.data(view.index(rootTransform, 0), TreeViewModel::SGuuidRole).toString();
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);

    Central().ToggleShowHide(uuid, 0);
    QCoreApplication::processEvents();
    ASSERT_GE(changed.count(), 1);
    const QList<QVariant> last = changed.last();
    // The range covers the rows whose facts changed: the hidden transform and its joint.
    EXPECT_LE(last.at(0).toModelIndex().row(), rootTransform);
    EXPECT_GE(last.at(1).toModelIndex().row(), rootJoint);
    const auto roles = last.at(2).value<QList<int>>();
    for (const int role : {TreeViewModel::IsSelectedRole, TreeViewModel::IsVisibleRole, TreeViewModel::ParentVisibleRole})
        EXPECT_TRUE(roles.contains(role)) << role;
    EXPECT_FALSE(view.data(view.index(rootTransform, 0), TreeViewModel::IsVisibleRole).toBool());
    // A hidden parent disables its children's buttons.
    EXPECT_FALSE(view.data(view.index(rootJoint, 0), TreeViewModel::ParentVisibleRole).toBool());
}

// The view reads a row's facts at any time on the GUI thread, while a job may hold the scene mutex and
// change the graph: the rows answer from the copy taken at the last fill or refresh, without touching
// the graph, and a refresh tells the view of the rows that changed only.
TEST_F(SceneTreeTest, RowsAnswerFromTheFactsOfTheLastRefreshWithoutTheGraph)
{
    TreeViewModel& view = Central::GlobalTreeViewModel();
    Central().CreateTestScene();
    Central().UpdateTreeViewModel();
    const int rootTransform = RowNamed(view, "RootTransform1");
    ASSERT_GE(rootTransform, 0);
    const std::string uuid =
        view.data(view.index(rootTransform, 0), TreeViewModel::SGuuidRole).toString().toStdString();
    SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(view.data(view.index(rootTransform, 0), TreeViewModel::IsVisibleRole).toBool());

    std::promise<void> held;
    std::promise<void> release;
    std::thread job([&] {
        std::scoped_lock lock(GlobalSceneMutex);
        ASSERT_TRUE(node->SetValueOf<bool>("Visible", false));
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Every role of every row answers while the job holds the lock, from the copy.
    for (int row = 0; row < view.rowCount(); ++row)
        for (int role = TreeViewModel::IndentationRole; role <= TreeViewModel::ParentVisibleRole; ++role)
            (void)view.data(view.index(row, 0), role);
    EXPECT_TRUE(view.data(view.index(rootTransform, 0), TreeViewModel::IsVisibleRole).toBool());
    release.set_value();
    job.join();

    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    view.RefreshNodeFacts();
    EXPECT_FALSE(view.data(view.index(rootTransform, 0), TreeViewModel::IsVisibleRole).toBool());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), rootTransform);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), rootTransform + 1); // its joint, whose parent is hidden
    // Nothing changed since: a second refresh tells the view nothing.
    view.RefreshNodeFacts();
    EXPECT_EQ(changed.count(), 1);
}

// The refill rewrites the items in place: after nodes went and came it lists exactly what a fill
// into an empty item model lists.
TEST_F(SceneTreeTest, AnInPlaceRefillListsWhatAFreshFillLists)
{
    TreeViewModel& view = Central::GlobalTreeViewModel();
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Central().CreateTestScene();
    Central().UpdateTreeViewModel();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::string meshTransform = NodeNamed("MeshTransform1");
    const std::string joint = NodeNamed("Joint1");
    {
        std::scoped_lock lock(GlobalSceneMutex);
        graph.DeleteNode(meshTransform, true);
        const std::string late = graph.CreateNode(ToInt(NodeType::Transform), "Late", true);
        graph.ConnectByName(joint, "Self", late, "Parent", true);
    }
    auto listing = [&view] {
        Strings rows;
        for (int row = 0; row < view.rowCount(); ++row)
            rows.push_back(view.data(view.index(row, 0)).toString().toStdString() + "@" +
                           std::to_string(view.data(view.index(row, 0), TreeViewModel::IndentationRole).toInt()));
        return rows;
    };
    Central().UpdateTreeViewModel();
    const Strings inPlace = listing();
    EXPECT_EQ(RowNamed(view, "MeshTransform1"), -1);
    EXPECT_GE(RowNamed(view, "Late"), 0);
    Central::GlobalTreeItemModel().clear();
    Central().UpdateTreeViewModel();
    EXPECT_EQ(inPlace, listing());
}

} // namespace
} // namespace TAVO::Testing
