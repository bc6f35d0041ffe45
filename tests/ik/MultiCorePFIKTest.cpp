// The trajectory solver on stored postures: reading a frame's posture and committing it
// back, trajectory goals met at every frame, the same tables for any thread count, and
// the IKBase operations that do nothing.
#include "IKFixtures.h"

#include "core/animation/Trajectory.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "ik/solvers/LayerPostureModel.h"
#include "ik/solvers/MultiCorePFIK.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

namespace TAVO::IKSolver {
namespace {

using Testing::BuildArm;
using Testing::MakeEffectorNode;

const Math::Vec3 kEye(0.0, 1.5, 10.0);
const char* const kTrajectoryUUID = "multicore-test-trajectory";

Tasks::TaskPool& PoolOf(int threads)
{
    static Tasks::TaskPool one(1), sixteen(16);
    return threads == 1 ? one : sixteen;
}

Math::Mat4x4 MovedParent()
{
    return Math::Mat4x4::FromQuaternionScaleTranslation(Math::Quaternion::FromEulerDegrees(20, -35, 10), Math::Vec3(1, 1, 1),
                                                        Math::Vec3(1.0, -0.5, 2.0));
}

// An arm whose frames live in posture tables; one layer per frame, each with its own effectors.
struct FrameProblem {
    Testing::JointTree arm;
    FrameRotations rotations;
    FrameTranslations translations;
    FrameScales scales;
    FrameWorldTransforms worlds;
    std::vector<std::shared_ptr<IKEffector>> nodes;
    SolutionLayers layers;
    Math::Mat4x4 parent = MovedParent();

    explicit FrameProblem(int joints) : arm(BuildArm(joints)) {}

    // Every frame starts from the live arm's local components.
    void StoreFrames(const std::vector<double>& frames)
    {
        for (const double t : frames) {
            for (const auto& joint : arm.joints) {
                rotations[t][joint] = joint->GetRotation();
                translations[t][joint] = joint->GetTranslation();
                scales[t][joint] = joint->GetScale();
            }
            Common::ComputeJointWorldMatrices(worlds[t], arm.skel->GetRoot(), LiveLocals(), parent);
        }
    }
    Common::JointMatrixMap LiveLocals() const
    {
        Common::JointMatrixMap locals;
        for (const auto& joint : arm.joints)
            locals[joint] = joint->GetLocalTransform();
        return locals;
    }
    SolutionLayer& AddLayer(double frame, const std::shared_ptr<IKEffector>& node)
    {
        nodes.push_back(node);
        layers.push_back(std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks({node}), frame));
        layers.back()->SetPostureTables(&worlds, &rotations, &translations, &scales, parent);
        return *layers.back();
    }
};

bool SameRotation(const Math::Quaternion& a, const Math::Quaternion& b, double tolerance)
{
    const double same = std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) + std::abs(a.w - b.w);
    const double flipped = std::abs(a.x + b.x) + std::abs(a.y + b.y) + std::abs(a.z + b.z) + std::abs(a.w + b.w);
    return std::min(same, flipped) <= tolerance;
}

