// Ghost poses of a skeleton node: which frames are sampled, what each frame holds, the mutex the
// update takes, and the trajectory solve over them.
#include "IKSceneFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/tasks/TaskPool.h"
#include "core/values/ik/Ghosts.h"
#include "ik/handler/IKHandler.h"
#include "ik/nodes/GhostProblemReader.h"
#include "scenegraph/nodes/SGSkel.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <thread>

namespace TAVO::Testing {
namespace {

using Math::Vec3;

class Ghosts : public IKSceneTest {
protected:
    // A three-joint arm whose middle joint moves along X from 0 at frame 0 to 1 at frame 10.
    void SetUp() override
    {
        IKSceneTest::SetUp();
        arm = ImportArm(3);
        AnimateChannel(NodeOf(arm.joints[1]), "TransX", {{0.0, 0.0}, {10.0, 1.0}});
        skel = dynamic_cast<SG::SGSkel*>(Graph->GetSGNode(Graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)).front()));
        ASSERT_NE(skel, nullptr);
    }

    std::vector<double> Times() const
    {
        std::vector<double> times;
        for (const auto& [time, pose] : skel->GetSkelData().postures)
            times.push_back(time);
        return times;
    }

    JointTree arm;
    SG::SGSkel* skel = nullptr;
};

struct RangeCase {
    const char* name;
    double start, end, snap;
    int mode;
    std::vector<double> times;
};

