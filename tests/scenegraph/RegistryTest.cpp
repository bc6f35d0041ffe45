// The scene graph's registries, tracking hooks, node factory table and singleton.
#include "SceneGraphFixture.h"

#include "scenegraph/core/NodeKinds.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/core/ShellHooks.h"
#include "scenegraph/nodes/SGNode.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"

#include <QSignalSpy>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TAVO::Testing {

using namespace SG;
namespace {

TEST_F(SceneGraphTest, AddNodeRegistersTheNodeAndItsAttributes)
{
    CountingNode* node = AddCountingNode();
    EXPECT_EQ(Graph->GetSGNode(node->GetUUID()), node);
    for (const auto& [name, attribute] : node->GetAttributes())
        EXPECT_EQ(Graph->GetAttributeByUUID(attribute->GetUUIDString()), attribute) << name;
    // Only the exact text finds it, never another spelling of the same UUID.
    const std::string lower = QString::fromStdString(node->In()->GetUUIDString()).toLower().toStdString();
    EXPECT_EQ(Graph->GetAttributeByUUID(lower), nullptr);
    EXPECT_EQ(Graph->GetAttributeByUUID("{" + node->In()->GetUUIDString() + "}"), nullptr);

    // Unregistering removes the node and its attributes from the lookups but leaves the object
    // alive. The attributes can still be read through the node, and the test must delete it
    // itself.
    Graph->UnregisterNode(node);
    EXPECT_EQ(Graph->GetSGNode(node->GetUUID()), nullptr);
    EXPECT_EQ(Graph->GetAttributeByUUID(node->In()->GetUUIDString()), nullptr);
    EXPECT_EQ(node->Self()->GetValueNoUpdate(), node->GetUUID()); // still usable
    delete node;
}

// Each of the three null calls writes one log line and changes nothing, which the unchanged node
// count of two confirms.
TEST_F(SceneGraphTest, MissingNodesAndAttributesAreRefusedWithALogLine)
{
    LogCapture log;
    Graph->AddNode(nullptr);
    Graph->RegisterAttribute(nullptr);
    Graph->UnregisterNode(nullptr);
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(Graph->GetSGNodeMap().size(), 2u); // the root and its first store point
}

TEST_F(SceneGraphTest, RootIsAPlainNodeNamedSGRoot)
{
    const std::string root = Graph->GetRootUUID();
    // A UUID is kept as plain text without braces: 32 hexadecimal digits and 4 hyphens make 36
    // characters.
    ASSERT_EQ(root.size(), 36u);
    auto* node = dynamic_cast<SGNode*>(Graph->GetSGNode(root));
    ASSERT_NE(node, nullptr);
    // The three attributes of a plain node are Name, Self and ForceUpdate.
    EXPECT_EQ(node->GetAttributes().size(), 3u);
    EXPECT_EQ(node->GetAttributeAs<std::string>("Self")->GetValue(), root);
    EXPECT_TRUE(node->GetAttributeAs<bool>("ForceUpdate")->GetValue());
    EXPECT_EQ(Graph->GetSGNodeMap().size(), 2u); // the root and its first store point
}

// A name that matches nothing in the graph is dropped, and so is an attribute that is not
// undoable. The store point sets must hold only entries that can be looked up again.
TEST_F(SceneGraphTest, TrackingHooksIgnoreUnknownAndNotUndoableNames)
{
    CountingNode* node = AddCountingNode();
    Graph->AddNewNodeToStorePoint("UNKNOWN");
    Graph->AddModifiedNode("UNKNOWN");
    Graph->AddModifiedAttribute("UNKNOWN");
    Graph->AddNewlyModifiedConn("UNKNOWN");
    auto* force = node->GetAttribute("ForceUpdate"); // not undoable
    Graph->AddModifiedAttribute(force->GetUUIDString());
    EXPECT_TRUE(Graph->GetNewlyAddedNodes().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());

    // The same hook that dropped the unknown name accepts this one, because the node is
    // registered.
    Graph->AddNewNodeToStorePoint(node->GetUUID());
    Graph->AddNewlyModifiedConn(force->GetUUIDString()); // no undoable check for connections
    EXPECT_EQ(Graph->GetNewlyAddedNodes(), std::set<std::string>{node->GetUUID()});
    EXPECT_EQ(Graph->GetNewlyModifiedConns(), std::set<std::string>{force->GetUUIDString()});
}

// The first scene graph is built while the splash screen shows, and says so there through the shell's
// hook. (CTest runs each test in a process of its own, so this one builds the process's scene graph.)
TEST(SceneGraphSingleton, TheFirstGraphSaysSoOnTheSplashScreen)
{
    // The hook has to be in place before the first GetInstance call, since the message is sent
    // while the graph is being built.
    std::vector<std::string> shown;
    ShellHooks::ShowSplashMessage.Register([&](const std::string& message) { shown.push_back(message); });
    SceneGraph* graph = SceneGraph::GetInstance();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(SceneGraph::GetInstance(), graph);
    // The registered lambda refers to the local vector, so it is removed before that vector goes
    // out of scope.
    ShellHooks::ShowSplashMessage.Clear();
    // Exactly one message is expected although GetInstance ran twice: the second call returns the
    // existing graph and announces nothing.
    EXPECT_EQ(shown, std::vector<std::string>{"Initializing Scene Graph..."});
}

TEST(NodeFactoryTable, StructureChangeMaskOverEveryTypeId)
{
    const std::set<int> announcing = {ToInt(NodeType::Joint), ToInt(NodeType::IKEffector), ToInt(NodeType::Camera),
                                      ToInt(NodeType::SketchSpline), ToInt(NodeType::Mesh)};
    // The range runs from one below the first type id to one past LAST, which is 39, so ids
    // outside the enumeration are checked as well.
    for (int type = -1; type <= 40; ++type)
        EXPECT_EQ(SceneGraph::IsStructureChangeType(type), announcing.count(type) == 1) << type;
    // The same kinds as the type-id bit mask they have always been described by.
    std::uint32_t mask = 0;
    // Shifting is well defined because these ids are all below 32. They set bits 3, 6, 9, 12 and
    // 19: 0x8 + 0x40 + 0x200 + 0x1000 + 0x80000 = 0x81248.
    for (int type : announcing)
        mask |= 1u << type;
    EXPECT_EQ(mask, 0x81248u);
}

TEST(NodeFactoryTable, TypeNames)
{
    EXPECT_EQ(SceneGraph::GetNodeTypeName(0), "None");
    EXPECT_EQ(SceneGraph::GetNodeTypeName(8), "IKOrientationEffector");
    EXPECT_EQ(SceneGraph::GetNodeTypeName(25), "AllSettingsNode");
    EXPECT_EQ(SceneGraph::GetNodeTypeName(39), "LAST");
    // Ids on either side of the range 0 to 39 get the fallback text instead of reading past the
    // table of names.
    EXPECT_EQ(SceneGraph::GetNodeTypeName(-1), "NO TYPE DETECTED");
    EXPECT_EQ(SceneGraph::GetNodeTypeName(40), "NO TYPE DETECTED");
}

TEST_F(SceneGraphTest, TypesWithoutANodeCreateNothing)
{
    // The spy has to exist before the calls, as it counts only signals emitted after its
    // construction.
    QSignalSpy structure(Graph, &SceneGraph::SGStructureChanged);
    // The list mixes ids outside the enumeration, the two end markers 0 and 39, and ids within the
    // range that have no node to create. All give an empty UUID.
    for (int type : {-1, 0, 7, 8, 13, 15, 16, 21, 24, 29, 34, 35, 36, 39, 40})
        EXPECT_EQ(Graph->CreateNode(type, "x", false), "") << type;
    EXPECT_EQ(Graph->GetSGNodeMap().size(), 2u); // the root and its first store point
    EXPECT_EQ(Graph->CreateSGNodeFromBaseNode(40, nullptr, false), "");
    EXPECT_EQ(structure.count(), 0);
}

// This executable registers no library after the scene graph: the IK, retargeting and skinning kinds
// are unknown here, and asking for one is a fault worth a critical line.
TEST_F(SceneGraphTest, KindsOfLaterLibrariesAreUnknownUntilRegistered)
{
    for (NodeType type : {NodeType::IKHandler, NodeType::IKEffector, NodeType::SketchSolver, NodeType::RefPos,
                          NodeType::Retargeter, NodeType::Skinning}) {
        // A failure inside the loop would otherwise not say which kind it was about.
        SCOPED_TRACE(NodeTypeName(ToInt(type)));
        EXPECT_FALSE(SceneGraph::HasNodeClass(ToInt(type)));
        // A new capture starts in each pass, so lines logged for one kind are not counted for the
        // next.
        LogCapture log;
        EXPECT_EQ(Graph->CreateNode(ToInt(type), "x", false), "");
        EXPECT_EQ(Graph->CreateSGNodeFromBaseNode(ToInt(type), nullptr, false), "");
        const std::string line = std::string("No node kind registered for ") + NodeTypeName(ToInt(type)) + " (" +
                                 std::to_string(ToInt(type)) + "): nothing created";
        // The line appears twice because CreateNode and CreateSGNodeFromBaseNode each report the
        // missing kind, with the same text.
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{line, line}));
    }
    EXPECT_EQ(Graph->GetSGNodeMap().size(), 2u);
    // The scene graph's own kinds are there without any call.
    for (NodeType type : {NodeType::Node, NodeType::Joint, NodeType::Camera, NodeType::Trajectory, NodeType::Mirroring})
        EXPECT_TRUE(SceneGraph::HasNodeClass(ToInt(type))) << ToInt(type);
}

