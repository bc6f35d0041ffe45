// The trajectory node: refitting keys from samples, the ray pick, the stash and parallel refits.
#include "SceneGraphFixture.h"

#include "core/animation/Trajectory.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/nodes/SGTrajectory.h"

#include <cmath>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Math::ControlPoint;
using Math::CPs;
using Math::Mat4x4;
using Math::pts;
using Math::Quaternion;
using Math::Vec3;

// The tests build trajectory nodes in the fixture's Graph, write samples or keys into them, run a
// fit or an evaluation, and read the outcome back through the attributes or the two curves. Fill
// supplies raw samples for the fitting tests; StraightKeys supplies ready keys for the pick and
// stash tests, which need no fit.
class TrajectoryNodeTest : public SceneGraphTest {
protected:
    SGTrajectory* MakeTrajectory(const std::string& name = "Hand_Traj")
    {
        // The node comes from the graph's factory and is looked up by UUID. The cast gives null if
        // the factory made another type, which the first test checks.
        const std::string uuid = Graph->CreateNode(static_cast<int>(NodeType::Trajectory), name, true);
        return dynamic_cast<SGTrajectory*>(Graph->GetSGNode(uuid));
    }

    // Positions along a bent path (a quarter circle, then straight) and a steady turn, one per frame.
    static void Fill(SGTrajectory& node, int n, int rotationCount = -1)
    {
        std::vector<pts<Vec3>> positions;
        for (int i = 0; i < n; ++i) {
            // The angle stops growing at frame n / 2, where it reaches a quarter turn for even n.
            // With n = 60 the path runs from (0, -4, 0) at frame 0 to (5, 1, 0) at frame 30, then
            // moves 0.3 along x per frame.
            const double a = std::min(i, n / 2) * 3.14159 / n;
            positions.push_back({Vec3(std::sin(a) * 5 + std::max(0, i - n / 2) * 0.3, 1.0 - std::cos(a) * 5, 0),
                                 double(i)});
        }
        std::vector<pts<Quaternion>> rotations;
        // A negative count stands for one rotation per position. The turn is 2 degrees per frame.
        for (int i = 0; i < (rotationCount < 0 ? n : rotationCount); ++i)
            rotations.push_back({Quaternion::FromEulerDegrees(0, 2.0 * i, 0), double(i)});
        node.SetTPoints(positions);
        node.SetRPoints(rotations);
    }

    static CPs<Vec3> StraightKeys()
    {
        // Tangents are absolute points, not offsets: the x values 0, 2, 8 and 10 span the knots 0
        // to 10. They are symmetric, so the middle knot 5 falls at x = 5, which the pick test
        // relies on.
        ControlPoint<Vec3> a, b;
        a.value = a.tanIn = Vec3(0, 0, 0);
        a.tanOut = Vec3(2, 0, 0);
        b.value = b.tanOut = Vec3(10, 0, 0);
        b.tanIn = Vec3(8, 0, 0);
        b.knot = 10;
        return CPs<Vec3>{{a, b}};
    }
};

TEST_F(TrajectoryNodeTest, FactoryMakesTheNodeWithItsAttributes)
{
    SGTrajectory* node = MakeTrajectory();
    ASSERT_NE(node, nullptr);
    // The type is compared with a plain number, as is the effector type below, so renumbering
    // either enum fails here.
    EXPECT_EQ(node->GetType(), 30);
    EXPECT_EQ(node->GetTrajectory()->GetTCurve()->GetName(), "Hand_Traj_TCurve");
    for (const char* name : {"ControlPoints", "RotControlPoints", "Visible", "StashLocalParams", "Parent", "SelectedIn",
                             "ControlPointsChanged", "TrajectoryType", "TrajEffType", "ParentWorldTransform",
                             "LocalTransform", "PointsChanged", "WorldTransform", "SelectedOut", "TPoints", "RPoints"})
        EXPECT_TRUE(node->HasAttribute(name)) << name;
    EXPECT_EQ(node->GetAttributeAs<IKSolver::EffectorType>("TrajEffType")->GetValue(),
              static_cast<IKSolver::EffectorType>(3));
}