class GhostRanges : public Ghosts, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(GhostRanges, FramesFollowTheModeTheStepAndTheKeyRange)
{
    const RangeCase& c = GetParam();
    const int count = skel->UpdateGhosts(c.start, c.end, c.snap, c.mode, false);
    EXPECT_EQ(count, static_cast<int>(c.times.size()));
    const std::vector<double> times = Times();
    ASSERT_EQ(times.size(), c.times.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], c.times[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(skel->GetSkelData().start, c.times.front());
    EXPECT_DOUBLE_EQ(skel->GetSkelData().end, c.times.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, GhostRanges,
                         ::testing::Values(RangeCase{"SnapThree", 0, 10, 3, 0, {0, 3, 6, 9, 10}},
                                           RangeCase{"SnapOne", 0, 10, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                           RangeCase{"ClampedToKeys", -5, 20, 5, 0, {0, 5, 10}},
                                           RangeCase{"KeyTimes", 4, 6, 1, 1, {0, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ghosts, EachFrameHoldsThePoseAtItsTimeForEveryJoint)
{
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 11);
    const auto& postures = skel->GetSkelData().postures;
    const std::string middle = NodeOf(arm.joints[1])->GetUUID();
    const std::string tip = NodeOf(arm.joints[2])->GetUUID();
    for (const auto& [time, pose] : postures) {
        SCOPED_TRACE(time);
        EXPECT_EQ(pose.matrices.size(), 3u);
        EXPECT_EQ(pose.rotations.size(), 3u);
        EXPECT_EQ(pose.name, Graph->GetSGNodeUUIDForBaseNode(arm.skel));
        EXPECT_NEAR(pose.translations.at(middle).x, time / 10.0, 1e-6);
        EXPECT_NEAR(pose.matrices.at(tip).GetTranslation().x, time / 10.0, 1e-6);
        EXPECT_NEAR(pose.matrices.at(tip).GetTranslation().y, 2.0, 1e-6);
        EXPECT_EQ(pose.dofVector.rows, static_cast<uint32_t>(arm.skel->GetDOFCount()));
    }
    EXPECT_EQ(skel->GetSkelData().jointCount, 3);
}

TEST_F(Ghosts, ANonPositiveSnapLeavesTheGhostsAndWarnsOnce)
{
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 3, 0, false), 5);
    for (double snap : {0.0, -1.0}) {
        TAVO::Testing::LogCapture log;
        EXPECT_EQ(skel->UpdateGhosts(0, 10, snap, 0, false), 0);
        const std::string text = log.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(skel->GetSkelData().postures.size(), 5u);
    }
}

TEST_F(Ghosts, FramesOutnumberingThreadsAreEachFilledOnce)
{
    const int frames = 4 * HardwareThreadCount + 3;
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 10.0 / (frames - 1), 0, false), frames);
    const auto& postures = skel->GetSkelData().postures;
    for (size_t i = 0; i < postures.size(); ++i) {
        EXPECT_FALSE(postures[i].second.matrices.empty()) << i;
        if (i > 0) {
            EXPECT_GT(postures[i].first, postures[i - 1].first) << i;
        }
    }
}

// Every number of every frame, bit for bit.
void ExpectSamePostures(const IKSolver::ghosts& a, const IKSolver::ghosts& b)
{
    ASSERT_EQ(a.postures.size(), b.postures.size());
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (size_t i = 0; i < a.postures.size(); ++i) {
        SCOPED_TRACE(i);
        const IKSolver::posture& p = a.postures[i].second;
        const IKSolver::posture& q = b.postures[i].second;
        EXPECT_EQ(a.postures[i].first, b.postures[i].first);
        ASSERT_EQ(p.matrices.size(), q.matrices.size());
        for (const auto& [uuid, world] : p.matrices)
            EXPECT_TRUE(same(world, q.matrices.at(uuid))) << uuid;
        for (const auto& [uuid, rotation] : p.rotations)
            EXPECT_TRUE(same(rotation, q.rotations.at(uuid))) << uuid;
        for (const auto& [uuid, translation] : p.translations)
            EXPECT_TRUE(same(translation, q.translations.at(uuid))) << uuid;
        for (const auto& [uuid, scale] : p.scales)
            EXPECT_TRUE(same(scale, q.scales.at(uuid))) << uuid;
        ASSERT_EQ(p.dofVector.rows, q.dofVector.rows);
        for (uint32_t r = 0; r < p.dofVector.rows; ++r)
            EXPECT_EQ(p.dofVector.Row(r)[0], q.dofVector.Row(r)[0]) << r;
    }
}

TEST_F(Ghosts, FramesAreTheSameForOneFourAndSixteenThreads)
{
    AnimateChannel(NodeOf(arm.joints[2]), "TransY", {{0.0, 1.0}, {7.0, 1.5}, {10.0, 0.5}});
    std::vector<IKSolver::ghosts> byThreads;
    for (const int threads : {1, 4, 16}) {
        Tasks::TaskPool pool(threads);
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        ASSERT_GT(skel->UpdateGhostsLocked(0, 10, 0.43, 0, false, &pool), 20); // blocks of uneven size
        byThreads.push_back(skel->GetSkelData());
    }
    ExpectSamePostures(byThreads[0], byThreads[1]);
    ExpectSamePostures(byThreads[0], byThreads[2]);
}

// Enough frames that every pool samples them on all its threads, whatever one frame costs here.
TEST_F(Ghosts, ManyFramesAreTheSameForOneFourAndSixteenThreads)
{
    AnimateChannel(NodeOf(arm.joints[2]), "TransY", {{0.0, 1.0}, {7.0, 1.5}, {10.0, 0.5}});
    std::vector<IKSolver::ghosts> byThreads;
    for (const int threads : {1, 4, 16}) {
        Tasks::TaskPool pool(threads);
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        ASSERT_EQ(skel->UpdateGhostsLocked(0, 10, 0.0025, 0, false, &pool), 4001);
        byThreads.push_back(skel->GetSkelData());
    }
    ExpectSamePostures(byThreads[0], byThreads[1]);
    ExpectSamePostures(byThreads[0], byThreads[2]);
}

// How many tasks sample the frames: as many as the pool has threads and the frames allow
// (MinGhostFramesPerTask each) while a frame's cost is unknown; then as many as pay for the
// launcher's wakes, sqrt(frames * frame cost / wake cost).
TEST(GhostSamplingRuns, FollowTheThreadsTheFramesAndTheirWork)
{
    constexpr std::int64_t wake = SG::SGSkel::GhostWakeNanos;
    constexpr int perTask = SG::SGSkel::MinGhostFramesPerTask;
    struct Case {
        int threads, frames;
        std::int64_t frameNanos;
        int runs;
    };
    for (const Case c : {Case{8, 100, -1, 8}, Case{8, 3 * perTask, -1, 3}, Case{8, 1, -1, 1}, Case{1, 100, -1, 1},
                         Case{8, 100, 9 * wake / 100, 3}, Case{8, 100, 36 * wake / 100, 6}, Case{8, 100, 100 * wake / 100, 8},
                         Case{4, 100, 36 * wake / 100, 4}, Case{8, 10, wake / 10, 1}, Case{8, 0, wake, 1}, Case{8, 100, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.frames << " frames of " << c.frameNanos << " ns");
        EXPECT_EQ(SG::SGSkel::GhostSamplingRuns(c.threads, c.frames, c.frameNanos), c.runs);
    }
}

// The trajectory solve runs on the pool the update was given: its frames come out the same, bit
// for bit, whatever the number of threads, and they are solved ones, not the sampled ones.
TEST_F(Ghosts, SolvedFramesAreTheSameForOneFourAndSixteenThreads)
{
    AnimateChannel(NodeOf(arm.joints[2]), "TransY", {{0.0, 1.0}, {7.0, 1.5}, {10.0, 0.5}});
    SetGoal(AddEffector(arm.joints[2]), WorldPositionOf(arm.joints[2]).Add(Vec3(0.3, -0.4, 0.2)));
    Handler();
    ASSERT_GT(skel->UpdateGhosts(0, 10, 0.43, 0, false), 20);
    const IKSolver::ghosts sampled = skel->GetSkelData();
    std::vector<IKSolver::ghosts> byThreads;
    for (const int threads : {1, 4, 16}) {
        Tasks::TaskPool pool(threads);
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        testing::internal::CaptureStdout();
        const int frames = skel->UpdateGhostsLocked(0, 10, 0.43, 0, true, &pool);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(frames, static_cast<int>(sampled.postures.size()));
        byThreads.push_back(skel->GetSkelData());
    }
    ExpectSamePostures(byThreads[0], byThreads[1]);
    ExpectSamePostures(byThreads[0], byThreads[2]);
    const std::string tip = NodeOf(arm.joints[2])->GetUUID();
    const Math::Mat4x4& solvedTip = byThreads[0].postures[5].second.matrices.at(tip);
    const Math::Mat4x4& sampledTip = sampled.postures[5].second.matrices.at(tip);
    EXPECT_NE(std::memcmp(&solvedTip, &sampledTip, sizeof solvedTip), 0) << "nothing solved";
}

// A joint without curves holds its own values at every frame; a change of them shows in the
// next update, also where the postures' maps are reused.
TEST_F(Ghosts, AJointWithoutCurvesHoldsItsOwnValuesAtEveryFrame)
{
    const std::string tip = NodeOf(arm.joints[2])->GetUUID();
    for (const double z : {0.0, 0.25, -0.5}) {
        SCOPED_TRACE(z);
        Set(NodeOf(arm.joints[2]), "TransZ", z);
        ASSERT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 11);
        for (const auto& [time, pose] : skel->GetSkelData().postures) {
            SCOPED_TRACE(time);
            EXPECT_NEAR(pose.translations.at(tip).z, z, 1e-9);
            EXPECT_NEAR(pose.translations.at(tip).y, 1.0, 1e-9);
            EXPECT_NEAR(pose.scales.at(tip).x, 1.0, 1e-9);
            EXPECT_NEAR(pose.matrices.at(tip).GetTranslation().x, time / 10.0, 1e-6) << "below the animated joint";
            EXPECT_NEAR(pose.matrices.at(tip).GetTranslation().z, z, 1e-6);
        }
    }
}

// An update writes its frames over the last update's postures (reusing their maps): whatever
// those held (other frames, solved postures without scales), the result is a fresh sampling's.
TEST_F(Ghosts, AnUpdateOverEarlierGhostsEqualsTheFirstUpdate)
{
    Handler();
    AnimateChannel(NodeOf(arm.joints[2]), "TransY", {{0.0, 1.0}, {7.0, 1.5}, {10.0, 0.5}});
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 11);
    const IKSolver::ghosts first = skel->GetSkelData();
    ASSERT_GT(skel->UpdateGhosts(0, 10, 0.43, 0, false), 20);
    ASSERT_EQ(skel->UpdateGhosts(0, 9, 1, 0, true), 10);
    ASSERT_TRUE(skel->GetSkelData().postures[0].second.scales.empty()) << "solved postures carry no scales";
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 11);
    const IKSolver::ghosts& again = skel->GetSkelData();
    ExpectSamePostures(first, again);
    for (size_t i = 0; i < first.postures.size(); ++i) {
        const IKSolver::posture& p = first.postures[i].second;
        const IKSolver::posture& q = again.postures[i].second;
        EXPECT_EQ(p.rotations.size(), q.rotations.size());
        EXPECT_EQ(p.scales.size(), q.scales.size());
        EXPECT_EQ(p.translations.size(), q.translations.size());
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(std::memcmp(&p.transform, &q.transform, sizeof p.transform), 0);
    }
}

