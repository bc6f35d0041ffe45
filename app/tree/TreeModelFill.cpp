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
    const std::string rootUUID = graph.GetRootUUID();

    auto* root = new QStandardItem(QStringLiteral("Root"));
    std::vector<std::pair<std::string, QStandardItem*>> nodeItems{{rootUUID, root}};
    if (graph.GetSGNode(rootUUID))
        for (const std::string& child : graph.GetChildren(rootUUID))
            FillTreeModel(root, child, nodeItems);
    items.appendRow(root);

    TreeViewModel& view = GlobalTreeViewModel();
    view.setSourceModel(&items);
    for (const auto& [uuid, item] : nodeItems) {
        SG::SGBaseNode* node = graph.GetSGNode(uuid);
        if (node)
            node->ValueOf<bool>("ForceUpdate");
        const int row = view.RowOfSource(item->index());
        if (row >= 0)
            view.SetRowUUID(row, uuid);
    }
}

void TAVOCentral::FillTreeModel(QStandardItem* parentItem, const std::string& uuid,
                                std::vector<std::pair<std::string, QStandardItem*>>& nodeItems)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SG::SGBaseNode* node = graph.GetSGNode(uuid);
    if (!node)
        return;
    QStandardItem* childParent = parentItem;
    const std::string name = NameOf(*node);
    if (IsListed(node->GetType()) && name != "DefaultOrientCube") {
        auto* item = new QStandardItem(QString::fromStdString(name));
        nodeItems.emplace_back(uuid, item);
        parentItem->appendRow(item);
        childParent = item;
    }
    for (const std::string& child : graph.GetChildren(uuid))
        FillTreeModel(childParent, child, nodeItems);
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
