// The IK library plugged into the scene graph: its four node kinds and the two hooks through which
// the scene graph reaches it.
#include "ik/IKLibrary.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/Ghosts.h"
#include "scenegraph/core/IKHooks.h"
#include "scenegraph/core/NodeKinds.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>

#include <mutex>

namespace TAVO::Testing {
namespace {

using SG::SceneGraph;

TEST(IKLibrary, RegistersItsFourKindsAndBothHooksOnceAndForAll)
{
    IKSolver::RegisterIKLibrary(); // again: nothing changes
    for (NodeType type : {NodeType::IKHandler, NodeType::IKEffector, NodeType::SketchSolver, NodeType::RefPos}) {
        const SG::NodeKind* kind = SG::FindNodeKind(ToInt(type));
        ASSERT_NE(kind, nullptr) << ToInt(type);
        EXPECT_EQ(kind->Type, type);
        EXPECT_STREQ(kind->Name, SG::NodeTypeName(ToInt(type)));
    }
    // Kinds of the later libraries are not the IK library's to register.
    EXPECT_FALSE(SceneGraph::HasNodeClass(ToInt(NodeType::Retargeter)));
    EXPECT_FALSE(SceneGraph::HasNodeClass(ToInt(NodeType::Skinning)));
    EXPECT_TRUE(SG::IKHooks::OpenCLDevices.IsRegistered());
    EXPECT_TRUE(SG::IKHooks::SolveGhostTrajectories.IsRegistered());
}

TEST(IKLibrary, HooksAnswerForIKHandlerNodesOnly)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SG::SGBaseNode* handler = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::IKHandler), "Handler", true));
    SG::SGBaseNode* transform = graph->GetSGNode(graph->CreateNode(ToInt(NodeType::Transform), "NotIK", true));
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(transform, nullptr);

    // This module switches OpenCL off: the handler offers no device.
    const SG::IKHooks::OpenCLDeviceList devices = SG::IKHooks::OpenCLDevices(*handler);
    EXPECT_TRUE(devices.Devices.empty());
    EXPECT_FALSE(devices.Present);
    EXPECT_FALSE(SG::IKHooks::OpenCLDevices(*transform).Present);

    IKSolver::ghosts ghosts;
    EXPECT_FALSE(SG::IKHooks::SolveGhostTrajectories(nullptr, ghosts, nullptr));
    EXPECT_FALSE(SG::IKHooks::SolveGhostTrajectories(transform, ghosts, nullptr));
    EXPECT_TRUE(SG::IKHooks::SolveGhostTrajectories(handler, ghosts, nullptr)); // no frames: nothing to solve
    EXPECT_TRUE(ghosts.postures.empty());

    std::lock_guard lock(GlobalSceneMutex);
    graph->DeleteNode(handler->GetUUID(), false);
    graph->DeleteNode(transform->GetUUID(), false);
}

} // namespace
} // namespace TAVO::Testing
