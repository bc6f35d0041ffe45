// The refill of the scene tree models from the scene graph.
#include "app/central/KeyEditorModel.h"
#include "app/central/TAVOCentral.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QStandardItemModel>

#include <tuple>

namespace TAVO::Central {

namespace {

// The node kinds the tree lists; the others' children are listed under their nearest listed ancestor.
bool IsListed(int type)
{
    switch (static_cast<NodeType>(type)) {
    case NodeType::Transform:
    case NodeType::Joint:
    case NodeType::IKEffector:
    case NodeType::Light:
    case NodeType::Mesh:
    case NodeType::ImageOverlay:
    case NodeType::RefPos:
    case NodeType::Trajectory:
    case NodeType::Scene:
        return true;
    default:
        return false;
    }
}

std::string NameOf(const SG::SGBaseNode& node)
{
    const auto object = node.GetObject();
    return object ? object->GetName() : std::string();
}

// Calls visit for each node whose "Parent" is fed by this node's "Self", in connection order (the
// order of SceneGraph::GetChildren), following the attributes' links rather than UUID texts.
template <class Visit>
void ForEachChild(SG::SGBaseNode& node, Visit&& visit)
{
    SG::SGBaseAttribute* self = node.GetAttribute("Self");
    if (!self)
        return;
    for (const auto& destination : self->GetDestinations()) {
        if (destination->GetInfo().Name != "Parent")
            continue;
        if (SG::SGBaseNode* child = destination->GetOwnerNode())
            visit(*child);
    }
}

// The item at row of parent, reused when there is one (its text set only when it differs), otherwise
// appended. Reusing the items keeps a refill from freeing and allocating one item per row.
QStandardItem* ItemAt(QStandardItem* parent, int row, const QString& text)
{
    if (row < parent->rowCount()) {
        QStandardItem* item = parent->child(row);
        if (item->text() != text)
            item->setText(text);
        return item;
    }
    auto* item = new QStandardItem(text);
    parent->appendRow(item);
    return item;
}

// Removes the rows of parent from row `used` on: those the refill did not reach.
void TrimRows(QStandardItem* parent, int used)
{
    if (parent->rowCount() > used)
        parent->removeRows(used, parent->rowCount() - used);
}

} // namespace

QStandardItemModel& GlobalTreeItemModel()
{
    static QStandardItemModel model;
    return model;
}

TreeViewModel& GlobalTreeViewModel()
{
    static TreeViewModel model;
    return model;
}

void TAVOCentral::UpdateTreeViewModel()
{
    QStandardItemModel& items = GlobalTreeItemModel();
    TreeViewModel& view = GlobalTreeViewModel();
    // The view lets go of the items and is rebuilt once at the end, so the item model's own change
    // signals would only be heard by nobody: they stay blocked while the items are rewritten in place.
    view.BeginRefill();
    const bool wasBlocked = items.blockSignals(true);
    // Each row's node, as UUID and facts: the view is rebuilt after the lock is let go, since rebuilding
    // it runs the view's bindings, which may call commands that lock.
    std::vector<std::tuple<QStandardItem*, std::string, TreeNodeFacts>> rows;
    {
        // The walk reads the graph, which a job may be changing.
        SceneLockUnlessHeld lock;
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        QStandardItem* invisibleRoot = items.invisibleRootItem();
        QStandardItem* root = ItemAt(invisibleRoot, 0, QStringLiteral("Root"));
        TrimRows(invisibleRoot, 1);
        auto& nodeItems = TreeNodeItems;
        nodeItems.clear();
        int rootRows = 0;
        if (SG::SGBaseNode* rootNode = graph.GetSGNode(graph.GetRootUUID())) {
            nodeItems.emplace_back(rootNode, root);
            ForEachChild(*rootNode,
                         [&](SG::SGBaseNode& child) { FillTreeModel(root, rootRows, child, nodeItems); });
        }
        TrimRows(root, rootRows);
        rows.reserve(nodeItems.size());
        for (const auto& [node, item] : nodeItems) {
            // Bringing a node up to date re-reads its inputs into its object; a clean node already is.
            if (node->IsDirty())
                node->ValueOf<bool>("ForceUpdate");
            rows.emplace_back(item, node->GetUUIDText(), ReadNodeFacts(*node));
        }
        nodeItems.clear();
    }
    items.blockSignals(wasBlocked);

    view.setSourceModel(&items);
    // The view model's rows are in the same pre-order as the fill, so each item's row is found by
    // walking both lists together.
    int row = 0;
    for (const auto& [item, uuid, facts] : rows) {
        row = view.RowOfSourceFrom(item->index(), row);
        if (row >= 0)
            view.SetRowNode(row, uuid, facts);
        else
            row = 0;
    }
}

void TAVOCentral::FillTreeModel(QStandardItem* parentItem, int& parentRows, SG::SGBaseNode& node,
                                std::vector<std::pair<SG::SGBaseNode*, QStandardItem*>>& nodeItems)
{
    const std::string name = NameOf(node);
    if (!IsListed(node.GetType()) || name == "DefaultOrientCube") {
        ForEachChild(node, [&](SG::SGBaseNode& child) { FillTreeModel(parentItem, parentRows, child, nodeItems); });
        return;
    }
    QStandardItem* item = ItemAt(parentItem, parentRows++, QString::fromStdString(name));
    nodeItems.emplace_back(&node, item);
    int rows = 0;
    ForEachChild(node, [&](SG::SGBaseNode& child) { FillTreeModel(item, rows, child, nodeItems); });
    TrimRows(item, rows);
}

void TAVOCentral::ExpandAllTree()
{
    GlobalTreeViewModel().ExpandAll();
}

void TAVOCentral::CollapseAllTree()
{
    GlobalTreeViewModel().CollapseAll();
}

} // namespace TAVO::Central