TEST_F(Ghosts, TheUpdateWaitsForTheSceneMutex)
{
    std::atomic<bool> done{false};
    std::unique_lock<std::mutex> held(GlobalSceneMutex);
    std::thread updater([&] {
        skel->UpdateGhosts(0, 10, 1, 0, false);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    held.unlock();
    updater.join();
    EXPECT_TRUE(done.load());
}

TEST_F(Ghosts, AMissingRootLeavesTheGhostsAlone)
{
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 3, 0, false), 5);
    Set<std::string>(skel, "Root", "gone");
    EXPECT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 0);
    EXPECT_EQ(skel->GetSkelData().postures.size(), 5u);
}

TEST_F(Ghosts, TrajectorySolveGivesOneSolvedPosturePerFrame)
{
    Handler();
    ASSERT_EQ(skel->UpdateGhosts(0, 9, 1, 0, true), 10);
    const auto& postures = skel->GetSkelData().postures;
    ASSERT_EQ(postures.size(), 10u);
    const std::string middle = NodeOf(arm.joints[1])->GetUUID();
    for (size_t i = 0; i < postures.size(); ++i) {
        const auto& pose = postures[i].second;
        EXPECT_DOUBLE_EQ(postures[i].first, static_cast<double>(i));
        EXPECT_EQ(pose.matrices.size(), 3u);
        EXPECT_EQ(pose.rotations.size(), 3u);
        EXPECT_TRUE(pose.scales.empty());
        // Every joint keeps its translation at its frame: no bone collapses.
        EXPECT_NEAR(pose.translations.at(middle).x, static_cast<double>(i) / 10.0, 1e-6);
        EXPECT_NEAR(pose.translations.at(middle).y, 1.0, 1e-6);
    }
    EXPECT_TRUE(Handler()->GetIKHandler()->GetSolutionLayers().empty());
    EXPECT_TRUE(Handler()->GetIKHandler()->GetEffectors().empty());
}