TEST_F(TrajectoryNodeTest, RefitMakesSortedKeysAndCentresTheTransform)
{
    SGTrajectory* node = MakeTrajectory();
    Fill(*node, 60);
    Mat4x4 local;
    local.m[0] = 2.0; // a scale the refit must keep
    node->GetAttributeAs<Mat4x4>("LocalTransform")->SetValue(local);
    // The refit has to come first, because it chooses the keys that the two updates then fit and
    // sample. A null list makes the updates work on the node's own keys.
    node->RefitControlPoints();
    node->UpdateTranslationPoints(10, nullptr);
    node->UpdateRotationPoints(10, nullptr);

    const CPs<Vec3> keys = node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue();
    const CPs<Quaternion> rotKeys = node->GetAttributeAs<CPs<Quaternion>>("RotControlPoints")->GetValue();
    ASSERT_GE(keys.cps.size(), 3u); // the ends and the bend
    EXPECT_EQ(keys.cps.size(), rotKeys.cps.size());
    // The expected centre is recomputed from the position samples that the keys name by index, not
    // from the key values, because the updates after the refit may write those values.
    Vec3 mean;
    const auto samples = node->GetAttributeAs<std::vector<pts<Vec3>>>("TPoints")->GetValue();
    for (size_t i = 0; i < keys.cps.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(keys.cps[i - 1].knot, keys.cps[i].knot);
        }
        mean = mean.Add(samples[static_cast<size_t>(keys.cps[i].index)].value);
    }
    mean = mean.Scale(1.0 / keys.cps.size());
    const Mat4x4 after = node->GetAttributeAs<Mat4x4>("LocalTransform")->GetValue();
    // Elements 12 and 13 are the x and y translation. The refit replaces them but leaves the scale
    // in element 0.
    EXPECT_NEAR(after.m[12], mean.x, 1e-12);
    EXPECT_NEAR(after.m[13], mean.y, 1e-12);
    EXPECT_EQ(after.m[0], 2.0);
    EXPECT_TRUE(node->GetAttributeAs<bool>("ControlPointsChanged")->GetValue());
    EXPECT_FALSE(node->GetTrajectory()->GetTCurve()->GetSamplesRef().empty());
    EXPECT_FALSE(node->GetTrajectory()->GetRCurve()->GetSamplesRef().empty());
}

TEST_F(TrajectoryNodeTest, IndexBeyondThePositionSamplesDoesNotCountInTheCentroid)
{
    SGTrajectory* node = MakeTrajectory();
    // Five positions at x = 2 to 6 against ten rotations: the keys span the longer list, so the
    // last key has a rotation but no position.
    std::vector<pts<Vec3>> positions;
    for (int i = 0; i < 5; ++i)
        positions.push_back({Vec3(2.0 + i, 0, 0), double(i)});
    std::vector<pts<Quaternion>> rotations;
    for (int i = 0; i < 10; ++i)
        rotations.push_back({Quaternion::FromEulerDegrees(0, 0, 3.0 * i), double(i)});
    node->SetTPoints(positions);
    node->SetRPoints(rotations);
    node->RefitControlPoints(); // keys {0, 4, 9}: 9 names no position sample
    const CPs<Vec3> keys = node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue();
    // The two key lists may differ in length: the position list drops the key without a sample,
    // the rotation list keeps it.
    ASSERT_EQ(keys.cps.size(), 2u);
    EXPECT_EQ(node->GetAttributeAs<CPs<Quaternion>>("RotControlPoints")->GetValue().cps.size(), 3u);
    // Key 9 must stay out of both the sum and the divisor: (2 + 6) / 2 = 4, while dividing by all
    // three keys would give 2.67.
    EXPECT_NEAR(node->GetAttributeAs<Mat4x4>("LocalTransform")->GetValue().m[12], 4.0, 1e-12);
}

