// Trajectories and ghosts in the real window, drawn by the real renderer, on an imported walk: showing
// Spine's trajectory draws its path, switching ghosts on draws tinted copies of the character.
#include "MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/GhostGlobalRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <QDir>
#include <QImage>

#include <mutex>

namespace TAVO::Testing {
namespace {

class TrajectoryWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so the body may use
        // Central without checking it.
        MainWindowFixture::SetUp();
        Central = Window->findChild<Central::TAVOCentral*>();
        ASSERT_NE(Central, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when Central may still be null.
        if (Central)
            Central->closeAndExit();
        // The window is deleted before the global renderer is released, so the renderer is still
        // there while the window is being destroyed.
        delete Window;
        Window = nullptr;
        Application::ReleaseGlobalRenderer();
    }
    QImage Grab() { return GrabAfterFrames(*Window); }
    static void Keep(const QImage& image, const QString& name)
    {
        // Pictures are saved for viewing only when the environment variable names a folder; no
        // check depends on them.
        if (const QString dir = qEnvironmentVariable("POSEWRIGHT_TRAJECTORY_SHOTS"); !dir.isEmpty())
            image.save(QDir(dir).filePath(name));
    }

    Central::TAVOCentral* Central = nullptr;
};

TEST_F(TrajectoryWindowTest, ShowingSpinesTrajectoryAndGhostsDrawsThem)
{
    const QString walk = Folder.filePath("walk.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(walk.toStdString(), "fbx"));
    Central->SetLoaderFileName(walk.toStdString());
    Central->startLoader();
    // The scene must be loaded before its nodes are searched for the joint.
    Central->WaitForJob();
    // The lock covers only the search and is gone before the commands and grabs below. If no node
    // is named Spine the result is empty, and the assertion stops the test.
    const std::string spine = [] {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& [uuid, node] : SG::SceneGraph::GetInstance()->GetSGNodeMap())
            if (node->StoredValueOf<std::string>("Name") == "Spine")
                return uuid;
        return std::string();
    }();
    ASSERT_FALSE(spine.empty());
    Central->SetBoxSelected({QString::fromStdString(spine)}, true);
    // Grabbed after the selection, so selection highlighting is in both pictures and cannot
    // account for the difference.
    const QImage plain = Grab();

    Central->ShowSelectedTrajectories();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Trajectory)).size(), 1u);
    }
    const QImage withTrajectory = Grab();
    Keep(plain, "trajectory_before.png");
    Keep(withTrajectory, "trajectory_spine.png");
    EXPECT_GT(ViewportDifference(plain, withTrajectory), 20);

    Central->HideAllTrajectories();
    // A new reference picture without the trajectory, so the second difference comes from the
    // ghosts.
    const QImage ghostsOff = Grab();
    Central->SetGhostsVisible(true);
    const QImage ghostsOn = Grab();
    Keep(ghostsOn, "ghosts_on.png");
    ASSERT_NE(Application::GlobalRenderer().GetGhostRenderable(), nullptr);
    EXPECT_GT(Application::GlobalRenderer().GetGhostRenderable()->GetFrameCount(), 1);
    EXPECT_GT(ViewportDifference(ghostsOff, ghostsOn), 50);
}

} // namespace
} // namespace TAVO::Testing