TEST(MultiCorePFIK, ReadingAndCommittingAZeroStepKeepsTheTables)
{
    FrameProblem p(6);
    // A six-DOF root, and constraints with their own orient matrices and axes.
    p.arm.joints[0]->SetAnatomicalType(static_cast<int>(Skeleton::AnatomicalType::SixDOF));
    for (int j : {0, 2, 3}) {
        auto constraint = p.arm.joints[j]->GetAnatomicalJoint();
        constraint->SetOrientMatrix(Math::Quaternion::FromEulerDegrees(10.0 * j, -25, 40).ToMat4x4());
        constraint->SetLocalAxisOfRotation(Math::Quaternion::FromEulerDegrees(-30, 15.0 * j, 5).ToMat3x3());
    }
    p.StoreFrames({3.0});
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (auto& [joint, q] : p.rotations[3.0]) {
        q = Math::Quaternion(unit(random), unit(random), unit(random), unit(random));
        q.Normalize();
        p.translations[3.0][joint].AddInPlace(Math::Vec3(unit(random), unit(random), unit(random)).Scale(0.3));
    }
    const FrameRotations rotationsBefore = p.rotations;
    const FrameTranslations translationsBefore = p.translations;
    // The effector on joint 4: joint 5 lies outside the joint map.
    auto node = MakeEffectorNode(p.arm.joints[4]);
    node->SetPositionGoal(Math::Vec3(1.0, 2.0, 1.0));
    SolutionLayer& layer = p.AddLayer(3.0, node);
    ASSERT_EQ(layer.GetJointMap().count(p.arm.joints[5]), 0u);

    // Reading inserts nothing, also for a frame the tables do not hold.
    const size_t frames = p.rotations.size();
    auto other = MakeEffectorNode(p.arm.joints[4]);
    SolutionLayers missing{std::make_shared<SolutionLayer>(p.arm.skel, Testing::ActiveTasks({other}), 9.0)};
    missing[0]->SetPostureTables(&p.worlds, &p.rotations, &p.translations, &p.scales, p.parent);
    EXPECT_EQ(MultiCorePFIK::FramePosture(*missing[0]).rows, static_cast<uint32_t>(layer.GetDofCount()));
    EXPECT_EQ(p.rotations.size(), frames);

    MultiCorePFIK solver(PoolOf(16));
    solver.SetSolutionLayers(&p.layers);
    solver.Reset();
    solver.CommitSteps();
    for (const auto& joint : p.arm.joints) {
        SCOPED_TRACE(joint->GetName());
        EXPECT_TRUE(SameRotation(p.rotations[3.0][joint], rotationsBefore.at(3.0).at(joint), 1e-5));
        EXPECT_TRUE(p.translations[3.0][joint].Subtract(translationsBefore.at(3.0).at(joint)).Length() < 1e-5);
        EXPECT_TRUE(p.scales[3.0][joint].Subtract(Math::Vec3(1, 1, 1)).Length() < 1e-6);
    }
    // The world matrices are those of the stored locals under the layer's parent.
    Common::JointMatrixMap locals, expected;
    MultiCorePFIK::FrameLocalTransforms(locals, MultiCorePFIK::FramePosture(layer), layer);
    Common::ComputeJointWorldMatrices(expected, p.arm.skel->GetRoot(), locals, p.parent);
    for (const auto& joint : p.arm.joints)
        EXPECT_LT(p.worlds[3.0][joint].GetTranslation().Subtract(expected[joint].GetTranslation()).Length(), 1e-9);
}

// A commit enters every joint of the layer's frame into the tables, also when the frame's maps
// hold as many entries as the skeleton has joints but not all of them (one belongs to another
// skeleton); the other entries stay.
TEST(MultiCorePFIK, ACommitEntersTheJointsAFrameMapOfTheSameSizeLacks)
{
    FrameProblem p(4);
    p.StoreFrames({1.0});
    const Testing::JointTree other = BuildArm(2);
    const JointPtr lacking = p.arm.joints[2];
    const JointPtr foreign = other.joints[1];
    p.rotations[1.0].erase(lacking);
    p.rotations[1.0][foreign] = Math::Quaternion(0.0, 0.6, 0.0, 0.8);
    p.translations[1.0].erase(lacking);
    p.translations[1.0][foreign] = Math::Vec3(5.0, 0.0, 0.0);
    p.scales[1.0].erase(lacking);
    p.scales[1.0][foreign] = Math::Vec3(2.0, 2.0, 2.0);
    p.worlds[1.0].erase(lacking);
    p.worlds[1.0][foreign] = Math::Mat4x4();
    auto node = MakeEffectorNode(p.arm.joints[3]);
    node->SetPositionGoal(Math::Vec3(1.0, 2.0, 1.0));
    p.AddLayer(1.0, node);
    MultiCorePFIK solver(PoolOf(1));
    solver.SetSolutionLayers(&p.layers);
    solver.Reset();
    solver.CommitSteps();
    for (const auto& joint : p.arm.joints) {
        SCOPED_TRACE(joint->GetName());
        EXPECT_EQ(p.rotations[1.0].count(joint), 1u);
        EXPECT_EQ(p.translations[1.0].count(joint), 1u);
        EXPECT_EQ(p.scales[1.0].count(joint), 1u);
        EXPECT_EQ(p.worlds[1.0].count(joint), 1u);
    }
    // The lacking joint reads as the identity rotation, no translation and unit scale.
    EXPECT_TRUE(SameRotation(p.rotations[1.0][lacking], Math::Quaternion(), 1e-9));
    EXPECT_LT(p.translations[1.0][lacking].Length(), 1e-9);
    EXPECT_LT(p.scales[1.0][lacking].Subtract(Math::Vec3(1.0, 1.0, 1.0)).Length(), 1e-9);
    EXPECT_EQ(p.translations[1.0].at(foreign).x, 5.0);
    EXPECT_EQ(p.rotations[1.0].size(), p.arm.joints.size() + 1);
}

