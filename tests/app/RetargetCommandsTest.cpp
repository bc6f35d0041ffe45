// The retarget setup commands on two imported humanoids: choosing the sides from the selection,
// pairs added by hand (and replaced), the flips, the options' messages, the posture transfer's
// refusal, the delete command dropping a pair whose marker is selected, and the animation transfer
// job over the scene's key times.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/values/ik/RefPostures.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/retarget/RetargetMap.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SkeletonFixtures.h"

#include <QSignalSpy>

#include <map>
#include <mutex>
#include <set>

namespace TAVO::Testing {
namespace {

using Retarget::RetargetMap;
using StringList = std::vector<std::string>;

// The tests compare a whole message line, so the break, the quotes and the colour word must match
// the command's text character for character.
std::string Gray(const std::string& text)
{
    return "<br><span style='color:gray'>" + text + "</span>";
}
// Differs from Gray in one letter of the colour word. The option commands (twists, foot sliding)
// are expected with this spelling, the side and map commands with the other, so the two helpers
// can't be merged or swapped.
std::string Grey(const std::string& text)
{
    return "<br><span style='color:grey'>" + text + "</span>";
}
std::string Orange(const std::string& text)
{
    return "<br><span style='color:orange'>" + text + "</span>";
}

// Puts two humanoids in one scene; the second one's joint names start with "T_", which lets a test
// tell the sides apart by name. Most helpers take GlobalSceneMutex themselves, so a test that
// already holds it reads through Graph(), Retargeter() and NodeNamedLocked instead of calling Get,
// Set, Uuid or NameOf.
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
        // A set of shared pointers is ordered by address, so the joints don't reach the graph in
        // tree order. The tests therefore find joints by name and not by position.
        const std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
        double progress = 0.0;
        std::string text;
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().AddSGNodesFromBaseNodes(Graph().GetCurrentScene(), objects, &progress, &text);
    }
    // Takes no lock and doesn't test the node for null: the caller holds GlobalSceneMutex and the
    // scene must have a default retargeter.
    SG::SGBaseNode& Retargeter() { return *Graph().GetSGNode(Graph().GetDefaultRetargeter()); }
    template <class T>
    T Get(const char* name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Returned by value, so the result can still be used once the lock is released.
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
            // Clears the flags left by an earlier Select, so successive calls within a test don't
            // add up. The value of SelectedOut is thrown away; it is read for the evaluation that
            // the read brings about.
            Graph().GetSGNode(joint)->SetValueOf("SelectedIn", false);
            (void)Graph().GetSGNode(joint)->ValueOf<bool>("SelectedOut");
        }
        // The flags alone can't say which joint was picked first. The queue carries that order,
        // and adding a pair depends on it: the first name becomes the source, the second the
        // target.
        StringList queue;
        for (const std::string& name : names) {
            queue.push_back(NodeNamedLocked(name));
            Graph().GetSGNode(queue.back())->SetValueOf("SelectedIn", true);
            (void)Graph().GetSGNode(queue.back())->ValueOf<bool>("SelectedOut");
        }
        // The queue is replaced as a whole, so Select({}) empties it as well as the flags.
        Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->SetValueOf("SelectionQueue", queue);
    }
    // Walks the whole node map and takes the first object with this name; nodes without an object
    // are passed over. The caller holds the lock. An unknown name marks the test as failed but
    // doesn't stop it, and an empty string comes back.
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
    // The way back from Uuid. The map holds UUIDs, so expectations written as names need this
    // step.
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
        // Sorted by text, so the result doesn't depend on the order of the UUIDs. Expected lists
        // must be written in sorted order too: "Neck>T_Neck" comes before "T_Hips>Hips".
        std::sort(names.begin(), names.end());
        return names;
    }
    // Replaces the whole map. It is written to MappingIn, while MapNames reads it from Mapping.
    // The flags belong to the map's ends and leave the selection of the joints themselves alone.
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
    // With nothing selected each side refuses with its own message, and the source list stays
    // empty.
    Central().SetSelectedAsRetargetSource();
    EXPECT_EQ(Messages().back(), Orange("Select a joint to add its skeleton as the source"));
    Central().SetSelectedAsRetargetTarget();
    EXPECT_EQ(Messages().back(), Orange("Select a joint to add its skeleton as the target"));
    EXPECT_TRUE(Get<StringList>("Sources").empty());

    {
        std::scoped_lock lock(GlobalSceneMutex);
        // Hidden before the sides are chosen, since the command gathers the joints that are
        // visible at that moment.
        Graph().GetSGNode(NodeNamedLocked("LeftToe"))->SetValueOf("Visible", false);
    }
    // One joint is enough to name its skeleton, and it needn't be the root: a hand here, the neck
    // for the target below.
    Select({"LeftHand"});
    Central().SetSelectedAsRetargetSource();
    EXPECT_EQ(Messages().back(), Gray("Skeleton joints set to sources"));
    Select({"T_Neck"});
    Central().SetSelectedAsRetargetTarget();
    EXPECT_EQ(Messages().back(), Gray("Skeleton joints set as targets"));
    const StringList sources = Get<StringList>("Sources");
    EXPECT_EQ(sources.size(), 49u); // 50 joints, one hidden
    EXPECT_EQ(std::count(sources.begin(), sources.end(), Uuid("LeftToe")), 0);
    // The second humanoid has 51 joints against 50 in the first, and none of them is hidden.
    EXPECT_EQ(Get<StringList>("Targets").size(), 51u);
    // Taken this late because Get and Uuid above lock for themselves. From here on the nodes are
    // read directly.
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Retargeter().ValueOf<std::string>("SourceSkel"),
              Graph().GetSGNode(NodeNamedLocked("LeftHand"))->ValueOf<std::string>("Skeleton"));
    EXPECT_EQ(Retargeter().ValueOf<std::string>("TargetSkel"),
              Graph().GetSGNode(NodeNamedLocked("T_Neck"))->ValueOf<std::string>("Skeleton"));
}

