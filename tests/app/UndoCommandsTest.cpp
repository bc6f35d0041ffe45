// Undo and redo from the controller: the refresh after a step and the ghost update it triggers.
#include "CentralFixture.h"

#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

class UndoCommandsTest : public CentralTest {
protected:
    void SetGhostsVisible(bool visible)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        graph.GetSGNode(graph.GetDefaultAllSettingsNode())->SetValueOf<bool>("GhostsVisible", visible);
    }
    size_t Skeletons() const
    {
        return SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Skeleton)).size();
    }
};

TEST_F(UndoCommandsTest, UndoAndRedoStepThroughAStorePoint)
{
    Central().ReInitUndoRedo();
    Central().CreateTestScene();
    Central().CreateStorePoint();
    ASSERT_EQ(Skeletons(), 1u);
    QSignalSpy gui(&Central(), &Central::TAVOCentral::updateGUI);
    QSignalSpy curves(&Central(), &Central::TAVOCentral::updateACsForGUI);
    Central().Undo();
    EXPECT_EQ(Skeletons(), 0u);
    Central().Redo();
    EXPECT_EQ(Skeletons(), 1u);
    // One refresh per step at least; the renderer's scene-graph slots refresh the panels too.
    EXPECT_GE(gui.count(), 2);
    EXPECT_GE(curves.count(), 2);
    EXPECT_TRUE(Application::GlobalRenderer().TakeStructureChanged());
}

// Hidden ghosts are not computed after a step; visible ones are, with the scene mutex taken after the
// scene graph's step released it (a deadlock would hang here).
TEST_F(UndoCommandsTest, UndoAndRedoRecomputeGhostsOnlyWhenTheyAreVisible)
{
    for (const bool visible : {false, true}) {
        Central().ReInitUndoRedo();
        SetGhostsVisible(visible);
        Central().CreateTestScene();
        Central().CreateStorePoint();
        Application::GlobalRenderer().TakeGhostsChanged();
        Central().Undo();
        EXPECT_EQ(Application::GlobalRenderer().TakeGhostsChanged(), visible);
        Central().Redo();
        EXPECT_EQ(Application::GlobalRenderer().TakeGhostsChanged(), visible);
    }
    EXPECT_EQ(Skeletons(), 2u);
}

TEST_F(UndoCommandsTest, UndoRightAfterRestartingTheHistoryChangesNothing)
{
    Central().CreateTestScene();
    Central().ReInitUndoRedo();
    Central().Undo();
    EXPECT_EQ(Skeletons(), 1u);
}

TEST_F(UndoCommandsTest, GhostsAreRecomputedOnlyWhenWantedOrForced)
{
    Central();
    SetGhostsVisible(false);
    Application::GlobalRenderer().TakeGhostsChanged();
    EXPECT_EQ(Central().UpdateGhosts(), 0);
    EXPECT_FALSE(Application::GlobalRenderer().TakeGhostsChanged());
    Central().UpdateGhosts(false, 0, 0, 1, 0, true, true);
    EXPECT_TRUE(Application::GlobalRenderer().TakeGhostsChanged());
}

} // namespace
} // namespace TAVO::Testing
