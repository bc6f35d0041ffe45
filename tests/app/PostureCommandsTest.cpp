// Preferred postures and rest poses through the controller: which posture a command acts on, the
// frame match, the always-active posture, and the rest poses recorded, kept and applied.
#include "CentralFixture.h"

#include "app/central/CommandHooks.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/Color.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

using IKSolver::RefPosType;
using Math::Quaternion;

std::string Gray(const std::string& text)
{
    return "<br><span style='color:gray'>" + text + "</span>";
}
std::string Orange(const std::string& text)
{
    return "<br><span style='color:orange'>" + text + "</span>";
}

class PostureCommandsTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    SG::SGBaseNode& Settings() { return Node(Graph().GetDefaultAllSettingsNode()); }

    std::vector<std::string> Postures() { return Graph().GetUUIDsOfType(ToInt(NodeType::RefPos)); }
    // A posture at the frame, made while the timeline stands there.
    std::string PostureAt(double frame)
    {
        Central().setCurrentFrame(frame);
        const std::string uuid = Central().CreateRefPos().toStdString();
        return uuid;
    }
    void Select(const std::string& uuid, bool on)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(uuid).SetValueOf("SelectedIn", on);
        (void)Node(uuid).ValueOf<bool>("ForceUpdate");
    }
    RefPosType TypeOf(const std::string& uuid) { return Node(uuid).ValueOf<RefPosType>("RefPosType"); }
    Quaternion StoredRotation(const std::string& posture, const JointChain& chain, const std::string& joint)
    {
        const auto value = Node(posture).ValueOf<IKSolver::SkelRefPos>("SkelRefPos");
        return value.postures.at(chain.skeleton).at(0).rotations.at(joint);
    }
    void Turn(const std::string& joint, double degrees)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(joint).SetValueOf("Rotation", Quaternion::FromEulerDegrees(0, degrees, 0));
    }
};

// A posture sits at a frame within 0.000001: the command updates the one there and makes a new one
// only where none sits.
TEST_F(PostureCommandsTest, FramesMatchWithinAMillionth)
{
    const JointChain chain = LinkedChain({"Hip", "Knee"});
    const std::string first = PostureAt(10.0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Node(first).ValueOf<double>("KnotValue"), 10.0);
    EXPECT_EQ(Node(first).ValueOf<std::string>("Parent"), Graph().GetRootUUID());
    struct Case {
        double frame;
        bool sameNode;
    };
    for (const Case c : {Case{10.0000005, true}, Case{10.00001, false}}) {
        Central().setCurrentFrame(c.frame);
        EXPECT_EQ(Central().CreateRefPos().toStdString() == first, c.sameNode) << c.frame;
    }
    EXPECT_EQ(Postures().size(), 2u);
}

// Which posture createOrUpdateRefPos acts on: the always-active one over a selected one over those at
// the current frame, and only without any of them a new one.
TEST_F(PostureCommandsTest, TheAlwaysActiveThenTheSelectedThenTheCurrentFramesPostureIsUpdated)
{
    const JointChain chain = LinkedChain({"Hip", "Knee"});
    const std::string atFive = PostureAt(5.0);
    const std::string atSeven = PostureAt(7.0);
    const std::string alsoAtSeven = [&] {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::RefPos), "Extra", true);
        Node(uuid).SetValueOf("KnotValue", 7.0);
        return uuid;
    }();
    Central().setCurrentFrame(7.0);

    // None selected, none always active: every posture at the frame is updated.
    Turn(chain.joints[1], 30.0);
    Central().createOrUpdateRefPos(1);
    EXPECT_EQ(Messages().back(), Gray("Updated the Preffered Posture"));
    for (const std::string& uuid : {atSeven, alsoAtSeven})
        EXPECT_TRUE(StoredRotation(uuid, chain, chain.joints[1]).Equals(Quaternion::FromEulerDegrees(0, 30, 0)));
    EXPECT_EQ(TypeOf(atFive), RefPosType::None); // as CreateRefPos made it

    // A selected posture at another frame wins over the frame.
    Select(atFive, true);
    Central().createOrUpdateRefPos(2);
    EXPECT_EQ(TypeOf(atFive), RefPosType::Previous);
    EXPECT_EQ(TypeOf(atSeven), RefPosType::User);

    // The always-active one wins over the selection; 7 counts as 0.
    Central().setRefPosIsActive(QString::fromStdString(atSeven), true);
    Central().createOrUpdateRefPos(7);
    EXPECT_EQ(TypeOf(atSeven), RefPosType::None);
    EXPECT_EQ(TypeOf(atFive), RefPosType::Previous);
    EXPECT_EQ(Postures().size(), 3u);

    // Nothing to update: a new posture at the frame, with the type asked for.
    Central().setRefPosIsActive(QString(), false);
    Select(atFive, false);
    Central().setCurrentFrame(9.0);
    Central().createOrUpdateRefPos(1);
    EXPECT_EQ(Messages().back(), Gray("Created a new Preffered Posture"));
    ASSERT_EQ(Postures().size(), 4u);
    bool found = false;
    for (const std::string& uuid : Postures())
        if (Node(uuid).ValueOf<double>("KnotValue") == 9.0) {
            found = true;
            EXPECT_EQ(TypeOf(uuid), RefPosType::User);
            EXPECT_EQ(Node(uuid).ValueOf<double>("Frame"), 9.0);
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(Application::GlobalRenderer().IsRefPosChangePending());
}

