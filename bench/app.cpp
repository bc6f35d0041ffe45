// The application shell's commands on a scene: a new scene where OpenCL is present (the IK handlers
// share one OpenCL set-up, so a new scene pays none; paired with one OpenCL set-up), and the scene
// tree's refill at 1k, 5k and 20k listed nodes, rows expanded, in a bushy and a deep shape (paired with
// filling a plain item model with as many items in the same shape, so a linear refill keeps the ratio
// flat); and one playback step on a 65-joint character with every joint keyed (nine curves a joint,
// keyed through the controller's keying): setCurrentFrame and the evaluation it starts (every joint's
// world matrix read, as a frame reads them), paired in the same benchmark with evaluating the same
// curves directly at that frame (InterpBezierAC::Evaluate, no scene graph).
#include "app/central/AnimationTransferJob.h"
#include "app/central/Configuration.h"
#include "app/central/KeyCommands.h"
#include "app/central/KeyEditorModel.h"
#include "renderer/core/KeyEditorDrawData.h"
#include "core/curves/CurveKeys.h"
#include "core/curves/InterpBezierAC.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"
#include "tests/support/SkeletonFixtures.h"
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"
#include "bench/support/BenchMain.h"
#include "bench/support/HumanoidPair.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "ik/opencl/CLLibrary.h"
#include "ik/opencl/OpenCLIK.h"
#include "scenegraph/core/SceneGraph.h"

#include <QGuiApplication>
#include <QStandardItemModel>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// --- Playback ---

using namespace TAVO;
using Clock = std::chrono::steady_clock;

constexpr int kJoints = 65;

struct KeyedCharacter {
    TAVOCentral* central = &Controller();
    std::vector<SG::SGBaseNode*> joints;
    std::vector<std::shared_ptr<Animation::InterpBezierAC<double>>> curves;

    KeyedCharacter()
    {
        central->newScene();
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        Testing::JointTree tree = Testing::BuildBranchingSkeleton(kJoints);
        std::vector<std::string> uuids;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            std::set<std::shared_ptr<Base::BaseNode>> objects(tree.joints.begin(), tree.joints.end());
            double progress = 0.0;
            std::string text;
            graph.AddSGNodesFromBaseNodes(graph.GetCurrentScene(), objects, &progress, &text);
            for (const auto& joint : tree.joints) {
                joints.push_back(graph.GetSGNodeForBaseNode(joint));
                uuids.push_back(joints.back()->GetUUID());
            }
        }
        // Keys at 0 and 60, the second pose turned and moved, so that every curve changes between them.
        for (const double frame : {0.0, 60.0}) {
            central->setCurrentFrame(frame);
            std::scoped_lock lock(GlobalSceneMutex);
            if (frame > 0.0)
                for (SG::SGBaseNode* joint : joints) {
                    (void)joint->ValueOf<Math::Quaternion>("Rotation");
                    joint->SetValueOf("Rotation", Math::Quaternion::FromEulerDegrees(10, 20, 30));
                    joint->SetValueOf("TransX", joint->ValueOf<double>("TransX") + 0.1);
                }
            Central::Keying::CreateKeyForLocked(uuids, false);
        }
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)))
            if (auto* node = dynamic_cast<SG::SGInterpBezierAC<double>*>(graph.GetSGNode(uuid)))
                curves.push_back(node->GetCurve());
    }

    void PlaybackStep(double frame)
    {
        central->setCurrentFrame(frame);
        std::scoped_lock lock(GlobalSceneMutex);
        for (SG::SGBaseNode* joint : joints)
            benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
    }
    double EvaluateDirectly(double frame) const
    {
        double sum = 0.0;
        for (const auto& curve : curves)
            sum += curve->Evaluate(frame, Math::InterpolationType::Bezier, true);
        return sum;
    }
};

