// Undo history: StashAllAttribVal on the task pool against one thread per task, the size of one store
// point after a weight edit of a 100k-vertex mesh, and undo and redo latency for that store point.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <thread>
#include <vector>

namespace {
using namespace TAVO;
using namespace TAVO::SG;

// Eight undoable double inputs besides the three common attributes.
class WideNode : public SGBaseNode {
public:
    WideNode()
        : SGBaseNode(nullptr)
    {
        // Together with the three common attributes this makes 11 attributes per node, the step
        // FillWithAttributes counts in.
        for (int i = 0; i < 8; ++i)
            AddDoubleAttribute("In" + std::to_string(i), Input, FromInputs, true, 0.0);
    }
    int GetType() override { return 1; }
    void Compute() override {}
    void ReadInputs() override {}
    void WriteOutputs() override {}
};

// Resets the shared SceneGraph instance, so node pointers from an earlier benchmark must not be
// used after this call. The mutex is released on return, and callers lock again for their own
// work.
SceneGraph* FreshScene()
{
    spdlog::set_level(spdlog::level::warn);
    SceneGraph* graph = SceneGraph::GetInstance();
    std::lock_guard lock(GlobalSceneMutex);
    graph->ClearScene();
    graph->CreateRootNode();
    const std::string settings = graph->CreateNode(ToInt(NodeType::AllSettingsNode), "Settings", true);
    // StorePointHead lives on this node, so it is kept out of the undoable set; the per-attribute
    // step below skips owners that are not undoable.
    graph->GetSGNode(settings)->SetIsUndoable(false);
    graph->SetDefaultAllSettingsNode(settings);
    return graph;
}

// Adds whole nodes until the count is reached, so the total rounds up: 10000 gives 910 nodes and
// 10010 attributes, while the counters report the requested 10000.
void FillWithAttributes(SceneGraph* graph, long count)
{
    for (long made = 0; made < count; made += 11) {
        auto* node = new WideNode();
        graph->AddNode(node);
        for (int i = 0; i < 8; ++i)
            node->GetAttributeAs<double>("In" + std::to_string(i))->SetValue(1.0 + i); // something to commit
    }
}

void BM_StashAllAttribVal_Pool(benchmark::State& state)
{
    SceneGraph* graph = FreshScene();
    FillWithAttributes(graph, state.range(0));
    // Held across the whole loop, so locking is not part of the timing. The values were written
    // once before it, so passes after the first meet no new edits.
    std::lock_guard lock(GlobalSceneMutex);
    for (auto _ : state)
        graph->StashAllAttribVal();
    state.counters["attributes"] = static_cast<double>(state.range(0));
}

// The same per-attribute step, with a new thread per task in batches of HardwareThreadCount.
void BM_StashAllAttribVal_ThreadPerTask(benchmark::State& state)
{
    SceneGraph* graph = FreshScene();
    FillWithAttributes(graph, state.range(0));
    std::lock_guard lock(GlobalSceneMutex);
    std::vector<std::shared_ptr<SGBaseAttribute>> attributes;
    for (auto _ : state) {
        // The list is gathered again in each timed pass. Its shared pointers, copied into the
        // lambdas, keep every attribute alive while its thread runs.
        attributes.clear();
        for (const auto& [uuid, node] : graph->GetSGNodeMap())
            for (const auto& [name, attribute] : node->GetAttributes())
                attributes.push_back(attribute);
        // At least 1, because a step of zero would never advance the loop below. With 10
        // attributes and a batch of 4 the batches hold 4, 4 and 2.
        const std::size_t batch = static_cast<std::size_t>(std::max(1, HardwareThreadCount));
        for (std::size_t first = 0; first < attributes.size(); first += batch) {
            std::vector<std::thread> threads;
            for (std::size_t i = first; i < std::min(attributes.size(), first + batch); ++i) {
                // The worker must not lock GlobalSceneMutex: the benchmark thread holds it while
                // waiting in join.
                threads.emplace_back([graph, attribute = attributes[i]] {
                    const SGBaseNode* owner = graph->GetSGNode(attribute->GetAttachedNodeUUID());
                    if (owner && attribute->GetDirection() == Input && owner->IsUndoable() && attribute->IsUndoable())
                        attribute->Commit(false);
                });
            }
            // Every thread has to be joined before the vector goes out of scope, since destroying
            // a joinable std::thread terminates the process.
            for (auto& thread : threads)
                thread.join();
        }
    }
    state.counters["attributes"] = static_cast<double>(state.range(0));
}

// A mesh of 100k vertices, two weights each, after one edit of every weight and a store point.
struct WeightedMesh {
    SceneGraph* Graph = nullptr;
    std::string Mesh;
    std::size_t StorePointBytes = 0;
};

WeightedMesh BuildWeightedMesh()
{
    WeightedMesh scene;
    scene.Graph = FreshScene();
    // Taken only now because FreshScene locks the same mutex itself.
    std::lock_guard lock(GlobalSceneMutex);
    scene.Mesh = scene.Graph->CreateNode(ToInt(NodeType::Mesh), "Body", true);
    auto* weights = scene.Graph->GetSGNode(scene.Mesh)->GetAttributeAs<SceneObj::WeightInfo>("WeightInfos");
    SceneObj::WeightInfo values(200000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = {static_cast<int32_t>(i % 40), 0.5f};
    weights->SetValue(values);
    // The history starts after the 0.5 weights are in place, so the change to 0.25 is what the
    // store point below has to record.
    scene.Graph->InitStorePoints();
    for (auto& record : values)
        record.weight = 0.25f;
    weights->SetValue(values);
    scene.Graph->CreateStorePoint();
    // The settings node holds the UUID of the newest store point's node, and that node's DosCereal
    // attribute holds the records to measure.
    const std::string head = scene.Graph->GetSGNode(scene.Graph->GetDefaultAllSettingsNode())
                                 ->GetAttributeAs<std::string>("StorePointHead")
                                 ->GetValueNoUpdate();
    // Counts only payload and UUID characters; the records' other fields and container overhead
    // are left out.
    for (const UndoRedoOp& record :
         scene.Graph->GetSGNode(head)->GetAttributeAs<std::vector<UndoRedoOp>>("DosCereal")->GetValueNoUpdate())
        scene.StorePointBytes += record.payload.size() + record.uuid.size();
    return scene;
}

void BM_StorePointOfMeshWeightEdit(benchmark::State& state)
{
    WeightedMesh scene = BuildWeightedMesh();
    auto* weights = scene.Graph->GetSGNode(scene.Mesh)->GetAttributeAs<SceneObj::WeightInfo>("WeightInfos");
    std::lock_guard lock(GlobalSceneMutex);
    float value = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        SceneObj::WeightInfo values = weights->GetValueNoUpdate();
        // A new weight in each pass gives every store point a real change. Copying and setting the
        // list stay outside the timing, which covers CreateStorePoint alone.
        value += 0.001f;
        for (auto& record : values)
            record.weight = value;
        weights->SetValue(values);
        state.ResumeTiming();
        scene.Graph->CreateStorePoint();
    }
    state.counters["store_point_bytes"] = static_cast<double>(scene.StorePointBytes);
}

void BM_UndoRedoMeshWeightEdit(benchmark::State& state)
{
    WeightedMesh scene = BuildWeightedMesh();
    for (auto _ : state) {
        // Redo brings back what Undo took away, so each pass starts from the same state, and the
        // reported time is for the pair. If Undo is refused, Redo is not tried.
        if (!scene.Graph->Undo() || !scene.Graph->Redo())
            state.SkipWithError("undo or redo refused");
    }
    state.counters["store_point_bytes"] = static_cast<double>(scene.StorePointBytes);
}
} // namespace

BENCHMARK(BM_StashAllAttribVal_Pool)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StashAllAttribVal_ThreadPerTask)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorePointOfMeshWeightEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoMeshWeightEdit)->Unit(benchmark::kMillisecond);
POSEWRIGHT_BENCHMARK_MAIN();
