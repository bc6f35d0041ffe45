// The ghost commands: what each stores and shows, when the ghosts are recomputed, and the refusal
// without animation.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/Color.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QColor>

#include <mutex>

namespace TAVO::Testing {
namespace {

class GhostCommandsTest : public CentralTest {
protected:
    template <class T>
    static T Setting(const char* name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        return graph.GetSGNode(graph.GetDefaultAllSettingsNode())->ValueOf<T>(name);
    }
    // The test scene's joints keyed at frames 0 and 30.
    void AnimatedSkeleton()
    {
        Central().CreateTestScene();
        for (const double frame : {0.0, 30.0}) {
            Central().setCurrentFrame(frame);
            Central().CreateKeyFor({}, true, false);
        }
    }
};

TEST_F(GhostCommandsTest, EachSettingIsStoredAndShown)
{
    const auto gray = [](const char* text) { return std::string("<br><span style='color:gray'>") + text + "</span>"; };
    Central().SetGhostMode(true);
    EXPECT_EQ(Messages().back(), gray("Ghosting changed to show keys"));
    EXPECT_EQ(Setting<int>("GhostMode"), 1);
    Central().SetGhostMode(false);
    EXPECT_EQ(Messages().back(), gray("Ghosting changed show time frames"));
    EXPECT_EQ(Setting<int>("GhostMode"), 0);

    // Any step is stored, 0 too (it then makes no time-frame ghosts).
    for (const auto& [step, line] : {std::pair{0.5, "Ghosting resolution set to : 0.50"},
                                     std::pair{0.0, "Ghosting resolution set to : 0.00"}}) {
        Central().SetGhostSnap(step);
        EXPECT_EQ(Messages().back(), gray(line));
        EXPECT_EQ(Setting<double>("GhostSnap"), step);
    }
    Central().SetGhostStartAndEnd(12, 3);
    EXPECT_EQ(Messages().back(), gray("Ghosting range set to : [ 12.00, 3.00 ]"));
    EXPECT_EQ(Setting<double>("GhostStart"), 12.0);
    EXPECT_EQ(Setting<double>("GhostEnd"), 3.0);

    const std::size_t lines = Messages().size();
    Central().SetGhostTransVal(0.4);
    EXPECT_EQ(Setting<double>("GhostTransparency"), 0.4);
    Central().SetGhostPalatte(QColor(255, 0, 51, 128), QColor(0, 255, 0), QColor(0, 0, 255), QColor(10, 20, 30, 0));
    const auto palette = Setting<std::vector<Color>>("GhostPalatte");
    ASSERT_EQ(palette.size(), 4u);
    EXPECT_EQ(palette[0], Color(1.0f, 0.0f, 0.2f, 1.0f)); // the colour's own alpha is not used
    EXPECT_EQ(palette[3].a, 1.0f);
    EXPECT_EQ(Messages().size(), lines); // neither says anything
}

// Switching ghosts on: without animation the flashing refusal (ghosts stay switched on), with it the
// ghosts are made; switching off keeps them.
TEST_F(GhostCommandsTest, SwitchingGhostsOnNeedsAnimation)
{
    Central();
    QSignalSpy flashes(MessageLogger.get(), &Logger::TAVOLogger::signal2log);
    Central().SetGhostsVisible(true);
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Ghosting : Animation does not exist</span>");
    EXPECT_TRUE(Setting<bool>("GhostsVisible"));

    AnimatedSkeleton();
    Central().SetGhostsVisible(true);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Ghosting enabled</span>");
    Central().SetGhostsVisible(false);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Ghosting disabled</span>");
    EXPECT_FALSE(Setting<bool>("GhostsVisible"));
}

// Hidden ghosts are recomputed while a trajectory exists; inputs given to the recomputation leave the
// stored settings as they were.
TEST_F(GhostCommandsTest, TrajectoriesAndGivenInputsDriveTheRecomputation)
{
    AnimatedSkeleton();
    EXPECT_EQ(Central().UpdateGhosts(), 0);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->CreateNode(ToInt(NodeType::Trajectory), "Traj", true);
    }
    EXPECT_EQ(Central().UpdateGhosts(), 11); // 10 to 20, every frame
    EXPECT_EQ(Central().UpdateGhosts(true, 5, 15, 2, 0), 6);
    EXPECT_EQ(Setting<double>("GhostStart"), 10.0);
    EXPECT_EQ(Setting<double>("GhostEnd"), 20.0);
    EXPECT_EQ(Setting<double>("GhostSnap"), 1.0);
    EXPECT_EQ(Central().UpdateGhosts(true, 5, 15, 0, 0), 0); // no step, no time frames
}

} // namespace
} // namespace TAVO::Testing
