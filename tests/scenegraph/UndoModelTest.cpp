// A seeded random walk of edits, one store point each; undoing everything must give back the scene
// as it was and redoing everything the scene as it ended, compared in the scene file's terms (node
// records and connections keyed by UUID; store points left out).
#include "UndoFixture.h"

#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/NodeType.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <random>
#include <set>

#include <pthread.h>

namespace TAVO::Testing {

using namespace SG;

namespace {

// Links are recorded from both ends, so an undo that restores the destination list but not the
// input's source, or the reverse, shows up as a difference. The ordered containers make the
// comparison independent of the order in which the graph lists its nodes.
struct SceneForm {
    std::map<std::string, std::string> Nodes; // UUID -> node record text
    std::set<std::string> Connections;        // "source>destination", from the destination lists
    std::set<std::string> Sources;            // "source>destination", from the inputs' sources

    bool operator==(const SceneForm&) const = default;
};

// Tells whether an attribute belongs to a store-point node. A UUID the graph does not know gives
// false, so a dangling destination stays in the form and can be noticed.
bool IsStorePoint(SceneGraph* graph, const std::string& attributeUUID)
{
    const auto attribute = graph->GetAttributeByUUID(attributeUUID);
    const SGBaseNode* owner = attribute ? attribute->GetOwnerNode() : nullptr;
    return owner && const_cast<SGBaseNode*>(owner)->GetType() == ToInt(NodeType::Diff);
}

SceneForm FormOf(SceneGraph* graph)
{
    // Reading ForceUpdate evaluates the nodes in a pass of their own, before any record is taken,
    // so that the records do not depend on which nodes happened to be evaluated earlier.
    const auto nodes = graph->GetSGNodeMap();
    for (const auto& [uuid, node] : nodes)
        (void)node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
    SceneForm form;
    for (const auto& [uuid, node] : nodes) {
        if (node->GetType() == ToInt(NodeType::Diff))
            continue;
        QJsonArray attributes;
        for (const auto& [name, attribute] : node->GetAttributes()) {
            attributes.append(attribute->ToJson());
            for (const std::string destination : attribute->GetInfo().DestinationUUIDs) {
                if (!IsStorePoint(graph, destination))
                    form.Connections.insert(attribute->GetUUIDString() + ">" + destination);
            }
            // The same link seen from the input, which holds at most one source; an empty UUID
            // means the input is not connected.
            if (const std::string& source = attribute->GetInfo().SourceUUID; !source.empty())
                form.Sources.insert(source + ">" + attribute->GetUUIDString());
        }
        QJsonObject record{{"UUID", QString::fromStdString(uuid)},
                           {"Name", QString::fromStdString(node->GetObject() ? node->GetObject()->GetName() : "")},
                           {"Type", node->GetType()},
                           {"IsUndoable", node->IsUndoable()},
                           {"attributes", attributes}};
        form.Nodes[uuid] = QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
    }
    return form;
}

// Explains a failed comparison. The first loops over the expected form find what is missing or
// changed, those over the actual form what is extra. GoogleTest evaluates the streamed text only
// when the expectation fails, so a passing run does not pay for it.
std::string Describe(const SceneForm& expected, const SceneForm& actual)
{
    std::string text;
    for (const auto& [uuid, record] : expected.Nodes) {
        const auto found = actual.Nodes.find(uuid);
        if (found == actual.Nodes.end())
            text += "missing node " + uuid + "\n";
        else if (found->second != record)
            text += "node differs:\n  " + record + "\n  " + found->second + "\n";
    }
    for (const auto& [uuid, record] : actual.Nodes) {
        if (!expected.Nodes.count(uuid))
            text += "extra node " + uuid + "\n";
    }
    for (const std::string& link : expected.Connections) {
        if (!actual.Connections.count(link))
            text += "missing connection " + link + "\n";
    }
    for (const std::string& link : actual.Connections) {
        if (!expected.Connections.count(link))
            text += "extra connection " + link + "\n";
    }
    if (expected.Sources != actual.Sources)
        text += "sources differ\n";
    return text;
}

// The seed fixes the sequence of picks, so a failing walk can be repeated with the seed shown in
// the trace. Adding, removing or reordering a Pick call changes the rest of the walk.
class RandomEdits {
public:
    RandomEdits(UndoTest& test, SceneGraph* graph, unsigned seed) : Test(test), Graph(graph), Random(seed) {}

