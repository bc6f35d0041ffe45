// Spatial scene graph: importing a skinned character into the graph (with the time the scene mutex
// is held), and one evaluation of every world matrix after the root transform moved, beside one
// affine matrix product per joint.
#include "core/Globals.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"

namespace {
using namespace TAVO;
using namespace TAVO::SG;

constexpr int JointCount = 150;
constexpr int VertexCount = 100000;

// A plain node stands in for the loader's scene node (the scene node class joins with the animation nodes).
std::string MakeSceneNode(SceneGraph& graph)
{
    return graph.CreateNode(1, "Scene", true);
}

void BM_ImportCharacter(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    double holdSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::lock_guard lock(GlobalSceneMutex);
            graph->ClearScene();
            graph->CreateRootNode();
        }
        const Testing::CharacterScene character = Testing::BuildCharacter(JointCount, VertexCount, 2);
        const auto objects = character.Objects();
        const std::string scene = MakeSceneNode(*graph);
        double progress = 0.0;
        std::string text;
        SilenceStdout silence;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(GlobalSceneMutex);
            graph->AddSGNodesFromBaseNodes(scene, objects, &progress, &text);
        }
        holdSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["mutex_hold_ms"] =
        benchmark::Counter(holdSeconds * 1e3 / static_cast<double>(state.iterations()));
    {
        std::lock_guard lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
    }
}
BENCHMARK(BM_ImportCharacter)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference of the import: one copy of the character's mesh lists into fresh memory.
void BM_CopyCharacterMeshLists(benchmark::State& state)
{
    const Testing::CharacterScene character = Testing::BuildCharacter(JointCount, VertexCount, 2);
    SceneObj::Mesh& mesh = *character.mesh;
    for (auto _ : state) {
        SceneObj::VertexInfo vertices = mesh.GetVertexInfos();
        SceneObj::PrimitiveInfo primitives = mesh.GetPrimitiveInfos();
        SceneObj::WeightInfo weights = mesh.GetWeightInfos();
        SceneObj::WeightInfo extras = mesh.GetExtraInfos();
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(primitives.data());
        benchmark::DoNotOptimize(weights.data());
        benchmark::DoNotOptimize(extras.data());
    }
}
BENCHMARK(BM_CopyCharacterMeshLists)->Unit(benchmark::kMillisecond);

// After a move of the character's transform, every joint's world matrix is read once, root first.
// Argument: the number of joints. Paired with BM_ChainedAffineProducts of the same size.
void BM_WorldTransformsAfterRootMove(benchmark::State& state)
{
    const int jointCount = static_cast<int>(state.range(0));
    SceneGraph* graph = SceneGraph::GetInstance();
    {
        std::lock_guard lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
    }
    const Testing::CharacterScene character = Testing::BuildCharacter(jointCount, 300, 1);
    {
        SilenceStdout silence;
        double progress = 0.0;
        std::string text;
        std::lock_guard lock(GlobalSceneMutex);
        graph->AddSGNodesFromBaseNodes(MakeSceneNode(*graph), character.Objects(), &progress, &text);
    }
    SGBaseNode* transform = graph->GetSGNodeForBaseNode(character.transform);
    auto* transX = transform->GetAttributeAs<double>("TransX");
    // The moved transform first, then the joints in creation order (every parent before its children).
    std::vector<SGAttribute<Math::Mat4x4>*> worlds{transform->GetAttributeAs<Math::Mat4x4>("WorldTransform")};
    for (const auto& joint : character.skeleton.joints)
        worlds.push_back(graph->GetSGNodeForBaseNode(joint)->GetAttributeAs<Math::Mat4x4>("WorldTransform"));

    double x = 0.0;
    double checksum = 0.0;
    for (auto _ : state) {
        std::lock_guard lock(GlobalSceneMutex);
        transX->SetValue(x += 0.001);
        for (auto* world : worlds)
            checksum += world->GetValue().m[12];
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["joints"] = static_cast<double>(worlds.size() - 1);
    state.counters["ns_per_joint"] = benchmark::Counter(static_cast<double>(worlds.size() - 1) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    {
        std::lock_guard lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
    }
}
BENCHMARK(BM_WorldTransformsAfterRootMove)->Arg(150)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The reference: one affine 4×4 product per joint of the same skeleton, world = local × parent world,
// parents first, with the matrix routine the joint node uses.
void BM_ChainedAffineProducts(benchmark::State& state)
{
    const Testing::CharacterScene character = Testing::BuildCharacter(static_cast<int>(state.range(0)), 0, 0);
    const auto& joints = character.skeleton.joints;
    std::vector<Math::Mat4x4> locals;
    std::vector<int> parents;
    for (const auto& joint : joints) {
        locals.push_back(joint->GetLocalTransform());
        const auto found = std::find(joints.begin(), joints.end(), joint->GetParent());
        parents.push_back(found == joints.end() ? -1 : static_cast<int>(found - joints.begin()));
    }
    Math::Mat4x4 top;
    std::vector<Math::Mat4x4> worlds(joints.size());
    for (auto _ : state) {
        top.m[12] += 0.001;
        for (std::size_t i = 0; i < joints.size(); ++i)
            worlds[i] = locals[i].Multiply(parents[i] < 0 ? top : worlds[static_cast<std::size_t>(parents[i])]);
        benchmark::DoNotOptimize(worlds.data());
        benchmark::ClobberMemory();
    }
    state.counters["joints"] = static_cast<double>(joints.size());
    state.counters["ns_per_joint"] = benchmark::Counter(static_cast<double>(joints.size()) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainedAffineProducts)->Arg(150)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
