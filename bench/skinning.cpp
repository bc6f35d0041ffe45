// Automatic skinning on closed humanoid-like meshes (a capsule around every bone of a 31-joint
// branching skeleton, one mesh node each) of about 6,000 and 31,000 vertices, stage by stage: the
// gather under the scene mutex, CGAL's repair and closing, the distances and the heat system, the
// ordering, the factorisation, the solves (one per bone) and the binding of every mesh; and the whole
// run through the node. The ordering, the factorisation and the solves run beside Eigen's AMD
// ordering and SimplicialLLT on the same matrix and right-hand sides. Memory: nnz(L), the bytes the
// factor keeps and the growth of the process's peak resident size during the step.
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "skinning/mesh/BoneGraph.h"
#include "skinning/mesh/SkinMesh.h"
#include "skinning/nodes/PointMatcher.h"
#include "skinning/nodes/SGSkinning.h"
#include "skinning/nodes/SkinningGather.h"
#include "skinning/solver/SparseLLT.h"
#include "skinning/weights/BoneHeat.h"
#include "skinning/SkinningRecords.h"
#include "support/SceneFixtures.h"
#include "support/SkeletonFixtures.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <string>

namespace {
using namespace TAVO;
using Math::Vec3;

// Capsule resolution: segments around, rings on each cap, rings along the body.
struct Resolution {
    // The counts give 2 * capRings + bodyRings - 1 rings plus two poles. For {12, 4, 10} that is
    // 17 rings of 12 points plus 2, or 206 per capsule and 6180 over 30 bones; {24, 8, 28} gives
    // 1034 and 31020.
    int segments;
    int capRings;
    int bodyRings;
};
// About 6,000 and 31,000 vertices over the skeleton's 30 bones.
constexpr Resolution Resolutions[] = {{12, 4, 10}, {24, 8, 28}};

// A closed capsule of the radius around the segment from a to b.
Skinning::PolygonSoup CapsuleSoup(const Vec3& a, const Vec3& b, double radius, const Resolution& r)
{
    // The points a and b must differ, because the axis is divided by its length.
    Vec3 axis = b.Subtract(a);
    const double length = axis.Length();
    axis = axis.Scale(1.0 / length);
    // The helper direction must not be nearly parallel to the axis, or the cross product shrinks
    // towards zero; a bone close to vertical therefore uses x instead of y.
    Vec3 u = std::abs(axis.y) < 0.9 ? axis.Cross(Vec3(0, 1, 0)) : axis.Cross(Vec3(1, 0, 0));
    u.Normalize();
    // With u and v perpendicular to the axis and u × v pointing along it, a growing angle runs
    // counter-clockwise seen from beyond b. The winding of the faces below relies on this.
    const Vec3 v = axis.Cross(u);
    Skinning::PolygonSoup soup;
    // Rings from the pole at a to the pole at b: (offset along the axis, ring radius).
    std::vector<std::pair<double, double>> rings;
    // Starts at 1 because k = 0 would be the pole, which is a single point and is added
    // separately. With radius 0.1 and 4 cap rings, k = 1 is 22.5 degrees: offset -0.092, ring
    // radius 0.038.
    for (int k = 1; k < r.capRings; ++k) {
        const double phi = std::numbers::pi / 2 * k / r.capRings;
        rings.emplace_back(-radius * std::cos(phi), radius * std::sin(phi));
    }
    // Both ends are included, so this loop also supplies the full-radius rings where the caps meet
    // the body; the cap loops stop short of them to avoid duplicate rings.
    for (int k = 0; k <= r.bodyRings; ++k)
        rings.emplace_back(length * k / r.bodyRings, radius);
    // Runs downwards so that the rings keep moving along the axis towards the pole at b; the faces
    // join neighbouring entries of the list.
    for (int k = r.capRings - 1; k >= 1; --k) {
        const double phi = std::numbers::pi / 2 * k / r.capRings;
        rings.emplace_back(length + radius * std::cos(phi), radius * std::sin(phi));
    }
    // The pole at a takes index 0, the ring points follow ring by ring, and the pole at b comes
    // last. The index function below depends on this order.
    soup.points.push_back(a.Subtract(axis.Scale(radius)));
    for (const auto& [along, ringRadius] : rings) {
        for (int s = 0; s < r.segments; ++s) {
            const double angle = 2.0 * std::numbers::pi * s / r.segments;
            soup.points.push_back(a.Add(axis.Scale(along)).Add(u.Scale(ringRadius * std::cos(angle))).Add(v.Scale(ringRadius * std::sin(angle))));
        }
    }
    soup.points.push_back(b.Add(axis.Scale(radius)));
    const std::size_t top = soup.points.size() - 1;
    // The modulo closes each ring: with 12 segments, at(2, 12) is 1 + 24 + 0 = 25, the same point
    // as at(2, 0), so no seam of doubled points appears.
    auto at = [&r](std::size_t ring, int s) { return 1 + ring * r.segments + static_cast<std::size_t>(s % r.segments); };
    // All three groups of faces wind so that their normals point outwards. Each shared edge is
    // then run in opposite directions by its two faces, which makes the surface closed and
    // consistently oriented.
    for (int s = 0; s < r.segments; ++s)
        soup.polygons.push_back({0, at(0, s + 1), at(0, s)});
    for (std::size_t ring = 0; ring + 1 < rings.size(); ++ring)
        for (int s = 0; s < r.segments; ++s)
            soup.polygons.push_back({at(ring, s), at(ring, s + 1), at(ring + 1, s + 1), at(ring + 1, s)});
    for (int s = 0; s < r.segments; ++s)
        soup.polygons.push_back({top, at(rings.size() - 1, s), at(rings.size() - 1, s + 1)});
    return soup;
}

// The process's peak resident size in kB; ResetPeak makes the current size the peak.
long PeakResidentKb()
{
    // Reads the Linux status file word by word until the peak entry. Where the file or the entry
    // is absent the result is 0, so growth figures computed from it are 0 as well.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value)
            return value;
    }
    return 0;
}
void ResetPeak()
{
    // The temporary stream is flushed and closed at the end of this statement, so the reset has
    // been written before the caller reads its baseline.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The joints and meshes are held as graph UUIDs in the order they were built, so joints.front() is
// the joint attached to the rig, the one the gather starts from.
struct Character {
    std::vector<std::string> joints;
    std::vector<std::string> meshes;
    int vertices = 0;
};

// A new scene with the skeleton below a transform and a capsule mesh around every bone.
Character MakeCharacter(const Resolution& resolution)
{
    SG::SceneGraph::NewScene();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    Testing::JointTree tree = Testing::BuildBranchingSkeleton(31);
    auto rig = std::make_shared<Base::Transform>("Rig", ToInt(NodeType::Transform));
    Testing::Attach(tree.joints.front(), rig);
    // The capsules are placed from world positions, so these must be up to date once the rig has
    // become the parent.
    tree.skel->UpdateWorldTransforms();
    std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
    objects.insert(rig);
    std::vector<std::shared_ptr<SceneObj::Mesh>> meshes;
    Character character;
    for (const auto& joint : tree.joints) {
        // The first joint hangs below the rig, which is a Transform and not a Joint, so the cast
        // gives null and no capsule is made. That is how 31 joints yield 30 bones.
        const auto parent = std::dynamic_pointer_cast<Skeleton::Joint>(joint->GetParent());
        if (!parent)
            continue;
        const Skinning::PolygonSoup soup = CapsuleSoup(parent->GetWorldTransform().GetTranslation(),
                                                       joint->GetWorldTransform().GetTranslation(), 0.1, resolution);
        auto mesh = Testing::MeshFromSoup("Capsule_" + joint->GetName(), soup);
        character.vertices += static_cast<int>(soup.points.size());
        meshes.push_back(mesh);
        objects.insert(mesh);
    }
    double progress = 0.0;
    std::string text;
    std::scoped_lock lock(GlobalSceneMutex);
    graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), objects, &progress, &text);
    // The UUIDs can only be looked up after the import has created the graph nodes.
    for (const auto& joint : tree.joints)
        character.joints.push_back(graph.GetSGNodeUUIDForBaseNode(joint));
    for (const auto& mesh : meshes)
        character.meshes.push_back(graph.GetSGNodeUUIDForBaseNode(mesh));
    return character;
}

