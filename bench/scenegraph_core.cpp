// Scene-graph kernel: building and pulling a chain of transform-like nodes, reading values out, and the
// UUIDs of new attributes.
#include "core/math/Mat4x4.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "scenegraph/attributes/RandomUuid.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <vector>

namespace {
using namespace TAVO;
using namespace TAVO::SG;

// World = translation(TransX) × parent world, as a transform node computes it.
class ChainNode : public SGBaseNode {
public:
    ChainNode()
        : SGBaseNode(nullptr)
    {
        AddStringAttribute("Parent", Input, FromInputs, true, "");
        AddDoubleAttribute("TransX", Input, FromInputs, true, 0.0);
        AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
        AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, Math::Mat4x4());
    }
    int GetType() override { return 2; }
    void ReadInputs() override
    {
        ++Updates;
        GetAttributeAs<std::string>("Parent")->GetValue();
        Local = Math::Mat4x4();
        Local.m[12] = GetAttributeAs<double>("TransX")->GetValue();
        Parent = GetAttributeAs<Math::Mat4x4>("ParentWorldTransform")->GetValue();
    }
    void Compute() override { World = Local.Multiply(Parent); }
    void WriteOutputs() override { GetAttributeAs<Math::Mat4x4>("WorldTransform")->SetValue(World); }

    long Updates = 0;
    Math::Mat4x4 Local, Parent, World;
};

// Adds a chain of `length` nodes to the scene, each wired to the one before.
std::vector<ChainNode*> AppendChain(SceneGraph* graph, int length)
{
    std::vector<ChainNode*> chain;
    for (int i = 0; i < length; ++i) {
        auto* node = new ChainNode();
        graph->AddNode(node);
        if (!chain.empty()) {
            graph->ConnectByName(chain.back()->GetUUID(), "Self", node->GetUUID(), "Parent", false);
            graph->ConnectByName(chain.back()->GetUUID(), "WorldTransform", node->GetUUID(), "ParentWorldTransform",
                                 false);
        }
        chain.push_back(node);
    }
    return chain;
}

std::vector<ChainNode*> BuildChain(SceneGraph* graph, int length)
{
    graph->ClearScene();
    graph->CreateRootNode();
    return AppendChain(graph, length);
}

void ReadAll(const std::vector<ChainNode*>& chain)
{
    for (ChainNode* node : chain)
        benchmark::DoNotOptimize(node->GetAttributeAs<Math::Mat4x4>("WorldTransform")->GetValue());
}

// Change the root's translation, then read every node's world matrix from root to leaf.
void ChainOf100ChangeRootReadAll(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto chain = BuildChain(graph, 100);
    ReadAll(chain);
    ReadAll(chain);
    long updatesBefore = 0;
    for (ChainNode* node : chain)
        updatesBefore += node->Updates;
    double x = 0.0;
    for (auto _ : state) {
        chain.front()->GetAttributeAs<double>("TransX")->SetValue(x += 1.0);
        ReadAll(chain);
    }
    long updates = -updatesBefore;
    for (ChainNode* node : chain)
        updates += node->Updates;
    state.counters["updates_per_cycle"] = static_cast<double>(updates) / static_cast<double>(state.iterations());
    graph->ClearScene();
    graph->CreateRootNode();
}
BENCHMARK(ChainOf100ChangeRootReadAll)->Unit(benchmark::kMicrosecond);

// Reading a clean chain: one locked copy per node, no evaluation.
void ChainOf100ReadClean(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const auto chain = BuildChain(graph, 100);
    ReadAll(chain);
    ReadAll(chain);
    for (auto _ : state)
        ReadAll(chain);
    graph->ClearScene();
    graph->CreateRootNode();
}
BENCHMARK(ChainOf100ReadClean)->Unit(benchmark::kMicrosecond);
// Making, registering and wiring the chain itself (seven attributes and two connections a node):
// what building a scene, an import's above all, pays per node, attribute and connection.
void ChainOf100Build(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    spdlog::set_level(spdlog::level::off); // the clearing's log line
    for (auto _ : state) {
        state.PauseTiming();
        graph->ClearScene();
        graph->CreateRootNode();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AppendChain(graph, 100));
    }
    graph->ClearScene();
    graph->CreateRootNode();
    spdlog::set_level(spdlog::level::info);
}
BENCHMARK(ChainOf100Build)->Unit(benchmark::kMicrosecond);

// A full copy of a 100k-vertex list, as every read of a mesh's vertices makes.
void VertexInfo100kGetValue(benchmark::State& state)
{
    SGAttribute<SceneObj::VertexInfo> vertices("Vertices", Output, NeverDirty, nullptr, true,
                                               SceneObj::VertexInfo(100000));
    vertices.GetValue();
    for (auto _ : state)
        benchmark::DoNotOptimize(vertices.GetValue());
    state.SetBytesProcessed(state.iterations() * 100000 * static_cast<int64_t>(sizeof(SceneObj::VertexRecord)));
}
BENCHMARK(VertexInfo100kGetValue)->Unit(benchmark::kMicrosecond);

// Reading an unchanged 100k-vertex list as a snapshot: a shared pointer under the value lock, no copy.
void VertexInfo100kGetSnapshot(benchmark::State& state)
{
    SGAttribute<SceneObj::VertexInfo> vertices("Vertices", Output, NeverDirty, nullptr, true,
                                               SceneObj::VertexInfo(100000));
    vertices.GetValue();
    for (auto _ : state)
        benchmark::DoNotOptimize(vertices.GetSnapshot());
}
BENCHMARK(VertexInfo100kGetSnapshot)->Unit(benchmark::kMicrosecond);

// The UUID time of a new attribute, the generator beside Qt's (one read of the system's random source
// each) and the text every registration makes of it.
void RandomUuid(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NewRandomUuid());
}
BENCHMARK(RandomUuid);

void QtCreateUuid(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QUuid::createUuid());
}
BENCHMARK(QtCreateUuid);

void UuidText(benchmark::State& state)
{
    const QUuid uuid = NewRandomUuid();
    for (auto _ : state)
        benchmark::DoNotOptimize(QUuidToString(uuid));
}
BENCHMARK(UuidText);

// A whole attribute, UUID included.
void CreateDoubleAttribute(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CreateAttribute<double>("TransX", Input, FromInputs, nullptr, true, 0.0));
}
BENCHMARK(CreateDoubleAttribute);

// Writing an unchanged 100k-vertex list: one comparison, nothing stored.
void VertexInfo100kSetUnchanged(benchmark::State& state)
{
    const SceneObj::VertexInfo value(100000);
    SGAttribute<SceneObj::VertexInfo> vertices("Vertices", Output, NeverDirty, nullptr, true, value);
    for (auto _ : state)
        benchmark::DoNotOptimize(vertices.SetValue(value));
}
BENCHMARK(VertexInfo100kSetUnchanged)->Unit(benchmark::kMicrosecond);
} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
