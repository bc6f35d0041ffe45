// Key reduction from the controller: the curve and pose jobs on real curve nodes, their messages,
// refusals and the one undo step they leave.
#include "CentralFixture.h"

#include "app/central/UnbakeCommands.h"
#include "core/Globals.h"
#include "core/curves/InterpBezierAC.h"
#include "core/curves/KeyReduction.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "support/SceneFixtures.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

using Keys = Math::CPs<double>;

// Fixture for key reduction started through the controller: a test creates curve nodes, lists them
// in Active, sets the range and step, starts a job and reads the keys back. The scene helpers take
// GlobalSceneMutex themselves, so call them without holding it.
class UnbakeCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        // The callback copies Active each time it is asked, so a test can fill or replace the list
        // after SetUp and the next job sees it.
        Central::Unbake::ActiveCurveUUIDs.Register([this] { return Active; });
    }
    void TearDown() override
    {
        // The registered callback holds this, so it has to go before the fixture object does.
        Central::Unbake::ActiveCurveUUIDs.Clear();
        CentralTest::TearDown();
    }
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    std::string Curve(const std::string& name, const Keys& keys)
    {
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string uuid = Graph().CreateNode(ToInt(NodeType::InterpBezierAC), name, true);
        Graph().GetSGNode(uuid)->SetValueOf("ControlPoints", keys);
        return uuid;
    }
    // Returns a copy taken under the lock, so the caller can compare keys after the mutex is free
    // again.
    Keys KeysOf(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(uuid)->ValueOf<Keys>("ControlPoints");
    }
    void SetGhostRange(double start, double end)
    {
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* settings = Graph().GetSGNode(Graph().GetDefaultAllSettingsNode());
        settings->SetValueOf("GhostStart", start);
        settings->SetValueOf("GhostEnd", end);
    }
    void SetStep(double step)
    {
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().GetSGNode(Graph().GetDefaultTimeline())->SetValueOf("Snapping", step);
    }
    // Waits for the job after starting it, so the checks that follow see the finished keys and
    // messages.
    void Run(const std::function<void()>& start)
    {
        start();
        Central().WaitForJob();
    }

    std::vector<std::string> Active;
};

TEST_F(UnbakeCommandsTest, PoseJobKeysEveryCurveAtTheChosenTimesInOneUndoStep)
{
    const Keys translation = SineKeys(10, 50, 1, 0.02, 0.2, 0.0);
    const Keys rotation = SineKeys(10, 50, 1, 30.0, 0.13, 1.0);
    const std::string x = Curve("TransX", translation);
    const std::string r = Curve("RotX", rotation);
    const std::string untouched = Curve("RotY", rotation);
    // The unknown id sits between two real curves: it must be skipped without stopping the job
    // from reaching r. The RotY curve is left out and must keep its keys.
    Active = {x, "no-such-node", r};
    SetGhostRange(0, 100);
    SetStep(1.0);
    // Restarts the undo history after the curves exist, so the single Undo below has only the job
    // to take back.
    Central().ReInitUndoRedo();

    Run([&] { Central().UnBakePoses(0.6f); });
    EXPECT_FLOAT_EQ(Central().unbakeQuality, 0.6f);
    // The keys run from 10 to 50, and sampling at step 1 gives the 40 times 10 to 49; quality 0.6
    // keeps 0.6 * 40 = 24 of them.
    EXPECT_TRUE(ShowedMessage("<br><span style='color:gray'>Selected Poses UnBaked 40 -> 24 poses.</span>"));
    const Keys newX = KeysOf(x);
    const Keys newR = KeysOf(r);
    // 24 keys from 10 to 49; the key at 50 lies past the last sample time and stays.
    ASSERT_EQ(newX.cps.size(), 25u);
    ASSERT_EQ(newR.cps.size(), 25u);
    // All curves of a pose job share their key times. The loop stops at 24 because index 24 is the
    // old key at 50.
    for (std::size_t q = 0; q < 24; ++q)
        EXPECT_EQ(newX.cps[q].knot, newR.cps[q].knot);
    EXPECT_EQ(newX.cps.front().knot, 10.0);
    EXPECT_EQ(newX.cps[23].knot, 49.0);
    EXPECT_TRUE(Math::ControlPointsEqual(newX.cps.back(), translation.cps.back()));
    EXPECT_TRUE(Math::CPsEqual(KeysOf(untouched), rotation));
    // Key values are the curve's own, never the weighted samples.
    Animation::InterpBezierAC<double> original("TransX");
    original.SetCPs(translation);
    for (std::size_t q = 0; q < 24; ++q)
        EXPECT_NEAR(newX.cps[q].value, original.Evaluate(newX.cps[q].knot, Math::InterpolationType::Bezier, true), 1e-6);

    // One Undo restores both curves, which shows that the job left one step and not one per curve.
    Central().Undo();
    EXPECT_TRUE(Math::CPsEqual(KeysOf(x), translation));
    EXPECT_TRUE(Math::CPsEqual(KeysOf(r), rotation));
}