// Solved postures come out the same, bit for bit, however they are written: over the sampled maps
// in key order, over them joint by joint (a key that names no joint stops the key order), or as
// a new posture (frame 0 there: its maps hold that extra key); and a solve over the tables an
// earlier one left gives what the first gave.
TEST_F(Ghosts, SolvedPosturesAreTheSameHoweverTheyAreWritten)
{
    SG::SGBaseNode* effector = AddEffector(arm.joints[2]);
    SetGoal(effector, WorldPositionOf(arm.joints[2]).Add(Vec3(0.3, -0.4, 0.2)));
    ASSERT_EQ(skel->UpdateGhosts(0, 9, 1, 0, false), 10);
    const IKSolver::ghosts sampled = skel->GetSkelData();
    IKSolver::IKHandler* handler = Handler()->GetIKHandler();
    const auto solve = [&](IKSolver::ghosts record) {
        testing::internal::CaptureStdout();
        handler->SolveTrajectoriesMultiCore(IKSolver::ReadGhostProblem({&record}), {&record});
        testing::internal::GetCapturedStdout();
        return record;
    };
    const IKSolver::ghosts inKeyOrder = solve(sampled);
    IKSolver::ghosts withStranger = sampled;
    withStranger.postures[0].second.matrices["no-such-node"] = Math::Mat4x4();
    const IKSolver::ghosts byLookup = solve(withStranger);
    // One frame in the middle whose rotations hold a key the others lack: that frame alone is
    // written by lookup, its neighbours in key order.
    IKSolver::ghosts oneFrameOdd = sampled;
    oneFrameOdd.postures[5].second.rotations["no-such-node"] = Math::Quaternion();
    const IKSolver::ghosts mixed = solve(oneFrameOdd);
    const IKSolver::ghosts again = solve(sampled);

    const std::string tip = NodeOf(arm.joints[2])->GetUUID();
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    ASSERT_EQ(inKeyOrder.postures.size(), 10u);
    EXPECT_FALSE(same(inKeyOrder.postures[5].second.matrices.at(tip), sampled.postures[5].second.matrices.at(tip))) << "nothing solved";
    for (const IKSolver::ghosts* other : {&byLookup, &mixed, &again}) {
        ASSERT_EQ(other->postures.size(), inKeyOrder.postures.size());
        for (size_t f = 0; f < inKeyOrder.postures.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f) + (other == &again ? ", again" : other == &mixed ? ", one frame odd" : ", by lookup"));
            const auto& want = inKeyOrder.postures[f].second;
            const auto& got = other->postures[f].second;
            EXPECT_EQ(got.matrices.size(), want.matrices.size());
            EXPECT_TRUE(got.scales.empty());
            for (const auto& [uuid, world] : want.matrices) {
                EXPECT_TRUE(same(got.matrices.at(uuid), world)) << uuid;
                EXPECT_TRUE(same(got.rotations.at(uuid), want.rotations.at(uuid))) << uuid;
                EXPECT_TRUE(same(got.translations.at(uuid), want.translations.at(uuid))) << uuid;
            }
        }
    }
}

