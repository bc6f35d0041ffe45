// The interface's description of the scene: one read of the selectedObjects property for a scene
// with many animation stacks and a large selection, which the interface repeats on every update.
#include "core/Globals.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

namespace {
using namespace TAVO::SG;

// The default scene plus stacks under its scene and evaluated, selected transforms.
void BuildScene(SceneGraph& graph, int stacks, int selected)
{
    SceneGraph::NewScene();
    const std::string scene = graph.GetDefaultScene();
    for (int i = 0; i < stacks; ++i)
        graph.CreateAnimStackWithBaseLayer("Take" + std::to_string(i), scene);
    for (int i = 0; i < selected; ++i) {
        SGBaseNode* node = graph.GetSGNode(graph.CreateNode(2, "Picked" + std::to_string(i), true));
        node->GetAttributeAs<bool>("SelectedIn")->SetValue(true);
        node->GetAttribute("ForceUpdate")->Update();
    }
}

void BM_GetGUIData(benchmark::State& state)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    BuildScene(graph, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = graph.GetGUIData();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    std::lock_guard lock(TAVO::GlobalSceneMutex);
    graph.ClearScene();
    graph.CreateRootNode();
}
BENCHMARK(BM_GetGUIData)->Args({50, 500})->Args({1, 0})->Unit(benchmark::kMillisecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