TEST_F(PostureCommandsTest, WithoutASkeletonNothingIsCreated)
{
    Central();
    Central().createOrUpdateRefPos(1);
    EXPECT_EQ(Messages().back(), Orange("No skeleton to set a Preffered Posture for"));
    EXPECT_TRUE(Postures().empty());
}

// One posture at most is always active, and the settings node names it.
TEST_F(PostureCommandsTest, OnlyOnePostureIsAlwaysActive)
{
    LinkedChain({"Hip"});
    const std::string a = PostureAt(1.0);
    const std::string b = PostureAt(2.0);
    const unsigned steps = Graph().GetDiffCounter();
    Central().setRefPosIsActive(QString::fromStdString(a), true);
    Central().setRefPosIsActive(QString::fromStdString(b), true);
    EXPECT_FALSE(Node(a).ValueOf<bool>("AlwaysActive"));
    EXPECT_TRUE(Node(b).ValueOf<bool>("AlwaysActive"));
    EXPECT_EQ(Settings().ValueOf<std::string>("CurrentRefPos"), b);
    EXPECT_EQ(Messages().back(), Gray("Preferred posture set to currently active"));
    EXPECT_GT(Graph().GetDiffCounter(), steps);

    // An unknown UUID clears them all and says nothing.
    const std::size_t lines = Messages().size();
    Central().setRefPosIsActive(QStringLiteral("NOT-A-NODE"), true);
    EXPECT_FALSE(Node(b).ValueOf<bool>("AlwaysActive"));
    EXPECT_EQ(Settings().ValueOf<std::string>("CurrentRefPos"), "");
    EXPECT_EQ(Messages().size(), lines);

    // Knot, colour and visibility.
    Central().SetRefPosKnotVal(QString::fromStdString(a), 12.5);
    EXPECT_EQ(Node(a).ValueOf<double>("KnotValue"), 12.5);
    Central().setRefPosColor(QString::fromStdString(a), QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.25f));
    const Color colour = Node(a).ValueOf<Color>("RefPosColor");
    EXPECT_FLOAT_EQ(colour.g, 1.0f);
    EXPECT_NEAR(colour.a, 0.25f, 1e-4);
    Central().setRefPosVisible(false);
    EXPECT_FALSE(Settings().ValueOf<bool>("PreffPostureVisible"));
}

class RestPoseTest : public PostureCommandsTest {
protected:
    std::vector<IKSolver::NamedPosture> Records()
    {
        return Settings().ValueOf<IKSolver::RefPostures>("RestPostures").namedPostures;
    }
    void SelectJoint(const std::string& joint, bool on)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(joint).SetValueOf("SelectedIn", on);
        (void)Node(joint).ValueOf<bool>("ForceUpdate");
    }
};

