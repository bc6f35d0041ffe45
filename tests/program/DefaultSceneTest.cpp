// The new default scene: its nodes, their flags and settings, and the locking of the reset.
#include "tests/scenegraph/SpatialNodeFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"

#include <QSignalSpy>

#include <thread>
#include "tests/support/EmptyGraph.h"

namespace TAVO::Testing {

using namespace SG;
namespace {

// One expected default node. Stored points to the SceneGraph getter that returns the node's UUID,
// so one loop can check every row through the same code.
struct DefaultRow {
    const char* Name;
    NodeType Type;
    std::string (SceneGraph::*Stored)() const;
    bool Undoable;
};

// A new default node needs a row here, or the node count in the test no longer matches.
const DefaultRow DefaultRows[] = {
    {"DefaultScene", NodeType::Scene, &SceneGraph::GetDefaultScene, true},
    {"DefaultAllSettingsNode", NodeType::AllSettingsNode, &SceneGraph::GetDefaultAllSettingsNode, false},
    {"DefaultCamera", NodeType::Camera, &SceneGraph::GetDefaultCamera, false},
    {"DefaultLight", NodeType::Light, &SceneGraph::GetDefaultLight, true},
    {"DefaultIKHandler", NodeType::IKHandler, &SceneGraph::GetDefaultIKHandler, true},
    {"DefaultMirroring", NodeType::Mirroring, &SceneGraph::GetDefaultMirroring, true},
    {"DefaultSkinning", NodeType::Skinning, &SceneGraph::GetDefaultSkinning, true},
    {"DefaultRetargeter", NodeType::Retargeter, &SceneGraph::GetDefaultRetargeter, true},
    {"DefaultSpline", NodeType::SketchSpline, &SceneGraph::GetDefaultSpline, true},
    {"DefaultSketchSolver", NodeType::SketchSolver, &SceneGraph::GetDefaultSketchSolver, false},
    {"DefaultCamStore", NodeType::CamStore, &SceneGraph::GetDefaultCamStore, true},
    {"DefaultTimeline", NodeType::TimeLine, &SceneGraph::GetDefaultTimeline, false},
    {"DefaultOrientCube", NodeType::Transform, &SceneGraph::GetDefaultOrientCube, false},
};

// Starts from a graph with an extra node, makes a new scene and checks in turn the signals, the
// nodes, the undo history, some settings and connections, and last what a clear leaves behind. The
// later blocks rely on the scene made at the top.
TEST_F(SpatialNodeTest, NewSceneHoldsTheDefaultNodesBelowTheRoot)
{
    Make(ToInt(NodeType::Transform), "Leftover");
    // The spies count only signals sent after they are made, so they have to exist before NewScene
    // runs.
    QSignalSpy gui(Graph, &SceneGraph::UpdateGUISignal);
    QSignalSpy reinitialized(Graph, &SceneGraph::SGReInitialized);
    SceneGraph::NewScene();
    EXPECT_EQ(gui.count(), 1);
    EXPECT_EQ(reinitialized.count(), 1);
    EXPECT_FALSE(gui.front().front().toBool());
    // Nothing left locked: another thread can take the scene mutex at once.
    std::thread([] { EXPECT_TRUE(GlobalSceneMutex.try_lock()); GlobalSceneMutex.unlock(); }).join();

    // A child's Parent attribute is connected to the root's Self attribute, so the source to
    // compare with is that attribute's UUID, not the root node's.
    const std::string rootSelf = Graph->GetAttributeUUID(Graph->GetRootUUID(), "Self");
    // Counts the nodes the graph should hold: the root, one per registered row and the first store
    // point. With all 13 classes registered that is 15.
    std::size_t expected = 1; // the root
    for (const DefaultRow& row : DefaultRows) {
        SCOPED_TRACE(row.Name);
        if (!SceneGraph::HasNodeClass(ToInt(row.Type)))
            continue; // that class joins with its own work
        ++expected;
        SGBaseNode* node = Graph->GetSGNode((Graph->*row.Stored)());
        // Has to stop the test, as the checks below dereference the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetObject()->GetName(), row.Name);
        EXPECT_EQ(node->GetType(), ToInt(row.Type));
        EXPECT_EQ(node->IsUndoable(), row.Undoable);
        EXPECT_EQ(node->GetAttribute("Parent")->GetInfo().SourceUUID, rootSelf);
    }
    ++expected; // the first store point
    // An exact match also catches nodes that survived from the old graph or were made twice.
    EXPECT_EQ(Graph->GetSGNodeMap().size(), expected);
    // The history starts at "FirstStorePoint": nothing to undo.
    SGBaseNode* settings = Graph->GetSGNode(Graph->GetDefaultAllSettingsNode());
    const std::string first = Get<std::string>(settings, "FirstStorePoint");
    ASSERT_NE(Graph->GetSGNode(first), nullptr);
    EXPECT_EQ(Graph->GetSGNode(first)->GetObject()->GetName(), "FirstStorePoint");
    // Head and first store point being the same node means that no later step has been recorded.
    EXPECT_EQ(Get<std::string>(settings, "StorePointHead"), first);
    EXPECT_EQ(Graph->GetDiffCounter(), 0u);
    EXPECT_FALSE(Graph->Undo());
    EXPECT_EQ(Graph->GetCurrentScene(), Graph->GetDefaultScene());
    // The one Transform is the orient cube; had "Leftover" survived, there would be two.
    EXPECT_TRUE(Graph->GetUUIDsOfType(ToInt(NodeType::Transform)).size() == 1);

    SGBaseNode* light = Graph->GetSGNode(Graph->GetDefaultLight());
    EXPECT_DOUBLE_EQ(Get<double>(light, "TransX"), 1.0);
    EXPECT_DOUBLE_EQ(Get<double>(light, "TransY"), 5.0);
    EXPECT_DOUBLE_EQ(Get<double>(light, "TransZ"), 5.0);
    SGBaseNode* cube = Graph->GetSGNode(Graph->GetDefaultOrientCube());
    EXPECT_FALSE(Get<bool>(cube, "Visible"));
    EXPECT_FALSE(Get<bool>(cube, "SelectedIn"));
    EXPECT_EQ(Get<std::string>(Graph->GetSGNode(Graph->GetDefaultCamStore()), "CameraUUID"), Graph->GetDefaultCamera());
    // The lookup gives null when the IK handler's class is not registered, and the connection
    // checks are then skipped.
    if (SGBaseNode* handler = Graph->GetSGNode(Graph->GetDefaultIKHandler())) {
        SGBaseNode* camera = Graph->GetSGNode(Graph->GetDefaultCamera());
        // CamEye is fed by the camera's EyeOut, so a z of 20 set on the camera's Eye must arrive
        // when the handler's CamEye is read.
        EXPECT_EQ(handler->GetAttribute("CamEye")->GetInfo().SourceUUID, camera->GetAttribute("EyeOut")->GetUUIDString());
        Set(camera, "Eye", Math::Vec3(0, 0, 20));
        camera->GetAttribute("Eye")->MarkDirty();
        EXPECT_DOUBLE_EQ(Get<Math::Vec3>(handler, "CamEye").z, 20.0);
    }
    // Making the default nodes and their connections must not leave them listed as new changes.
    EXPECT_TRUE(Graph->GetNewlyAddedNodes().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());

    // After a clear, the stored UUIDs dangle.
    const std::string camera = Graph->GetDefaultCamera();
    // The reset removes the nodes but not the stored default UUIDs: the getter still returns the
    // old camera's UUID while the lookup gives null. Code that uses a stored default therefore has
    // to check the node it gets, not whether the UUID is empty.
    TAVO::Testing::ResetToEmptyGraph();
    EXPECT_EQ(Graph->GetDefaultCamera(), camera);
    EXPECT_EQ(Graph->GetSGNode(camera), nullptr);
}

} // namespace
} // namespace TAVO::Testing