// The rows build on each other: the map isn't cleared between them, so each expected map is the
// state after all the rows so far.
TEST_F(RetargetCommandsTest, PairsAreAddedFromTheFirstSelectedJointAndReplaceItsTarget)
{
    struct Row {
        StringList Selection;
        std::string Message;
        StringList Map;
    };
    // The third row makes T_LeftHand the source because it was selected first, although it belongs
    // to the second humanoid. The fourth has the same source, so RightHand takes the place of
    // LeftHand and the map keeps one entry. The fifth has a new source and adds a second entry.
    const Row rows[] = {
        {{"LeftHand"}, Orange("Select two joints consecutively to add to Map"), {}},
        {{"LeftHand", "RightHand"}, Orange("Cannot add to map within the same skeleton"), {}},
        {{"T_LeftHand", "LeftHand"}, Gray("Joints added to Map"), {"T_LeftHand>LeftHand"}},
        {{"T_LeftHand", "RightHand"}, Gray("Joints added to Map"), {"T_LeftHand>RightHand"}},
        {{"Neck", "T_Neck"}, Gray("Joints added to Map"), {"Neck>T_Neck", "T_LeftHand>RightHand"}},
    };
    for (const Row& row : rows) {
        // Several rows start with the same joint, so the trace adds the message to tell them apart
        // in a failure.
        SCOPED_TRACE(row.Selection.front() + " " + row.Message);
        Select(row.Selection);
        const unsigned steps = Graph().GetDiffCounter();
        Central().AddSelectedToMapping();
        EXPECT_EQ(Messages().back(), row.Message);
        EXPECT_EQ(MapNames(), row.Map);
        // The counter must move for a row that adds a pair and stand still for a refusal, so a
        // refused command leaves no undo step.
        EXPECT_EQ(Graph().GetDiffCounter() != steps, row.Message == Gray("Joints added to Map"));
    }
}