// The frames of a trajectory effector whose goal follows a curve from frame 0 to 8.
struct TrajectorySolve {
    FrameProblem p{5};
    std::shared_ptr<Animation::Trajectory> trajectory = std::make_shared<Animation::Trajectory>("hand");
    std::vector<double> frames{0.0, 2.0, 4.0, 6.0, 8.0};

    TrajectorySolve()
    {
        auto& keys = trajectory->GetTCurve()->GetKeysRef().cps;
        const Math::Vec3 a = Math::Vec3(1.5, 2.5, 0.5).MultiplyMat4x4(p.parent);
        const Math::Vec3 b = Math::Vec3(-1.0, 2.0, 1.5).MultiplyMat4x4(p.parent);
        Math::ControlPoint<Math::Vec3> first, last;
        first.value = a;
        first.knot = 0.0;
        first.tanOut = a.Add(b.Subtract(a).Scale(1.0 / 3.0));
        first.knotTanOut = 8.0 / 3.0;
        last.value = b;
        last.knot = 8.0;
        last.tanIn = b.Subtract(b.Subtract(a).Scale(1.0 / 3.0));
        last.knotTanIn = 16.0 / 3.0;
        keys = {first, last};
        p.StoreFrames(frames);
        for (const double t : frames) {
            auto node = MakeEffectorNode(p.arm.joints[4]);
            node->SetTrajectoryEffector(true);
            node->SetTrajectoryUUID(kTrajectoryUUID);
            node->SetGoalTrajectory(trajectory);
            p.AddLayer(t, node);
        }
    }
    void Solve(MultiCorePFIK& solver, int counts = 5)
    {
        solver.SetReferencePoint(kEye);
        solver.SetSolutionLayers(&p.layers);
        solver.SetMaxIterations(100);
        solver.SetSearchSampleCounts(counts, counts, counts);
        solver.SetSearchRanges(0, 20, 0.02, 0.1, 1.0, 10.0);
        testing::internal::CaptureStdout();
        solver.SolveFrames();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    double Miss(double t)
    {
        auto effector = p.nodes[0]->GetPositionEffector();
        const Math::Vec3 tip = effector->GetOffset().MultiplyMat4x4(p.worlds[t][p.arm.joints[4]]);
        return effector->GetGoalAtFrame(t).Subtract(tip).Length();
    }
};

TEST(MultiCorePFIK, TrajectoryGoalIsMetAtEveryFrame)
{
    TrajectorySolve s;
    const Math::MatMxN liveBefore = s.p.arm.skel->GetDOFVector();
    ASSERT_GT(s.p.nodes[0]->GetPositionEffector()->GetGoalAtFrame(0.0).Subtract(
                  s.p.nodes[0]->GetPositionEffector()->GetGoalAtFrame(8.0)).Length(), 1.0);
    MultiCorePFIK solver(PoolOf(16));
    s.Solve(solver);
    for (size_t i = 0; i < s.frames.size(); ++i) {
        EXPECT_LT(s.Miss(s.frames[i]), 0.01) << "frame " << s.frames[i];
        EXPECT_LT(solver.GetPositionErrors()[i], 0.01);
    }
    EXPECT_FALSE(liveBefore.NotEquals(s.p.arm.skel->GetDOFVector())) << "skeletons are never changed";

    // Solved tables and unchanged goals: a second solve on fresh layers changes nothing.
    const FrameRotations solved = s.p.rotations;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        s.p.layers[i] = std::make_shared<SolutionLayer>(s.p.arm.skel, Testing::ActiveTasks({s.p.nodes[i]}), s.frames[i]);
        s.p.layers[i]->SetPostureTables(&s.p.worlds, &s.p.rotations, &s.p.translations, &s.p.scales, s.p.parent);
    }
    s.Solve(solver);
    EXPECT_EQ(solver.GetLastIterationCount(), 0u);
    for (const auto& [t, joints] : solved)
        for (const auto& [joint, q] : joints)
            EXPECT_TRUE(SameRotation(q, s.p.rotations[t][joint], 0.0));
}