// The step is timed (manual time); the direct evaluation of the same curves at the same frame is
// timed beside it in each iteration and reported as counters, with the step's multiple of it.
void BM_PlaybackStep(benchmark::State& state)
{
    QuietStdout quiet;
    KeyedCharacter character;
    double frame = 0.0;
    double directSeconds = 0.0;
    double stepSeconds = 0.0;
    for (auto _ : state) {
        frame = frame >= 59.0 ? 0.0 : frame + 1.0;
        const auto started = Clock::now();
        character.PlaybackStep(frame);
        const auto stepped = Clock::now();
        benchmark::DoNotOptimize(character.EvaluateDirectly(frame));
        const auto evaluated = Clock::now();
        const double step = std::chrono::duration<double>(stepped - started).count();
        state.SetIterationTime(step);
        stepSeconds += step;
        directSeconds += std::chrono::duration<double>(evaluated - stepped).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["curves"] = static_cast<double>(character.curves.size());
    state.counters["step us"] = 1e6 * stepSeconds / n;
    state.counters["direct curves us"] = 1e6 * directSeconds / n;
    state.counters["step/direct"] = directSeconds > 0.0 ? stepSeconds / directSeconds : 0.0;
}
BENCHMARK(BM_PlaybackStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The key editor on many long curves: one drag step (moveSelectedCPs on 50 listed curves of 2,000
// keys, every key selected, positions from the stash) paired with a plain copy of the same keys; and
// the frame's gathering of the drawing records (200 curves of 5,000 keys, samples rebuilt because the
// keys moved) paired with a plain copy of the same keys.
using TAVO::Math::CPs;

// `curves` transforms, each with a TransX curve of `keys` keys (one frame apart, all selected), selected
// and listed.
struct Scene {
    QStringList transforms;
    std::vector<std::string> curves;
    std::vector<CPs<double>> keys;

    Scene(int curveCount, int keyCount)
    {
        QuietStdout quiet;
        Controller().newScene();
        SceneGraph& graph = *SceneGraph::GetInstance();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            for (int c = 0; c < curveCount; ++c) {
                const std::string transform = graph.CreateNode(TAVO::ToInt(TAVO::NodeType::Transform), "Holder", true);
                transforms << QString::fromStdString(transform);
                const std::string curve = graph.CreateNode(TAVO::ToInt(TAVO::NodeType::InterpBezierAC), "TransX", true);
                graph.ConnectByName(curve, "OutVal", transform, "TransX", true);
                CPs<double> list;
                for (int k = 0; k < keyCount; ++k) {
                    TAVO::Math::ControlPoint<double> key;
                    key.knot = k;
                    key.value = key.tanIn = key.tanOut = (k % 7) * 10.0;
                    key.knotTanIn = k - 0.2;
                    key.knotTanOut = k + 0.2;
                    key.selected = true;
                    list.cps.push_back(key);
                }
                graph.GetSGNode(curve)->SetValueOf("ControlPoints", list);
                (void)graph.GetSGNode(curve)->ValueOf<bool>("ForceUpdate");
                curves.push_back(curve);
                keys.push_back(list);
            }
        }
        Controller().SetBoxSelected(transforms, true);
        Controller().UpdateACs();
        (void)Controller().ACsButtonLabels();
    }
    // The reference: copying every curve's keys once.
    std::size_t CopyKeys() const
    {
        std::size_t n = 0;
        for (const auto& list : keys) {
            CPs<double> copy = list;
            benchmark::DoNotOptimize(copy.cps.data());
            n += copy.cps.size();
        }
        return n;
    }
};

void BM_KeyDragStep(benchmark::State& state)
{
    QuietStdout quiet;
    Scene scene(50, 2000);
    Controller().updatePrevSelected();
    double dragSeconds = 0.0, copySeconds = 0.0, offset = 0.0;
    for (auto _ : state) {
        offset += 0.01;
        const auto started = std::chrono::steady_clock::now();
        Controller().moveSelectedCPs(0.0, offset, false, false, 0.0, false);
        const auto moved = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scene.CopyKeys());
        const auto copied = std::chrono::steady_clock::now();
        const double drag = std::chrono::duration<double>(moved - started).count();
        state.SetIterationTime(drag);
        dragSeconds += drag;
        copySeconds += std::chrono::duration<double>(copied - moved).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["drag ms"] = 1e3 * dragSeconds / n;
    state.counters["copy ms"] = 1e3 * copySeconds / n;
    state.counters["drag/copy"] = copySeconds > 0.0 ? dragSeconds / copySeconds : 0.0;
}
BENCHMARK(BM_KeyDragStep)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GatherCurves(benchmark::State& state)
{
    QuietStdout quiet;
    Scene scene(200, 5000);
    // Zoomed out over the whole range: every span short on screen, every key in the window.
    const auto view = TAVO::Renderer::KeyEditorView::From({10, 10, 0, 1, 0, 0, 5000, 1920, 1080, 0, 5000});
    std::map<std::string, TAVO::Renderer::EditorSamples> cache;
    double gatherSeconds = 0.0, copySeconds = 0.0, offset = 0.0;
    std::size_t records = 0;
    for (auto _ : state) {
        // The keys move between frames, as in a drag, so every curve is sampled again.
        offset += 0.01;
        Controller().moveSelectedCPs(0.0, offset, false, false, 0.0, false);
        const auto started = std::chrono::steady_clock::now();
        {
            std::scoped_lock lock(GlobalSceneMutex);
            records = TAVO::Renderer::GatherKeyEditorRecords(TAVO::Renderer::KeyEditorCurvesLocked(), view, cache).keyCount;
        }
        const auto gathered = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scene.CopyKeys());
        const auto copied = std::chrono::steady_clock::now();
        const double gather = std::chrono::duration<double>(gathered - started).count();
        state.SetIterationTime(gather);
        gatherSeconds += gather;
        copySeconds += std::chrono::duration<double>(copied - gathered).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["key records"] = static_cast<double>(records);
    state.counters["gather ms"] = 1e3 * gatherSeconds / n;
    state.counters["copy ms"] = 1e3 * copySeconds / n;
    state.counters["gather/copy"] = copySeconds > 0.0 ? gatherSeconds / copySeconds : 0.0;
}
BENCHMARK(BM_GatherCurves)->UseManualTime()->Unit(benchmark::kMillisecond);


// The animation transfer job between the two humanoids (50 and 51 joints) over a source keyed at
// 1,000 key times (three rotation channels of every source joint, and its translation channels),
// the whole job per iteration (timed), with and without the foot-sliding solve. Its reference in
// the same iteration: setting the frame and reading every source joint's world transform at the same
// 1,000 times. The longest single hold of the scene mutex by the job is reported.
struct KeyedTransfer {
    static constexpr int kKeyTimes = 1000;
    TAVOCentral* central = &Controller();
    Bench::HumanoidPair pair;

    KeyedTransfer()
    {
        central->newScene();
        pair = Bench::MakeHumanoidPair();
        central->setCurrentFrame(0.0);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        std::scoped_lock lock(GlobalSceneMutex);
        Central::Keying::CreateKeyForLocked(pair.sourceIds, false);
        // Every curve is the source's: the key times 0 .. 999, a swing about the keyed value.
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::InterpBezierAC))) {
            SG::SGBaseNode* curve = graph.GetSGNode(uuid);
            auto keys = curve->ValueOf<Math::CPs<double>>("ControlPoints");
            if (keys.cps.empty())
                continue;
            const auto& destinations = curve->GetAttribute("OutVal")->GetDestinations();
            const bool rotation = !destinations.empty() && destinations.front()->GetName().rfind("Rot", 0) == 0;
            const double base = keys.cps.front().value;
            const double amplitude = rotation ? 25.0 : 0.02;
            Math::CPs<double> swing;
            for (int t = 0; t < kKeyTimes; ++t) {
                Math::ControlPoint<double> key;
                key.knot = t;
                key.knotTanIn = t - 1.0 / 3.0;
                key.knotTanOut = t + 1.0 / 3.0;
                key.value = key.tanIn = key.tanOut = base + amplitude * std::sin(0.05 * t + uuid.front() * 0.01);
                swing.cps.push_back(key);
            }
            curve->SetValueOf("ControlPoints", swing);
            curve->SetValueOf("ForceUpdateOutput", true);
        }
    }
    void ReadSourceAtEveryKeyTime()
    {
        for (int t = 0; t < kKeyTimes; ++t) {
            central->setCurrentFrame(t);
            std::scoped_lock lock(GlobalSceneMutex);
            for (SG::SGBaseNode* joint : pair.sourceJoints)
                benchmark::DoNotOptimize(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
        }
    }
};

