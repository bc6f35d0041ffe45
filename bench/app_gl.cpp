// Start-up of the main window to its first drawn frame: the QML interface loaded, the controller made
// (its scene tree filled and configuration read), the window shown and its first frame, with the
// viewport's, swapped. Paired with a bare Qt Quick window (one rectangle) shown to its first frame in
// the same run. The first iteration also creates the scene graph and its default scene, and only the
// first window gets the viewport's render hook (it is installed once per process).
// And the main window, at the size the program gives it at start-up and then as large as the
// 1920 x 1080 screen, while the camera orbits an imported skinned character (6k vertices, 30
// joints) under an Alt+left drag of Qt's input events: the time per distinct frame swapped (one the
// renderer drew), beside the renderer's own time for those frames (what bench_renderer_frame_gl
// measures offscreen) and the split of the window's frame on Qt's render thread; with, in the same run,
// a bare Qt Quick window of the same size and format redrawn on the same clock (what a frame of such a
// window costs the platform before the program draws anything). The pointer moves on its own clock
// (1 ms), as a user's does, whatever the frames do; the benchmark waits for frames by events, not by
// polling. After the orbit, the same window redrawn on that clock with nothing in the view changed:
// "unchanged_view_frame_ms", the time per frame (the viewport shows its last picture again).
// "process_cpu_ms" is the CPU time of the whole process per distinct frame, the software
// rasteriser's threads included; "render_thread_cpu_ms" the render thread's own, and
// "between_frames_ms" its time from one swap to the start of the next frame.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"
#include "bench/SilenceStdout.h"
#include "bench/support/BenchMain.h"
#include "bench/support/ImportedCharacter.h"
#include "core/Globals.h"
#include "renderer/core/TAVORenderer.h"
#include "scenegraph/core/SceneGraph.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The CPU time of the whole process, the software rasteriser's threads included: steadier than the
// wall time on a loaded machine (the frame benchmark reports the same).
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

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

// No update check at start-up: the figures are the window's, not a server's. And no start-up tips:
// the figures are those of the window a user works in, who closed them (a translucent dialog over the
// view, drawn with every frame).
void UseOfflineConfiguration()
{
    static QTemporaryDir folder;
    const QString config = folder.filePath("PosewrightConfig.txt");
    TAVO::Central::Configuration offline;
    offline.SetPath(config);
    offline.Set("CheckForUpdateOnStartup", "0");
    offline.Set("DoNotShowStartupTips", "1");
    TAVO::Central::TAVOCentral::SetConfigFilePath(config);
}

// Runs the GUI thread's events until the window swaps a frame whose stamp (asked on Qt's render
// thread right after the swap) is beyond the one given; false after 5 s. No polling: QTest::qWaitFor
// sleeps 10 ms between its looks, idle time that the running program, woken by its events, does not
// have.
class SwapWaiter {
public:
    SwapWaiter(QQuickWindow* window, std::function<long long()> stamp) : Stamp(std::move(stamp))
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, &Loop, [this] { Swapped = Stamp(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, &Loop, &QEventLoop::quit, Qt::QueuedConnection);
        QObject::connect(&Timeout, &QTimer::timeout, &Loop, &QEventLoop::quit);
        Timeout.setSingleShot(true);
    }
    // The stamp at the last swap.
    long long Last() const { return Swapped; }
    bool WaitBeyond(long long stamp)
    {
        Timeout.start(5000);
        while (Swapped <= stamp && Timeout.isActive())
            Loop.exec();
        Timeout.stop();
        return Swapped > stamp;
    }

private:
    std::function<long long()> Stamp;
    std::atomic<long long> Swapped{-1};
    QEventLoop Loop;
    QTimer Timeout;
};

// The pointer's (or any input's) own clock: every millisecond (a 1,000 Hz mouse or pen), however long
// frames take. A slower clock rounds frames up to its ticks: with a 4 ms one, a frame of 7.8 ms shows
// as 8 ms, because the next move often arrives only after the frame ended.
class InputClock {
public:
    explicit InputClock(std::function<void()> step)
    {
        Timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Timer, &QTimer::timeout, std::move(step));
        Timer.start(1);
    }

