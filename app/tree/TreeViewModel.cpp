/*
 * Shows a tree-shaped source model as one flat list in pre-order, with depth and visibility
 * carried as roles instead of parent indexes. Rows holds pointers to pooled TreeItems that know
 * their source index, parent, children and cached node facts, so data() answers from the cache
 * without touching the scene graph. A refill runs BeginRefill, then setSourceModel, which rebuilds
 * the rows and ends the reset, then SetRowNode to attach UUIDs and facts. Between refills, source
 * signals and expansion changes adjust the rows in place, while RefreshNodeFacts re-reads the
 * facts from the graph. Expansion is remembered apart from the items, so it outlives a rebuild.
 */
#include "app/tree/TreeViewModel.h"

#include "app/central/KeyEditorModel.h"

#include "core/objectmodel/NodeType.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDebug>

#include <functional>

#include <spdlog/spdlog.h>

namespace TAVO::Central {

namespace {

// Whether the attribute is linked to an attribute of that name on another node: its source for an
// input, any destination for an output.
bool LinkedTo(SG::SGBaseAttribute* attribute, const std::string& otherName)
{
    if (!attribute)
        return false;
    // An input has a single source to compare, while an output may feed several attributes, so one
    // matching destination is enough.
    if (attribute->GetDirection() == SG::Input) {
        const SG::SGBaseAttribute* source = attribute->GetSourcePointer();
        return source && source->GetInfo().Name == otherName;
    }
    for (const auto& destination : attribute->GetDestinations())
        if (destination->GetInfo().Name == otherName)
            return true;
    return false;
}

// What SceneGraph::HasAnimationCurves answers, through the attributes' cached links rather than UUID
// texts: the tree asks it of every row at every refresh.
bool HasCurves(SG::SGBaseNode& node)
{
    static const std::string outVal = "OutVal";
    for (const char* name : {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"})
        if (LinkedTo(node.GetAttribute(name), outVal))
            return true;
    // Translation and scale channels are linked to a curve directly, but rotation goes through a
    // converter node, so it needs a second hop. Effectors keep their rotation in "RotGoal".
    const char* rotationName = node.GetType() == ToInt(NodeType::IKEffector) ? "RotGoal" : "Rotation";
    SG::SGBaseAttribute* rotation = node.GetAttribute(rotationName);
    if (!rotation)
        return false;
    // Accepts the converter's "Quat" attribute and looks for a curve on the converter's other
    // side: a curve's "OutVal" linked to one of its attributes, whose "Quat" is in turn linked to
    // the rotation, counts as animated. An attribute with another name is not taken for a
    // converter.
    auto fedByCurves = [&](SG::SGBaseAttribute* quat) {
        SG::SGBaseNode* converter = quat && quat->GetInfo().Name == "Quat" ? quat->GetOwnerNode() : nullptr;
        if (!converter)
            return false;
        for (const auto& [name, attribute] : converter->GetAttributes())
            if (LinkedTo(attribute.get(), outVal))
                return true;
        return false;
    };
    if (rotation->GetDirection() == SG::Input)
        return fedByCurves(rotation->GetSourcePointer());
    for (const auto& destination : rotation->GetDestinations())
        if (fedByCurves(destination.get()))
            return true;
    return false;
}

} // namespace

// An empty or unknown UUID gives default facts, so a row whose node has gone, or that has not been
// given one yet, can still be refreshed. The graph is read here without a lock: the caller holds
// it.
TreeNodeFacts ReadNodeFacts(const std::string& uuid)
{
    SG::SGBaseNode* node = uuid.empty() ? nullptr : SG::SceneGraph::GetInstance()->GetSGNode(uuid);
    return node ? ReadNodeFacts(*node) : TreeNodeFacts{};
}

TreeNodeFacts ReadNodeFacts(SG::SGBaseNode& node)
{
    TreeNodeFacts facts;
    facts.selected = node.StoredValueOf<bool>("SelectedOut", false);
    facts.type = node.GetType();
    facts.animated = HasCurves(node);
    auto* visible = node.GetAttributeAs<bool>("Visible");
    facts.visible = visible && visible->GetValue();
    // As SceneGraph::IsParentVisible: false without a parent, true for a parent without "Visible".
    // The parent is the owner of the link into "Parent", else the node its text names.
    if (SG::SGBaseAttribute* parentLink = node.GetAttribute("Parent")) {
        // The cached link is tried first because it avoids the UUID look-up; the text is needed
        // when "Parent" has no source with an owner node.
        const SG::SGBaseAttribute* self = parentLink->GetSourcePointer();
        SG::SGBaseNode* parent = self ? self->GetOwnerNode() : nullptr;
        if (!parent)
            parent = SG::SceneGraph::GetInstance()->GetSGNode(node.ValueOf<std::string>("Parent"));
        if (parent) {
            auto* parentVisible = parent->GetAttributeAs<bool>("Visible");
            facts.parentVisible = parentVisible ? parentVisible->GetValue() : true;
        }
    }
    return facts;
}

TreeViewModel::TreeViewModel(QObject* parent) : QAbstractProxyModel(parent) {}

TreeViewModel::~TreeViewModel() = default;

// All rows hang off the root, so a valid parent has none. Hidden rows are counted too: collapsing
// sets a flag on the rows and leaves the count alone.
int TreeViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TreeViewModel::columnCount(const QModelIndex& parent) const
{
    if (!sourceModel())
        return 0;
    return sourceModel()->columnCount(mapToSource(parent));
}

bool TreeViewModel::hasChildren(const QModelIndex& parent) const
{
    // A flat list: only the root has rows.
    return !parent.isValid() && !Rows.empty();
}

// The index carries no internal pointer, so its row number is the way back to the TreeItem.
// Without a source model columnCount() is 0, and every request gives an invalid index.
QModelIndex TreeViewModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= static_cast<int>(Rows.size()) || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TreeViewModel::parent(const QModelIndex&) const
{
    return {};
}

QModelIndex TreeViewModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return idx.isValid() ? index(row, column) : QModelIndex();
}

// Rows keeps the column 0 source index, and other columns are reached as its siblings. The root,
// and a row out of range, map to an invalid index, which is the source's own root.
QModelIndex TreeViewModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() < 0 || proxyIndex.row() >= static_cast<int>(Rows.size()))
        return {};
    const QModelIndex source = Rows[proxyIndex.row()]->source;
    return proxyIndex.column() == 0 ? source : source.sibling(source.row(), proxyIndex.column());
}

