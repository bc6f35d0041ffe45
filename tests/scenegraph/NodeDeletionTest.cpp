// Deleting subtrees: order, snapshots, structure signals, what stays connected, and pruning the
// store-point chain.
#include "UndoFixture.h"

#include "core/objectmodel/NodeType.h"

namespace TAVO::Testing {

using namespace SG;

namespace {
// These tests build small node graphs, delete or prune part of them, and then read back what the
// graph kept: node and attribute snapshots, modified connections, emitted structure signals and
// remaining store points. SnapshotOrder reduces the node snapshots to their UUIDs in stored order,
// so a whole deletion sequence can be compared with one expected vector. InitStorePoints has to
// run before a repeated scenario, because the snapshot lists are compared in full.
std::vector<std::string> SnapshotOrder(SceneGraph* graph)
{
    std::vector<std::string> order;
    for (const DeletedSnapshot& snapshot : graph->GetDeletedNodes())
        order.push_back(snapshot.UUID);
    return order;
}
} // namespace

TEST_F(UndoTest, DeleteRemovesDescendantsFirstAndSignalsListedTypes)
{
    for (const bool notify : {true, false}) {
        SCOPED_TRACE(notify);
        Graph->InitStorePoints();
        const std::string node = AddTransform("Node");
        const std::string first = AddTransform("First", node);
        const std::string grandchild = AddTransform("Grandchild", first);
        const std::string second = AddTransform("Second", node);
        // The skeleton hangs below Second through its Parent input, so it must go with the subtree
        // although its type sends no structure signal.
        const std::string skeleton = Graph->CreateNode(ToInt(NodeType::Skeleton), "Skel", true); // not a listed type
        Graph->ConnectByName(second, "Self", skeleton, "Parent", false);

        // Counted before the deletion, since the nodes can no longer be looked up afterwards.
        std::size_t attributeCount = 0;
        for (const auto& uuid : {node, first, grandchild, second, skeleton})
            attributeCount += Graph->GetSGNode(uuid)->GetAttributes().size();

        // The spy is attached after the graph is built, so signals from creating and connecting
        // nodes don't enter the count.
        QSignalSpy structure(Graph, &SceneGraph::SGStructureChanged);
        EXPECT_TRUE(Graph->DeleteNode(node, notify));
        // Each node follows everything below it, and the First branch is finished before the
        // Second branch starts.
        EXPECT_EQ(SnapshotOrder(Graph), (std::vector<std::string>{grandchild, first, skeleton, second, node}));
        // Five nodes go, but the skeleton is silent, which leaves 4 signals; with notify false
        // there are none.
        EXPECT_EQ(structure.count(), notify ? 4 : 0);
        for (const auto& uuid : {node, first, grandchild, second, skeleton})
            EXPECT_EQ(Graph->GetSGNode(uuid), nullptr);
        // Every attribute of the deleted nodes was kept once, with its archive.
        const auto attributes = Graph->GetDeletedAttribs();
        EXPECT_EQ(attributes.size(), attributeCount);
        for (const auto& [uuid, snapshot] : attributes) {
            EXPECT_EQ(snapshot.UUID, uuid);
            EXPECT_EQ(snapshot.Type, 0);
            EXPECT_FALSE(snapshot.Bytes.empty());
            EXPECT_EQ(Graph->GetAttributeByUUID(uuid), nullptr);
        }
    }
}

TEST_F(UndoTest, DeletingLeavesTheOtherEndsWithTheirLastValueAndNoSource)
{
    const std::string source = AddTransform("Source");
    const std::string reader = AddTransform("Reader");
    Write(source, "TransX", 4.0);
    Graph->ConnectByName(source, "WorldTransform", reader, "ParentWorldTransform", false);
    auto* input = Graph->GetSGNode(reader)->GetAttributeAs<Math::Mat4x4>("ParentWorldTransform");
    const Math::Mat4x4 before = input->GetValue();
    Graph->GetSGNode(reader)->GetAttributeAs<bool>("ForceUpdate")->GetValue();

    Graph->DeleteNode(source, true);
    EXPECT_TRUE(input->IsDirty());
    EXPECT_EQ(input->GetSource(), nullptr);
    EXPECT_EQ(input->GetValue().GetTranslation().x, before.GetTranslation().x);
    // Shows that the source's 4.0 had really crossed the connection; otherwise the comparison
    // above could pass with zero on both sides.
    EXPECT_DOUBLE_EQ(before.GetTranslation().x, 4.0);
    // Both ends were recorded, the gone one through its snapshot.
    EXPECT_EQ(Graph->GetNewlyModifiedConns().count(input->GetUUIDString()), 1u);
}

TEST_F(UndoTest, UnknownOrNonUndoableNodesLeaveNoSnapshot)
{
    LogCapture log;
    // Deleting an unknown UUID still returns true and only logs, whereas RemoveNode reports false
    // for it.
    EXPECT_TRUE(Graph->DeleteNode("00000000-0000-0000-0000-00000000BEEF", true));
    EXPECT_TRUE(log.Contains("GetNodesBelowOutAttribWithInAttribName() : SGNODE IS NULL"));
    EXPECT_FALSE(Graph->RemoveNode("00000000-0000-0000-0000-00000000BEEF", true));

    const std::string plain = AddTransform("Plain");
    Graph->GetSGNode(plain)->SetIsUndoable(false);
    Graph->DeleteNode(plain, true);
    EXPECT_EQ(Graph->GetSGNode(plain), nullptr);
    EXPECT_TRUE(Graph->GetDeletedNodes().empty());
    EXPECT_TRUE(Graph->GetDeletedAttribs().empty());
}

TEST_F(UndoTest, PruningRemovesTheBranchDeepestFirstAndKeepsTheHead)
{
    const std::string node = AddTransform("A");
    std::vector<std::string> chain{First()};
    for (double value : {1.0, 2.0, 3.0}) {
        Write(node, "TransX", value);
        Graph->CreateStorePoint();
        // Head() is read after CreateStorePoint so that it names the new point; the chain ends up
        // with four entries, the first point plus three.
        chain.push_back(Head());
    }
    Graph->PruneStorePointBranch(chain[1]);
    EXPECT_NE(Graph->GetSGNode(chain[0]), nullptr);
    EXPECT_NE(Graph->GetSGNode(chain[1]), nullptr);
    EXPECT_EQ(Graph->GetSGNode(chain[2]), nullptr);
    EXPECT_EQ(Graph->GetSGNode(chain[3]), nullptr);
    // The point passed in stays as a leaf, and its link from chain[0] is intact.
    EXPECT_TRUE(Graph->GetChildren(chain[1]).empty());
    EXPECT_EQ(Graph->GetChildren(chain[0]), std::vector<std::string>{chain[1]});
}

} // namespace TAVO::Testing