// The solver writes each frame's Jacobian and task from the frame's posture model: they must be
// those the tables give, toward the goal at the frame (the trajectory's, not the static one),
// also where chain joints are scaled (the tables' rows leave a joint's own scale out of its
// local), and, like the table pass, leave the effectors' error norms alone (frame layers may
// share effectors).
TEST(MultiCorePFIK, FrameRowsFromTheModelEqualThoseOfTheTables)
{
    TrajectorySolve s;
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (auto& [t, joints] : s.p.rotations)
        for (auto& [joint, q] : joints) {
            q = Math::Quaternion(unit(random), unit(random), unit(random), 3.0);
            q.Normalize();
        }
    for (auto& [t, joints] : s.p.scales) {
        joints[s.p.arm.joints[2]] = Math::Vec3(1.3, 0.8, 1.1);
        joints[s.p.arm.joints[3]] = Math::Vec3(1.0, 1.0000001, 0.9999999);
    }
    // The worlds the tables hold for those rotations.
    for (const SolutionLayer* layer : {s.p.layers[1].get(), s.p.layers[3].get()}) {
        Common::JointMatrixMap locals;
        MultiCorePFIK::FrameLocalTransforms(locals, MultiCorePFIK::FramePosture(*layer), *layer);
        Common::JointMatrixMap& worlds = s.p.worlds[layer->GetFrame()];
        worlds.clear();
        Common::ComputeJointWorldMatrices(worlds, s.p.arm.skel->GetRoot(), locals, s.p.parent);
    }
    for (const size_t i : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE("frame " + std::to_string(s.frames[i]));
        SolutionLayer& layer = *s.p.layers[i];
        s.p.arm.skel->AssignChainDOFIndices(layer.GetJointMap());
        LayerPostureModel model;
        model.Build(layer, true);
        model.RefreshFromTables(layer);
        ASSERT_TRUE(model.PrepareEffectorRows());
        const Math::MatMxN base = MultiCorePFIK::FramePosture(layer);
        for (const auto& priority : layer.GetPriorityLayers()) {
            priority->ComputeJacobianAndTaskForFrame();
            const Math::MatMxN tableJacobian = priority->GetJacobian();
            const Math::MatMxN tableTask = priority->GetTask();
            std::vector<double> norms;
            for (const auto& e : priority->GetEffectors())
                norms.push_back(e->GetErrorNorm());
            priority->GetJacobian().SetZero();
            priority->GetTask().SetZero();
            priority->ComputeJacobianAndTaskWith(
                [&](Effector& e, Math::MatMxN& jacobian, Math::MatMxN& task, const EffectorGoal& goal) {
                    double norm = -1.0;
                    EXPECT_TRUE(model.WriteEffectorRows(e, goal, base, jacobian, task, norm));
                    return norm;
                },
                true);
            const Math::MatMxN& jacobian = priority->GetJacobian();
            ASSERT_EQ(jacobian.ElementCount(), tableJacobian.ElementCount());
            for (uint64_t k = 0; k < jacobian.ElementCount(); ++k)
                EXPECT_NEAR(jacobian.data[k], tableJacobian.data[k], 2e-5 * (1.0 + std::abs(tableJacobian.data[k]))) << "element " << k;
            EXPECT_GT(tableTask.FrobeniusNorm(), 0.1f);
            for (uint64_t k = 0; k < tableTask.ElementCount(); ++k)
                EXPECT_NEAR(priority->GetTask().data[k], tableTask.data[k], 1e-6 * (1.0 + std::abs(tableTask.data[k]))) << "row " << k;
            for (size_t k = 0; k < norms.size(); ++k)
                EXPECT_EQ(priority->GetEffectors()[k]->GetErrorNorm(), norms[k]);
        }
    }
}

// Solves one problem (the joint map's DOF layout follows joint addresses) from the same
// start with one and with more threads and compares the rotation tables bit for bit.
void ExpectSameTablesForOneAnd(int threads, int counts)
{
    TrajectorySolve s;
    const FrameRotations startRotations = s.p.rotations;
    const FrameTranslations startTranslations = s.p.translations;
    const FrameScales startScales = s.p.scales;
    const FrameWorldTransforms startWorlds = s.p.worlds;
    MultiCorePFIK one(PoolOf(1)), sixteen(PoolOf(threads));
    s.Solve(one, counts);
    const FrameRotations byOne = s.p.rotations;
    s.p.rotations = startRotations;
    s.p.translations = startTranslations;
    s.p.scales = startScales;
    s.p.worlds = startWorlds;
    s.Solve(sixteen, counts);
    EXPECT_GT(one.GetLastIterationCount(), 1u);
    EXPECT_EQ(one.GetLastIterationCount(), sixteen.GetLastIterationCount());
    for (const auto& [t, joints] : byOne)
        for (const auto& [joint, q] : joints) {
            const Math::Quaternion other = s.p.rotations[t][joint];
            EXPECT_EQ(std::memcmp(&q, &other, sizeof q), 0) << "frame " << t << " joint " << joint->GetName();
        }
}

