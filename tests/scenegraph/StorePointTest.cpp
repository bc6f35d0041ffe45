// Store points, undo and redo: recording, the chain, restoring values, created and deleted nodes,
// the boundary messages, and refusing an unreadable step.
#include "UndoFixture.h"

#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/core/NodeArchive.h"
#include "scenegraph/nodes/SGDiff.h"

#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <QJsonObject>

#include <cereal/details/helpers.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

using namespace SG;

namespace {
// Returns a copy of the list, so a test can damage its copy and still hold the good one to put
// back with SetRecords.
std::vector<UndoRedoOp> RecordsOf(SceneGraph* graph, const std::string& storePoint)
{
    return graph->GetSGNode(storePoint)->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal")->GetValue();
}

// Replaces the whole list in the store point node. Undo and Redo read the records from there, so
// this is how a test plants a damaged step and later mends it.
void SetRecords(SceneGraph* graph, const std::string& storePoint, const std::vector<UndoRedoOp>& records)
{
    graph->GetSGNode(storePoint)->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal")->SetValue(records);
}
} // namespace

TEST_F(UndoTest, StorePointNodeStartsEmptyAndEvaluatesWithoutChange)
{
    SGBaseNode* diff = Graph->GetSGNode(Graph->CreateNode(ToInt(NodeType::Diff), "Diff_x", true));
    ASSERT_NE(diff, nullptr);
    EXPECT_NE(dynamic_cast<SGDiff*>(diff), nullptr);
    EXPECT_EQ(diff->GetType(), ToInt(NodeType::Diff));
    EXPECT_FALSE(diff->IsUndoable());
    EXPECT_EQ(diff->GetAttributeAs<std::string>("Parent")->GetValue(), "");
    // Two passes, since the ForceUpdate read ending the first one evaluates the node: the second
    // pass shows that the evaluation left all three histories empty.
    for (int read = 0; read < 2; ++read) {
        EXPECT_TRUE(diff->GetAttributeAs<QJsonObject>("Undos")->GetValue().isEmpty());
        EXPECT_TRUE(diff->GetAttributeAs<QJsonObject>("Redos")->GetValue().isEmpty());
        EXPECT_TRUE(diff->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal")->GetValue().empty());
        (void)diff->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    }
}

TEST_F(UndoTest, InitStartsAChainOfFirstStorePointAlone)
{
    const std::string first = First();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Head(), first);
    EXPECT_EQ(ChainNames(), std::vector<std::string>{"FirstStorePoint"});
    EXPECT_EQ(Graph->GetSGNode(first)->GetAttributeAs<std::string>("Parent")->GetValue(), Graph->GetRootUUID());
    // A second start replaces the chain rather than adding to it.
    const std::string node = AddTransform("A");
    // A real edit, so that the store point below is recorded and the chain has a second entry for
    // the restart to drop.
    Write(node, "TransX", 2.0);
    Graph->CreateStorePoint();
    Graph->InitStorePoints();
    EXPECT_EQ(ChainNames(), std::vector<std::string>{"FirstStorePoint"});
    EXPECT_EQ(Graph->GetSGNode(first), nullptr);
    // Diff_0 had already been handed out, so a zero here shows that the restart resets the counter
    // along with the chain.
    EXPECT_EQ(Graph->GetDiffCounter(), 0u);
}

TEST_F(UndoTest, ModifyUndoRedoRestoresValuesWithOneValueSignal)
{
    const std::string node = AddTransform("A");
    // The first store point fixes 1.5 as the value to return to. The next step then spans 1.5 to
    // 7, and the 4 written in between is never seen by Undo or Redo.
    Write(node, "TransX", 1.5);
    Graph->CreateStorePoint();
    Write(node, "TransX", 4.0);
    Write(node, "TransX", 7.0); // several writes between two store points: one record
    Graph->CreateStorePoint();
    ASSERT_EQ(RecordsOf(Graph, Head()).size(), 1u);

    // The spies are created after the edits, so they count just what Undo emits: one value signal
    // for the step, and no structure signal because no node or link changed.
    QSignalSpy values(Graph, &SceneGraph::SGValuesChanged);
    QSignalSpy structure(Graph, &SceneGraph::SGStructureChanged);
    ASSERT_TRUE(Graph->Undo());
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(structure.count(), 0);
    EXPECT_DOUBLE_EQ(ReadDouble(node, "TransX"), 1.5);
    // The committed copy has to go back together with the current value; checking the current
    // value alone would miss a restore that left the two apart.
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(node)->GetAttributeAs<double>("TransX")->GetCommittedValue(), 1.5);
    // The evaluation sees the restored value.
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(node)->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue().GetTranslation().x, 1.5);

    ASSERT_TRUE(Graph->Redo());
    EXPECT_DOUBLE_EQ(ReadDouble(node, "TransX"), 7.0);
    EXPECT_DOUBLE_EQ(Graph->GetSGNode(node)->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue().GetTranslation().x, 7.0);
}