// Everything up to the factor, built once per resolution: the scene, its gathered record, the
// merged mesh, the graph and the heat system.
struct Stages {
    // The later members are built from the earlier ones, so StagesFor fills them in order of
    // declaration. The result member is filled together with the system and is needed again for
    // the right-hand sides.
    Character character;
    Skinning::GatheredProblem gathered;
    std::unique_ptr<Skinning::SkinMesh> mesh;
    std::unique_ptr<Skinning::BoneGraph> graph;
    Skinning::BoneHeatResult result;
    Skinning::BoneHeatSystem system;
};

// One scene exists at a time (a new scene deletes the last one's nodes): a benchmark of the other
// resolution builds its stages again.
Stages& StagesFor(int index)
{
    // The cache also spares a rebuild when the library calls the same benchmark several times to
    // settle its iteration count. A reference returned earlier dangles once another index is
    // requested, because the old Stages is destroyed.
    static int built = -1;
    static std::unique_ptr<Stages> stages;
    if (built != index) {
        built = index;
        // The binding logs a line per mesh and the mesh build its counts: keep the tables readable.
        spdlog::set_level(spdlog::level::critical);
        SilenceStdout quiet;
        stages = std::make_unique<Stages>();
        stages->character = MakeCharacter(Resolutions[index]);
        {
            // Only the gather reads the scene graph, so the lock ends here and the mesh, the bone
            // graph and the system are built from the gathered copy without it.
            std::scoped_lock lock(GlobalSceneMutex);
            stages->gathered = *Skinning::GatherSkinningProblemLocked({stages->character.joints.front()}, stages->character.meshes);
        }
        stages->mesh = std::make_unique<Skinning::SkinMesh>(stages->gathered.problem.soup);
        stages->graph = std::make_unique<Skinning::BoneGraph>(stages->gathered.problem.joints);
        // Besides returning the system, this call fills the visibility and distance tables in the
        // result, which RightHandSides reads.
        stages->system = Skinning::BuildBoneHeatSystem(stages->result, *stages->mesh, *stages->graph, stages->graph->Positions(), 1.0);
    }
    return *stages;
}