// The automatic form adds a record for each skeleton without one and leaves the others alone; the
// manual one asks, and replaces only the chosen skeletons' records.
TEST_F(RestPoseTest, EachSkeletonHasOneRecord)
{
    const JointChain a = LinkedChain({"A1", "A2"});
    Central().saveRestPoses(false);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].name, a.skeleton);
    EXPECT_EQ(Records()[0].rotations.size(), 2u);

    const JointChain b = LinkedChain({"B1"});
    Turn(a.joints[0], 40.0);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Central::CommandHooks::SaveMissingRestPosesLocked();
    }
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_TRUE(Records()[0].rotations.at(a.joints[0]).Equals(Quaternion())) << "kept";
    EXPECT_EQ(Records()[1].name, b.skeleton);

    // Answered No: nothing changes and nothing is said.
    const std::size_t lines = Messages().size();
    Dialogs->answer = Central::UserDialogs::Answer::No;
    Central().saveRestPoses(true);
    EXPECT_EQ(Messages().size(), lines);
    EXPECT_TRUE(Records()[0].rotations.at(a.joints[0]).Equals(Quaternion()));
    ASSERT_FALSE(Dialogs->shown.empty());
    EXPECT_EQ(Dialogs->shown.back().substr(0, 20), "Updating Reset Pose|");

    // Yes with a joint of A selected: A's one record holds the pose now; B's is as it was.
    Dialogs->answer = Central::UserDialogs::Answer::Yes;
    SelectJoint(a.joints[1], true);
    Central().saveRestPoses(true);
    EXPECT_EQ(Messages().back(), Gray("Reset pose(s) for selected/all skeletons updated"));
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, b.skeleton);
    EXPECT_EQ(records[1].name, a.skeleton);
    EXPECT_TRUE(records[1].rotations.at(a.joints[0]).Equals(Quaternion::FromEulerDegrees(0, 40, 0)));
}

// A scene saved without rest poses gets the pose it opens in as its rest pose.
TEST_F(RestPoseTest, OpeningASceneWithoutRestPosesRecordsThePoseItOpensIn)
{
    const JointChain a = LinkedChain({"A1", "A2"});
    Turn(a.joints[1], 25.0);
    const QString path = TempPath("unrecorded.pwz");
    SaveAs(path);
    Central().newScene();
    Central().openFile(path);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, a.skeleton);
    ASSERT_EQ(records[0].rotations.count(a.joints[1]), 1u);
    EXPECT_TRUE(records[0].rotations.at(a.joints[1]).Equals(Quaternion::FromEulerDegrees(0, 25, 0)));
}

// A reset puts rotations and translations back and keeps the scale; with a joint selected only its
// skeleton is reset.
TEST_F(RestPoseTest, ResetRestoresRotationAndTranslationButNotScale)
{
    const JointChain a = LinkedChain({"A1", "A2"});
    const JointChain b = LinkedChain({"B1"});
    Central().saveRestPoses(false);
    auto pose = [&](const std::string& joint) {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(joint).SetValueOf("Rotation", Quaternion::FromEulerDegrees(20, 0, 0));
        Node(joint).SetValueOf("TransX", 0.5);
        Node(joint).SetValueOf("ScaleX", 2.0);
    };
    pose(a.joints[1]);
    pose(b.joints[0]);

    SelectJoint(b.joints[0], true);
    Central().resetRestPoses();
    EXPECT_TRUE(Node(b.joints[0]).ValueOf<Quaternion>("Rotation").Equals(Quaternion()));
    EXPECT_FALSE(Node(a.joints[1]).ValueOf<Quaternion>("Rotation").Equals(Quaternion())) << "not selected";
    SelectJoint(b.joints[0], false);

    Central().resetRestPoses();
    EXPECT_EQ(Messages().back(), Gray("Reset all skeletons to the initial pose"));
    EXPECT_TRUE(Node(a.joints[1]).ValueOf<Quaternion>("Rotation").Equals(Quaternion()));
    EXPECT_EQ(Node(a.joints[1]).ValueOf<double>("TransX"), 0.0);
    EXPECT_EQ(Node(a.joints[1]).ValueOf<double>("ScaleX"), 2.0);

    // Records of skeletons that are gone are skipped.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DeleteNode(a.skeleton, false);
        Graph().DeleteNode(b.skeleton, false);
    }
    Central().resetRestPoses();
    EXPECT_EQ(Messages().back(), Orange("No skeletons found in the scene to reset"));
}

} // namespace
} // namespace TAVO::Testing