TEST(MultiCorePFIK, TablesAreBitIdenticalForOneAndSixteenThreads)
{
    MultiCorePFIK sixteen(PoolOf(16));
    EXPECT_EQ(sixteen.LayersAtOnce(), 2) << "16 threads, 8 candidates: before the counts are set";
    sixteen.SetSearchSampleCounts(5, 5, 5);
    EXPECT_EQ(sixteen.LayersAtOnce(), 3) << "counts of 5: three frames at once";
    // Counts of 5: rows too short to split, so every thread takes a frame of its own.
    ExpectSameTablesForOneAnd(16, 5);
    ExpectSameTablesForOneAnd(4, 5);
    // Counts of 40: one frame at a time, its candidate rows split over pool threads.
    ExpectSameTablesForOneAnd(16, 40);
    ExpectSameTablesForOneAnd(4, 40);
}

// The caller's work per frame after the solve: once per layer, with the frame's tables as the
// solve leaves them, also when the solve runs in passes (a frame missing from a table) and when
// it finds nothing changed.
TEST(MultiCorePFIK, AfterSolveRunsOncePerFrameOnItsSolvedTables)
{
    for (const bool scaleMissing : {false, true}) {
        SCOPED_TRACE(scaleMissing ? "a frame missing from the scale table" : "every frame in every table");
        TrajectorySolve s;
        if (scaleMissing)
            s.p.scales.erase(s.frames[2]);
        MultiCorePFIK solver(PoolOf(16));
        solver.SetReferencePoint(kEye);
        solver.SetMaxIterations(100);
        solver.SetSearchSampleCounts(5, 5, 5);
        solver.SetSearchRanges(0, 20, 0.02, 0.1, 1.0, 10.0);
        for (const bool again : {false, true}) {
            if (again)
                for (size_t i = 0; i < s.frames.size(); ++i) {
                    s.p.layers[i] = std::make_shared<SolutionLayer>(s.p.arm.skel, Testing::ActiveTasks({s.p.nodes[i]}), s.frames[i]);
                    s.p.layers[i]->SetPostureTables(&s.p.worlds, &s.p.rotations, &s.p.translations, &s.p.scales, s.p.parent);
                }
            solver.SetSolutionLayers(&s.p.layers);
            std::vector<std::atomic<int>> calls(s.frames.size());
            std::vector<JointRotationMap> seen(s.frames.size());
            solver.SolveFrames([&](size_t i) {
                calls[i].fetch_add(1);
                seen[i] = s.p.rotations.at(s.frames[i]);
            });
            EXPECT_EQ(solver.GetLastIterationCount() == 0, again);
            for (size_t i = 0; i < s.frames.size(); ++i) {
                EXPECT_EQ(calls[i].load(), 1) << "frame " << s.frames[i];
                for (const auto& [joint, q] : s.p.rotations.at(s.frames[i]))
                    EXPECT_EQ(std::memcmp(&q, &seen[i].at(joint), sizeof q), 0) << "frame " << s.frames[i] << " joint " << joint->GetName();
            }
        }
    }
}

TEST(MultiCorePFIK, BaseOperationsDoNothing)
{
    TrajectorySolve s;
    MultiCorePFIK solver(PoolOf(1));
    solver.SetSolutionLayers(&s.p.layers);
    const FrameRotations before = s.p.rotations;
    solver.Solve();
    solver.SingleStep(true);
    solver.ComputeStep();
    solver.Apply();
    EXPECT_FALSE(solver.Converged());
    EXPECT_EQ(solver.GetPositionErrors().size(), 0u);
    for (const auto& [t, joints] : before)
        for (const auto& [joint, q] : joints)
            EXPECT_TRUE(SameRotation(q, s.p.rotations[t][joint], 0.0));
}

TEST(MultiCorePFIK, CountsBelowOneTurnTheirSearchOff)
{
    TrajectorySolve s;
    MultiCorePFIK solver(PoolOf(16));
    solver.SetReferencePoint(kEye);
    solver.SetSolutionLayers(&s.p.layers);
    solver.SetMaxIterations(3);
    solver.SetSearchSampleCounts(0, -2, 0);
    const FrameRotations before = s.p.rotations;
    solver.SolveFrames(); // must neither crash nor step
    for (const auto& [t, joints] : before)
        for (const auto& [joint, q] : joints)
            EXPECT_TRUE(SameRotation(q, s.p.rotations[t][joint], 1e-6));
    EXPECT_EQ(solver.LayersAtOnce(), 0);
}

} // namespace
} // namespace TAVO::IKSolver