TEST_F(UnbakeCommandsTest, TranslationsWeighMoreInTheChoiceOfKeyTimes)
{
    // A small fast wiggle beside a large slow swing: weighed up as a translation, the wiggle decides
    // where the keys go; as a rotation, the swing does.
    const Keys wiggle = SineKeys(0, 60, 1, 0.05, 0.9, 0.0);
    const Keys swing = SineKeys(0, 60, 1, 40.0, 0.08, 0.5);
    SetGhostRange(0, 100);
    SetStep(1.0);
    std::vector<std::vector<double>> times;
    // The two passes differ only in the first curve's name, which decides its weight. Each pass
    // creates new curves, since the job has already reduced the previous pair.
    for (const char* name : {"TransX", "RotZ"}) {
        const std::string w = Curve(name, wiggle);
        const std::string s = Curve("RotX", swing);
        Active = {w, s};
        Run([&] { Central().UnBakePoses(0.3f); });
        std::vector<double> knots;
        for (const auto& key : KeysOf(w).cps)
            knots.push_back(key.knot);
        times.push_back(knots);
    }
    // Equal quality and equal sample times give equal key counts, so the difference checked next
    // can only lie in where the keys were placed.
    ASSERT_EQ(times[0].size(), times[1].size());
    EXPECT_NE(times[0], times[1]);
}

TEST_F(UnbakeCommandsTest, CurveJobQualityAndRange)
{
    const Keys baked = SineKeys(0, 120, 1, 10.0, 0.1, 0.3);
    const std::string a = Curve("RotX", baked);
    Active = {a};
    SetGhostRange(20, 100);
    Central().ReInitUndoRedo();

    Run([&] { Central().UnBakeAnimations(0.3f, true); });
    // UnBakeAnimations called this way stores the complement, 1 - 0.3 = 0.7, while UnBakeCurves
    // below stores the 0.3 it is given.
    EXPECT_FLOAT_EQ(Central().unbakeQuality, 0.7f);
    // The expected keys come from the reduction functions themselves, so this pins the range and
    // quality the command passes on, not the reduction's own results.
    const Keys expected07 = Animation::ReplaceKeysInRange(baked, 20, 100, Animation::ReduceKeysInRange(baked, 20, 100, 0.7f));
    EXPECT_TRUE(Math::CPsEqual(KeysOf(a), expected07));
    EXPECT_LT(KeysOf(a).cps.size(), baked.cps.size());

    Central().Undo();
    // An assertion that stops the test, because expected03 is computed from the baked keys and the
    // second job has to start from them too.
    ASSERT_TRUE(Math::CPsEqual(KeysOf(a), baked));
    Run([&] { Central().UnBakeCurves(0.3f); });
    EXPECT_FLOAT_EQ(Central().unbakeQuality, 0.3f);
    const Keys expected03 = Animation::ReplaceKeysInRange(baked, 20, 100, Animation::ReduceKeysInRange(baked, 20, 100, 0.3f));
    EXPECT_TRUE(Math::CPsEqual(KeysOf(a), expected03));
    // Guards the two comparisons above: if both qualities gave the same keys, they could not tell
    // which one was used.
    EXPECT_FALSE(Math::CPsEqual(expected03, expected07));

    // Four keys, three in range: left as they are.
    const Keys four = SineKeys(18, 21, 1, 1.0, 1.0, 0.0);
    // The ghost range of 20 to 100 still applies here, so the knots 18 and 19 lie before it.
    const std::string small = Curve("RotZ", four);
    Active = {small};
    Run([&] { Central().UnBakeCurves(0.3f); });
    EXPECT_TRUE(Math::CPsEqual(KeysOf(small), four));
}

