#pragma once
// TreeViewModel: the scene tree as the QML list view shows it. It flattens its source (the tree item
// model the controller fills from the scene graph) into one row per item in depth-first pre-order,
// indents each row by its depth, remembers which rows are expanded (across refills, by source index),
// tells which rows are hidden under a collapsed ancestor, and adds the scene-graph facts of each row's
// node (roles 261-266) by the row's UUID. Those facts are copied from the graph under the scene mutex
// when the rows are filled and when RefreshNodeFacts is called: the view asks for them on the GUI
// thread at any time, while a job may be changing the graph.
//
// The model is a flat list: only the root has rows, so hasChildren() is false for every row. Rows are
// made and destroyed by the model alone. GUI thread only.
#include <QAbstractProxyModel>
#include <QHash>
#include <QPersistentModelIndex>

#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::Central {

class TreeViewModel;

// The key of the expansion memory: row, column, internal identifier and model of an innermost source
// index (an index of a proxy source is mapped down first).
using ExpansionKey = std::tuple<int, int, quintptr, const QAbstractItemModel*>;

struct ExpansionKeyHash {
    size_t operator()(const ExpansionKey& key) const noexcept;
};

// What the tree shows of a row's node, as of the last fill or refresh.
struct TreeNodeFacts {
    bool selected = false;
    int type = 0;
    bool animated = false;
    bool visible = false;
    bool parentVisible = false;
    bool operator==(const TreeNodeFacts&) const = default;
};

// The facts of the node with that UUID (all false for none), or of that node. The caller holds the
// scene mutex.
TreeNodeFacts ReadNodeFacts(const std::string& uuid);
TreeNodeFacts ReadNodeFacts(SG::SGBaseNode& node);

struct TreeItem {
    QPersistentModelIndex source;
    int row = -1; // the item's place in the flat row list
    int indentation = 0;
    bool expanded = false;
    bool hidden = false;
    std::string uuid;
    TreeNodeFacts facts;
    TreeItem* parent = nullptr;
    std::vector<TreeItem*> children;
};

class TreeViewModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    enum Roles {
        IndentationRole = Qt::UserRole + 1, // 257
        HasChildrenRole,                    // 258
        IsExpandedRole,                     // 259
        HiddenRole,                         // 260
        IsSelectedRole,                     // 261
        SGuuidRole,                         // 262
        SGtypeRole,                         // 263
        IsAnimatedRole,                     // 264
        IsVisibleRole,                      // 265
        ParentVisibleRole                   // 266
    };

    explicit TreeViewModel(QObject* parent = nullptr);
    ~TreeViewModel() override;

    // --- The Qt model interface ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Role 259 sets the row's expanded state; other roles go to the source item. Always true.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;
    // Rebuilds every row inside a model reset; connects the source's change signals once per source.
    void setSourceModel(QAbstractItemModel* model) override;

    // A refill of the source in two halves: BeginRefill opens the model reset and lets go of every
    // row's source index (so clearing the source has no persistent indices to invalidate);
    // setSourceModel then builds the rows and closes the reset.
    void BeginRefill();

    void ExpandAll();
    void CollapseAll();
    // Copies every row's node facts from the scene graph again (the graph changes them without telling
    // the model) and tells the view of the rows whose facts changed. Takes the scene mutex unless this
    // thread holds it.
    void RefreshNodeFacts();

    // The row of the item made for that source index, -1 when none (a hash look-up, not a scan).
    int RowOfSource(const QModelIndex& sourceIndex) const;
    // The same, trying the rows from `from` on first: a caller that visits the source in pre-order
    // finds each row where the previous one ended.
    int RowOfSourceFrom(const QModelIndex& sourceIndex, int from) const;
    // Gives the row its node UUID and that node's facts, and tells the view the row changed. A row
    // outside the list is ignored.
    void SetRowNode(int row, const std::string& uuid, const TreeNodeFacts& facts);
    std::string RowUUID(int row) const;

private slots:
    void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onRowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
    void onLayoutChanged();

private:
    void Rebuild();
    void RebuildBelow(const QModelIndex& sourceParent, TreeItem* parentItem);
    TreeItem* MakeItem(const QModelIndex& source, TreeItem* parentItem);
    // The row directly after the item's last descendant.
    int RowAfterSubtree(const TreeItem* item) const;
    // Appends the item and its source subtree (pre-order) to list, items parented as the source says.
    void CollectSubtree(const QModelIndex& source, TreeItem* parentItem, std::vector<TreeItem*>& list);
    void SetExpanded(TreeItem* item, bool value);
    // Every row's expanded flag set to value in one pre-order pass (a parent's flags are final before
    // its children derive theirs), then one dataChanged over all rows.
    void SetAllExpanded(bool value);
    void FetchMoreBelow(const TreeItem* item);
    void SetHidden(TreeItem* item, bool value);
    void EmitRowChanged(const TreeItem* item);
    int RowOf(const TreeItem* item) const;
    void ReindexRowsFrom(int row);
    ExpansionKey KeyOf(const QModelIndex& sourceIndex) const;

    // Items live in fixed blocks that a rebuild reuses, so a refill of many rows allocates nothing of
    // its own once the blocks exist (the heap churn of one allocation per row cost more than the rows).
    std::vector<std::unique_ptr<TreeItem[]>> ItemBlocks;
    size_t ItemCount = 0;
    std::vector<TreeItem*> Rows; // depth-first pre-order; owned by ItemBlocks
    // Source index -> row, built when first asked for after a change (a refill does not need it).
    mutable QHash<QModelIndex, int> RowOfSourceIndex;
    mutable bool SourceIndexValid = false;
    // Hashed, not ordered: a refill looks every row up, and nothing needs the keys in order.
    std::unordered_map<ExpansionKey, bool, ExpansionKeyHash> Expansion;
    const QAbstractItemModel* ConnectedSource = nullptr;
    bool Resetting = false;
    bool RefillOpen = false;
};

} // namespace TAVO::Central