void BM_AnimationTransferJob(benchmark::State& state)
{
    QuietStdout quiet;
    KeyedTransfer scene;
    const bool sliding = state.range(0) != 0;
    double jobSeconds = 0.0;
    double referenceSeconds = 0.0;
    double longestHold = 0.0;
    for (auto _ : state) {
        const auto started = Clock::now();
        scene.central->SetFullTransfer(true);
        scene.central->SetMinimizeSlidingUsingIK(sliding);
        scene.central->TransferAnimation();
        scene.central->WaitForJob();
        const auto transferred = Clock::now();
        longestHold = std::max(longestHold, Central::Transfer::LongestSceneHoldMs());
        scene.ReadSourceAtEveryKeyTime();
        const auto read = Clock::now();
        const double job = std::chrono::duration<double>(transferred - started).count();
        state.SetIterationTime(job);
        jobSeconds += job;
        referenceSeconds += std::chrono::duration<double>(read - transferred).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["key times"] = KeyedTransfer::kKeyTimes;
    state.counters["source joints"] = static_cast<double>(scene.pair.sourceJoints.size());
    state.counters["job ms"] = 1e3 * jobSeconds / n;
    state.counters["reference ms"] = 1e3 * referenceSeconds / n;
    state.counters["job/reference"] = referenceSeconds > 0.0 ? jobSeconds / referenceSeconds : 0.0;
    state.counters["longest hold ms"] = longestHold;
}
BENCHMARK(BM_AnimationTransferJob)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