TEST_F(RetargetCommandsTest, FlipsReverseAllOrOnlyTheSelectedEntriesAndTwiceRestore)
{
    Central().FlipSourceAndTarget();
    EXPECT_EQ(Messages().back(), Orange("Source or Targets do not exist, add them first"));

    // With the lists filled but no map yet, the flip swaps the lists alone and says so with a
    // message of its own.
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
    // A flag on a target end doesn't narrow the flip: both entries turn, and the flag moves with
    // T_Neck to the source side, giving "T_Neck*>Neck".
    Map({{"Hips", false, "T_Hips", false}, {"Neck", false, "T_Neck", true}});
    Central().FlipSourceAndTarget();
    EXPECT_EQ(MapNames(), (StringList{"T_Hips>Hips", "T_Neck*>Neck"}));
    // Now a source end is selected: only its entry turns.

    Map({{"Hips", true, "T_Hips", false}, {"Neck", false, "T_Neck", false}});
    // The Hips entry turns and its flag goes along to the target side, while the Neck entry keeps
    // its direction.
    Central().FlipSourceAndTarget();
    EXPECT_EQ(MapNames(), (StringList{"Neck>T_Neck", "T_Hips>Hips*"}));
}

TEST_F(RetargetCommandsTest, OptionsSayWhatTheySetAndATransferWithoutRestPosesRefuses)
{
    Central().PreserveTwists(false);
    EXPECT_EQ(Messages().back(), Grey("Disabling preserving twists for Map joint chains"));
    EXPECT_FALSE(Get<bool>("PreserveTwists"));
    Central().PreserveTwists(true);
    // The space at the end is part of the expected text; the message for disabling has none.
    EXPECT_EQ(Messages().back(), Grey("Enabling preserving twists for Map joint chains "));
    Central().SetMinimizeSlidingUsingIK(true);
    EXPECT_EQ(Messages().back(), Grey("Using IK to solve foot sliding"));
    Central().SetMinimizeSlidingUsingIK(false);
    EXPECT_EQ(Messages().back(), Grey("Not using IK to solve foot sliding"));

    // A pair is needed so that the transfer gets as far as the rest poses. This fixture saves
    // none, unlike AnimationTransferTest, whose SetUp writes RestPostures.
    Map({{"Hips", false, "T_Hips", false}});
    Central().TransferPosture();
    EXPECT_EQ(Messages().back(), Orange("No rest pose saved, use Set Reset Pose(s) first"));
    Central().SetShowMapping(false); // no lines yet: nothing to hide, nothing said
    EXPECT_EQ(Messages().back(), Orange("No rest pose saved, use Set Reset Pose(s) first"));
}

TEST_F(RetargetCommandsTest, DeleteDropsThePairsWithASelectedEnd)
{
    // One pair with no flag, one flagged at the target and one at the source: either end is enough
    // to drop a pair, so one of the three is left.
    Map({{"Hips", false, "T_Hips", false}, {"Neck", false, "T_Neck", true}, {"LeftHand", true, "T_LeftHand", false}});
    // Clears the joints' own selection, so the flags in the map are what the delete command has to
    // go by.
    Select({});
    Central().DeleteObject();
    EXPECT_EQ(MapNames(), StringList{"Hips>T_Hips"});
}

