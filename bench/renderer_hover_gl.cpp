// Hover per mouse move with 10 trajectories of 1,000 frames (each shown by a renderable of the
// trajectory kind), the mouse ray missing every path: the worst case, each path walked in full.
// Paired in the same run with its reference: one curve pick (SGTrajectory::SampleControlPoints) of
// one of those trajectories with the same ray. Hover does that pick once per trajectory, so the
// ratio hover ÷ reference is about 10 plus the rest of the step (states, other renderables).
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGTrajectory.h"
#include "tests/renderer/StandInRenderable.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using TAVO::NodeType;
using TAVO::Math::ControlPoint;
using TAVO::Math::Mat4x4;
using TAVO::Math::pts;
using TAVO::Math::Quaternion;
using TAVO::Math::Vec3;
using TAVO::Renderer::TAVORenderer;
using TAVO::SG::SceneGraph;
using TAVO::SG::SGBaseNode;
using TAVO::SG::SGTrajectory;

constexpr int Trajectories = 10;
constexpr int Frames = 1000;
// A pixel in the top-left corner: the default camera's ray there passes above every path.
constexpr int MouseX = 2, MouseY = 2;

TAVORenderer* Shared = nullptr;

// A wavy path of n frames, lifted by `lift`, keyed and sampled as the trajectory commands leave it.
SGTrajectory* MakeTrajectory(int n, double lift)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    auto* node = dynamic_cast<SGTrajectory*>(
        graph->GetSGNode(graph->CreateNode(TAVO::ToInt(NodeType::Trajectory), "Bench_Traj", true)));
    std::vector<pts<Vec3>> path;
    std::vector<pts<Quaternion>> turn;
    for (int i = 0; i < n; ++i) {
        path.push_back({Vec3(i * 0.005 - 2.5, std::sin(i * 0.07) * 0.2 + lift, std::cos(i * 0.013)), double(i)});
        turn.push_back({Quaternion::FromEulerDegrees(std::sin(i * 0.05) * 40, i * 0.5, 10), double(i)});
    }
    node->SetTPoints(path);
    node->SetRPoints(turn);
    node->RefitControlPoints();
    node->UpdateTranslationPoints(10, nullptr);
    (void)node->GetAttributeAs<Mat4x4>("WorldTransform")->GetValue();
    return node;
}

struct HoverScene {
    std::vector<SGTrajectory*> trajectories;

    HoverScene()
    {
        std::scoped_lock lock(TAVO::GlobalSceneMutex);
        for (int i = 0; i < Trajectories; ++i) {
            trajectories.push_back(MakeTrajectory(Frames, -1.0 + 0.2 * i));
            Shared->AddRenderable(std::make_unique<TAVO::Testing::StandIn>(NodeType::Trajectory, -1.0,
                                                                           trajectories.back()->GetUUID()));
        }
    }
};

HoverScene* Scene = nullptr;

void BM_HoverReferenceOneCurvePick(benchmark::State& state)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    auto* camera = dynamic_cast<TAVO::SceneObj::Camera*>(graph->GetSGNode(graph->GetDefaultCamera())->GetObject().get());
    const Vec3 origin = camera->GetPickRayOrigin(MouseX, MouseY, 640, 480);
    const Vec3 direction = camera->GetPickRayDirection(MouseX, MouseY, 640, 480);
    ControlPoint<Vec3> key;
    ControlPoint<Quaternion> rotation;
    double distance = 0.0;
    bool hit = false;
    for (auto _ : state) {
        hit = Scene->trajectories.front()->SampleControlPoints(0.2, origin, direction, key, rotation, distance);
        benchmark::DoNotOptimize(hit);
    }
    if (hit)
        state.SkipWithError("the reference ray hit the path");
}

void BM_HoverPerMouseMove(benchmark::State& state)
{
    std::scoped_lock lock(TAVO::GlobalSceneMutex);
    for (auto _ : state) {
        Shared->SetMouse(MouseX, MouseY);
        Shared->UpdateHover();
    }
    if (Shared->GetHoveredRenderable())
        state.SkipWithError("something was hovered: the ray must miss every path");
    state.counters["trajectories"] = Trajectories;
    state.counters["renderables"] = static_cast<double>(Shared->GetRenderables().size());
}

// The reference first, so both figures come from the same stretch of the run.
BENCHMARK(BM_HoverReferenceOneCurvePick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverPerMouseMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Bench::RegisterAllLibraries();
    auto gl = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!gl->Start(640, 480))
        return 1;
    Shared = &gl->renderer;
    HoverScene scene;
    Scene = &scene;
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