TEST_F(UndoTest, CounterNamesNeverRepeatAndANewEditPrunesTheRedoBranch)
{
    const std::string node = AddTransform("A");
    for (double value : {1.0, 2.0, 3.0}) {
        Write(node, "TransX", value);
        Graph->CreateStorePoint();
    }
    EXPECT_EQ(ChainNames(), (std::vector<std::string>{"FirstStorePoint", "Diff_0", "Diff_1", "Diff_2"}));
    const auto pruned = Graph->GetChildren(First()); // Diff_0 stays, Diff_1 and Diff_2 go
    // The UUIDs are collected while the chain is whole, each store point having the next as its
    // child. Once the branch is pruned there is no path left to find Diff_1 and Diff_2 by.
    const std::string diff0 = pruned.front();
    const std::string diff1 = Graph->GetChildren(diff0).front();
    const std::string diff2 = Graph->GetChildren(diff1).front();

    ASSERT_TRUE(Graph->Undo());
    ASSERT_TRUE(Graph->Undo());
    EXPECT_EQ(Head(), diff0);
    EXPECT_DOUBLE_EQ(ReadDouble(node, "TransX"), 1.0);

    // The head is at Diff_0 after two undos, so this edit starts a new branch. Its store point is
    // Diff_3, not Diff_1: the counter stood at 3 and Undo does not turn it back.
    Write(node, "TransX", 9.0);
    Graph->CreateStorePoint();
    EXPECT_EQ(ChainNames(), (std::vector<std::string>{"FirstStorePoint", "Diff_0", "Diff_3"}));
    EXPECT_EQ(Graph->GetSGNode(diff1), nullptr);
    EXPECT_EQ(Graph->GetSGNode(diff2), nullptr);
    // The new head has nothing after it, so there is no step to redo.
    EXPECT_FALSE(Graph->Redo());

    // Nothing recorded: no store point, the counter stays.
    Graph->CreateStorePoint();
    // Four numbers were used, Diff_0 to Diff_3, while the chain holds three entries because two
    // were pruned. Had the empty call made a store point, both figures would be one higher.
    EXPECT_EQ(Graph->GetDiffCounter(), 4u);
    EXPECT_EQ(ChainNames().size(), 3u);
}

TEST_F(UndoTest, NonUndoableValuesAreNotRecordedButConnectionsAre)
{
    const std::string node = AddTransform("A");
    const std::string other = AddTransform("B");
    // The flag is tested at both levels: here it is the node's and covers its TransX, while
    // further down it is set on the single attribute TransY of a node that stays undoable.
    Graph->GetSGNode(other)->SetIsUndoable(false);
    Write(other, "TransX", 5.0);                           // node not undoable
    Graph->GetSGNode(Settings)->GetAttributeAs<double>("Gap")->SetValue(3.0); // settings: outputs, not undoable
    Graph->GetSGNode(node)->GetAttribute("TransY")->SetIsUndoable(false);
    Write(node, "TransY", 5.0); // attribute not undoable
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());

    LinkChild(other, node); // connections are recorded whatever the flags
    Graph->CreateStorePoint();
    const auto records = RecordsOf(Graph, Head());
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_FALSE(records.empty());
    for (const UndoRedoOp& record : records)
        EXPECT_EQ(record.diffop, Conn);
    ASSERT_TRUE(Graph->Undo());
    EXPECT_TRUE(Graph->GetChildren(other).empty());
    // Undo takes back the link but leaves the 5.0, since that write was never recorded and there
    // is no older value to restore.
    EXPECT_DOUBLE_EQ(ReadDouble(other, "TransX"), 5.0);
}