QModelIndex TreeViewModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // The look-up knows column 0 indexes, so the source index is moved to that column first.
    const int row = RowOfSource(sourceIndex.sibling(sourceIndex.row(), 0));
    return row < 0 ? QModelIndex() : createIndex(row, 0);
}

int TreeViewModel::RowOfSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return -1;
    // The look-up is built on demand and reused until a rebuild, refill or insertion clears
    // SourceIndexValid. Code that changes Rows must clear the flag, or old row numbers are
    // returned.
    if (!SourceIndexValid) {
        RowOfSourceIndex.clear();
        RowOfSourceIndex.reserve(static_cast<qsizetype>(Rows.size()));
        for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
            RowOfSourceIndex.insert(Rows[i]->source, i);
        SourceIndexValid = true;
    }
    return RowOfSourceIndex.value(sourceIndex, -1);
}

// Suits a caller that walks the source in row order and passes the last row it found. With from =
// 4 it checks rows 4 and 5, so the next item is met at once; starting at 0 finds the first item on
// the first check. Anything further away falls back to the hash look-up.
int TreeViewModel::RowOfSourceFrom(const QModelIndex& sourceIndex, int from) const
{
    for (int row = std::max(from, 0), end = std::min(row + 2, static_cast<int>(Rows.size())); row < end; ++row) {
        if (Rows[row]->source == sourceIndex)
            return row;
    }
    return RowOfSource(sourceIndex);
}

