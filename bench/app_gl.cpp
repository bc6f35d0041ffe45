// Start-up of the main window to its first drawn frame: the QML interface loaded, the controller made
// (its scene tree filled and configuration read), the window shown and its first frame, with the
// viewport's, swapped. Paired with a bare Qt Quick window (one rectangle) shown to its first frame in
// the same run. The first iteration also creates the scene graph and its default scene, and only the
// first window gets the viewport's render hook (it is installed once per process).
// And the window while the camera orbits an imported skinned character (6k vertices, 30 joints): the
// time between distinct frames swapped, driven by Alt+left-button drags of Qt's input events, beside
// the renderer's own time for each of those frames (what bench_renderer_frame_gl measures offscreen).
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/SceneFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Waits for the window's first swapped frame; false after 30 s.
bool FirstFrame(QQuickWindow* window)
{
    if (!window)
        return false;
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    return QTest::qWaitFor([&] { return swapped.count() > 0; }, 30000);
}

void TimeToFirstFrame(benchmark::State& state, const std::function<QQuickWindow*(QQmlApplicationEngine&)>& load)
{
    for (auto _ : state) {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        QQuickWindow* window = load(*engine);
        if (!FirstFrame(window)) {
            state.SkipWithError("no frame drawn");
            return;
        }
        state.PauseTiming();
        engine.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

QQuickWindow* RootWindow(QQmlApplicationEngine& engine)
{
    return engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
}

// No update check at start-up: the figures are the window's, not a server's.
void UseOfflineConfiguration()
{
    static QTemporaryDir folder;
    const QString config = folder.filePath("PosewrightConfig.txt");
    TAVO::Central::Configuration offline;
    offline.SetPath(config);
    offline.Set("CheckForUpdateOnStartup", "0");
    TAVO::Central::TAVOCentral::SetConfigFilePath(config);
}

// Runs first: only the process's first window gets the viewport's render hook.
void BM_MainWindowOrbitCharacter30Joints6k(benchmark::State& state)
{
    using namespace TAVO;
    UseOfflineConfiguration();
    // Kept to the end of the process (hidden after the run): the renderer's GL objects live in this
    // window's context, and the window benchmarks after this one make windows of their own.
    static auto* engine = new QQmlApplicationEngine;
    TAVO::Application::LoadMainWindow(*engine);
    QQuickWindow* window = RootWindow(*engine);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->resize(1920, 1080);
    if (!FirstFrame(window)) {
        state.SkipWithError("no frame drawn");
        return;
    }
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const Testing::CharacterScene character = Testing::BuildCharacter(30, 6000, 1);
    {
        SilenceStdout silence;
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string scene = graph->CreateNode(ToInt(NodeType::Scene), "Scene", true);
        graph->ConnectByName(graph->GetRootUUID(), "Self", scene, "Parent", false);
        double progress = 0.0;
        std::string text;
        graph->AddSGNodesFromBaseNodes(scene, character.Objects(), &progress, &text);
    }
    Renderer::TAVORenderer& renderer = TAVO::Application::GlobalRenderer();
    renderer.FlagStructureChanged();
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    const QPoint centre(window->width() / 2, window->height() / 2);
    QTest::mousePress(window, Qt::LeftButton, Qt::AltModifier, centre);
    // Settles the structure update and the first camera frame.
    QTest::qWait(500);
    const QImage before = window->grabWindow();
    int step = 0;
    double rendererMs = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int before = swapped.count();
        QTest::mouseMove(window, centre + QPoint((++step % 200) - 100, 0));
        if (!QTest::qWaitFor([&] { return swapped.count() > before; }, 5000)) {
            state.SkipWithError("no frame after a camera move");
            break;
        }
        rendererMs += renderer.GetAvgFrameTimeMs();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QTest::mouseRelease(window, Qt::LeftButton, Qt::AltModifier, centre);
    // Frames that showed nothing new would make the figure meaningless.
    if (window->grabWindow() == before)
        state.SkipWithError("the camera did not move");
    window->hide();
    const auto frames = static_cast<double>(state.iterations());
    state.counters["renderer_frame_ms"] = frames > 0 ? rendererMs / frames : 0.0;
    state.counters["fps"] = seconds > 0.0 ? frames / seconds : 0.0;
    state.counters["joints"] = renderer.GetJointCount();
}
// A fixed count: the function runs once, so the process makes one window.
BENCHMARK(BM_MainWindowOrbitCharacter30Joints6k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_MainWindowToFirstFrame(benchmark::State& state)
{
    UseOfflineConfiguration();
    TimeToFirstFrame(state, [](QQmlApplicationEngine& engine) {
        TAVO::Application::LoadMainWindow(engine);
        return RootWindow(engine);
    });
}
BENCHMARK(BM_MainWindowToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    TimeToFirstFrame(state, [](QQmlApplicationEngine& engine) {
        engine.loadData("import QtQuick\nWindow { width: 1440; height: 810; visible: true;"
                        " Rectangle { anchors.fill: parent; color: \"#38383d\" } }");
        return RootWindow(engine);
    });
}
BENCHMARK(BM_BareQuickWindowToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Application::SetUpSurfaceFormat();
    TAVO::Application::InitResources();
    TAVO::Application::RegisterLibraries();
    TAVO::Application::RegisterQmlTypes();
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