TEST_F(UndoTest, CreatedNodeUndoDeletesAndRedoRecreatesUnderTheSameUUIDs)
{
    const std::string parent = AddTransform("Parent");
    // Closes the step before Made exists, so that the Undo below takes back its creation and
    // leaves the parent in place.
    Graph->CreateStorePoint();
    const std::string node = AddTransform("Made", parent);
    Write(node, "TransZ", 2.5);
    // The creation is announced to the history explicitly, after the node has its parent and its
    // value; Redo must bring back both, with TransZ at 2.5.
    Graph->AddNewNodeToStorePoint(node);
    // Copied as text because Undo destroys the node and its attributes; pointers kept from here
    // could not be compared after Redo.
    std::map<std::string, std::string> attributeUUIDs;
    for (const auto& [name, attribute] : Graph->GetSGNode(node)->GetAttributes())
        attributeUUIDs[name] = attribute->GetUUIDString();
    Graph->CreateStorePoint();

    QSignalSpy structure(Graph, &SceneGraph::SGStructureChanged);
    ASSERT_TRUE(Graph->Undo());
    EXPECT_EQ(Graph->GetSGNode(node), nullptr);
    EXPECT_GE(structure.count(), 1);
    EXPECT_TRUE(Graph->GetChildren(parent).empty());
    EXPECT_TRUE(Graph->GetDeletedNodes().empty()); // the restore leaves no records behind
    const unsigned counter = Graph->GetDiffCounter();
    // Nothing was edited since the Undo, so this must add no store point. If the restore had left
    // records behind, a new step would be made here, and it would prune the branch that the Redo
    // below needs.
    Graph->CreateStorePoint();
    EXPECT_EQ(Graph->GetDiffCounter(), counter);

    ASSERT_TRUE(Graph->Redo());
    SGBaseNode* again = Graph->GetSGNode(node);
    ASSERT_NE(again, nullptr);
    for (const auto& [name, uuid] : attributeUUIDs) {
        ASSERT_NE(again->GetAttribute(name), nullptr) << name;
        EXPECT_EQ(again->GetAttribute(name)->GetUUIDString(), uuid);
        // Looking the attribute up by its old UUID must lead to the re-created attribute, so the
        // graph's attribute registry has to be filled again as well as the node's own map.
        EXPECT_EQ(Graph->GetAttributeByUUID(uuid).get(), again->GetAttribute(name));
    }
    EXPECT_DOUBLE_EQ(ReadDouble(node, "TransZ"), 2.5);
    EXPECT_EQ(again->GetAttributeAs<std::string>("Name")->GetValue(), "Made");
    EXPECT_EQ(Graph->GetChildren(parent), std::vector<std::string>{node});
    EXPECT_EQ(Graph->GetSGNodeForBaseNode(again->GetObject()), again);
}

TEST_F(UndoTest, DeletedNodeUndoRecreatesItWithItsConnectionsAndRedoDeletesIt)
{
    const std::string parent = AddTransform("Parent");
    const std::string node = AddTransform("Gone", parent);
    const std::string child = AddTransform("Child", node);
    const std::string reader = AddTransform("Reader");
    // A link outside the parent chain: Reader is not deleted with the node, so Undo has to join a
    // re-created output to an input that was there all along.
    Graph->ConnectByName(node, "WorldTransform", reader, "ParentWorldTransform", false);
    Write(parent, "TransY", 1.0);
    Write(child, "TransX", 3.0);
    Graph->CreateStorePoint();

    Graph->DeleteNode(node, true);
    EXPECT_EQ(Graph->GetSGNode(node), nullptr);
    // Deleting the node takes its child too, so one step has to bring back two nodes and the links
    // among parent, node, child and reader.
    EXPECT_EQ(Graph->GetSGNode(child), nullptr);
    Graph->CreateStorePoint();

    ASSERT_TRUE(Graph->Undo());
    ASSERT_NE(Graph->GetSGNode(node), nullptr);
    ASSERT_NE(Graph->GetSGNode(child), nullptr);
    EXPECT_EQ(Graph->GetChildren(parent), std::vector<std::string>{node});
    EXPECT_EQ(Graph->GetChildren(node), std::vector<std::string>{child});
    EXPECT_EQ(Graph->GetConnectedNodes(reader, "ParentWorldTransform", "WorldTransform"),
              std::vector<std::string>{node});
    EXPECT_DOUBLE_EQ(ReadDouble(child, "TransX"), 3.0);
    // The re-created nodes evaluate through their restored links.
    const auto world = Graph->GetSGNode(child)->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue();
    // The child's own TransX gives 3, and the 1 in y comes from Parent by way of the re-created
    // node in the middle. If either restored link were missing, y would be 0.
    EXPECT_DOUBLE_EQ(world.GetTranslation().x, 3.0);
    EXPECT_DOUBLE_EQ(world.GetTranslation().y, 1.0);

    ASSERT_TRUE(Graph->Redo());
    EXPECT_EQ(Graph->GetSGNode(node), nullptr);
    EXPECT_EQ(Graph->GetSGNode(child), nullptr);
    EXPECT_TRUE(Graph->GetChildren(parent).empty());
    // Reader survives the deletion, so its input must be left without a source.
    EXPECT_TRUE(Graph->GetConnectedNodes(reader, "ParentWorldTransform", "WorldTransform").empty());
}