// The record with every map keyed by the joint's place in joints instead of its node's UUID: the
// postures of scenes built apart (with UUIDs of their own) side by side.
IKSolver::ghosts KeyedByJoint(const IKSolver::ghosts& record, const std::vector<std::string>& uuids)
{
    const auto rekey = [&](const auto& map) {
        std::remove_cvref_t<decltype(map)> out;
        for (size_t k = 0; k < uuids.size(); ++k)
            if (const auto found = map.find(uuids[k]); found != map.end())
                out.emplace("joint " + std::to_string(k), found->second);
        EXPECT_EQ(out.size(), map.size()) << "a key that names no joint";
        return out;
    };
    IKSolver::ghosts keyed;
    for (const auto& [time, pose] : record.postures) {
        IKSolver::posture& copy = keyed.postures.emplace_back(time, IKSolver::posture()).second;
        copy.matrices = rekey(pose.matrices);
        copy.rotations = rekey(pose.rotations);
        copy.translations = rekey(pose.translations);
        copy.scales = rekey(pose.scales);
        copy.dofVector.Assign(pose.dofVector);
    }
    return keyed;
}

// The graph lists nodes in the order of their objects' addresses, which change from run to run;
// the trajectory solve takes the effectors in the handler's connection order instead, so the same
// scene solves to the same bits however its effectors' objects lie in memory. The scene is built
// again and again, its two effector nodes made in turns in either order (connected always in the
// same one), until the graph has listed them in both orders.
TEST_F(Ghosts, SolvedFramesDoNotDependOnWhereTheEffectorsLieInMemory)
{
    std::vector<IKSolver::ghosts> solved;
    std::set<bool> tipListedFirst;
    for (int build = 0; build < 12 && (build < 2 || tipListedFirst.size() < 2); ++build) {
        if (build > 0) {
            HandlerNode = nullptr;
            Layer.clear();
            TearDown();
            SetUp();
        }
        Handler();
        const bool tipMadeFirst = build % 2 == 0;
        SG::SGBaseNode* tip = tipMadeFirst ? MakeEffector(arm.joints[2]) : nullptr;
        SG::SGBaseNode* middle = MakeEffector(arm.joints[1]);
        if (!tip)
            tip = MakeEffector(arm.joints[2]);
        ConnectToHandler(tip);
        ConnectToHandler(middle);
        SetGoal(tip, WorldPositionOf(arm.joints[2]).Add(Vec3(0.3, -0.4, 0.2)));
        SetGoal(middle, WorldPositionOf(arm.joints[1]).Add(Vec3(-0.2, 0.1, 0.3)));
        tipListedFirst.insert(Graph->GetUUIDsOfType(ToInt(NodeType::IKEffector)).front() == tip->GetUUID());
        testing::internal::CaptureStdout();
        ASSERT_EQ(skel->UpdateGhosts(0, 9, 1, 0, true), 10);
        testing::internal::GetCapturedStdout();
        std::vector<std::string> uuids;
        for (const auto& joint : arm.joints)
            uuids.push_back(NodeOf(joint)->GetUUID());
        solved.push_back(KeyedByJoint(skel->GetSkelData(), uuids));
    }
    if (tipListedFirst.size() < 2)
        GTEST_SKIP() << "the effectors' objects lay in the same order in every build";
    for (size_t build = 1; build < solved.size(); ++build) {
        SCOPED_TRACE("build " + std::to_string(build));
        ExpectSamePostures(solved[0], solved[build]);
    }
}

