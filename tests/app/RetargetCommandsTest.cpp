// The retarget setup commands on two imported humanoids: choosing the sides from the selection,
// pairs added by hand (and replaced), the flips, the options' messages, the posture transfer's
// refusal and the delete command dropping a pair whose marker is selected.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/retarget/RetargetMap.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SkeletonFixtures.h"

#include <mutex>
#include <set>

namespace TAVO::Testing {
namespace {

using Retarget::RetargetMap;
using StringList = std::vector<std::string>;

std::string Gray(const std::string& text)
{
    return "<br><span style='color:gray'>" + text + "</span>";
}
std::string Grey(const std::string& text)
{
    return "<br><span style='color:grey'>" + text + "</span>";
}
std::string Orange(const std::string& text)
{
    return "<br><span style='color:orange'>" + text + "</span>";
}

class RetargetCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central();
        Import(BuildHumanoid());
        Import(BuildHumanoid({"T_", true, 1.3, 0.8}));
    }
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    void Import(JointTree tree)
    {
        const std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
        double progress = 0.0;
        std::string text;
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().AddSGNodesFromBaseNodes(Graph().GetCurrentScene(), objects, &progress, &text);
    }
    SG::SGBaseNode& Retargeter() { return *Graph().GetSGNode(Graph().GetDefaultRetargeter()); }
    template <class T>
    T Get(const char* name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Retargeter().ValueOf<T>(name);
    }
    template <class T>
    void Set(const char* name, const T& value)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Retargeter().SetValueOf(name, value);
    }
    // Selects the named joints in this order (the selection queue too); every other joint deselected.
    void Select(const StringList& names)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& joint : Graph().GetUUIDsOfType(ToInt(NodeType::Joint))) {
            Graph().GetSGNode(joint)->SetValueOf("SelectedIn", false);
            (void)Graph().GetSGNode(joint)->ValueOf<bool>("SelectedOut");
        }
        StringList queue;
        for (const std::string& name : names) {
            queue.push_back(NodeNamedLocked(name));
            Graph().GetSGNode(queue.back())->SetValueOf("SelectedIn", true);
            (void)Graph().GetSGNode(queue.back())->ValueOf<bool>("SelectedOut");
        }
        Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->SetValueOf("SelectionQueue", queue);
    }
    std::string NodeNamedLocked(const std::string& name)
    {
        for (const auto& [uuid, node] : Graph().GetSGNodeMap())
            if (node->GetObject() && node->GetObject()->GetName() == name)
                return uuid;
        ADD_FAILURE() << name;
        return {};
    }
    std::string Uuid(const std::string& name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return NodeNamedLocked(name);
    }
    std::string NameOf(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(uuid)->GetObject()->GetName();
    }
    // The map as "source>target" names, a "*" after a selected end.
    StringList MapNames()
    {
        StringList names;
        for (const auto& [s, t] : Get<RetargetMap>("Mapping"))
            names.push_back(NameOf(s.Name) + (s.Selected ? "*" : "") + ">" + NameOf(t.Name) + (t.Selected ? "*" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }
    void Map(const std::vector<std::tuple<std::string, bool, std::string, bool>>& entries)
    {
        RetargetMap map;
        for (const auto& [source, sourceSelected, target, targetSelected] : entries)
            map[{Uuid(source), sourceSelected}] = {Uuid(target), targetSelected};
        Set("MappingIn", map);
    }
};

TEST_F(RetargetCommandsTest, TheSidesTakeTheVisibleJointsOfTheSelectedJointsSkeleton)
{
    Central().SetSelectedAsRetargetSource();
    EXPECT_EQ(Messages().back(), Orange("Select a joint to add its skeleton as the source"));
    Central().SetSelectedAsRetargetTarget();
    EXPECT_EQ(Messages().back(), Orange("Select a joint to add its skeleton as the target"));
    EXPECT_TRUE(Get<StringList>("Sources").empty());

    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().GetSGNode(NodeNamedLocked("LeftToe"))->SetValueOf("Visible", false);
    }
    Select({"LeftHand"});
    Central().SetSelectedAsRetargetSource();
    EXPECT_EQ(Messages().back(), Gray("Skeleton joints set to sources"));
    Select({"T_Neck"});
    Central().SetSelectedAsRetargetTarget();
    EXPECT_EQ(Messages().back(), Gray("Skeleton joints set as targets"));
    const StringList sources = Get<StringList>("Sources");
    EXPECT_EQ(sources.size(), 49u); // 50 joints, one hidden
    EXPECT_EQ(std::count(sources.begin(), sources.end(), Uuid("LeftToe")), 0);
    EXPECT_EQ(Get<StringList>("Targets").size(), 51u);
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Retargeter().ValueOf<std::string>("SourceSkel"),
              Graph().GetSGNode(NodeNamedLocked("LeftHand"))->ValueOf<std::string>("Skeleton"));
    EXPECT_EQ(Retargeter().ValueOf<std::string>("TargetSkel"),
              Graph().GetSGNode(NodeNamedLocked("T_Neck"))->ValueOf<std::string>("Skeleton"));
}