// The history holds what it records by reference: a node deleted before the step takes its recorded
// edits with it, and the step keeps the node's snapshot alone.
TEST_F(UndoTest, EditsOfANodeDeletedBeforeTheStepLeaveOnlyItsSnapshot)
{
    const std::string node = AddTransform("Gone");
    Graph->CreateStorePoint();
    Write(node, "TransX", 2.0);
    const std::string edited = Graph->GetSGNode(node)->GetAttribute("TransX")->GetUUIDString();
    // Shows that the edit is pending under both its attribute and its node, so that the empty sets
    // after the deletion are the deletion's doing.
    ASSERT_EQ(Graph->GetNewlyModifiedAttribs(), std::set<std::string>{edited});
    ASSERT_EQ(Graph->GetNewlyModifiedNodes(), std::set<std::string>{node});

    Graph->DeleteNode(node, true);
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
    Graph->CreateStorePoint();
    const auto records = RecordsOf(Graph, Head());
    // One record, not two: the edit of TransX is gone and the deletion stands alone.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].diffop, Delete);
    EXPECT_EQ(records[0].uuid, node);

    ASSERT_TRUE(Graph->Undo());
    ASSERT_NE(Graph->GetSGNode(node), nullptr);
    // Undo brings back 2.0, not the 0 from before the edit, because the snapshot was taken at the
    // deletion with the edit already in the node.
    EXPECT_DOUBLE_EQ(ReadDouble(node, "TransX"), 2.0);
}

TEST_F(UndoTest, BoundaryLinesAreOrangeWithFlashAndDoneStepsGreyWithout)
{
    // The chain holds FirstStorePoint alone at this point, so neither direction has a step and
    // both calls add a boundary line.
    EXPECT_FALSE(Graph->Undo());
    EXPECT_FALSE(Graph->Redo());
    const std::string node = AddTransform("A");
    Write(node, "TransX", 1.0);
    Graph->CreateStorePoint();
    EXPECT_TRUE(Graph->Undo());
    EXPECT_TRUE(Graph->Redo());
    // The lines are compared in the order of the four calls and to the letter, including gray in
    // the refusals and grey in the finished steps. The flag beside each text is the flash.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"<br><span style='color:gray'>Undo : </span> <span style='color:orange'>Cannot undo anymore</span>", true},
        {"<br><span style='color:gray'>Redo : </span> <span style='color:orange'>Cannot redo anymore</span>", true},
        {"<br><span style='color:grey'>Undo Called</span>", false},
        {"<br><span style='color:grey'>Redo Called</span>", false},
    };
    EXPECT_EQ(GuiLines(), expected);
}

// Where the chain starts is read from the chain, not from the text the root's Self output holds
// (which only an evaluation of the root refreshes).
TEST_F(UndoTest, UndoStopsAtTheFirstStorePointWhateverTheRootsSelfHolds)
{
    const std::string node = AddTransform("A");
    Write(node, "TransX", 1.0);
    Graph->CreateStorePoint();
    SGBaseNode* root = Graph->GetSGNode(Graph->GetRootUUID());
    // Plants a UUID in the root's Self that is not the root's. Marking the first store point's
    // Parent dirty then makes its next read pull that text, so comparing Parent with the root's
    // UUID would no longer recognise the start of the chain.
    root->GetAttributeAs<std::string>("Self")->SetValue("00000000-0000-0000-0000-000000000001");
    Graph->GetSGNode(First())->GetAttribute("Parent")->MarkDirty();
    ASSERT_TRUE(Graph->Undo());
    EXPECT_EQ(Head(), First());
    // The second Undo must stop here; following the planted text would lead to a node that is not
    // in the graph.
    EXPECT_FALSE(Graph->Undo());
    EXPECT_EQ(GuiLines().back().first,
              "<br><span style='color:gray'>Undo : </span> <span style='color:orange'>Cannot undo anymore</span>");
    EXPECT_DOUBLE_EQ(ReadDouble(node, "TransX"), 0.0);
}