    // One edit of a random kind; false when the kind found nothing to do.
    bool Step(std::vector<std::string>& transforms);

private:
    // The count must be at least 1, since count - 1 wraps around for 0; Step checks for an empty
    // list before picking from it.
    std::size_t Pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(Random); }
    // Returns the UUID of the attribute that feeds Parent, not of the parent node, and an empty
    // string for a node without a parent.
    std::string ParentOf(const std::string& node)
    {
        return Graph->GetSGNode(node)->GetAttributeAs<std::string>("Parent")->GetInfo().SourceUUID;
    }
    bool InSubtree(const std::string& root, const std::string& node)
    {
        std::vector<std::string> subtree;
        Graph->CollectSubtree(root, subtree);
        return std::find(subtree.begin(), subtree.end(), node) != subtree.end();
    }

    UndoTest& Test;
    SceneGraph* Graph;
    std::mt19937 Random;
    // Counts upward and never back, so names of created nodes stay distinct even after deletions.
    int Made = 0;
};

// Of the ten kinds, 0 to 2 change a number, 3 renames, 4 and 5 create, 6 deletes, 7 connects, 8
// and 9 disconnect. With no transforms left, kinds 0 to 3 fall through to creation, so the walk
// can recover from an empty list. False tells the caller to make no store point.
bool RandomEdits::Step(std::vector<std::string>& transforms)
{
    static const char* const values[] = {"TransX", "TransY", "TransZ", "ScaleX", "ScaleY", "ScaleZ"};
    const int kind = static_cast<int>(Pick(10));
    if (kind < 4 && !transforms.empty()) { // value edit
        SGBaseNode* node = Graph->GetSGNode(transforms[Pick(transforms.size())]);
        if (kind == 3)
            return node->GetAttributeAs<std::string>("Name")->SetValue("Renamed" + std::to_string(Pick(1000)));
        // Values run from -100 to 149.875 in steps of 1/8; a pick of 804 gives 0.5. Eighths are
        // exact in binary, so rounding cannot blur the comparison.
        return node->GetAttributeAs<double>(values[Pick(6)])->SetValue(static_cast<double>(Pick(2000)) / 8.0 - 100.0);
    }
    if (kind < 6) { // creation, under an existing node half the time
        const std::string made = Graph->CreateNode(ToInt(NodeType::Transform), "Made" + std::to_string(Made++), true);
        if (!transforms.empty() && Pick(2) == 0)
            Graph->ConnectByName(transforms[Pick(transforms.size())], "Self", made, "Parent", false);
        Graph->AddNewNodeToStorePoint(made);
        transforms.push_back(made);
        return true;
    }
    if (kind == 6 && transforms.size() > 4) { // deletion of a subtree
        Graph->DeleteNode(transforms[Pick(transforms.size())], true);
        // Deleting a node takes its subtree along, so every UUID the graph no longer knows is
        // dropped, not just the picked one. Later picks would otherwise get a null node.
        std::erase_if(transforms, [this](const std::string& uuid) { return Graph->GetSGNode(uuid) == nullptr; });
        return true;
    }
    if (kind == 7 && transforms.size() > 1) { // connection of an existing pair
        const std::string child = transforms[Pick(transforms.size())];
        const std::string parent = transforms[Pick(transforms.size())];
        // A node that already has a parent is skipped, and so is a parent from the child's own
        // subtree, which would close a loop.
        if (!ParentOf(child).empty() || InSubtree(child, parent))
            return false;
        Test.LinkChild(parent, child);
        return true;
    }
    if (kind >= 8 && !transforms.empty()) { // disconnection of an existing pair
        const std::string child = transforms[Pick(transforms.size())];
        // A child without a parent gives no source attribute here, and the step then counts as
        // nothing done.
        const auto source = Graph->GetAttributeByUUID(ParentOf(child));
        if (!source)
            return false;
        const std::string parent = source->GetOwnerNode()->GetUUID();
        // Takes away both links that LinkChild makes. Created nodes may have been given the Self
        // link alone.
        Graph->DisConnectByName(parent, "Self", child, "Parent", false);
        Graph->DisConnectByName(parent, "WorldTransform", child, "ParentWorldTransform", false);
        return true;
    }
    return false;
}
} // namespace