void Describe(benchmark::State& state, const Stages& stages)
{
    state.counters["vertices"] = static_cast<double>(stages.mesh->Vertices.size());
    state.counters["bones"] = stages.graph->BoneCount();
    state.counters["meshes"] = static_cast<double>(stages.character.meshes.size());
}

// The heat system as Eigen's symmetric matrix (lower triangle stored).
Eigen::SparseMatrix<double> EigenMatrix(const Skinning::SparseRows& rows)
{
    std::vector<Eigen::Triplet<double>> entries;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const auto& [j, value] : rows[i])
            entries.emplace_back(static_cast<int>(i), j, value);
    // The matrix is square with one row per entry of the row list, so rows without entries still
    // count towards its size.
    Eigen::SparseMatrix<double> matrix(static_cast<int>(rows.size()), static_cast<int>(rows.size()));
    matrix.setFromTriplets(entries.begin(), entries.end());
    return matrix;
}

// The right-hand sides of the bones, as the solve builds them.
std::vector<std::vector<double>> RightHandSides(const Stages& stages)
{
    const std::size_t n = stages.system.heatTerm.size();
    std::vector<std::vector<double>> sides;
    for (int b = 0; b < stages.graph->BoneCount(); ++b) {
        // One vector per bone, zero wherever the bone is not a nearest visible one for the vertex.
        std::vector<double>& side = sides.emplace_back(n, 0.0);
        // The small factor lets bones tied for nearest all count despite rounding: with a nearest
        // distance of 0.1, anything up to 0.100001 passes. A vertex with two such visible bones
        // puts its full heat term into both sides.
        for (std::size_t i = 0; i < n; ++i)
            if (stages.result.boneVisibility[i][static_cast<std::size_t>(b)]
                && stages.result.boneDistances[i][static_cast<std::size_t>(b)] <= 1.00001 * stages.system.nearestDistance[i])
                side[i] = stages.system.heatTerm[i];
    }
    return sides;
}

void BM_Gather(benchmark::State& state)
{
    // Any rebuild of the stages happens here, before the timed loop; the same holds for the
    // benchmarks below.
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    SilenceStdout quiet;
    for (auto _ : state) {
        std::scoped_lock lock(GlobalSceneMutex);
        auto gathered = Skinning::GatherSkinningProblemLocked({stages.character.joints.front()}, stages.character.meshes);
        benchmark::DoNotOptimize(gathered);
    }
    Describe(state, stages);
}

