// Trajectories through the controller (show, hide, type, settings) and the rewrite of keys from
// solved ghost frames: which joints, which key times, which values and handles.
#include "CentralFixture.h"

#include "app/central/TrajectoryCommands.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/Ghosts.h"
#include "core/values/ik/IKEnums.h"
#include "renderer/core/RendererCompanions.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"

#include <cmath>
#include <mutex>
#include <set>

namespace TAVO::Testing {
namespace {

namespace Traj = Central::Trajectories;

class TrajectoryCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        JointChain chain = BuildJointChainLocked({"Shoulder", "Elbow", "Wrist"}, {.worldLinked = true});
        Skeleton = chain.skeleton;
        Joints = std::move(chain.joints);
    }
    void TearDown() override
    {
        Central::PlayRunning = false;
        CentralTest::TearDown();
    }
    static SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    static SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    void Select(const std::vector<std::string>& uuids)
    {
        QStringList list;
        for (const std::string& uuid : uuids)
            list << QString::fromStdString(uuid);
        Central().SetBoxSelected(list, true);
    }
    // Keys every joint at the frames (the pose as it stands).
    void KeyAt(std::initializer_list<double> frames)
    {
        for (const double frame : frames) {
            Central().setCurrentFrame(frame);
            Central().CreateKeyFor(Joints, true, false);
        }
    }
    static std::vector<std::string> Trajectories()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetUUIDsOfType(ToInt(NodeType::Trajectory));
    }
    // The curve driving the channel of the joint (rotations: of its Euler node), or empty.
    static std::string Curve(const std::string& joint, const char* channel)
    {
        std::string owner = joint;
        if (std::string(channel).rfind("Rot", 0) == 0) {
            const auto eulers = Graph().GetConnectedNodes(joint, "Rotation", "Quat");
            if (eulers.size() != 1)
                return {};
            owner = eulers.front();
        }
        const auto drivers = Graph().GetConnectedNodes(owner, channel, "OutVal");
        return drivers.size() == 1 ? drivers.front() : std::string();
    }
    static Math::CPs<double> Keys(const std::string& joint, const char* channel)
    {
        const std::string curve = Curve(joint, channel);
        return curve.empty() ? Math::CPs<double>() : Node(curve).ValueOf<Math::CPs<double>>("ControlPoints");
    }
    static const Math::ControlPoint<double>* KeyAtTime(const Math::CPs<double>& keys, double time)
    {
        for (const auto& key : keys.cps)
            if (std::abs(key.knot - time) < 1e-5)
                return &key;
        return nullptr;
    }
    // A trajectory on the joint with control points at the times.
    std::string TrajectoryOn(const std::string& joint, std::initializer_list<double> times)
    {
        const std::string trajectory =
            Graph().CreateNode(ToInt(NodeType::Trajectory), Node(joint).ValueOf<std::string>("Name") + "_Traj", true);
        Graph().ConnectByName(joint, "Self", trajectory, "Parent", true);
        Math::CPs<Math::Vec3> keys;
        for (const double time : times) {
            Math::ControlPoint<Math::Vec3> key;
            key.knot = key.knotTanIn = key.knotTanOut = time;
            keys.cps.push_back(key);
        }
        Node(trajectory).SetValueOf("ControlPoints", keys);
        return trajectory;
    }
    // Solved ghost frames 10..20: every joint turned about Z by 30 + t degrees, translated along X by
    // (t - 10)² / 100.
    IKSolver::ghosts SolvedGhosts() const
    {
        IKSolver::ghosts ghosts;
        ghosts.start = 10;
        ghosts.end = 20;
        for (int t = 10; t <= 20; ++t) {
            IKSolver::posture pose;
            for (const std::string& joint : Joints) {
                pose.rotations[joint] = Math::Quaternion::FromEulerDegrees(0, 0, 30.0 + t);
                pose.translations[joint] = Math::Vec3((t - 10.0) * (t - 10.0) / 100.0, 1, 0);
            }
            ghosts.postures.emplace_back(static_cast<double>(t), pose);
        }
        return ghosts;
    }
    static void ExpectAngles(const Math::CPs<double> (&rot)[3], double time, double z, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis) {
            const auto* key = KeyAtTime(rot[axis], time);
            ASSERT_NE(key, nullptr) << what << " axis " << axis << " at " << time;
            EXPECT_NEAR(key->value, axis == 2 ? z : 0.0, 1e-6) << what << " axis " << axis << " at " << time;
        }
    }

    std::string Skeleton;
    std::vector<std::string> Joints;
};

