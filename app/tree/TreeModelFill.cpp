// The refill of the scene tree models from the scene graph.
#include "app/central/TAVOCentral.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QStandardItemModel>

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
    items.clear();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();

    auto* root = new QStandardItem(QStringLiteral("Root"));
    auto& nodeItems = TreeNodeItems;
    nodeItems.clear();
    if (SG::SGBaseNode* rootNode = graph.GetSGNode(graph.GetRootUUID())) {
        nodeItems.emplace_back(rootNode, root);
        ForEachChild(*rootNode, [&](SG::SGBaseNode& child) { FillTreeModel(root, child, nodeItems); });
    }
    items.appendRow(root);

    TreeViewModel& view = GlobalTreeViewModel();
    view.setSourceModel(&items);
    // The view model's rows are in the same pre-order as the fill, so each item's row is found by
    // walking both lists together.
    int row = 0;
    for (const auto& [node, item] : nodeItems) {
        // Bringing a node up to date re-reads its inputs into its object; a clean node already is.
        if (node->IsDirty())
            node->ValueOf<bool>("ForceUpdate");
        row = view.RowOfSourceFrom(item->index(), row);
        if (row >= 0)
            view.SetRowUUID(row, node->GetUUIDText());
        else
            row = 0;
    }
    nodeItems.clear();
}

void TAVOCentral::FillTreeModel(QStandardItem* parentItem, SG::SGBaseNode& node,
                                std::vector<std::pair<SG::SGBaseNode*, QStandardItem*>>& nodeItems)
{
    QStandardItem* childParent = parentItem;
    const std::string name = NameOf(node);
    if (IsListed(node.GetType()) && name != "DefaultOrientCube") {
        auto* item = new QStandardItem(QString::fromStdString(name));
        nodeItems.emplace_back(&node, item);
        parentItem->appendRow(item);
        childParent = item;
    }
    ForEachChild(node, [&](SG::SGBaseNode& child) { FillTreeModel(childParent, child, nodeItems); });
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