TEST_F(Ghosts, TenGhostEntriesGiveTenLayersStartingFromTheirOwnFrames)
{
    ASSERT_EQ(skel->UpdateGhosts(0, 9, 1, 0, false), 10);
    SG::SGBaseNode* effector = AddEffector(arm.joints[2]);
    IKSolver::IKHandler* handler = Handler()->GetIKHandler();
    handler->AddEffector(std::dynamic_pointer_cast<IKSolver::IKEffector>(effector->GetObject()));
    IKSolver::ghosts& record = skel->GetSkelData();
    testing::internal::CaptureStdout();
    handler->CreateGhostSolutionLayers(IKSolver::ReadGhostProblem({&record}), {&record});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Creating Solution Layers\nDone Creating Solution Layers\n"), std::string::npos);
    auto& layers = handler->GetSolutionLayers();
    ASSERT_EQ(layers.size(), 10u);
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_DOUBLE_EQ(layers[i]->GetFrame(), record.postures[i].first);
        const Math::MatMxN start = layers[i]->GetSkelDOFVector();
        ASSERT_EQ(start.rows, record.postures[i].second.dofVector.rows);
        for (uint32_t r = 0; r < start.rows; ++r)
            EXPECT_EQ(start.Row(r)[0], record.postures[i].second.dofVector.Row(r)[0]);
        EXPECT_EQ(layers[i]->GetChainDOFVector().rows, static_cast<uint32_t>(layers[i]->GetDofCount()));
    }
    handler->ClearSolutionLayers();
    handler->ClearEffectors();
}

TEST_F(Ghosts, ATrajectoryWhoseJointIsGoneIsSkipped)
{
    const std::string trajectory = Graph->CreateNode(ToInt(NodeType::Trajectory), "Trajectory", true);
    Set<std::string>(Graph->GetSGNode(trajectory), "Parent", "gone");
    std::vector<std::shared_ptr<IKSolver::IKEffector>> made;
    IKSolver::CreateTrajEffectors(made);
    EXPECT_TRUE(made.empty());

    Set(Graph->GetSGNode(trajectory), "Parent", NodeOf(arm.joints[2])->GetUUID());
    Set(Graph->GetSGNode(trajectory), "TrajEffType", IKSolver::EffectorType::Translation);
    IKSolver::CreateTrajEffectors(made);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0]->GetActivePositionEffector(), nullptr);
    EXPECT_EQ(made[0]->GetOrientationEffector(), nullptr);
    EXPECT_EQ(made[0]->GetActivePositionEffector()->GetJointChain().size(), 3u) << "recruitment level 2: itself and two above";
    EXPECT_EQ(made[0]->GetTrajectoryUUID(), trajectory);
}