constexpr const char* RotChannels[] = {"RotX", "RotY", "RotZ"};

TEST_F(TrajectoryCommandsTest, ShowMakesOneFilledTrajectoryPerSelectedJoint)
{
    Central().ShowSelectedTrajectories();
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Select a Joint to show its Trajectory</span>");
    EXPECT_TRUE(Trajectories().empty());

    KeyAt({0, 30});
    Select({Joints[2]});
    Central().ShowSelectedTrajectories();
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Showing Trajectory for selected Joint(s)</span>");
    const auto made = Trajectories();
    ASSERT_EQ(made.size(), 1u);
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SGBaseNode& trajectory = Node(made.front());
    EXPECT_EQ(trajectory.ValueOf<std::string>("Name"), "Wrist_Traj");
    EXPECT_EQ(trajectory.ValueOf<std::string>("Parent"), Joints[2]);
    const auto& ghosts = dynamic_cast<SG::SGSkel&>(Node(Skeleton)).GetSkelData();
    const auto positions = trajectory.ValueOf<std::vector<Math::pts<Math::Vec3>>>("TPoints");
    const auto orientations = trajectory.ValueOf<std::vector<Math::pts<Math::Quaternion>>>("RPoints");
    ASSERT_EQ(positions.size(), ghosts.postures.size());
    ASSERT_EQ(orientations.size(), ghosts.postures.size());
    ASSERT_FALSE(positions.empty());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i].knot, ghosts.postures[i].first);
        EXPECT_EQ(orientations[i].knot, ghosts.postures[i].first);
        EXPECT_GE(orientations[i].value.w, 0.0);
        const Math::Vec3 world = ghosts.postures[i].second.matrices.at(Joints[2]).GetTranslation();
        EXPECT_NEAR(positions[i].value.y, world.y, 1e-9);
    }
    EXPECT_TRUE(trajectory.ValueOf<bool>("PointsChanged"));
    EXPECT_FALSE(trajectory.ValueOf<bool>("ControlPointsChanged")) << "a fresh fit is no edit";
}

TEST_F(TrajectoryCommandsTest, ShowingAgainMakesNothingAndHidingRemoves)
{
    KeyAt({0, 30});
    Select({Joints[1]});
    Central().ShowSelectedTrajectories();
    Central().ShowSelectedTrajectories();
    ASSERT_EQ(Trajectories().size(), 1u);

    // A selected trajectory (not its joint) hides too, in a store point of its own.
    Central().SetBoxSelected({QString::fromStdString(Joints[1])}, false);
    Select({Trajectories().front()});
    const unsigned before = Graph().GetDiffCounter();
    Central().HideSelectedTrajectories();
    EXPECT_TRUE(Trajectories().empty());
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Hiding Trajectory for selected Joint(s)</span>");
    EXPECT_GT(Graph().GetDiffCounter(), before);
    Central().HideAllTrajectories();
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>No Trajectories to hide</span>");

    // While playing, no store point.
    Central::PlayRunning = true;
    Select({Joints[1]});
    const unsigned playing = Graph().GetDiffCounter();
    Central().ShowSelectedTrajectories();
    EXPECT_EQ(Trajectories().size(), 1u);
    EXPECT_EQ(Graph().GetDiffCounter(), playing);
}

TEST_F(TrajectoryCommandsTest, TypeAndSettingsCommands)
{
    std::string trajectory;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        trajectory = TrajectoryOn(Joints[2], {});
    }
    Central().SetTrajectoryEffType(0);
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Select a Trajectory to change its type</span>");
    Select({trajectory});
    for (const auto& [val, stored] : {std::pair{0, 2}, std::pair{1, 1}, std::pair{2, 3}}) {
        Central().SetTrajectoryEffType(val);
        EXPECT_EQ(static_cast<int>(Node(trajectory).ValueOf<IKSolver::EffectorType>("TrajEffType")), stored) << val;
        EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Changed selected Trajectory type</span>");
    }
    Central().SetTrajectoryEffType(3);
    EXPECT_EQ(static_cast<int>(Node(trajectory).ValueOf<IKSolver::EffectorType>("TrajEffType")), 3);
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Select a Trajectory to change its type</span>");

    SG::SGBaseNode& settings = Node(Graph().GetDefaultAllSettingsNode());
    Central().SetFittingThres(0.5);
    EXPECT_EQ(settings.ValueOf<double>("FittingThres"), 0.5);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Set Trajectory FittingThres</span>");
    Central().SetGap(4);
    EXPECT_EQ(settings.ValueOf<double>("Gap"), 4.0);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Set Trajectory Gap</span>");
    Central().SetThresPercent(0.3);
    EXPECT_EQ(settings.ValueOf<double>("ThresPercent"), 0.3);
    EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>Set Trajectory Thres Percentage</span>");
}