private:
    QTimer Timer;
};

// Where the window's frame goes on Qt's render thread, summed over the frames: from the start of the
// frame to the end of the viewport's drawing (the renderer's frame, with what llvmpipe finished of
// it), and from there to the swap (the QML interface, the drawing left to finish, the presentation);
// the render thread's own CPU time in the frame (for the rest of the frame it waits: for llvmpipe's
// threads to finish the drawing, and for the presentation); and the time from a swap to the start of
// the next frame (the synchronisation with the GUI thread, and any time the frames' pacing leaves
// the render thread idle).
class FrameSplit {
public:
    explicit FrameSplit(QQuickWindow* window)
    {
        // Made after the viewport's hook, so the second slot runs after its drawing.
        // A frame counts from its start (one under way when the connections are made does not).
        Connections[0] = QObject::connect(window, &QQuickWindow::beforeRendering, window, [this] {
            const Mark now = Mark::Now();
            if (Frames > 0)
                Between += now.wall - Swapped.wall;
            Start = now;
            Started = true;
        }, Qt::DirectConnection);
        Connections[1] = QObject::connect(window, &QQuickWindow::beforeRenderPassRecording, window, [this] {
            if (Started)
                Viewport += Mark::Now().wall - Start.wall;
        }, Qt::DirectConnection);
        Connections[2] = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (!Started)
                return;
            Swapped = Mark::Now();
            Frame += Swapped.wall - Start.wall;
            RenderThreadCpu += Swapped.cpu - Start.cpu;
            ++Frames;
            Started = false;
        }, Qt::DirectConnection);
    }
    ~FrameSplit() { Stop(); }
    // No frame counts after this.
    void Stop()
    {
        for (const auto& connection : Connections)
            QObject::disconnect(connection);
    }
    // Qt's render thread writes while the window draws: read once stopped and the render thread is
    // done with the frame it was drawing (after a grab, which waits for it).
    void Report(benchmark::State& state)
    {
        Stop();
        const auto perFrame = [this](double sum) { return Frames > 0 ? sum / Frames : 0.0; };
        state.counters["window_frames"] = Frames; // every frame the window swapped, counted or not
        state.counters["viewport_ms"] = perFrame(Viewport);
        state.counters["interface_swap_ms"] = perFrame(Frame - Viewport);
        state.counters["render_thread_cpu_ms"] = perFrame(RenderThreadCpu);
        state.counters["between_frames_ms"] = Frames > 1 ? Between / (Frames - 1) : 0.0;
    }

private:
    // A moment on the render thread: the wall clock and the thread's CPU time.
    struct Mark {
        double wall = 0.0;
        double cpu = 0.0;
        static Mark Now()
        {
            timespec cpuNow{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuNow);
            return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                    static_cast<double>(cpuNow.tv_sec) * 1e3 + static_cast<double>(cpuNow.tv_nsec) * 1e-6};
        }
    };
    Mark Start, Swapped;
    double Viewport = 0.0;
    double Frame = 0.0;
    double RenderThreadCpu = 0.0;
    double Between = 0.0;
    int Frames = 0;
    bool Started = false;
    QMetaObject::Connection Connections[3];
};

// The window redrawn on the input clock while nothing the viewport shows changes (as for a change of
// the interface alone: a hover, a panel, a picture item): the time per frame swapped, every one showing
// the viewport's last picture again. Negative when the window stops drawing or the renderer drew.
double UnchangedViewFrameMs(QQuickWindow* window, TAVO::Renderer::TAVORenderer& renderer)
{
    // The release's own frames settle first.
    int drawn = -1;
    for (int i = 0; i < 50 && renderer.FramesDrawn() != drawn; ++i) {
        drawn = renderer.FramesDrawn();
        QTest::qWait(100);
    }
    std::atomic<long long> swaps{0};
    SwapWaiter swapped(window, [&swaps] { return ++swaps; });
    const InputClock redraw([window] { window->update(); });
    constexpr int frames = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        if (!swapped.WaitBeyond(swapped.Last()))
            return -1.0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return renderer.FramesDrawn() == drawn ? ms / frames : -1.0;
}

