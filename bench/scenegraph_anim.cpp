// Animation graph: a character of 100 joints, each rotated by an Euler-to-quaternion node fed by three
// keyed rotation curves, played through 1,000 frames of the timeline. Reports frames evaluated per second.
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
using namespace TAVO;
using namespace TAVO::SG;

constexpr int JointCount = 100;
constexpr int FrameCount = 1000;

// The rotation input of a joint and the copy a renderer would read.
class RotatedNode : public SGBaseNode {
public:
    RotatedNode()
        : SGBaseNode(nullptr)
    {
        AddAttribute(CreateQuaternionAttribute("Rotation", Input, FromInputs, this, true, Math::Quaternion()));
        AddAttribute(CreateQuaternionAttribute("RotationOut", Output, FromInputs, this, true, Math::Quaternion()));
    }
    int GetType() override { return 3; }
    void ReadInputs() override { Rotation = GetAttributeAs<Math::Quaternion>("Rotation")->GetValue(); }
    void Compute() override {}
    void WriteOutputs() override { GetAttributeAs<Math::Quaternion>("RotationOut")->SetValue(Rotation); }

    Math::Quaternion Rotation;
};

// Keys every 25 frames with smooth handles, different per joint and axis.
Math::CPs<double> RotationKeys(int joint, int axis)
{
    return Testing::SineKeys(0, FrameCount, 25, 40.0, 0.05, joint * 0.3 + axis);
}

struct Character {
    std::string Timeline;
    std::vector<RotatedNode*> Joints;
};

Character BuildCharacter(SceneGraph* graph, int e2qType)
{
    graph->ClearScene();
    graph->CreateRootNode();
    std::lock_guard lock(GlobalSceneMutex);
    Character character;
    character.Timeline = graph->CreateNode(ToInt(NodeType::TimeLine), "Timeline", true);
    const char* angles[3] = {"RotX", "RotY", "RotZ"};
    for (int j = 0; j < JointCount; ++j) {
        auto* joint = new RotatedNode();
        graph->AddNode(joint);
        const std::string e2q = graph->CreateNode(ToInt(NodeType::Euler2QuatNode), "Joint_E2QNode", true);
        graph->GetSGNode(e2q)->GetAttributeAs<Math::E2QInterpolationType>("E2QInterpolationType")
            ->SetValue(static_cast<Math::E2QInterpolationType>(e2qType));
        graph->ConnectByName(character.Timeline, "CurrentFrameOut", e2q, "Frame", true);
        graph->ConnectByName(e2q, "Quat", joint->GetUUID(), "Rotation", true);
        for (int axis = 0; axis < 3; ++axis) {
            const std::string curve = graph->CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true);
            graph->GetSGNode(curve)->GetAttributeAs<Math::CPs<double>>("ControlPoints")
                ->SetValue(RotationKeys(j, axis));
            graph->ConnectByName(character.Timeline, "CurrentFrameOut", curve, "Frame", true);
            graph->ConnectByName(curve, "OutVal", e2q, angles[axis], true);
        }
        character.Joints.push_back(joint);
    }
    return character;
}

// Arg: the Euler-to-quaternion interpolation type (1 Euler angles, 2 quaternion slerp).
void BM_PlayAnimatedCharacter(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    const Character character = BuildCharacter(graph, static_cast<int>(state.range(0)));
    auto* currentFrame = graph->GetSGNode(character.Timeline)->GetAttributeAs<double>("CurrentFrame");
    double frame = 0.0;
    for (auto _ : state) {
        // One frame: the scene mutex held while the frame is set and every joint pulled, as the renderer does.
        std::lock_guard lock(GlobalSceneMutex);
        frame = frame + 1.0 > FrameCount ? 0.0 : frame + 1.0;
        currentFrame->SetValue(frame);
        for (RotatedNode* joint : character.Joints)
            benchmark::DoNotOptimize(joint->GetAttributeAs<Math::Quaternion>("RotationOut")->GetValue());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["joints"] = JointCount;
    graph->ClearScene();
    graph->CreateRootNode();
}
BENCHMARK(BM_PlayAnimatedCharacter)->Arg(1)->Arg(2)->Iterations(FrameCount)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// Making curve nodes as an import does ahead of its lock: a hundred at a time, each with its
// eighteen attributes (freed between iterations, so that the pool's memory is reused as in a
// second import). The reference makes the same number of plain heap blocks of an attribute's size:
// a node's own blocks and one per attribute.
constexpr int CurvesPerRound = 100;
constexpr int BlocksPerCurve = 19;

void BM_MakeCurveNodes(benchmark::State& state)
{
    std::vector<std::unique_ptr<SGBaseNode>> curves;
    curves.reserve(CurvesPerRound);
    for (auto _ : state) {
        for (int i = 0; i < CurvesPerRound; ++i)
            curves.push_back(MakeUnregisteredCurve("TransX"));
        benchmark::DoNotOptimize(curves.data());
        state.PauseTiming();
        curves.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CurvesPerRound);
}
BENCHMARK(BM_MakeCurveNodes)->Unit(benchmark::kMicrosecond);

void BM_HeapBlocksOfCurveNodes(benchmark::State& state)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(CurvesPerRound * BlocksPerCurve);
    for (auto _ : state) {
        for (int i = 0; i < CurvesPerRound * BlocksPerCurve; ++i) {
            blocks.emplace_back(new char[sizeof(SGAttribute<double>)]);
            benchmark::DoNotOptimize(blocks.back().get());
        }
        state.PauseTiming();
        blocks.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CurvesPerRound);
}
BENCHMARK(BM_HeapBlocksOfCurveNodes)->Unit(benchmark::kMicrosecond);

// The same curves made and registered in the scene under its lock, as an import files them.
void BM_MakeAndRegisterCurveNodes(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    spdlog::set_level(spdlog::level::off); // the clearing's log line
    for (auto _ : state) {
        state.PauseTiming();
        graph->ClearScene();
        graph->CreateRootNode();
        state.ResumeTiming();
        for (int i = 0; i < CurvesPerRound; ++i) {
            auto curve = MakeUnregisteredCurve("TransX");
            std::lock_guard lock(GlobalSceneMutex);
            benchmark::DoNotOptimize(graph->AddMadeNode(std::move(curve), true));
        }
    }
    graph->ClearScene();
    graph->CreateRootNode();
    spdlog::set_level(spdlog::level::info);
    state.SetItemsProcessed(state.iterations() * CurvesPerRound);
}
BENCHMARK(BM_MakeAndRegisterCurveNodes)->Unit(benchmark::kMicrosecond);

} // namespace

POSEWRIGHT_BENCHMARK_MAIN();