TEST_F(UnbakeCommandsTest, ARefusedSecondJobLeavesTheQualityAndTheKeys)
{
    const Keys baked = SineKeys(0, 120, 1, 10.0, 0.1, 0.3);
    const std::string a = Curve("RotX", baked);
    Active = {a};
    SetGhostRange(0, 100);
    SetStep(1.0);
    // A value that neither refused call could store: they would give 0.8, and 0.2 or its
    // complement 0.8.
    Central().unbakeQuality = 0.45f;
    StartBlockingJob();
    // Called directly and not through Run, which would wait for the blocking job before it is
    // released.
    Central().UnBakePoses(0.8f);
    Central().UnBakeAnimations(0.2f, true);
    EXPECT_FLOAT_EQ(Central().unbakeQuality, 0.45f);
    ReleaseBlockingJob();
    Central().WaitForJob();
    // Compared only after the wait, so a command that had been queued instead of refused would
    // show in the keys.
    EXPECT_TRUE(Math::CPsEqual(KeysOf(a), baked));
}

TEST_F(UnbakeCommandsTest, PoseJobRefusalsChangeNothing)
{
    struct Case {
        double ghostStart, ghostEnd, step;
        float quality;
        std::string message;
        // First knot of the case's 41 keys, which stand one frame apart.
        int knotsFrom = 10;
    };
    // Floats near 5,000 lie about 0.00049 apart, so adding 0.0001 rounds back to the same time. A
    // step of 0.001 over 40 frames would need about 40,000 samples, and quality 1.5 would ask for
    // 60 keys out of 40 rows.
    const std::vector<Case> cases{
        {0, 100, 0.0, 0.6f, Central::Unbake::StepTooSmallMessage},
        {0, 100, -1.0, 0.6f, Central::Unbake::StepTooSmallMessage},
        // Near frame 5,000 one ten-thousandth does not move a float.
        {0, 6000, 0.0001, 0.6f, Central::Unbake::StepTooSmallMessage, 5000},
        {0, 100, 0.001, 0.6f, Central::Unbake::TooManyFramesMessage},
        // 40 rows at 0.05: m = 2, no selection.
        {0, 100, 1.0, 0.05f, Central::Unbake::KeyCountMessage},
        {0, 100, 1.0, 1.5f, Central::Unbake::KeyCountMessage},
    };
    for (const Case& c : cases) {
        Keys keys = SineKeys(c.knotsFrom, c.knotsFrom + 40, 1, 30.0, 0.13, 1.0);
        const std::string curve = Curve("RotX", keys);
        Active = {curve};
        SetGhostRange(c.ghostStart, c.ghostEnd);
        SetStep(c.step);
        // Messages pile up across the cases and several cases expect the same text, so the count
        // has to grow before the last message can be taken as this case's.
        const std::size_t before = Messages().size();
        // Stderr output during the refusal is captured and dropped. GoogleTest allows one stderr
        // capture at a time, so each pass must end its own before the next begins.
        testing::internal::CaptureStderr();
        Run([&] { Central().UnBakePoses(c.quality); });
        testing::internal::GetCapturedStderr();
        const std::vector<std::string> shown = Messages();
        ASSERT_GT(shown.size(), before) << c.message;
        EXPECT_EQ(shown.back(), c.message) << "step " << c.step << " quality " << c.quality;
        EXPECT_TRUE(Math::CPsEqual(KeysOf(curve), keys)) << c.message;
    }
}

} // namespace
} // namespace TAVO::Testing