// A kind is accepted only when its id lies strictly between None and LAST and both makers are
// given. The first three calls break the range rule, the last two leave out one maker each, which
// gives five log lines. Nothing is stored for a refused kind, so looking it up still gives null.
TEST(NodeKindRegistry, RefusesKindsOutsideTheTypeRangeOrWithoutMakers)
{
    LogCapture log;
    RegisterNodeKind(NodeType::None, ObjectModel::MakePlainNode, MakeNode<SGNode>);
    RegisterNodeKind(NodeType::LAST, ObjectModel::MakePlainNode, MakeNode<SGNode>);
    RegisterNodeKind(static_cast<NodeType>(40), ObjectModel::MakePlainNode, MakeNode<SGNode>);
    RegisterNodeKind(NodeType::Pin, nullptr, MakeNode<SGNode>);
    RegisterNodeKind(NodeType::Pin, ObjectModel::MakePlainNode, nullptr);
    EXPECT_EQ(log.Lines().size(), 5u);
    for (int type : {0, 21, 39, 40})
        EXPECT_EQ(FindNodeKind(type), nullptr) << type;
}

TEST_F(SceneGraphTest, CreateNodeMakesARegisteredPlainNode)
{
    QSignalSpy structure(Graph, &SceneGraph::SGStructureChanged);
    const std::string uuid = Graph->CreateNode(1, "Group", false);
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_NE(dynamic_cast<SGNode*>(Graph->GetSGNode(uuid)), nullptr);
    // Type 1 is not one of the structure-change types, and creating such a node leaves the signal
    // silent.
    EXPECT_EQ(structure.count(), 0);
}