// Adds saved rest poses for both skeletons to the two humanoids, so a transfer isn't turned away
// for want of them. The helpers find, write and read the keys of a joint's channel.
class AnimationTransferTest : public RetargetCommandsTest {
protected:
    void SetUp() override
    {
        // Must come first: the loop below records the joints that this imports. It also has to
        // finish before the lock is taken, as Import locks for itself.
        RetargetCommandsTest::SetUp();
        std::scoped_lock lock(GlobalSceneMutex);
        IKSolver::RefPostures rest;
        std::map<std::string, IKSolver::NamedPosture> records;
        for (const std::string& joint : Graph().GetUUIDsOfType(ToInt(NodeType::Joint))) {
            const SG::SGBaseNode* node = Graph().GetSGNode(joint);
            // One record per skeleton: the first joint of a skeleton creates it and the later ones
            // add to it. The pose recorded is the one the joints were imported in, because nothing
            // has moved them yet.
            IKSolver::NamedPosture& record = records[node->ValueOf<std::string>("Skeleton")];
            record.name = node->ValueOf<std::string>("Skeleton");
            record.rotations[joint] = node->ValueOf<Math::Quaternion>("Rotation");
            record.translations[joint] = Math::Vec3(node->ValueOf<double>("TransX"), node->ValueOf<double>("TransY"),
                                                    node->ValueOf<double>("TransZ"));
        }
        for (auto& [skeleton, record] : records)
            rest.namedPostures.push_back(record);
        // All records go in with one write, as RestPostures holds the postures of both skeletons
        // in a single value.
        Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->SetValueOf("RestPostures", rest);
    }
    // Fills the two sides by name, without going through the selection, and lets AutoMap pair
    // them. The ASSERT at the end leaves this helper alone; the calling test is marked as failed
    // but runs on.
    void MapTheHumanoids()
    {
        StringList sources;
        StringList targets;
        {
            // The lock ends with this block, before Set, which takes it again.
            std::scoped_lock lock(GlobalSceneMutex);
            // rfind with position 0 tests the start of the name and nothing else: "T_Hips" gives 0
            // and goes to the targets, "Hips" gives npos and goes to the sources.
            for (const std::string& joint : Graph().GetUUIDsOfType(ToInt(NodeType::Joint)))
                (Graph().GetSGNode(joint)->GetObject()->GetName().rfind("T_", 0) == 0 ? targets : sources).push_back(joint);
        }
        Set("Sources", sources);
        Set("Targets", targets);
        Central().AutoMap();
        ASSERT_FALSE(Get<RetargetMap>("Mapping").empty());
    }
    // The curve of the channel on the joint's Euler node (rotations) or on the joint, in layer 0.
    std::string Curve(const std::string& joint, const char* channel)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string layer = Graph().GetAnimLayerAt(Graph().GetCurrentAnimStackFor(joint), 0);
        const StringList euler = Graph().GetConnectedNodes(joint, "Rotation", "Quat");
        // "RotX" is looked up on the Euler node that feeds the joint's Rotation, "TransY" on the
        // joint itself. A rotation asked of a joint without such a node yields an empty string
        // instead of a curve.
        const bool rotation = std::string(channel).rfind("Rot", 0) == 0;
        if (rotation && euler.empty())
            return {};
        return Graph().GetAnimCurveInLayer(rotation ? euler.front() : joint, channel, layer);
    }
    Math::CPs<double> Keys(const std::string& curve)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* node = Graph().GetSGNode(curve);
        // A curve that isn't there counts as one without keys, so a test can expect "no keys"
        // without knowing whether the curve was ever made.
        return node ? node->ValueOf<Math::CPs<double>>("ControlPoints") : Math::CPs<double>();
    }
    // Replaces all keys of the curve. The curve must already exist, which is why the tests call
    // CreateKeyFor first.
    void SetKeys(const std::string& curve, const std::vector<std::pair<double, double>>& frameValues)
    {
        Math::CPs<double> keys;
        for (const auto& [frame, value] : frameValues) {
            Math::ControlPoint<double> key;
            // Both handles have the key's own value and lie one frame to either side: {5, 190}
            // becomes a knot at 5 with handles at 4 and 6, all at 190.
            key.value = key.tanIn = key.tanOut = value;
            key.knot = frame;
            key.knotTanIn = frame - 1.0;
            key.knotTanOut = frame + 1.0;
            keys.cps.push_back(key);
        }
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().GetSGNode(curve)->SetValueOf("ControlPoints", keys);
    }
    std::vector<double> Values(const std::string& curve)
    {
        std::vector<double> values;
        for (const auto& key : Keys(curve).cps)
            values.push_back(key.value);
        return values;
    }
    std::vector<double> Knots(const std::string& curve)
    {
        std::vector<double> knots;
        for (const auto& key : Keys(curve).cps)
            knots.push_back(key.knot);
        return knots;
    }
};