TEST_F(UndoTest, WithoutAStorePointUndoSaysSo)
{
    // Points the head at the root, which is not a store point. This is a different case from
    // standing at the first store point, and it has a message of its own.
    Graph->GetSGNode(Settings)->GetAttributeAs<std::string>("StorePointHead")->SetValue(Graph->GetRootUUID());
    EXPECT_FALSE(Graph->Undo());
    const auto lines = GuiLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "<br><span style='color:gray'>Undo/Redo :  </span> <span style='color:orange'>No "
                              "storepoint exists!</span>");
    EXPECT_TRUE(lines[0].second);
}

// A step whose second record is unreadable: nothing of the step is applied, the head stays, the history
// is kept, and the user is told.
TEST_F(UndoTest, UnreadableStepIsRefusedWholeInBothDirections)
{
    const std::string a = AddTransform("A");
    const std::string b = AddTransform("B");
    Graph->CreateStorePoint();
    Write(a, "TransX", 1.0);
    Graph->CreateStorePoint();
    const std::string diff0 = Head();
    // This step changes two values, a from 1 to 2 and b from 0 to 2, while the step before it
    // changed a alone, from 0 to 1.
    Write(a, "TransX", 2.0);
    Write(b, "TransX", 2.0);
    Graph->CreateStorePoint();
    const std::string diff1 = Head();

    for (const bool corruptUndo : {true, false}) {
        SCOPED_TRACE(corruptUndo ? "undo" : "redo");
        // Undo reads the records of the head, Redo those of the store point after it. Hence diff1
        // is damaged while it is the head, and diff0 once the head has moved back to
        // FirstStorePoint.
        const std::string target = corruptUndo ? diff1 : diff0;
        if (!corruptUndo)
            ASSERT_TRUE(Graph->Undo()); // diff1 was undone above; now diff0: head at FirstStorePoint
        const auto good = RecordsOf(Graph, target);
        auto bad = good;
        // Halves the payload of the last record. In diff1 the record before it stays readable, so
        // a restore that applied records as it read them would change one value before it failed.
        bad.back().payload.resize(bad.back().payload.size() / 2);
        SetRecords(Graph, target, bad);
        // Head, values and line count are taken after the damage and just before the call, so any
        // difference found below comes from the refused step.
        const std::string head = Head();
        const double aBefore = ReadDouble(a, "TransX");
        const double bBefore = ReadDouble(b, "TransX");
        const std::size_t lines = GuiLines().size();

        EXPECT_FALSE(corruptUndo ? Graph->Undo() : Graph->Redo());
        EXPECT_EQ(Head(), head);
        EXPECT_DOUBLE_EQ(ReadDouble(a, "TransX"), aBefore);
        EXPECT_DOUBLE_EQ(ReadDouble(b, "TransX"), bBefore);
        ASSERT_EQ(GuiLines().size(), lines + 1);
        EXPECT_NE(GuiLines().back().first.find("color:orange"), std::string::npos);
        EXPECT_NE(Graph->GetSGNode(diff0), nullptr); // the history is kept

        SetRecords(Graph, target, good); // mended, the step goes through
        EXPECT_TRUE(corruptUndo ? Graph->Undo() : Graph->Redo());
        // Undoing diff1 takes a from 2 to 1 and b from 2 to 0. Redoing diff0 also ends with a at
        // 1, but coming from 0.
        if (corruptUndo) {
            EXPECT_DOUBLE_EQ(ReadDouble(a, "TransX"), 1.0);
            EXPECT_DOUBLE_EQ(ReadDouble(b, "TransX"), 0.0);
        } else {
            EXPECT_DOUBLE_EQ(ReadDouble(a, "TransX"), 1.0);
        }
    }
}