// Whether some frame of b names other joints than the same frame of a, or has another world
// matrix for one of them.
bool WorldsDiffer(const IKSolver::ghosts& a, const IKSolver::ghosts& b)
{
    if (a.postures.size() != b.postures.size())
        return true;
    for (size_t i = 0; i < a.postures.size(); ++i) {
        const auto& p = a.postures[i].second.matrices;
        const auto& q = b.postures[i].second.matrices;
        if (p.size() != q.size())
            return true;
        for (const auto& [uuid, world] : p) {
            const auto found = q.find(uuid);
            if (found == q.end() || std::memcmp(&world, &found->second, sizeof world) != 0)
                return true;
        }
    }
    return false;
}

// An update writes over the frames of the last one, each number only where it changed, and a
// frame's last writer may be another thread: after each change between two updates (none, a
// key's value, the values of a joint without curves, other frame times) the frames are those of
// a record sampled from scratch, and the change shows.
TEST_F(Ghosts, UpdatesOverEarlierFramesFollowEveryChange)
{
    SG::SGBaseNode* curve = Graph->GetSGNode(AnimateChannel(NodeOf(arm.joints[2]), "TransY", {{0.0, 1.0}, {7.0, 1.5}, {10.0, 0.5}}));
    Tasks::TaskPool one(1);
    Tasks::TaskPool four(4);
    const auto update = [&](Tasks::TaskPool& pool, double snap) {
        std::lock_guard<std::mutex> lock(GlobalSceneMutex);
        return skel->UpdateGhostsLocked(0, 10, snap, 0, false, &pool);
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
        double snap;
    };
    const Change changes[] = {
        {"nothing", [] {}, 0.25},
        {"a key's value",
         [&] {
             auto keys = Get<Math::CPs<double>>(curve, "ControlPoints");
             keys.cps[1].value = keys.cps[1].tanIn = keys.cps[1].tanOut = 2.0;
             Set(curve, "ControlPoints", keys);
         },
         0.25},
        {"a joint without curves", [&] { Set(NodeOf(arm.joints[0]), "TransZ", 0.5); }, 0.25},
        {"the frame times", [] {}, 0.4},
    };
    ASSERT_EQ(update(one, 0.25), 41);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const IKSolver::ghosts before = skel->GetSkelData();
        c.apply();
        ASSERT_GT(update(four, c.snap), 0);
        const IKSolver::ghosts over = skel->GetSkelData();
        EXPECT_EQ(WorldsDiffer(before, over), std::string_view(c.name) != "nothing");
        skel->GetSkelData() = IKSolver::ghosts();
        skel->ForgetGhostReads();
        ASSERT_GT(update(one, c.snap), 0);
        ExpectSamePostures(skel->GetSkelData(), over);
    }
}

// An update keeps what it read of the wiring (the joint hierarchy, the curves of each joint) for
// the next one. Each kind of change to the graph drops it: the ghosts after the change are those
// that a read from scratch gives, and they differ from the ghosts before it.
class GhostsAfterWiringChanges;
struct WiringChange {
    const char* name;
    // Called before the ghosts are first read; may return a curve node UUID that change uses.
    std::function<std::string(GhostsAfterWiringChanges&)> prepare;
    std::function<void(GhostsAfterWiringChanges&, const std::string& prepared)> change;
};

void PrintTo(const WiringChange& c, std::ostream* out)
{
    *out << c.name;
}

class GhostsAfterWiringChanges : public Ghosts, public ::testing::WithParamInterface<WiringChange> {
public:
    using Ghosts::AnimateChannel;
    using Ghosts::Graph;
    using Ghosts::Set;
    // A curve in the base layer moving the node's channel, not connected to it yet.
    std::string UnconnectedCurve(SG::SGBaseNode* node, const char* channel)
    {
        const std::string curve = AnimateChannel(node, channel, {{0.0, -1.0}, {10.0, 2.0}});
        Graph->DisConnectByName(curve, "OutVal", node->GetUUID(), channel, true);
        return curve;
    }
    SG::SGBaseNode* Joint(int index) const { return NodeOf(arm.joints[static_cast<size_t>(index)]); }
    std::string path;
};