QVariant TreeViewModel::data(const QModelIndex& idx, int role) const
{
    if (!idx.isValid() || idx.row() >= static_cast<int>(Rows.size()))
        return {};
    const TreeItem& item = *Rows[idx.row()];
    switch (role) {
    case IndentationRole:
        return item.indentation;
    case HasChildrenRole:
        return sourceModel() ? sourceModel()->hasChildren(item.source) : false;
    case IsExpandedRole:
        return item.expanded;
    case HiddenRole:
        return item.hidden;
    case IsSelectedRole:
        return item.facts.selected;
    case SGuuidRole:
        return QString::fromStdString(item.uuid);
    case SGtypeRole:
        return item.facts.type;
    case IsAnimatedRole:
        return item.facts.animated;
    case IsVisibleRole:
        return item.facts.visible;
    case ParentVisibleRole:
        return item.facts.parentVisible;
    default:
        return QAbstractProxyModel::data(idx, role);
    }
}

bool TreeViewModel::setData(const QModelIndex& idx, const QVariant& value, int role)
{
    // Expansion belongs to this model and is kept here; values for other roles are passed on to
    // the source.
    if (role == IsExpandedRole) {
        if (idx.isValid() && idx.row() < static_cast<int>(Rows.size()))
            SetExpanded(Rows[idx.row()], value.toBool());
        return true;
    }
    QAbstractProxyModel::setData(idx, value, role);
    return true;
}

QHash<int, QByteArray> TreeViewModel::roleNames() const
{
    // Starts from the inherited names so that the standard roles stay available. QML delegates
    // reach the roles by these exact spellings, mixed case included.
    QHash<int, QByteArray> names = QAbstractProxyModel::roleNames();
    names[IndentationRole] = "indentation";
    names[HasChildrenRole] = "hasChildren";
    names[IsExpandedRole] = "isExpanded";
    names[HiddenRole] = "hidden";
    names[IsSelectedRole] = "isSelected";
    names[SGuuidRole] = "SGuuid";
    names[SGtypeRole] = "SGtype";
    names[IsAnimatedRole] = "IsAnimated";
    names[IsVisibleRole] = "IsVisible";
    names[ParentVisibleRole] = "ParentVisible";
    return names;
}

void TreeViewModel::RefreshNodeFacts()
{
    if (Rows.empty() || Resetting)
        return;
    int first = -1;
    int last = -1;
    {
        // Facts are compared and stored under the lock, but the signal waits until it is released,
        // because the bindings it runs may call commands that lock.
        SceneLockUnlessHeld lock;
        for (int row = 0; row < static_cast<int>(Rows.size()); ++row) {
            TreeItem& item = *Rows[row];
            const TreeNodeFacts facts = ReadNodeFacts(item.uuid);
            if (facts == item.facts)
                continue;
            item.facts = facts;
            if (first < 0)
                first = row;
            last = row;
        }
    }
    // One signal spans the first to the last changed row: if rows 3 and 9 changed, 3 to 9 are
    // announced, including the unchanged ones between. If nothing changed, nothing is sent.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0),
                         {IsSelectedRole, SGtypeRole, IsAnimatedRole, IsVisibleRole, ParentVisibleRole});
}

void TreeViewModel::BeginRefill()
{
    // The reset stays open until setSourceModel ends it, so each refill must reach that call. A
    // repeated BeginRefill does not open a second reset.
    if (!RefillOpen)
        beginResetModel();
    RefillOpen = true;
    // The items live in a pool and survive Rows.clear(), so their persistent indexes have to be
    // dropped by hand; otherwise the source model would keep tracking them while its rows are
    // rewritten.
    for (TreeItem* item : Rows)
        item->source = QPersistentModelIndex();
    Rows.clear();
    SourceIndexValid = false;
    RowOfSourceIndex.clear();
}