// A ball-and-socket joint keyed at 10, 20 and 25 with a control point at 15: a key at 15 on each
// Euler curve with the solved rotation, the keys in range rewritten, 25 kept, translations untouched.
TEST_F(TrajectoryCommandsTest, BallAndSocketJointGetsRotationKeysAtControlPointTimes)
{
    KeyAt({10, 20, 25});
    std::scoped_lock lock(GlobalSceneMutex);
    const std::string trajectory = TrajectoryOn(Joints[2], {15});
    const Math::CPs<double> kept = Keys(Joints[2], "RotZ");
    const Math::CPs<double> translation = Keys(Joints[2], "TransX");
    Traj::ModifyJointKeys(SolvedGhosts(), Joints[2], trajectory);

    Math::CPs<double> rot[3];
    for (int axis = 0; axis < 3; ++axis) {
        rot[axis] = Keys(Joints[2], RotChannels[axis]);
        EXPECT_EQ(rot[axis].cps.size(), 4u) << axis;
    }
    ExpectAngles(rot, 10, 40, "first");
    ExpectAngles(rot, 15, 45, "control point");
    ExpectAngles(rot, 20, 50, "last");
    EXPECT_NEAR(KeyAtTime(rot[2], 25)->value, KeyAtTime(kept, 25)->value, 1e-12) << "outside the ghost range";
    EXPECT_TRUE(Math::CPsEqual(Keys(Joints[2], "TransX"), translation));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(std::is_sorted(rot[axis].cps.begin(), rot[axis].cps.end(), Math::KnotLess<double>));
}

// A six-degrees-of-freedom joint also gets translation keys (linear between the solved frames) whose
// handles follow the solved motion; the first key in range keeps its in-handle, the last its out.
TEST_F(TrajectoryCommandsTest, SixDofJointGetsRefitTranslationKeys)
{
    KeyAt({10, 20});
    std::scoped_lock lock(GlobalSceneMutex);
    Node(Joints[0]).SetValueOf<Skeleton::AnatomicalType>("AnatomicalType", static_cast<Skeleton::AnatomicalType>(2));
    const std::string trajectory = TrajectoryOn(Joints[0], {14.5});
    const Math::CPs<double> before = Keys(Joints[0], "TransX");
    Traj::ModifyJointKeys(SolvedGhosts(), Joints[0], trajectory);

    const Math::CPs<double> keys = Keys(Joints[0], "TransX");
    ASSERT_EQ(keys.cps.size(), 3u);
    const auto* middle = KeyAtTime(keys, 14.5);
    ASSERT_NE(middle, nullptr);
    EXPECT_NEAR(middle->value, (0.16 + 0.25) / 2, 1e-9) << "linear between frames 14 and 15";
    EXPECT_NEAR(KeyAtTime(keys, 10)->value, 0.0, 1e-9);
    EXPECT_NEAR(KeyAtTime(keys, 20)->value, 1.0, 1e-9);
    // The first key's in-handle and the last key's out-handle are keying's flat ones.
    EXPECT_NEAR(keys.cps.front().knotTanIn, 9.0, 1e-9);
    EXPECT_NEAR(keys.cps.front().tanIn, keys.cps.front().value, 1e-9);
    EXPECT_NEAR(keys.cps.back().knotTanOut, 21.0, 1e-9);
    // The parabola rises slowly first: the fitted handles leave the one-fifth line toward it.
    const double fifthOut = middle->value + (1.0 - middle->value) / 5.0;
    EXPECT_GT(std::hypot(middle->tanOut - fifthOut, middle->knotTanOut - (14.5 + 5.5 / 5.0)), 1e-2);
    EXPECT_FALSE(Math::CPsEqual(keys, before));
    Math::CPs<double> rotZ = Keys(Joints[0], "RotZ");
    EXPECT_NE(KeyAtTime(rotZ, 14.5), nullptr);
}