TEST_F(UndoTest, RandomEditsUndoneAndRedoneGiveBackBothEnds)
{
    for (const unsigned seed : {7u, 1234u}) {
        SCOPED_TRACE(seed);
        Graph->InitStorePoints();
        std::vector<std::string> transforms;
        // Builds a small binary tree: nodes 1 and 2 hang under 0, 3 and 4 under 1, and 5 under 2.
        // This gives deletions real subtrees from the first step.
        for (int i = 0; i < 6; ++i)
            transforms.push_back(AddTransform("Fixed" + std::to_string(i), i > 0 ? transforms[(i - 1) / 2] : ""));
        // Restarts the history so that building the tree cannot be undone; undoing everything then
        // ends exactly at start. Nodes left by the previous seed stay in the graph and appear in
        // both forms, but are not edited.
        Graph->InitStorePoints();
        const SceneForm start = FormOf(Graph);

        RandomEdits edits(*this, Graph, seed);
        int storePoints = 0;
        for (int step = 0; step < 300; ++step) {
            if (!edits.Step(transforms))
                continue;
            const unsigned before = Graph->GetDiffCounter();
            Graph->CreateStorePoint();
            // A store point is counted only if the counter moved, because an edit may leave
            // nothing to record. The undo and redo counts below must match this number.
            storePoints += Graph->GetDiffCounter() != before ? 1 : 0;
        }
        // Guards against a walk that passes because most of its steps did nothing.
        ASSERT_GT(storePoints, 150);
        const SceneForm end = FormOf(Graph);

        int undone = 0;
        while (Graph->Undo())
            ++undone;
        EXPECT_EQ(undone, storePoints);
        const SceneForm afterUndo = FormOf(Graph);
        EXPECT_TRUE(afterUndo == start) << Describe(start, afterUndo);

        int redone = 0;
        while (Graph->Redo())
            ++redone;
        EXPECT_EQ(redone, storePoints);
        const SceneForm afterRedo = FormOf(Graph);
        EXPECT_TRUE(afterRedo == end) << Describe(end, afterRedo);
    }
}

} // namespace TAVO::Testing

namespace TAVO::Testing {
namespace {

// Runs work on a thread with a small stack, so that recursion whose depth grows with the length of
// the undo history shows up as a crash after a few thousand store points instead of tens of thousands.
template <class Work>
void RunOnSmallStack(Work work)
{
    pthread_attr_t attributes;
    // A failed assertion returns from this helper only, not from the test. The work then has not
    // run, and the counts checked by the caller stay 0 and fail there.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // needs. The work arrives through the argument and stays alive because this function joins the
    // thread before returning.
    auto entry = [](void* argument) -> void* {
        (*static_cast<Work*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST_F(UndoTest, LongHistoryUndoesRedoesAndPrunesWithoutDeepRecursion)
{
    const std::string node = AddTransform("Edited");
    // Starts the history after the node is made, so the chain holds just the 3000 edits.
    Graph->InitStorePoints();
    constexpr int storePoints = 3000;
    int undone = 0;
    int redone = 0;
    RunOnSmallStack([&] {
        for (int i = 1; i <= storePoints; ++i) {
            // The value differs from the one before at each step, so each pass has a change to
            // record and undone can reach 3000.
            Write(node, "TransX", static_cast<double>(i));
            Graph->CreateStorePoint();
        }
        while (Graph->Undo())
            ++undone;
        while (Graph->Redo())
            ++redone;
        Graph->InitStorePoints(); // as a new scene does: the old history is pruned
    });
    // The counters were written on the other thread, but the join has finished it before they are
    // read here.
    EXPECT_EQ(undone, storePoints);
    EXPECT_EQ(redone, storePoints);
    // The redo ended at the last edit, and pruning the history must not change the scene's values.
    EXPECT_EQ(Graph->GetSGNode(node)->ValueOf<double>("TransX"), storePoints);
}

} // namespace TAVO::Testing