TEST_P(GhostsAfterWiringChanges, DropTheKeptReads)
{
    const WiringChange& c = GetParam();
    const std::string prepared = c.prepare ? c.prepare(*this) : std::string();
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 11);
    const IKSolver::ghosts before = skel->GetSkelData();
    ASSERT_EQ(skel->UpdateGhosts(0, 10, 1, 0, false), 11); // from what the first kept

    c.change(*this, prepared);
    skel = dynamic_cast<SG::SGSkel*>(Graph->GetSGNode(Graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)).front()));
    ASSERT_NE(skel, nullptr);
    ASSERT_GT(skel->UpdateGhosts(0, 10, 1, 0, false), 0);
    const IKSolver::ghosts after = skel->GetSkelData();
    skel->ForgetGhostReads();
    ASSERT_GT(skel->UpdateGhosts(0, 10, 1, 0, false), 0);
    ExpectSamePostures(skel->GetSkelData(), after);
    EXPECT_TRUE(WorldsDiffer(before, after)) << "the change shows in the ghosts";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GhostsAfterWiringChanges,
    ::testing::Values(
        // The tip hangs from the root instead of the animated middle joint.
        WiringChange{"Reparent", nullptr,
                     [](GhostsAfterWiringChanges& t, const std::string&) {
                         t.Graph->ConnectByName(t.Joint(0)->GetUUID(), "Self", t.Joint(2)->GetUUID(), "Parent", false);
                         t.Graph->ConnectByName(t.Joint(0)->GetUUID(), "WorldTransform", t.Joint(2)->GetUUID(), "ParentWorldTransform", false);
                     }},
        WiringChange{"ConnectACurve", [](GhostsAfterWiringChanges& t) { return t.UnconnectedCurve(t.Joint(2), "TransZ"); },
                     [](GhostsAfterWiringChanges& t, const std::string& curve) {
                         t.Graph->ConnectByName(curve, "OutVal", t.Joint(2)->GetUUID(), "TransZ", false);
                     }},
        WiringChange{"DisconnectACurve",
                     [](GhostsAfterWiringChanges& t) { return t.AnimateChannel(t.Joint(2), "TransZ", {{0.0, -1.0}, {10.0, 2.0}}); },
                     [](GhostsAfterWiringChanges& t, const std::string& curve) {
                         t.Graph->DisConnectByName(curve, "OutVal", t.Joint(2)->GetUUID(), "TransZ", false);
                     }},
        // A value, not a connection: the curve leaves the layer the ghosts sample.
        WiringChange{"MoveACurveToAnotherLayer",
                     [](GhostsAfterWiringChanges& t) { return t.AnimateChannel(t.Joint(2), "TransZ", {{0.0, -1.0}, {10.0, 2.0}}); },
                     [](GhostsAfterWiringChanges& t, const std::string& curve) {
                         t.Set<std::string>(t.Graph->GetSGNode(curve), "AnimLayer", "another layer");
                     }},
        WiringChange{"DeleteAJoint", nullptr,
                     [](GhostsAfterWiringChanges& t, const std::string&) { t.Graph->DeleteNode(t.Joint(2)->GetUUID(), false); }},
        // Undo takes back a connection: both ends' lists are restored in place.
        WiringChange{"Undo",
                     [](GhostsAfterWiringChanges& t) {
                         const std::string curve = t.UnconnectedCurve(t.Joint(2), "TransZ");
                         t.Graph->CreateStorePoint();
                         t.Graph->ConnectByName(curve, "OutVal", t.Joint(2)->GetUUID(), "TransZ", false);
                         t.Graph->CreateStorePoint();
                         return curve;
                     },
                     [](GhostsAfterWiringChanges& t, const std::string&) { ASSERT_TRUE(t.Graph->Undo()); }},
        // The scene saved before a curve was connected, opened again.
        WiringChange{"Load",
                     [](GhostsAfterWiringChanges& t) {
                         t.path = ::testing::TempDir() + "ghosts-wiring.pwz";
                         EXPECT_TRUE(t.Graph->SaveToFile(t.path));
                         return t.AnimateChannel(t.Joint(2), "TransZ", {{0.0, -1.0}, {10.0, 2.0}});
                     },
                     [](GhostsAfterWiringChanges& t, const std::string&) { ASSERT_TRUE(t.Graph->LoadFromFile(t.path)); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace TAVO::Testing