void BM_CGALMesh(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Built anew from the same soup in each pass; the cached mesh is left as it is for the
        // other stages.
        Skinning::SkinMesh mesh(stages.gathered.problem.soup);
        benchmark::DoNotOptimize(mesh.HalfEdges.data());
    }
    Describe(state, stages);
}

void BM_DistancesAndSystem(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh result in each pass, so no tables from an earlier pass are reused and the cached
        // ones stay untouched.
        Skinning::BoneHeatResult result;
        auto system = Skinning::BuildBoneHeatSystem(result, *stages.mesh, *stages.graph, stages.graph->Positions(), 1.0);
        benchmark::DoNotOptimize(system.rows.data());
    }
    Describe(state, stages);
}

void BM_Ordering(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    // Works on the pattern of the cached rows and yields only the permutation; no factor is
    // computed here.
    for (auto _ : state)
        benchmark::DoNotOptimize(Skinning::ComputeMinDegreePermutation(stages.system.rows));
    Describe(state, stages);
}

void BM_EigenAMDOrdering(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    const Eigen::SparseMatrix<double> lower = EigenMatrix(stages.system.rows);
    // Mirrors the lower triangle into a full matrix before the loop, so that this expansion is not
    // charged to the ordering.
    const Eigen::SparseMatrix<double> full = lower.selfadjointView<Eigen::Lower>();
    for (auto _ : state) {
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
        Eigen::AMDOrdering<int>()(full, perm);
        benchmark::DoNotOptimize(perm.indices().data());
    }
    Describe(state, stages);
}

void BM_Factor(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    SilenceStdout quiet;
    std::size_t nonZeros = 0;
    std::size_t bytes = 0;
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // FactorSparseLLT is handed its rows by move, so each pass needs its own copy. The copy is
        // made before the peak is reset, so it belongs to the baseline and not to the reported
        // growth.
        Skinning::SparseRows rows = stages.system.rows;
        ResetPeak();
        const long before = PeakResidentKb();
        state.ResumeTiming();
        const auto factor = Skinning::FactorSparseLLT(std::move(rows));
        state.PauseTiming();
        // The largest growth of any pass is kept, since later passes may reuse memory the process
        // already holds and show less.
        growth = std::max(growth, PeakResidentKb() - before);
        const auto& ours = dynamic_cast<const Skinning::MyLLTMatrix&>(*factor);
        // The diagonal is stored apart from the other entries. Adding it makes the count
        // comparable with Eigen's, whose L includes the diagonal.
        nonZeros = ours.NonZeros() + ours.Diagonal.size();
        bytes = ours.Bytes();
        // Timing resumes before the factor leaves scope, so freeing it is part of the measured
        // time; the Eigen benchmark below does the same.
        state.ResumeTiming();
    }
    Describe(state, stages);
    state.counters["nnz_L"] = static_cast<double>(nonZeros);
    state.counters["factor_MB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["peak_growth_MB"] = static_cast<double>(growth) / 1024.0;
}

void BM_EigenSimplicialLLT(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    const Eigen::SparseMatrix<double> lower = EigenMatrix(stages.system.rows);
    std::size_t nonZeros = 0;
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const long before = PeakResidentKb();
        state.ResumeTiming();
        // This constructor runs Eigen's default AMD ordering, the symbolic analysis and the
        // numeric factorisation in one go, so the time covers all three.
        Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower> llt(lower);
        state.PauseTiming();
        growth = std::max(growth, PeakResidentKb() - before);
        // matrixL returns a triangular view, so the entry count is read from the sparse matrix
        // beneath it.
        nonZeros = static_cast<std::size_t>(llt.matrixL().nestedExpression().nonZeros());
        if (llt.info() != Eigen::Success)
            state.SkipWithError("Eigen refused the matrix");
        state.ResumeTiming();
    }
    Describe(state, stages);
    state.counters["nnz_L"] = static_cast<double>(nonZeros);
    state.counters["peak_growth_MB"] = static_cast<double>(growth) / 1024.0;
}

void BM_Solves(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    SilenceStdout quiet;
    // Factored once, outside the loop; one pass is then one solve for each bone, not a single
    // solve.
    const auto factor = Skinning::FactorSparseLLT(stages.system.rows);
    const auto sides = RightHandSides(stages);
    for (auto _ : state) {
        // Taken by value on purpose: Solve works on the vector it is given, and the next pass
        // needs the original side. The copy is therefore inside the timing.
        for (std::vector<double> side : sides) {
            factor->Solve(side);
            benchmark::DoNotOptimize(side.data());
        }
    }
    Describe(state, stages);
}