TEST_F(RetargetCommandsTest, PairsAreAddedFromTheFirstSelectedJointAndReplaceItsTarget)
{
    struct Row {
        StringList Selection;
        std::string Message;
        StringList Map;
    };
    const Row rows[] = {
        {{"LeftHand"}, Orange("Select two joints consecutively to add to Map"), {}},
        {{"LeftHand", "RightHand"}, Orange("Cannot add to map within the same skeleton"), {}},
        {{"T_LeftHand", "LeftHand"}, Gray("Joints added to Map"), {"T_LeftHand>LeftHand"}},
        {{"T_LeftHand", "RightHand"}, Gray("Joints added to Map"), {"T_LeftHand>RightHand"}},
        {{"Neck", "T_Neck"}, Gray("Joints added to Map"), {"Neck>T_Neck", "T_LeftHand>RightHand"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Selection.front() + " " + row.Message);
        Select(row.Selection);
        const unsigned steps = Graph().GetDiffCounter();
        Central().AddSelectedToMapping();
        EXPECT_EQ(Messages().back(), row.Message);
        EXPECT_EQ(MapNames(), row.Map);
        EXPECT_EQ(Graph().GetDiffCounter() != steps, row.Message == Gray("Joints added to Map"));
    }
}

TEST_F(RetargetCommandsTest, FlipsReverseAllOrOnlyTheSelectedEntriesAndTwiceRestore)
{
    Central().FlipSourceAndTarget();
    EXPECT_EQ(Messages().back(), Orange("Source or Targets do not exist, add them first"));

    Set("Sources", StringList{Uuid("Hips")});
    Set("Targets", StringList{Uuid("T_Hips")});
    Central().FlipSourceAndTarget();
    EXPECT_EQ(Messages().back(), Gray("Source and Targert have been reversed"));
    EXPECT_EQ(Get<StringList>("Sources"), StringList{Uuid("T_Hips")});

    // No source end selected: every entry turns, flags with their ends, and the lists swap back.
    Map({{"Hips", false, "T_Hips", false}, {"Neck", false, "T_Neck", false}});
    Central().FlipSourceAndTarget();
    EXPECT_EQ(Messages().back(), Gray("Map has been reversed"));
    EXPECT_EQ(MapNames(), (StringList{"T_Hips>Hips", "T_Neck>Neck"}));
    EXPECT_EQ(Get<StringList>("Sources"), StringList{Uuid("Hips")});
    Central().FlipSourceAndTarget();
    EXPECT_EQ(MapNames(), (StringList{"Hips>T_Hips", "Neck>T_Neck"}));
    Map({{"Hips", false, "T_Hips", false}, {"Neck", false, "T_Neck", true}});
    Central().FlipSourceAndTarget();
    EXPECT_EQ(MapNames(), (StringList{"T_Hips>Hips", "T_Neck*>Neck"}));
    // Now a source end is selected: only its entry turns.

    Map({{"Hips", true, "T_Hips", false}, {"Neck", false, "T_Neck", false}});
    Central().FlipSourceAndTarget();
    EXPECT_EQ(MapNames(), (StringList{"Neck>T_Neck", "T_Hips>Hips*"}));
}

TEST_F(RetargetCommandsTest, OptionsSayWhatTheySetAndATransferWithoutRestPosesRefuses)
{
    Central().PreserveTwists(false);
    EXPECT_EQ(Messages().back(), Grey("Disabling preserving twists for Map joint chains"));
    EXPECT_FALSE(Get<bool>("PreserveTwists"));
    Central().PreserveTwists(true);
    EXPECT_EQ(Messages().back(), Grey("Enabling preserving twists for Map joint chains "));
    Central().SetMinimizeSlidingUsingIK(true);
    EXPECT_EQ(Messages().back(), Grey("Using IK to solve foot sliding"));
    Central().SetMinimizeSlidingUsingIK(false);
    EXPECT_EQ(Messages().back(), Grey("Not using IK to solve foot sliding"));

    Map({{"Hips", false, "T_Hips", false}});
    Central().TransferPosture();
    EXPECT_EQ(Messages().back(), Orange("No rest pose saved, use Set Reset Pose(s) first"));
    Central().SetShowMapping(false); // no lines yet: nothing to hide, nothing said
    EXPECT_EQ(Messages().back(), Orange("No rest pose saved, use Set Reset Pose(s) first"));
}

TEST_F(RetargetCommandsTest, DeleteDropsThePairsWithASelectedEnd)
{
    Map({{"Hips", false, "T_Hips", false}, {"Neck", false, "T_Neck", true}, {"LeftHand", true, "T_LeftHand", false}});
    Select({});
    Central().DeleteObject();
    EXPECT_EQ(MapNames(), StringList{"Hips>T_Hips"});
}

} // namespace
} // namespace TAVO::Testing