// The size the program gave the main window at its start-up (empty before it is made).
QSize MainWindowStartUpSize;

// The main window with the frame benchmark's character imported into its scene and framed by its
// camera, made once: only the process's first window gets the viewport's render hook, and the
// renderer's GL objects live in this window's context (kept to the end of the process; the window
// benchmarks after these make windows of their own). Null with error set when it could not be made.
QQuickWindow* MainWindowWithCharacter(std::string& error)
{
    using namespace TAVO;
    static QQuickWindow* window = nullptr;
    static std::string failure;
    static bool made = false;
    if (std::exchange(made, true)) {
        error = failure;
        return window;
    }
    UseOfflineConfiguration();
    static auto* engine = new QQmlApplicationEngine;
    TAVO::Application::LoadMainWindow(*engine);
    QQuickWindow* loaded = RootWindow(*engine);
    if (!loaded)
        failure = "no window";
    else if (!FirstFrame(loaded))
        failure = "no frame drawn";
    // The start-up, once the renderer drew its first frame, gives the window its own size.
    else if (!QTest::qWaitFor([loaded] { return loaded->property("renderInitialized").toBool(); }, 30000))
        failure = "the window did not start up";
    if (failure.empty()) {
        SilenceStdout silence;
        Bench::ImportedCharacter character;
        if (Bench::ImportSkinnedBody(30, 6000, character, failure))
            Bench::FrameInDefaultCamera(character.Triangles());
    }
    window = failure.empty() ? loaded : nullptr;
    if (window)
        MainWindowStartUpSize = window->size();
    error = failure;
    return window;
}

// The orbit in the main window at the given size (an empty size keeps the one it has).
void OrbitCharacter(benchmark::State& state, QSize size)
{
    using namespace TAVO;
    std::string error;
    QQuickWindow* window = MainWindowWithCharacter(error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!size.isEmpty())
        window->resize(size);
    Renderer::TAVORenderer& renderer = TAVO::Application::GlobalRenderer();
    renderer.FlagStructureChanged();
    // A frame counts once the renderer drew it (not one that showed its last picture again) and it
    // was swapped.
    SwapWaiter swapped(window, [&renderer] { return static_cast<long long>(renderer.FramesDrawn()); });
    const QPoint centre(window->width() / 2, window->height() / 2);
    QTest::mousePress(window, Qt::LeftButton, Qt::AltModifier, centre);
    // Settles the structure update, the new size and the first camera frame.
    QTest::qWait(500);
    const QImage before = window->grabWindow();
    const int width = window->width(), height = window->height();
    int step = 0;
    auto drag = std::make_unique<InputClock>([&] { QTest::mouseMove(window, centre + QPoint((++step % 200) - 100, 0)); });
    double rendererMs = 0.0;
    FrameSplit split(window);
    const double cpu = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!swapped.WaitBeyond(swapped.Last())) {
            state.SkipWithError("no frame while the camera moves");
            break;
        }
        rendererMs += renderer.GetAvgFrameTimeMs();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto frames = static_cast<double>(state.iterations());
    const double processCpu = ProcessCpuMs() - cpu;
    drag.reset();
    split.Stop();
    // The drag's view repeats with the pointer's 200 steps: it ends where the view differs from the
    // one at the press, whatever step the frames stopped at.
    QTest::mouseMove(window, centre + QPoint(50, 0));
    swapped.WaitBeyond(swapped.Last());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::AltModifier, centre + QPoint(50, 0));
    // Frames that showed nothing new would make the figure meaningless.
    if (window->grabWindow() == before)
        state.SkipWithError("the camera did not move");
    split.Report(state);
    const double unchanged = UnchangedViewFrameMs(window, renderer);
    if (unchanged < 0.0)
        state.SkipWithError("the window drew no frame of an unchanged view");
    state.counters["unchanged_view_frame_ms"] = unchanged;
    state.counters["renderer_frame_ms"] = frames > 0 ? rendererMs / frames : 0.0;
    state.counters["fps"] = seconds > 0.0 ? frames / seconds : 0.0;
    state.counters["process_cpu_ms"] = frames > 0 ? processCpu / frames : 0.0;
    state.counters["joints"] = renderer.GetJointCount();
    state.counters["window_width"] = width;
    state.counters["window_height"] = height;
}