TEST_F(UndoTest, UnreadableNodeArchiveIsRefusedBeforeAnyValueChanges)
{
    const std::string a = AddTransform("A");
    Graph->CreateStorePoint();
    const std::string gone = AddTransform("Gone");
    Graph->CreateStorePoint();
    // The step mixes a value change with a deletion, so that there is a value which could wrongly
    // be restored before the archive is found unreadable.
    Write(a, "TransX", 4.0);
    Graph->DeleteNode(gone, true);
    Graph->CreateStorePoint();
    auto records = RecordsOf(Graph, Head());
    // The damage below is meant for the node's archive, so the test first makes sure that the
    // deletion is the first record, ahead of the change to a.
    ASSERT_EQ(records.front().diffop, Delete);
    records.front().payload = records.front().payload.substr(0, 40);
    SetRecords(Graph, Head(), records);
    EXPECT_FALSE(Graph->Undo());
    EXPECT_EQ(Graph->GetSGNode(gone), nullptr);
    // Were the values restored before the archive was read, a would be back at 0 here.
    EXPECT_DOUBLE_EQ(ReadDouble(a, "TransX"), 4.0);
}

TEST_F(UndoTest, NodeArchiveRoundTripKeepsIdentityFlagsObjectAndAttributes)
{
    const std::string uuid = AddTransform("Archived");
    SGBaseNode* node = Graph->GetSGNode(uuid);
    Write(uuid, "TransY", 6.0);
    // Transforms are undoable unless told otherwise, so false shows that the flag was really
    // stored and not just left at its default.
    node->SetIsUndoable(false);
    const std::string bytes = SaveNodeArchive(*node);
    NodeBody body = LoadNodeArchive(bytes);
    EXPECT_EQ(QUuidToString(body.UUID), uuid);
    EXPECT_FALSE(body.Undoable);
    EXPECT_TRUE(body.Dirty);
    ASSERT_NE(body.Object, nullptr);
    EXPECT_EQ(body.Object->GetName(), "Archived");
    ASSERT_EQ(body.Attributes.size(), node->GetAttributes().size());
    // Walks both attribute maps side by side. The size check above keeps this iterator from
    // running past the end, and the name check catches any difference in order.
    auto original = node->GetAttributes().begin();
    for (const auto& [name, attribute] : body.Attributes) {
        EXPECT_EQ(name, original->first);
        EXPECT_EQ(attribute->GetUUIDString(), original->second->GetUUIDString());
        ++original;
    }
    EXPECT_DOUBLE_EQ(body.Attributes.at("TransY")->GetJsonValue().toDouble(), 6.0);
    // An empty archive, one cut near its start and one lacking just its last byte must all throw,
    // so that a partly read node never reaches the caller.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{10}, bytes.size() - 1})
        EXPECT_THROW(LoadNodeArchive(bytes.substr(0, cut)), cereal::Exception) << cut;
}

namespace {
// What every registered node must show, whatever made it: found by its UUID text and by its object,
// each attribute attached to that text, and Self holding it.
void ExpectRegisteredUnderItsText(SceneGraph* graph, const std::string& uuid, const std::string& label)
{
    // The helper returns void, which lets the ASSERT below end it before a missing node is
    // dereferenced. The label tells which scene and node failed, as many calls share these lines.
    SGBaseNode* node = graph->GetSGNode(uuid);
    ASSERT_NE(node, nullptr) << label;
    EXPECT_EQ(node->GetUUIDText(), uuid) << label;
    EXPECT_EQ(graph->GetSGNodeForBaseNode(node->GetObject()), node) << label;
    // Read without an update, so the text must already be in place; an evaluation could otherwise
    // fill it in and hide that it was missing.
    EXPECT_EQ(node->GetAttributeAs<std::string>("Self")->GetValueNoUpdate(), uuid) << label;
    for (const auto& [name, attribute] : node->GetAttributes()) {
        EXPECT_EQ(attribute->GetAttachedNodeUUID(), uuid) << label << " " << name;
        EXPECT_EQ(attribute->GetOwnerNode(), node) << label << " " << name;
    }
}
} // namespace