// Two control points nearest the same solved frame: the nearer is fitted, the other keeps keying's
// handles instead of collapsing them onto its time.
TEST_F(TrajectoryCommandsTest, KeysSharingTheirNearestSampleKeepTheirHandles)
{
    KeyAt({10, 20});
    std::scoped_lock lock(GlobalSceneMutex);
    Node(Joints[0]).SetValueOf<Skeleton::AnatomicalType>("AnatomicalType", static_cast<Skeleton::AnatomicalType>(2));
    const std::string trajectory = TrajectoryOn(Joints[0], {12.2, 12.4});
    Traj::ModifyJointKeys(SolvedGhosts(), Joints[0], trajectory);
    const Math::CPs<double> keys = Keys(Joints[0], "TransX");
    ASSERT_EQ(keys.cps.size(), 4u);
    const auto* second = KeyAtTime(keys, 12.4);
    ASSERT_NE(second, nullptr);
    for (const auto& key : keys.cps) {
        EXPECT_LT(key.knotTanIn, key.knot) << key.knot;
        EXPECT_GT(key.knotTanOut, key.knot) << key.knot;
    }
    // Keying's one-fifth layout toward 12.2 and 20.
    EXPECT_NEAR(second->knotTanIn, 12.4 - 0.2 / 5, 1e-9);
    EXPECT_NEAR(second->knotTanOut, 12.4 + 7.6 / 5, 1e-9);
}

// A wrist recruiting two levels moves three joints; an elbow trajectory shares two of them, and each
// joint is rewritten once. A trajectory whose joint is gone is skipped.
TEST_F(TrajectoryCommandsTest, RewriteCoversTheRecruitedChainsOnce)
{
    KeyAt({10, 20});
    std::scoped_lock lock(GlobalSceneMutex);
    Node(Joints[2]).SetValueOf("RecruitmentLevel", 2u);
    Node(Joints[1]).SetValueOf("RecruitmentLevel", 1u);
    TrajectoryOn(Joints[2], {15});
    TrajectoryOn(Joints[1], {15});
    const std::string orphan = Graph().CreateNode(ToInt(NodeType::Trajectory), "Orphan", true);
    Node(orphan).SetValueOf<std::string>("Parent", "no-such-joint");
    dynamic_cast<SG::SGSkel&>(Node(Skeleton)).GetSkelData() = SolvedGhosts();

    testing::internal::CaptureStdout();
    Traj::ModifyKeysForPFIKLocked();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Calling ModifyTrajPFIKs for Joint UUIDs size: 3\n"), std::string::npos) << out;
    for (const std::string& joint : Joints) {
        const auto keys = Keys(joint, "RotZ");
        ASSERT_EQ(keys.cps.size(), 3u);
        EXPECT_NEAR(KeyAtTime(keys, 15)->value, 45.0, 1e-6);
    }
}

// The frame's release hook runs the whole sequence: ghosts solved along the edited path, the keys of
// the recruited chain rewritten, the current frame kept. A control point moved away from the arm
// turns the shoulder at its time.
TEST_F(TrajectoryCommandsTest, ReleaseHookRewritesKeysAlongTheEditedPath)
{
    KeyAt({10, 20});
    Central().setCurrentFrame(12);
    std::scoped_lock lock(GlobalSceneMutex);
    Node(Joints[2]).SetValueOf("RecruitmentLevel", 2u);
    const std::string trajectory = TrajectoryOn(Joints[2], {15});
    // The shoulder's largest Euler angle at the control point's time after the edit's release.
    auto releaseAt = [&](const Math::Vec3& place) {
        Math::CPs<Math::Vec3> path = Node(trajectory).ValueOf<Math::CPs<Math::Vec3>>("ControlPoints");
        path.cps[0].value = path.cps[0].tanIn = path.cps[0].tanOut = place;
        Node(trajectory).SetValueOf("ControlPoints", path);
        Node(trajectory).SetValueOf("ControlPointsChanged", true);
        (void)Node(trajectory).ValueOf<bool>("ForceUpdate"); // as the drag's frames evaluate it
        Renderer::UpdateGhostsAfterIK();
        EXPECT_NEAR(Node(Graph().GetDefaultTimeline()).ValueOf<double>("CurrentFrameOut"), 12.0, 1e-12);
        double turned = 0.0;
        for (const char* channel : RotChannels) {
            const auto keys = Keys(Joints[0], channel); // KeyAtTime points into it
            const auto* key = KeyAtTime(keys, 15);
            EXPECT_NE(key, nullptr) << channel;
            turned = key ? std::max(turned, std::abs(key->value)) : turned;
        }
        return turned;
    };
    ASSERT_TRUE(Renderer::UpdateGhostsAfterIK.IsRegistered());
    EXPECT_LT(releaseAt(Math::Vec3(0, 3, 0)), 1.0) << "a path through the wrist's own place moves nothing";
    const double turned = releaseAt(Math::Vec3(1.5, 2, 0));
    EXPECT_GT(turned, 5.0) << "the shoulder turns toward the moved control point";
}

} // namespace
} // namespace TAVO::Testing