// The window at the size the program gives it at start-up (a share of the screen: 1656 x 931 on a
// 1920 x 1080 screen at the default scale).
void BM_MainWindowOrbitCharacter30Joints6k(benchmark::State& state)
{
    OrbitCharacter(state, QSize());
}
// A fixed count: the function runs once, so the process makes one window.
BENCHMARK(BM_MainWindowOrbitCharacter30Joints6k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The same window made as large as the screen.
void BM_MainWindowOrbitCharacter30Joints6k1920x1080(benchmark::State& state)
{
    OrbitCharacter(state, QSize(1920, 1080));
    std::string error;
    if (QQuickWindow* window = MainWindowWithCharacter(error))
        window->hide();
}
BENCHMARK(BM_MainWindowOrbitCharacter30Joints6k1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The reference: a bare window of the same size and format, one rectangle filling it, recoloured on the
// same input clock; the time per frame swapped. Its frames are paced by the clock and Qt's update
// timer, not by their cost: "interface_swap_ms" is the render thread's time for one (clear, rectangle,
// resolve and presentation), what the window's frame costs the platform before the program draws
// anything, and "process_cpu_ms" the process's CPU time for one.
void BareWindowRedrawn(benchmark::State& state, QSize size)
{
    static auto* engine = new QQmlApplicationEngine;
    engine->loadData(QStringLiteral("import QtQuick\nWindow { id: bare; width: %1; height: %2; visible: true; property int shade: 0;"
                                    " Rectangle { anchors.fill: parent; color: Qt.rgba((bare.shade % 100) / 100.0, 0.2, 0.2, 1) } }")
                         .arg(size.width())
                         .arg(size.height())
                         .toUtf8());
    QQuickWindow* window = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().last());
    if (!FirstFrame(window)) {
        state.SkipWithError("no frame drawn");
        return;
    }
    std::atomic<long long> swaps{0};
    SwapWaiter swapped(window, [&swaps] { return ++swaps; });
    int shade = 0;
    const InputClock recolour([&] { window->setProperty("shade", ++shade); });
    FrameSplit split(window);
    const double cpu = ProcessCpuMs();
    for (auto _ : state)
        if (!swapped.WaitBeyond(swapped.Last())) {
            state.SkipWithError("no frame after a change");
            break;
        }
    const double processCpu = ProcessCpuMs() - cpu;
    split.Stop();
    (void)window->grabWindow(); // waits for the frame under way
    split.Report(state);
    state.counters["process_cpu_ms"] = state.iterations() > 0 ? processCpu / static_cast<double>(state.iterations()) : 0.0;
    state.counters["window_width"] = window->width();
    state.counters["window_height"] = window->height();
    window->hide();
}

void BM_BareQuickWindowRedrawn1920x1080(benchmark::State& state)
{
    BareWindowRedrawn(state, QSize(1920, 1080));
}
BENCHMARK(BM_BareQuickWindowRedrawn1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The same at the size the program gives its main window at start-up: the platform's share of the
// orbit's frame at that size.
void BM_BareQuickWindowRedrawnAtStartUpSize(benchmark::State& state)
{
    std::string error;
    QQuickWindow* main = MainWindowWithCharacter(error);
    if (!main) {
        state.SkipWithError(error.c_str());
        return;
    }
    main->hide();
    BareWindowRedrawn(state, MainWindowStartUpSize);
}
BENCHMARK(BM_BareQuickWindowRedrawnAtStartUpSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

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