void TreeViewModel::setSourceModel(QAbstractItemModel* model)
{
    if (!RefillOpen)
        beginResetModel();
    QAbstractProxyModel::setSourceModel(model);
    Rebuild();
    // Cleared before endResetModel, which can run the view's bindings; a refill started from there
    // then opens a reset of its own.
    RefillOpen = false;
    endResetModel();
    // Each refill passes the same model again, and connecting again would make every slot run once
    // more per signal.
    if (!model || ConnectedSource == model)
        return;
    if (ConnectedSource)
        disconnect(ConnectedSource, nullptr, this, nullptr);
    ConnectedSource = model;
    if (!connect(model, &QAbstractItemModel::dataChanged, this, &TreeViewModel::onSourceDataChanged))
        spdlog::critical("setSourceModel  QObject::connect ERROR");
    connect(model, &QAbstractItemModel::rowsInserted, this, &TreeViewModel::onRowsInserted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TreeViewModel::onRowsRemoved);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TreeViewModel::onRowsMoved);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TreeViewModel::onLayoutChanged);
}

void TreeViewModel::ExpandAll()
{
    SetAllExpanded(true);
}

void TreeViewModel::CollapseAll()
{
    SetAllExpanded(false);
}

void TreeViewModel::SetAllExpanded(bool value)
{
    // Setting each row with SetExpanded would walk every row's subtree again (rows times depth, a
    // whole chain squared). Rows are in pre-order, so each parent is final before its children read it.
    // Indexed: a fetch may insert rows after the current one, and those are set in turn.
    for (size_t i = 0; i < Rows.size(); ++i) {
        TreeItem* item = Rows[i];
        // Collapsing everything leaves top-level rows shown, as they have no parent, hides their
        // children because the parent is no longer expanded, and hides deeper rows because their
        // parent is hidden.
        item->hidden = item->parent && (item->parent->hidden || !item->parent->expanded);
        item->expanded = value;
        Expansion[KeyOf(item->source)] = value;
        FetchMoreBelow(item);
    }
    // One signal for the whole list replaces one per row.
    if (!Rows.empty() && !Resetting)
        emit dataChanged(createIndex(0, 0), createIndex(static_cast<int>(Rows.size()) - 1, 0));
}

void TreeViewModel::FetchMoreBelow(const TreeItem* item)
{
    if (sourceModel() && sourceModel()->canFetchMore(item->source))
        sourceModel()->fetchMore(item->source);
}

// Called for each row after a refill, since rebuilt items start without UUID and facts. A row out
// of range is ignored.
void TreeViewModel::SetRowNode(int row, const std::string& uuid, const TreeNodeFacts& facts)
{
    if (row < 0 || row >= static_cast<int>(Rows.size()))
        return;
    Rows[row]->uuid = uuid;
    Rows[row]->facts = facts;
    EmitRowChanged(Rows[row]);
}

std::string TreeViewModel::RowUUID(int row) const
{
    return row < 0 || row >= static_cast<int>(Rows.size()) ? std::string() : Rows[row]->uuid;
}

void TreeViewModel::onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    qDebug() << "onSourceDataChanged";
    const QModelIndex first = mapFromSource(topLeft);
    const QModelIndex last = mapFromSource(bottomRight);
    // Sent when both ends have a row here. The empty role list means that any role may have
    // changed, and the range also takes in descendants lying between the two rows.
    if (first.isValid() && last.isValid())
        emit dataChanged(first, last, {});
}

void TreeViewModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    // Rows at the top level are left to the controller's refill.
    const int parentRow = RowOfSource(parent);
    if (parentRow < 0)
        return;
    TreeItem* parentItem = Rows[parentRow];
    qDebug() << "onRowsInserted: rows" << first << "to" << last << "below row" << parentRow;

    // Worked out before CollectSubtree, which appends to the parent's child list and would shift
    // the answer. With the parent at row 2 and children at rows 3 and 5, first = 1 inserts at row
    // 5, in front of the second child; first = 2 inserts after the second child's last descendant.
    const bool atEnd = first >= static_cast<int>(parentItem->children.size());
    const int insertRow = atEnd ? RowAfterSubtree(parentItem) : RowOf(parentItem->children[first]);
    std::vector<TreeItem*> made;
    std::vector<TreeItem*> direct;
    for (int i = first; i <= last; ++i) {
        const QModelIndex child = sourceModel()->index(i, 0, parent);
        if (!child.isValid())
            continue;
        // CollectSubtree puts the child itself ahead of its descendants, so made[before] is the
        // direct child, while made gathers the whole run of new rows.
        const size_t before = made.size();
        CollectSubtree(child, parentItem, made);
        direct.push_back(made[before]);
    }
    if (made.empty())
        return;
    // The new items join the parent's child list at the source position.
    parentItem->children.erase(parentItem->children.end() - static_cast<std::ptrdiff_t>(direct.size()),
                               parentItem->children.end());
    // MakeItem had appended the new children at the end. For children A, B and a new X at position
    // 1, the list went to A, B, X, was cut back to A, B, and now becomes A, X, B. RowAfterSubtree
    // depends on this order.
    const size_t at = std::min<size_t>(static_cast<size_t>(first), parentItem->children.size());
    parentItem->children.insert(parentItem->children.begin() + static_cast<std::ptrdiff_t>(at), direct.begin(),
                                direct.end());

    beginInsertRows(QModelIndex(), insertRow, insertRow + static_cast<int>(made.size()) - 1);
    Rows.insert(Rows.begin() + insertRow, made.begin(), made.end());
    // Row numbers have to be right before endInsertRows, because views may query the model from
    // its signal.
    ReindexRowsFrom(insertRow);
    endInsertRows();
}

void TreeViewModel::onRowsRemoved(const QModelIndex&, int, int)
{
    qDebug() << "onRowsRemoved";
}

void TreeViewModel::onRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int)
{
    qDebug() << "onRowsMoved";
}

void TreeViewModel::onLayoutChanged()
{
    qDebug() << "onLayoutChanged";
    // The source order may have changed anywhere, so all rows are made anew; expansion is restored
    // through the remembered keys.
    beginResetModel();
    Rebuild();
    endResetModel();
}

void TreeViewModel::Rebuild()
{
    // Inside a model reset the view hears nothing per row.
    Resetting = true;
    Rows.clear();
    // Restarts the pool without freeing it: the next MakeItem hands out the first slot again.
    // TreeItem pointers from before the rebuild must therefore not be kept.
    ItemCount = 0;
    SourceIndexValid = false;
    if (sourceModel())
        RebuildBelow(QModelIndex(), nullptr);
    Resetting = false;
}

void TreeViewModel::RebuildBelow(const QModelIndex& sourceParent, TreeItem* parentItem)
{
    // Pre-order: every item is appended after the whole subtree of its previous sibling, which is
    // exactly the row after its parent's last descendant, so building stays linear.
    const int count = sourceModel()->rowCount(sourceParent);
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = sourceModel()->index(i, 0, sourceParent);
        TreeItem* item = MakeItem(child, parentItem);
        // The position is taken before the push, so a tree of A with children A1 and A2, followed
        // by B, gets rows 0, 1, 2 and 3.
        item->row = static_cast<int>(Rows.size());
        Rows.push_back(item);
        if (sourceModel()->hasChildren(child))
            RebuildBelow(child, item);
        // The children took their hidden flags from this item as they were made, so an expanded
        // item only asks for more rows (re-deriving the flags here would walk the subtree once per
        // ancestor).
        if (item->expanded)
            FetchMoreBelow(item);
    }
}

// Takes the next slot of the pool and resets it. Rows, parents and child lists hold plain pointers
// to items, so items sit in fixed blocks that never move as the pool grows. The parent must
// already have its expanded and hidden flags, because the new item derives its own from them.
TreeItem* TreeViewModel::MakeItem(const QModelIndex& source, TreeItem* parentItem)
{
    constexpr size_t BlockSize = 1024;
    if (ItemCount == ItemBlocks.size() * BlockSize)
        ItemBlocks.push_back(std::make_unique<TreeItem[]>(BlockSize));
    // With 1024 items to a block, item 1500 is slot 476 of block 1.
    TreeItem* item = &ItemBlocks[ItemCount / BlockSize][ItemCount % BlockSize];
    ++ItemCount;
    // A reused item keeps its child list's storage.
    item->children.clear();
    item->uuid.clear();
    item->facts = {};
    // No row until the caller places the item in Rows; EmitRowChanged stays silent for a negative
    // row.
    item->row = -1;
    item->source = source;
    item->parent = parentItem;
    item->indentation = parentItem ? parentItem->indentation + 1 : 0;
    const auto remembered = Expansion.find(KeyOf(source));
    // A place not yet remembered starts collapsed.
    item->expanded = remembered != Expansion.end() && remembered->second;
    item->hidden = parentItem ? (parentItem->hidden || !parentItem->expanded) : false;
    if (parentItem)
        parentItem->children.push_back(item);
    return item;
}