void BM_EigenSolves(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    const Eigen::SparseMatrix<double> lower = EigenMatrix(stages.system.rows);
    const Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower> llt(lower);
    const auto sides = RightHandSides(stages);
    for (auto _ : state) {
        for (const std::vector<double>& side : sides) {
            // Map views the existing side without copying it. Naming the type VectorXd forces the
            // solve to run; with auto, x would only be an unevaluated Eigen expression.
            Eigen::VectorXd x = llt.solve(Eigen::Map<const Eigen::VectorXd>(side.data(), static_cast<Eigen::Index>(side.size())));
            benchmark::DoNotOptimize(x.data());
        }
    }
    Describe(state, stages);
}

void BM_Binding(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    SilenceStdout quiet;
    std::vector<Skinning::JointWeightList> weights;
    std::vector<Skinning::JointWeightList> companions;
    std::vector<Vec3> positions;
    // The weights are computed once, before the loop, so that the timing below covers only the
    // binding. The matcher is built from the positions this call delivers, so it has to come after
    // it.
    Skinning::ComputeBoneHeatWeights(stages.gathered.problem, 1.0, weights, companions, positions);
    const Skinning::PointMatcher matcher(positions);
    SG::SGSkinning* node = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        // The pointer belongs to the current scene and is usable only until StagesFor builds
        // another one.
        node = dynamic_cast<SG::SGSkinning*>(graph.GetSGNode(graph.GetDefaultSkinning()));
    }
    const auto& inputs = stages.gathered.problem.meshes;
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    for (auto _ : state) {
        // One task index per gathered mesh. All tasks share the same weights, companions,
        // positions and matcher.
        pool.RunInBatches(static_cast<int>(inputs.size()), [&](int k) {
            return node->BindMesh(inputs[static_cast<std::size_t>(k)], weights, companions, positions, matcher);
        });
    }
    Describe(state, stages);
}

// The whole automatic-weights run through the node, as the command's job pulls it.
void BM_WholeRun(benchmark::State& state)
{
    Stages& stages = StagesFor(static_cast<int>(state.range(0)));
    SilenceStdout quiet;
    SG::SGBaseNode* node = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        node = graph.GetSGNode(graph.GetDefaultSkinning());
    }
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            // The inputs are written again before each pull, outside the timing and under the
            // mutex. The lock's scope closes before the node is evaluated.
            node->SetValueOf("Meshes", stages.character.meshes);
            node->SetValueOf("Joints", std::vector<std::string>{stages.character.joints.front()});
        }
        // The baseline is taken after the inputs are set, so the reported growth belongs to the
        // evaluation itself.
        ResetPeak();
        const long before = PeakResidentKb();
        state.ResumeTiming();
        (void)node->ValueOf<bool>("ForceUpdate");
        // Reading the peak file is kept out of the timing. The pulled value is discarded, because
        // only the work done to produce it matters here.
        state.PauseTiming();
        growth = std::max(growth, PeakResidentKb() - before);
        state.ResumeTiming();
    }
    Describe(state, stages);
    state.counters["peak_growth_MB"] = static_cast<double>(growth) / 1024.0;
}

// The arguments are indices into Resolutions, so a new resolution needs another Arg here. Since 0
// and 1 alternate from one benchmark to the next, the stages are rebuilt at each change.
#define SKINNING_SIZES Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Gather)->SKINNING_SIZES;
BENCHMARK(BM_CGALMesh)->SKINNING_SIZES;
BENCHMARK(BM_DistancesAndSystem)->SKINNING_SIZES;
BENCHMARK(BM_Ordering)->SKINNING_SIZES;
BENCHMARK(BM_EigenAMDOrdering)->SKINNING_SIZES;
BENCHMARK(BM_Factor)->SKINNING_SIZES;
BENCHMARK(BM_EigenSimplicialLLT)->SKINNING_SIZES;
BENCHMARK(BM_Solves)->SKINNING_SIZES;
BENCHMARK(BM_EigenSolves)->SKINNING_SIZES;
BENCHMARK(BM_Binding)->SKINNING_SIZES;
// A fixed count of two passes replaces the library's automatic choice.
BENCHMARK(BM_WholeRun)->SKINNING_SIZES->Iterations(2);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
