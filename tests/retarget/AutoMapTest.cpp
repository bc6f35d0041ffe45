// Automatic mapping between two humanoids of different build, and its refusals.
#include "RetargetFixture.h"

#include "core/Globals.h"

#include <algorithm>
#include <mutex>

namespace TAVO::Testing {
namespace {

// The refusal test compares whole log lines, so this wrapper has to match the logged markup
// exactly, including the leading line break.
std::string Orange(const std::string& text)
{
    return "<br><span style='color:orange'>" + text + "</span>";
}

// Takes its list by value, so the caller's order is untouched. Duplicates survive the sort, so a
// pair mapped twice would still fail the comparison.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RetargetTest, AutoMapPairsRootBranchAndEndJointsAndLeavesUnbranchedRunsUnpaired)
{
    ImportPair();
    SaveRestPoses();
    ChooseSides(JointsOf(SourceSkeleton), JointsOf(TargetSkeleton));
    {
        // The inner block releases the scene lock before MappingNames() runs; it is taken again
        // below for the direct reads of the node.
        std::scoped_lock lock(GlobalSceneMutex);
        RetargeterNode().AutoMap();
    }
    // The spine, upper arms, forearms, shins and feet lie on unbranched runs; the fingers end links
    // too short beside the legs (the target's shorter arms lose all of them, so none pairs).
    EXPECT_EQ(Sorted(MappingNames()), Sorted({"Hips -> T_Hips", "Chest -> T_Chest", "Neck -> T_Neck",
                                              "LeftHand -> T_LeftHand", "RightHand -> T_RightHand",
                                              "LeftToe -> T_LeftToe", "RightToe -> T_RightToe"}));
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(RetargeterNode().ValueOf<Retarget::RetargetMap>("MappingIn"),
              RetargeterNode().ValueOf<Retarget::RetargetMap>("Mapping"));
    // ChooseSides was handed lists of joints, yet these two values must name the skeletons that
    // own them.
    EXPECT_EQ(RetargeterNode().ValueOf<std::string>("SourceSkel"), SourceSkeleton);
    EXPECT_EQ(RetargeterNode().ValueOf<std::string>("TargetSkel"), TargetSkeleton);
}

TEST_F(RetargetTest, AutoMapRefusesWithItsMessageAndKeepsTheMapping)
{
    ImportPair();
    SaveRestPoses();
    const std::vector<std::string> source = JointsOf(SourceSkeleton);
    const std::vector<std::string> target = JointsOf(TargetSkeleton);
    struct Row {
        const char* Case;
        std::vector<std::string> Sources;
        std::vector<std::string> Targets;
        bool ClearRestPoses;
        std::string Message;
    };
    // Each row spoils one condition and leaves the others valid, so the message identifies the
    // check that refused. The missing source joint follows a valid one, which shows that a single
    // unknown id in the list is enough.
    const Row rows[] = {
        {"no targets", source, {}, false, Orange("Cannot find a map, set source and target skeletons first")},
        {"missing source joint", {source[0], "00000000-0000-0000-0000-000000000000"}, target, false,
         Orange("Problem in source, reselect the source skeleton")},
        {"missing target joint", source, {"nothing"}, false, Orange("Problem in target, reselect the target skeleton")},
        {"one skeleton", source, source, false, Orange("Source and Target skeletons cannot be same")},
        {"no rest poses", source, target, true,
         Orange("No rest pose saved, use Set Reset Pose(s) first")},
    };
    // A one-pair mapping planted before every row: a refusal that emptied or rebuilt the mapping
    // would no longer equal it.
    Retarget::RetargetMap kept;
    kept[{source[0], false}] = {target[0], false};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // The cleared rest poses are not restored, so this row has to stay last; a row after it
        // would run without them.
        if (row.ClearRestPoses) {
            std::scoped_lock lock(GlobalSceneMutex);
            Graph->GetSGNode(Graph->GetDefaultAllSettingsNode())->SetValueOf("RestPostures", IKSolver::RefPostures());
        }
        ChooseSides(row.Sources, row.Targets);
        std::scoped_lock lock(GlobalSceneMutex);
        RetargeterNode().SetValueOf("MappingIn", kept);
        // Cleared after the sides and the mapping are set, so that lines logged by those steps are
        // not taken for AutoMap's.
        LogSpy->clear();
        RetargeterNode().AutoMap();
        const std::vector<std::string> lines = Lines();
        // Stops the test here when nothing was logged, since back() on an empty list is undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), row.Message);
        EXPECT_TRUE(LogSpy->back().at(1).toBool()); // flashed
        EXPECT_EQ(RetargeterNode().ValueOf<Retarget::RetargetMap>("Mapping"), kept);
    }
}

// One joint on each side is accepted as input: the result is an empty mapping, not a refusal with
// a message.
TEST_F(RetargetTest, AutoMapOfASingleJointGivesAnEmptyMappingSilently)
{
    ImportPair();
    SaveRestPoses();
    ChooseSides({NodeNamed("Hips")}, {NodeNamed("T_Hips")});
    std::scoped_lock lock(GlobalSceneMutex);
    (void)RetargeterNode().ValueOf<bool>("ForceUpdate");
    // The read above comes first so that anything logged while evaluating the new sides is dropped
    // here, leaving only AutoMap's own output to check.
    LogSpy->clear();
    RetargeterNode().AutoMap();
    EXPECT_TRUE(RetargeterNode().ValueOf<Retarget::RetargetMap>("Mapping").empty());
    EXPECT_TRUE(Lines().empty());
}

} // namespace
} // namespace TAVO::Testing
