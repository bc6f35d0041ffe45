// Spatial scene graph: importing a skinned character into the graph (with the time the scene mutex
// is held), and one evaluation of every world matrix after the root transform moved.
#include "core/Globals.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"

#include <benchmark/benchmark.h>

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

// After a move of the character's transform, every joint's world matrix is read once, root first.
void BM_WorldTransformsAfterRootMove(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    {
        std::lock_guard lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
    }
    const Testing::CharacterScene character = Testing::BuildCharacter(JointCount, 300, 1);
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
    {
        std::lock_guard lock(GlobalSceneMutex);
        graph->ClearScene();
        graph->CreateRootNode();
    }
}
BENCHMARK(BM_WorldTransformsAfterRootMove)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