// The map is checked before a job is started, so the refusal is there as soon as the call returns
// and there is nothing to wait for.
TEST_F(AnimationTransferTest, WithoutAMapNothingStarts)
{
    Central().TransferAnimation();
    EXPECT_EQ(Messages().back(), Orange("Map not found could not transfer animation"));
    EXPECT_FALSE(Central().IsJobRunning());
}

TEST_F(AnimationTransferTest, AFullTransferVisitsEveryKeyTimeAndWritesUnwrappedLinearKeys)
{
    MapTheHumanoids();
    const std::string hips = Uuid("Hips");
    const std::string thigh = Uuid("LeftThigh");
    Central().setCurrentFrame(0.0);
    // Makes the curves that SetKeys fills below; the keys it sets itself are then replaced on the
    // RotX curves.
    Central().CreateKeyFor({hips, thigh}, true, false);
    // The hips turn steadily past a half turn about X; the thigh swings.
    SetKeys(Curve(hips, "RotX"), {{0, 170}, {5, 190}, {10, 210}});
    SetKeys(Curve(thigh, "RotX"), {{0, 0}, {5, 30}, {10, -20}});
    // Lies between the key times 0, 5 and 10, so the check at the end can tell a restored frame
    // from one that the job merely stopped on.
    Central().setCurrentFrame(4.0);
    {
        // A joint without a constraint gets no translation keys.
        std::scoped_lock lock(GlobalSceneMutex);
        // Changed after AutoMap has run, so the pairing was made with the joint's former type and
        // the transfer meets the new one.
        Graph().GetSGNode(NodeNamedLocked("T_LeftShin"))->SetValueOf("AnatomicalType", Skeleton::AnatomicalType::None);
    }

    QSignalSpy progress(&Central(), &Central::TAVOCentral::updateAnimationTransferProgress);
    Central().SetFullTransfer(true);
    Central().TransferAnimation();
    // The spy is filled while the job runs, so it is read after the wait.
    Central().WaitForJob();

    std::vector<double> seen;
    for (const QList<QVariant>& call : progress)
        seen.push_back(call.front().toDouble());
    // Progress is the index of the frame over their number: 0/3, 1/3 and 2/3 for the three key
    // times, so 1 isn't reported. The ASSERT guards the indexing that follows.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 0.0, 1e-12);
    EXPECT_NEAR(seen[1], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(seen[2], 2.0 / 3.0, 1e-12);

    const std::string targetHips = Curve(Uuid("T_Hips"), "RotX");
    EXPECT_EQ(Knots(targetHips), (std::vector<double>{0, 5, 10}));
    const std::vector<double> hipsValues = Values(targetHips);
    ASSERT_EQ(hipsValues.size(), 3u);
    EXPECT_NEAR(hipsValues[0], 170.0, 1e-6);
    // As a rotation, 190 equals -170. Expecting 190 and 210 shows that the angles are carried on
    // from the key before and don't jump at the half turn.
    EXPECT_NEAR(hipsValues[1], 190.0, 1e-6);
    EXPECT_NEAR(hipsValues[2], 210.0, 1e-6);
    // Linear handles: a fifth of the span towards each neighbour.
    const Math::CPs<double> keys = Keys(targetHips);
    // For the key at 5 the neighbours are 0 and 10, so the handles lie at 5 - 5/5 = 4 and 5 + 5/5
    // = 6.
    EXPECT_NEAR(keys.cps[1].knotTanIn, 4.0, 1e-9);
    EXPECT_NEAR(keys.cps[1].knotTanOut, 6.0, 1e-9);
    // The thigh swings on the target too, and a joint without translation freedom gets none.
    EXPECT_EQ(Knots(Curve(Uuid("T_LeftThigh"), "RotX")), (std::vector<double>{0, 5, 10}));
    EXPECT_TRUE(Keys(Curve(Uuid("T_LeftShin"), "TransX")).cps.empty());
    // The counterpart to the shin: the hips do get translation keys, at the same three times.
    EXPECT_EQ(Knots(Curve(Uuid("T_Hips"), "TransY")), (std::vector<double>{0, 5, 10}));
    // The source keeps its own keys and the frame is back where it was.
    EXPECT_EQ(Values(Curve(hips, "RotX")), (std::vector<double>{170, 190, 210}));
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_DOUBLE_EQ(Graph().GetSGNode(Graph().GetDefaultTimeline())->ValueOf<double>("CurrentFrameOut"), 4.0);
}

// Stopping isn't cancelling: the frame in hand is finished and written, and the current frame is
// put back as after a full run.
TEST_F(AnimationTransferTest, StopEndsTheTransferAndWritesWhatWasCollected)
{
    MapTheHumanoids();
    const std::string hips = Uuid("Hips");
    Central().setCurrentFrame(0.0);
    Central().CreateKeyFor({hips}, true, false);
    SetKeys(Curve(hips, "RotX"), {{0, 10}, {5, 40}, {10, 70}});
    Central().setCurrentFrame(2.0);
    // Stop as the first frame's progress is reported, on the job's own thread.
    QSignalSpy progress(&Central(), &Central::TAVOCentral::updateAnimationTransferProgress);
    // The direct connection runs the lambda inside the emit, before the job goes on. A queued one
    // would wait for the receiver's thread to handle events, and more frames could be keyed by
    // then.
    const auto stopper = QObject::connect(
        &Central(), &Central::TAVOCentral::updateAnimationTransferProgress, &Central(),
        [this](double) { Central().StopAnimationTransfer(); }, Qt::DirectConnection);
    Central().SetFullTransfer(true);
    Central().TransferAnimation();
    Central().WaitForJob();
    QObject::disconnect(stopper);

    // Of the key times 0, 5 and 10 the first alone is reported, so the stop takes effect before
    // the second frame begins.
    EXPECT_EQ(progress.count(), 1);
    const std::string targetHips = Curve(Uuid("T_Hips"), "RotX");
    EXPECT_EQ(Knots(targetHips), std::vector<double>{0.0}) << "the frames after the stop are not keyed";
    ASSERT_EQ(Values(targetHips).size(), 1u);
    EXPECT_NEAR(Values(targetHips)[0], 10.0, 1e-6);
    EXPECT_EQ(Knots(Curve(Uuid("T_Hips"), "TransY")), std::vector<double>{0.0});
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_DOUBLE_EQ(Graph().GetSGNode(Graph().GetDefaultTimeline())->ValueOf<double>("CurrentFrameOut"), 2.0);
}

TEST_F(AnimationTransferTest, AGhostRangeStartingAfterItsEndOnlyKeysTheStartFrame)
{
    MapTheHumanoids();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* settings = Graph().GetSGNode(Graph().GetDefaultAllSettingsNode());
        // From 5 to 3 there is no frame to step through, hence no progress signal, and still the
        // start frame gets its key.
        settings->SetValueOf("GhostStart", 5.0);
        settings->SetValueOf("GhostEnd", 3.0);
    }
    QSignalSpy progress(&Central(), &Central::TAVOCentral::updateAnimationTransferProgress);
    // Without the full transfer the frames come from the ghost range and not from the key times,
    // so the source needs no keys here.
    Central().SetFullTransfer(false);
    Central().TransferAnimation();
    Central().WaitForJob();
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(Knots(Curve(Uuid("T_Hips"), "RotX")), std::vector<double>{5.0});
}

TEST_F(AnimationTransferTest, AFullTransferOfASceneWithoutKeysIsRefused)
{
    // The map is in place, so the missing keys are the one reason left to refuse. This test makes
    // none with CreateKeyFor.
    MapTheHumanoids();
    Central().SetFullTransfer(true);
    Central().TransferAnimation();
    EXPECT_EQ(Messages().back(), Orange("No keys to transfer, key the source motion first"));
    EXPECT_FALSE(Central().IsJobRunning());
}

} // namespace
} // namespace TAVO::Testing
