// Start-up of the main window to its first drawn frame: the QML interface loaded, the controller made
// (its scene tree filled and configuration read), the window shown and its first frame, with the
// viewport's, swapped. Paired with a bare Qt Quick window (one rectangle) shown to its first frame in
// the same run. The first iteration also creates the scene graph and its default scene, and only the
// first window gets the viewport's render hook (it is installed once per process).
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"
#include "bench/support/BenchMain.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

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

void BM_MainWindowToFirstFrame(benchmark::State& state)
{
    static QTemporaryDir folder;
    const QString config = folder.filePath("PosewrightConfig.txt");
    // No update check at start-up: the figure is the window's, not a server's.
    TAVO::Central::Configuration offline;
    offline.SetPath(config);
    offline.Set("CheckForUpdateOnStartup", "0");
    TAVO::Central::TAVOCentral::SetConfigFilePath(config);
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