TEST_F(SceneGraphTest, PlaybackSlotsForwardTheirSignals)
{
    QSignalSpy started(Graph, &SceneGraph::videoPlaybackStarted);
    QSignalSpy stopped(Graph, &SceneGraph::videoPlaybackStopped);
    Graph->videoPlaybackStartedSlot();
    Graph->videoPlaybackStoppedSlot();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_STREQ(Graph->metaObject()->className(), "TAVO::SG::SceneGraph");
}

// After the instance is deleted, GetInstance must build a new one rather than hand out the old
// pointer. Eight threads then ask at once, and all have to receive the same graph.
TEST(SceneGraphSingleton, DestroyedInstanceIsRebuiltOnceForConcurrentCallers)
{
    SceneGraph* first = SceneGraph::GetInstance();
    EXPECT_EQ(SceneGraph::GetInstance(), first);
    delete first;

    // The vector has its full size before any thread starts, so each thread writes its own element
    // and no lock is needed. Growing it meanwhile would move the elements.
    std::vector<SceneGraph*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = SceneGraph::GetInstance(); });
    // The results may be read only after every thread has been joined.
    for (auto& thread : threads)
        thread.join();
    for (SceneGraph* graph : seen)
        EXPECT_EQ(graph, seen.front());
    ASSERT_NE(seen.front(), nullptr);
    EXPECT_EQ(seen.front()->GetUUIDsOfType(1).size(), 1u); // one root and one default camera: created once
    EXPECT_EQ(seen.front()->GetUUIDsOfType(9).size(), 1u);
    EXPECT_EQ(SceneGraph::GetInstance(), seen.front());
}

} // namespace
} // namespace TAVO::Testing

namespace TAVO::Testing {
namespace {

// Two connected attributes can keep each other alive through shared pointers. Clearing the scene
// has to break that cycle, or neither end would ever be freed.
TEST_F(SceneGraphTest, ConnectedAttributesAreFreedWithTheirNodes)
{
    CountingNode* a = AddCountingNode();
    CountingNode* b = AddCountingNode();
    ASSERT_TRUE(Link(a->Out(), b->In()));
    b->Out()->GetValue();
    a->In()->SetValue(2.0); // resolves a's destination cache: the two ends now hold each other
    // Weak pointers watch the attributes without extending their lives. Shared ones here would
    // themselves keep both ends from expiring.
    std::weak_ptr<SGBaseAttribute> out = Graph->GetAttributeByUUID(a->Out()->GetUUIDString());
    std::weak_ptr<SGBaseAttribute> in = Graph->GetAttributeByUUID(b->In()->GetUUIDString());
    {
        // ClearScene is called with the scene mutex held, and the inner block gives the mutex back
        // before the checks.
        std::lock_guard lock(GlobalSceneMutex);
        Graph->ClearScene();
    }
    EXPECT_TRUE(out.expired());
    EXPECT_TRUE(in.expired());
}

// Both attributes are set to 4.0 but only In is still undoable. The commit moves In's committed
// value to 4.0 and clears its changed flag, while Out keeps the committed value 0.0 and stays
// changed.
TEST_F(SceneGraphTest, CommitAttributesCommitsOnlyUndoableAttributes)
{
    CountingNode* node = AddCountingNode();
    node->Out()->SetIsUndoable(false);
    node->In()->SetValue(4.0);
    node->Out()->SetValue(4.0);
    node->CommitAttributes();
    EXPECT_EQ(node->In()->GetCommittedValue(), 4.0);
    EXPECT_FALSE(node->In()->IsChanged());
    EXPECT_EQ(node->Out()->GetCommittedValue(), 0.0);
    EXPECT_TRUE(node->Out()->IsChanged());
}

} // namespace
} // namespace TAVO::Testing