// Nodes made, some deleted, the deletion undone and redone, in scenes of several sizes (the
// registries grow past their first room) and with several strides of deletion: each node keeps
// one UUID text that its attributes share, and the registries by text and by object answer
// every node that is there and none that is not.
TEST_F(UndoTest, NodesKeepOneSharedUuidTextThroughGrowthDeletionUndoAndRedo)
{
    struct Case {
        int nodes;
        // Deletion starts at index 0 and moves on by this stride: 7 nodes with a stride of 2 lose
        // 0, 2, 4 and 6, and a stride of 1 deletes the whole scene.
        int deleteEvery;
    };
    // The scenes share one graph. Each ends with an Undo that brings its nodes back, so they pile
    // up to 1 + 7 + 40 + 150 + 150 = 348 transforms and the registries keep growing from scene to
    // scene.
    for (const Case& scene : {Case{1, 1}, Case{7, 2}, Case{40, 3}, Case{150, 1}, Case{150, 7}}) {
        const std::string label = std::to_string(scene.nodes) + "/" + std::to_string(scene.deleteEvery);
        std::vector<std::string> uuids;
        std::vector<std::shared_ptr<Base::BaseNode>> objects;
        for (int i = 0; i < scene.nodes; ++i) {
            uuids.push_back(AddTransform("T" + std::to_string(i)));
            SGBaseNode* node = Graph->GetSGNode(uuids.back());
            // Holding the objects keeps them alive after their nodes are deleted. Their addresses
            // cannot be reused by newer objects, so the lookups by object below ask for something
            // that truly has no node.
            objects.push_back(node->GetObject());
            // A new node's attributes share its own copy of the text rather than copies of it.
            for (const auto& [name, attribute] : node->GetAttributes())
                EXPECT_EQ(&attribute->GetAttachedNodeUUID(), &node->GetUUIDText()) << label << " " << name;
        }
        // Separates the setup from the deletions, so that the Undo below reverses the deletions
        // alone.
        Graph->CreateStorePoint();
        std::vector<std::size_t> deleted;
        for (std::size_t i = 0; i < uuids.size(); i += static_cast<std::size_t>(scene.deleteEvery))
            deleted.push_back(i);
        for (const std::size_t i : deleted)
            Graph->DeleteNode(uuids[i], false);
        Graph->CreateStorePoint();
        const auto expectDeletedGone = [&](const char* when) {
            for (const std::size_t i : deleted) {
                EXPECT_EQ(Graph->GetSGNode(uuids[i]), nullptr) << label << " " << when << " " << i;
                EXPECT_EQ(Graph->GetSGNodeForBaseNode(objects[i]), nullptr) << label << " " << when << " " << i;
            }
        };
        const auto expectAllThere = [&](const char* when) {
            for (std::size_t i = 0; i < uuids.size(); ++i)
                ExpectRegisteredUnderItsText(Graph, uuids[i], label + " " + when + " " + std::to_string(i));
        };
        expectDeletedGone("deleted");
        // The survivors are checked right after the deletions, before Undo refills the registries;
        // an entry lost or misplaced while its neighbours were removed would show here.
        for (std::size_t i = 0; i < uuids.size(); ++i) {
            if (std::find(deleted.begin(), deleted.end(), i) == deleted.end())
                ExpectRegisteredUnderItsText(Graph, uuids[i], label + " kept " + std::to_string(i));
        }
        ASSERT_TRUE(Graph->Undo()) << label;
        expectAllThere("undone");
        ASSERT_TRUE(Graph->Redo()) << label;
        expectDeletedGone("redone");
        // The second Undo works on nodes that were themselves re-created and deleted again, so
        // identity must also hold over a repeated round trip.
        ASSERT_TRUE(Graph->Undo()) << label;
        expectAllThere("undone again");
    }
}

// An attribute held past its node's end still names the node it belonged to.
TEST_F(SceneGraphTest, AnAttributeHeldPastItsNodeKeepsItsOwnersText)
{
    // Made with new and never handed to the graph, so the test owns the node and deletes it
    // itself.
    auto* node = new CountingNode();
    const std::string uuid = node->GetUUID();
    // The shared pointer keeps the attribute alive when the node and its attribute map go. The
    // UUID is copied first for the same reason: the node cannot be asked afterwards.
    const std::shared_ptr<SGBaseAttribute> kept = node->GetAttributes().at("In");
    delete node;
    EXPECT_EQ(kept->GetAttachedNodeUUID(), uuid);
    EXPECT_EQ(kept->GetCommittedInfo().attachednodeuuid, uuid);
    // The owner pointer must be null and not the address of the deleted node, so a holder can tell
    // that the owner is gone while its text still names it.
    EXPECT_EQ(kept->GetOwnerNode(), nullptr);
}

} // namespace TAVO::Testing
