// Trajectories through the controller (show, hide, type, settings) and the rewrite of keys from
// solved ghost frames: which joints, which key times, which values and handles.
#include "TrajectoryFixture.h"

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
    auto releaseAt = [&](const Math::Vec3& place) {
        const double turned = ShoulderTurnAfterRelease(trajectory, place);
        EXPECT_NEAR(Node(Graph().GetDefaultTimeline()).ValueOf<double>("CurrentFrameOut"), 12.0, 1e-12);
        return turned;
    };
    ASSERT_TRUE(Renderer::UpdateGhostsAfterIK.IsRegistered());
    EXPECT_LT(releaseAt(Math::Vec3(0, 3, 0)), 1.0) << "a path through the wrist's own place moves nothing";
    const double turned = releaseAt(Math::Vec3(1.5, 2, 0));
    EXPECT_GT(turned, 5.0) << "the shoulder turns toward the moved control point";
}

} // namespace
} // namespace TAVO::Testing