TEST_F(TrajectoryNodeTest, NoSamplesGiveNoKeysAndAnOriginCentre)
{
    SGTrajectory* node = MakeTrajectory();
    Mat4x4 local;
    // Starting away from zero proves that the refit writes the origin instead of leaving the
    // transform alone. The exact comparison below also fails on a NaN from averaging zero keys.
    local.m[12] = 7.0;
    node->GetAttributeAs<Mat4x4>("LocalTransform")->SetValue(local);
    node->RefitControlPoints();
    EXPECT_TRUE(node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue().cps.empty());
    EXPECT_EQ(node->GetAttributeAs<Mat4x4>("LocalTransform")->GetValue().m[12], 0.0);
}

TEST_F(TrajectoryNodeTest, UnchangedKeysStillLeaveASampledRotationPath)
{
    SGTrajectory* node = MakeTrajectory();
    Fill(*node, 40);
    node->RefitControlPoints();
    node->UpdateRotationPoints(10, nullptr);
    auto rCurve = node->GetTrajectory()->GetRCurve();
    ASSERT_FALSE(rCurve->GetSamplesRef().empty());
    // An update that skipped its work whenever the keys were equal would leave the curve without
    // samples here, so it must look at the samples too.
    rCurve->SetCPs(rCurve->GetCPs()); // same keys, samples emptied (as every evaluation does)
    node->UpdateRotationPoints(10, nullptr);
    EXPECT_FALSE(rCurve->GetSamplesRef().empty());
}

TEST_F(TrajectoryNodeTest, FitWithAListTouchesOnlyTheList)
{
    SGTrajectory* node = MakeTrajectory();
    Fill(*node, 30);
    const CPs<Vec3> before = node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue();
    CPs<Vec3> list;
    ControlPoint<Vec3> a, b;
    // The list gives indices and a knot but no values, which the fit has to fill in. Sample 29
    // lies at about (9.2, 1, 0), so a value still equal to a default Vec3 would mean the list was
    // not written.
    a.index = 0;
    b.index = 29;
    b.knot = 29;
    list.cps = {a, b};
    node->UpdateTranslationPoints(10, &list);
    EXPECT_FALSE(node->GetAttributeAs<bool>("ControlPointsChanged")->GetValue());
    EXPECT_TRUE(CPsEqual(node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->GetValue(), before));
    EXPECT_FALSE(list.cps[1].value.Equals(Vec3()));
}

TEST_F(TrajectoryNodeTest, PickRadiusScalesAndEarliestTimeWins)
{
    SGTrajectory* node = MakeTrajectory();
    node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->SetValue(StraightKeys());
    node->GetAttributeAs<Mat4x4>("WorldTransform")->GetValue(); // evaluation fills the curves

    ControlPoint<Vec3> key;
    ControlPoint<Quaternion> rotation;
    double distance = -1.0;
    // A ray passing 0.04 beside the path at x = 5.
    const Vec3 origin(5, 1, 0.04), down(0, -1, 0);
    // The pick radius is 0.05 times the scale, as the last distance in this test shows. At scale
    // 0.5 it is 0.025 and misses a ray 0.04 away; at scale 1 it reaches it. A miss leaves distance
    // untouched, hence the -1.
    EXPECT_FALSE(node->SampleControlPoints(0.5, origin, down, key, rotation, distance));
    EXPECT_EQ(distance, -1.0);
    ASSERT_TRUE(node->SampleControlPoints(1.0, origin, down, key, rotation, distance));
    EXPECT_NEAR(key.knot, 5.0, 0.05);
    EXPECT_EQ(key.knotTanIn, key.knot);
    EXPECT_EQ(rotation.knot, key.knot);
    EXPECT_NEAR(key.value.x, 5.0, 0.05);

    // Along the path from beyond its end: the sphere at time 0 wins over the nearer ones.
    ASSERT_TRUE(node->SampleControlPoints(1.0, Vec3(20, 0, 0), Vec3(-1, 0, 0), key, rotation, distance));
    EXPECT_EQ(key.knot, 0.0);
    // The ray meets the sphere around x = 0 at 20 - 0.05 = 19.95, although the one around x = 10
    // would be met at 9.95. The choice goes by time on the path, not by distance along the ray.
    EXPECT_NEAR(distance, 20.0 - 0.05, 1e-9);
}

