// Connecting the inputs of new nodes to the few nodes that feed them all, as an import's curves are
// fed by the timeline and their layer: as one batch per node, beside the same connections made one
// after another (the reference).
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <array>
#include <memory>
#include <vector>

namespace {
using namespace TAVO;
using namespace TAVO::SG;

// A feeding node: a number and its own text ("Self") as outputs.
class FeedNode : public SGBaseNode {
public:
    FeedNode()
        : SGBaseNode(nullptr)
    {
        AddDoubleAttribute("Value", Output, FromInputs, true, 1.0);
    }
    int GetType() override { return 2; }
    void ReadInputs() override {}
    void Compute() override {}
    void WriteOutputs() override {}
};

// A new node fed by both: two numbers and two texts from one feeder, a number from the other.
class FedNode : public SGBaseNode {
public:
    FedNode()
        : SGBaseNode(nullptr)
    {
        AddDoubleAttribute("Frame", Input, FromInputs, true, 0.0);
        AddStringAttribute("Layer", Input, FromInputs, true, "");
        AddDoubleAttribute("Weight", Input, FromInputs, true, 0.0);
        AddDoubleAttribute("Index", Input, FromInputs, true, 0.0);
        AddStringAttribute("Parent", Input, FromInputs, true, "");
    }
    int GetType() override { return 2; }
    void ReadInputs() override {}
    void Compute() override {}
    void WriteOutputs() override {}
};

constexpr std::array<const char*, 5> Inputs = {"Frame", "Layer", "Weight", "Index", "Parent"};

struct Scene {
    std::array<std::shared_ptr<SGBaseAttribute>, 5> sources;
    std::vector<const SGBaseNode*> upstream;
    std::vector<std::array<std::shared_ptr<SGBaseAttribute>, 5>> inputs; // per new node
};

// A fresh scene with the two feeders and `count` new nodes, registered and not yet connected.
Scene MakeScene(SceneGraph& graph, int count)
{
    graph.ClearScene();
    graph.CreateRootNode();
    auto* timeline = new FeedNode();
    auto* layer = new FeedNode();
    graph.AddNode(timeline);
    graph.AddNode(layer);
    const auto registered = [&](const SGBaseNode& node, const char* name) {
        return graph.GetAttributeByUUID(node.GetAttribute(name)->GetUUIDString());
    };
    Scene scene;
    scene.sources = {{registered(*timeline, "Value"), registered(*layer, "Self"), registered(*layer, "Value"),
                      registered(*layer, "Value"), registered(*layer, "Self")}};
    scene.upstream = graph.UpstreamOf({timeline, layer});
    for (int i = 0; i < count; ++i) {
        auto* node = new FedNode();
        graph.AddNode(node);
        auto& inputs = scene.inputs.emplace_back();
        for (std::size_t k = 0; k < Inputs.size(); ++k)
            inputs[k] = registered(*node, Inputs[k]);
    }
    return scene;
}

template <class Connect>
void ConnectNewNodes(benchmark::State& state, Connect&& connect)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    spdlog::set_level(spdlog::level::off); // the clearing's log line
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene = MakeScene(*graph, count);
        state.ResumeTiming();
        for (auto& inputs : scene.inputs)
            connect(*graph, scene, inputs);
    }
    graph->ClearScene();
    graph->CreateRootNode();
    spdlog::set_level(spdlog::level::info);
    state.SetItemsProcessed(state.iterations() * count * static_cast<std::int64_t>(Inputs.size()));
}

void BM_ConnectNewNodeInputsOneByOne(benchmark::State& state)
{
    ConnectNewNodes(state, [](SceneGraph& graph, const Scene& scene, const auto& inputs) {
        for (std::size_t k = 0; k < Inputs.size(); ++k)
            benchmark::DoNotOptimize(graph.ConnectAttributes(scene.sources[k], inputs[k], false, &scene.upstream));
    });
}
BENCHMARK(BM_ConnectNewNodeInputsOneByOne)->Arg(270)->Unit(benchmark::kMicrosecond);

void BM_ConnectNewNodeInputsAsBatch(benchmark::State& state)
{
    ConnectNewNodes(state, [](SceneGraph& graph, const Scene& scene, const auto& inputs) {
        std::array<SceneGraph::ConnectionEnds, Inputs.size()> pairs;
        for (std::size_t k = 0; k < Inputs.size(); ++k)
            pairs[k] = {&scene.sources[k], &inputs[k]};
        benchmark::DoNotOptimize(graph.ConnectAttributeBatch(pairs.data(), pairs.size(), false, scene.upstream));
    });
}
BENCHMARK(BM_ConnectNewNodeInputsAsBatch)->Arg(270)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
