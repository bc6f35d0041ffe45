// The application shell's commands on a scene: a new scene where OpenCL is present (the IK handlers
// share one OpenCL set-up, so a new scene pays none; paired with one OpenCL set-up), and the scene
// tree's refill at 1k, 5k and 20k listed nodes, rows expanded, in a bushy and a deep shape (paired with
// filling a plain item model with as many items in the same shape, so a linear refill keeps the ratio
// flat).
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"
#include "bench/support/BenchMain.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "ik/opencl/CLLibrary.h"
#include "ik/opencl/OpenCLIK.h"
#include "scenegraph/core/SceneGraph.h"

#include <QGuiApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

using TAVO::Central::TAVOCentral;
using TAVO::SG::SceneGraph;

TAVOCentral& Controller()
{
    static QTemporaryDir folder;
    static std::unique_ptr<TAVOCentral> central = [] {
        TAVOCentral::SetConfigFilePath(folder.filePath("PosewrightConfig.txt"));
        return std::make_unique<TAVOCentral>();
    }();
    return *central;
}

// The commands print their diagnostics on standard output; a table should stay readable.
struct QuietStdout {
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    ~QuietStdout() { std::cout.rdbuf(saved); }
};

void BM_NewSceneWithOpenCL(benchmark::State& state)
{
    if (!TAVO::IKSolver::CL::IsLibraryPresent()) {
        state.SkipWithError("no OpenCL library");
        return;
    }
    TAVOCentral& central = Controller();
    QuietStdout quiet;
    for (auto _ : state)
        central.newScene();
}
BENCHMARK(BM_NewSceneWithOpenCL)->Unit(benchmark::kMillisecond)->Iterations(10);

// Reference: what every new scene paid before the handlers shared the solver.
void BM_OpenCLSetUp(benchmark::State& state)
{
    if (!TAVO::IKSolver::CL::IsLibraryPresent()) {
        state.SkipWithError("no OpenCL library");
        return;
    }
    for (auto _ : state) {
        TAVO::IKSolver::OpenCLIK solver;
        if (!solver.InitOpenCL())
            state.SkipWithError("no OpenCL device");
    }
}
BENCHMARK(BM_OpenCLSetUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two shapes of tree measured: bushy (four children to a parent, shallow) and limbs (chains of
// forty under the scene node, as a skeleton's spine and limbs nest), where a cost that grows with
// the depth shows.
enum class Shape { Bushy, Limbs };

// The index of node i's parent among the nodes made before it; -1 for the scene node.
int ParentOf(int i, Shape shape)
{
    if (shape == Shape::Bushy)
        return i == 0 ? -1 : (i - 1) / 4;
    return i % 40 == 0 ? -1 : i - 1;
}

// A new scene with `count` transforms below its scene node, in the given shape.
void BuildTransformTree(int count, Shape shape)
{
    {
        QuietStdout quiet;
        Controller().newScene();
    }
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<std::string> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        nodes.push_back(graph.CreateNode(TAVO::ToInt(TAVO::NodeType::Transform), "T" + std::to_string(i), true));
        const int parent = ParentOf(i, shape);
        graph.ConnectByName(parent < 0 ? graph.GetDefaultScene() : nodes[parent], "Self", nodes.back(), "Parent",
                            true);
    }
}

void BM_UpdateTreeViewModel(benchmark::State& state, Shape shape)
{
    const int count = static_cast<int>(state.range(0));
    BuildTransformTree(count, shape);
    // The first refill after building also brings every new node up to date; the loop measures the
    // refill of an up-to-date scene, as after any later command, with every row expanded as the
    // window lists a scene.
    Controller().UpdateTreeViewModel();
    Controller().ExpandAllTree();
    for (auto _ : state)
        Controller().UpdateTreeViewModel();
    state.counters["rows"] = TAVO::Central::GlobalTreeViewModel().rowCount();
    state.SetComplexityN(count);
}
BENCHMARK_CAPTURE(BM_UpdateTreeViewModel, bushy, Shape::Bushy)
    ->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_UpdateTreeViewModel, limbs, Shape::Limbs)
    ->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Reference: a plain item model filled with as many items in the same tree shape.
void BM_PlainItemModelFill(benchmark::State& state, Shape shape)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QStandardItemModel model;
        auto* root = new QStandardItem("Root");
        auto* scene = new QStandardItem("Scene");
        root->appendRow(scene);
        std::vector<QStandardItem*> items;
        items.reserve(count);
        for (int i = 0; i < count; ++i) {
            items.push_back(new QStandardItem(QString("T%1").arg(i)));
            const int parent = ParentOf(i, shape);
            (parent < 0 ? scene : items[parent])->appendRow(items.back());
        }
        model.appendRow(root);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetComplexityN(count);
}
BENCHMARK_CAPTURE(BM_PlainItemModelFill, bushy, Shape::Bushy)
    ->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_PlainItemModelFill, limbs, Shape::Limbs)
    ->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TAVO::Application::RegisterLibraries();
    TAVO::Application::InitResources();
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