TEST_F(TrajectoryNodeTest, PickRefusesPathsWithoutLength)
{
    SGTrajectory* node = MakeTrajectory();
    ControlPoint<Vec3> key;
    ControlPoint<Quaternion> rotation;
    double distance = -1.0;
    // This node has no keys yet. Scale 100 gives a radius of 5 and the ray passes through the
    // origin, so a refusal cannot be put down to a miss.
    EXPECT_FALSE(node->SampleControlPoints(100.0, Vec3(0, 1, 0), Vec3(0, -1, 0), key, rotation, distance));
    CPs<Vec3> same = StraightKeys();
    // Both knots are now 0, so the path has extent in space but no duration, and the pick must
    // refuse it as well.
    same.cps[1].knot = 0.0;
    node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->SetValue(same);
    node->GetAttributeAs<Mat4x4>("WorldTransform")->GetValue();
    EXPECT_FALSE(node->SampleControlPoints(100.0, Vec3(0, 1, 0), Vec3(0, -1, 0), key, rotation, distance));
    EXPECT_EQ(distance, -1.0);
}

TEST_F(TrajectoryNodeTest, StashOnRequestOnly)
{
    SGTrajectory* node = MakeTrajectory();
    node->GetAttributeAs<Mat4x4>("WorldTransform")->GetValue(); // first evaluation stashes the defaults
    node->GetAttributeAs<CPs<Vec3>>("ControlPoints")->SetValue(StraightKeys());
    Mat4x4 local;
    local.m[13] = 3.0;
    node->GetAttributeAs<Mat4x4>("LocalTransform")->SetValue(local);
    node->GetAttributeAs<Mat4x4>("WorldTransform")->GetValue();
    EXPECT_TRUE(node->GetControlPointCache().cps.empty()); // no new request

    auto* stash = node->GetAttributeAs<bool>("StashLocalParams");
    // A request is the flag set to true and marked dirty, and the next evaluation serves it.
    // WorldTransform is therefore read before the stashed copies are checked.
    stash->SetValue(true);
    stash->MarkDirty();
    EXPECT_EQ(node->GetAttributeAs<Mat4x4>("WorldTransform")->GetValue().m[13], 3.0);
    EXPECT_EQ(node->GetControlPointCache().cps.size(), 2u);
    EXPECT_EQ(node->GetLocalTransform().m[13], 3.0);
}

TEST_F(TrajectoryNodeTest, ParallelRefitsOfSeveralTrajectories)
{
    // The nodes are made and filled before the tasks start, so neither the graph's node set nor
    // this vector changes while the tasks use the vector by reference.
    std::vector<SGTrajectory*> nodes;
    for (int i = 0; i < 4; ++i) {
        nodes.push_back(MakeTrajectory("T" + std::to_string(i)));
        Fill(*nodes.back(), 50 + 10 * i);
    }
    auto tasks = Tasks::TaskPool::Instance().RunInBatches(static_cast<int>(nodes.size()), [&nodes](int i) {
        // Each task works on its own node, so a failure here points to state that the refits share
        // behind the nodes.
        SGTrajectory* node = nodes[static_cast<size_t>(i)];
        node->RefitControlPoints();
        node->UpdateTranslationPoints(10, nullptr);
        node->UpdateRotationPoints(10, nullptr);
        return node->GetTrajectory()->GetRCurve()->GetSamplesRef().size();
    });
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_GT(tasks[i], 0u);
        EXPECT_FALSE(nodes[i]->GetTrajectory()->GetTCurve()->GetSamplesRef().empty());
    }
}

} // namespace
} // namespace TAVO::Testing