// Makes the items of a subtree in pre-order without touching Rows, so the caller can insert them
// as one contiguous run.
void TreeViewModel::CollectSubtree(const QModelIndex& source, TreeItem* parentItem, std::vector<TreeItem*>& list)
{
    TreeItem* item = MakeItem(source, parentItem);
    list.push_back(item);
    const int count = sourceModel()->rowCount(source);
    for (int i = 0; i < count; ++i)
        CollectSubtree(sourceModel()->index(i, 0, source), item, list);
}

int TreeViewModel::RowAfterSubtree(const TreeItem* item) const
{
    // Following the last child at each level ends at the last descendant. If an item's last child
    // is at row 5 and that child's last child is at row 7, the answer is 8; an item without
    // children gives its own row plus 1.
    while (!item->children.empty())
        item = item->children.back();
    return RowOf(item) + 1;
}

int TreeViewModel::RowOf(const TreeItem* item) const
{
    return item->row;
}

// Restores the rule that an item's row equals its position in Rows; rows before the given one have
// not moved.
void TreeViewModel::ReindexRowsFrom(int row)
{
    // Source indices after an insertion moved too: the look-up is rebuilt from the persistent ones
    // when next asked for.
    for (int i = row; i < static_cast<int>(Rows.size()); ++i)
        Rows[i]->row = i;
    SourceIndexValid = false;
}

void TreeViewModel::SetExpanded(TreeItem* item, bool value)
{
    item->expanded = value;
    Expansion[KeyOf(item->source)] = value;
    EmitRowChanged(item);
    // Comes after the flag is set and before the loop: rows fetched here are made with the new
    // expanded state and are already in the child list when it is walked.
    FetchMoreBelow(item);
    for (TreeItem* child : item->children)
        SetHidden(child, item->hidden || !item->expanded);
}

void TreeViewModel::SetHidden(TreeItem* item, bool value)
{
    item->hidden = value;
    EmitRowChanged(item);
    // Each child keeps its own expanded flag, so nested state survives a collapse. With A over B
    // over C and B collapsed, expanding A shows B while C stays hidden.
    for (TreeItem* child : item->children)
        SetHidden(child, item->hidden || !item->expanded);
}

void TreeViewModel::EmitRowChanged(const TreeItem* item)
{
    const int row = Resetting ? -1 : RowOf(item);
    if (row >= 0)
        emit dataChanged(createIndex(row, 0), createIndex(row, 0));
}

size_t ExpansionKeyHash::operator()(const ExpansionKey& key) const noexcept
{
    const auto& [row, column, id, model] = key;
    // The four parts are mixed in sequence, so row 2, column 0 and row 0, column 2 normally hash
    // differently although they hold the same numbers.
    size_t seed = std::hash<quintptr>()(id);
    for (const size_t part : {std::hash<int>()(row), std::hash<int>()(column),
                              std::hash<const QAbstractItemModel*>()(model)})
        seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

// Goes down through stacked proxies to the model that owns the data, so the key does not depend on
// the layers between. It names a place in that model (row, column, id) rather than a scene node,
// and matches after a rebuild as long as the place is still described by the same values.
ExpansionKey TreeViewModel::KeyOf(const QModelIndex& sourceIndex) const
{
    QModelIndex innermost = sourceIndex;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(innermost.model()))
        innermost = proxy->mapToSource(innermost);
    return {innermost.row(), innermost.column(), innermost.internalId(), innermost.model()};
}

} // namespace TAVO::Central
