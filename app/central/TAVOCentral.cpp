/*
 * Implements the controller object that QML talks to, joining the scene graph and the renderer to
 * the interface. The constructor wires their signals to slots, which mostly re-emit them as this
 * object's own signals, and registers two callbacks that the renderer can call during a frame.
 * Start-up values sit in one process-wide record behind static accessors, so they can be set
 * before a controller exists. Playback goes from the loop timer through setCurrentFrame into the
 * default timeline node, then flags the renderer. Code that touches the graph either takes
 * GlobalSceneMutex here or relies on the caller holding it, so check which applies before adding a
 * call.
 */
#include "app/central/TAVOCentral.h"

#include "app/central/Cursors.h"
#include "app/central/UserDialogs.h"
#include "app/network/UpdateCheck.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/SplashScreen.h"
#include "core/log/TAVOLogger.h"
#include "core/Globals.h"
#include "renderer/core/RendererCompanions.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneFileFormat.h"
#include "scenegraph/core/SceneGraph.h"

#include <QApplication>
#include <QCborValue>
#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

namespace TAVO::Central {

bool WorkerBusy = false;
bool PlayRunning = false;
bool AutoKey = false;

namespace {

// One record for the whole process, reached through Values(). It outlives any single controller,
// so a second controller sees the same paths, flags and measured scale.
struct StartUpValues {
    QString logFilePath;
    QString argumentFileName;
    bool openCLPresent = false;
    bool openCL2Present = false;
    // Not owned. QPointer turns null when the splash screen is destroyed, so a late message or
    // hide request finds null and does nothing instead of using a dead object.
    QPointer<Application::customSplashScreen> splash;
    // Empty until a usable screen has been measured; an empty value means "measure again", not
    // "scale 1".
    std::optional<float> scaleFactor;
};

StartUpValues& Values()
{
    // Built on the first call, so the static setters work however early they run and don't depend
    // on the initialisation order of globals.
    static StartUpValues values;
    return values;
}

} // namespace

TAVOCentral::TAVOCentral(QObject* parent) : QObject(parent)
{
    // A widget needs a widget application; tests and benchmarks run the controller without one.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        ColourDialog = std::make_unique<QColorDialog>();
    SG::SceneGraph::GetInstance();
    // Must exist before ConnectSignals, which connects its timeout signal. As a child of this
    // object it is deleted with it.
    LoopPlaybackTimer = new QTimer(this);
    ConnectSignals();
    GlobalCloudAccess().SetController(this);
    // Connected before any QML handler, so the tree's rows read the new facts when they refresh.
    connect(this, &TAVOCentral::updateGUI, this, [] { GlobalTreeViewModel().RefreshNodeFacts(); });
    // The flag is a global that outlives controllers, so a new controller, which has no worker
    // yet, must start from "not busy".
    WorkerBusy = false;
    centralworker = nullptr;
    BuildCursorTables();
    // The viewport's one-shot re-parent click ends here (inside a frame, scene mutex held).
    Renderer::ParentPickedNode.Register(
        [this](const std::string& child, const std::string& parent) { SetParent(child, parent); });
    // The end of a trajectory drag (inside a frame, scene mutex held).
    Renderer::UpdateGhostsAfterIK.Register([this] { UpdateGhostsAfterIK(); });

    // Cursor size from the configuration: "NULL" or text that is no number gives 1.
    float size = 1.0f;
    // sscanf leaves size untouched when the text does not start with a number, which is how the
    // default of 1 survives. Text such as "1.5x" still gives 1.5.
    const QString stored = GetConfig(QStringLiteral("CursorSize"));
    if (stored != QLatin1String("NULL"))
        std::sscanf(stored.toUtf8().constData(), "%f", &size);
    CursorSize() = size;

    UpdateTreeViewModel();
    Application::GlobalRenderer().SetWindowsScaleFactor(GetWindowsScaleFactor());
    PushInitialCursor();
}

TAVOCentral::~TAVOCentral()
{
    spdlog::info("Calling Central Destructor");
    // Both callbacks captured this, so they are cleared first; a frame that called one afterwards
    // would reach a destroyed controller.
    Renderer::ParentPickedNode.Clear();
    Renderer::UpdateGhostsAfterIK.Clear();
    // The header only forward-declares QColorDialog, so this destructor has to stay in a source
    // file that includes the full type; otherwise unique_ptr could not delete the dialog.
    ColourDialog.reset();
}

// Called once from the constructor. The connection type matters for each pair: direct slots run on
// the emitting thread before the emit returns, queued ones run later from this object's event
// loop, and the default picks between the two by thread at each emit.
void TAVOCentral::ConnectSignals()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    Renderer::TAVORenderer* renderer = &Application::GlobalRenderer();
    // A failed connection is only logged as critical; construction goes on and the signal
    // concerned simply never arrives.
    auto check = [](bool connected, const char* message) {
        if (!connected)
            spdlog::critical(message);
    };
    using SG::SceneGraph;
    using Renderer::TAVORenderer;
    // Controllers come and go (tests make several); the renderer stays and is connected once.
    disconnect(graph, &SceneGraph::SGReInitialized, renderer, &TAVORenderer::SGReInitialized);
    // Qt adds a further connection when the same pair is connected again, so without the preceding
    // disconnect a second controller would make the renderer handle each graph signal twice.
    check(connect(graph, &SceneGraph::SGReInitialized, renderer, &TAVORenderer::SGReInitialized),
          "TAVOCentral SGReInitialized QObject::connect ERROR");
    disconnect(graph, &SceneGraph::SGValuesChanged, renderer, &TAVORenderer::SGValuesChanged);
    check(connect(graph, &SceneGraph::SGValuesChanged, renderer, &TAVORenderer::SGValuesChanged),
          "TAVOCentral SGValuesChanged QObject::connect ERROR");
    disconnect(graph, &SceneGraph::SGStructureChanged, renderer, &TAVORenderer::SGStructureChanged);
    check(connect(graph, &SceneGraph::SGStructureChanged, renderer, &TAVORenderer::SGStructureChanged),
          "TAVOCentral SGStructureChanged QObject::connect ERROR");
    // From here on this object is the receiver, so Qt removes these connections when the
    // controller is destroyed and no disconnect is needed.
    check(connect(graph, &SceneGraph::UpdateGUISignal, this, &TAVOCentral::updateSelectedObjects),
          "TAVOCentral UpdateGUISignal QObject::connect ERROR");
    check(connect(graph, &SceneGraph::UpdateACsSignal, this, &TAVOCentral::updateSelectedACs),
          "TAVOCentral UpdateACsSignal QObject::connect ERROR");
    // Direct, so the slot runs on the thread that does the export and must not touch GUI state. It
    // only emits this object's own signal, which automatic connections then queue to receivers
    // living on the GUI thread.
    check(connect(graph, &SceneGraph::UpdateProgressExport, this, &TAVOCentral::updateExportProgressSlot,
                  Qt::DirectConnection),
          "TAVOCentral UpdateProgressExport QObject::connect ERROR");
    check(connect(graph, &SceneGraph::UpdateProgressImport, this, &TAVOCentral::updateImportProgressSlot,
                  Qt::DirectConnection),
          "TAVOCentral UpdateProgressImport QObject::connect ERROR");
    check(connect(graph, &SceneGraph::updateProcessingProgress, this, &TAVOCentral::updateProcessingProgressSlot,
                  Qt::DirectConnection),
          "TAVOCentral updateProcessingProgress QObject::connect ERROR");
    check(connect(graph, &SceneGraph::processingEnd, this, &TAVOCentral::processingEndSlot),
          "TAVOCentral processingStop QObject::connect ERROR");
    // The frame emits these while it holds the scene mutex. Where Qt Quick renders on the GUI thread
    // (the basic render loop) an automatic connection would run the slot, and the QML handlers that
    // lock the scene, inside the frame: queue them behind it.
    check(connect(renderer, &TAVORenderer::RendererInitialized, this, &TAVOCentral::RendererIsInitialized,
                  Qt::QueuedConnection),
          "TAVOCentral RendererInitialized QObject::connect ERROR");
    check(connect(graph, &SceneGraph::videoPlaybackStopped, this, &TAVOCentral::videoPlaybackStoppedSlot),
          "TAVOCentral videoPlaybackStopped QObject::connect ERROR");
    check(connect(graph, &SceneGraph::videoPlaybackStarted, this, &TAVOCentral::videoPlaybackStartedSlot),
          "TAVOCentral videoPlaybackStarted QObject::connect ERROR");
    check(connect(LoopPlaybackTimer, &QTimer::timeout, this, &TAVOCentral::timerFunc),
          "TAVOCentral  QObject::connect ERROR");
    // Queued for the same reason as RendererInitialized: the keying starts from the event loop and
    // not inside the frame that emitted the signal.
    check(connect(renderer, &TAVORenderer::FinishedSketching, this, &TAVOCentral::makeRendererAutoKey,
                  Qt::QueuedConnection),
          "TAVOCentral  QObject::connect ERROR");
    check(connect(graph, &SceneGraph::TreeModelStructureChanged, this, &TAVOCentral::updateTreeViewModelSlot),
          "TAVOCentral  QObject::connect ERROR");
    check(connect(renderer, &TAVORenderer::pickedNothing, this, &TAVOCentral::rendererPickedNothing,
                  Qt::DirectConnection),
          "TAVOCentral  QObject::connect ERROR");
    check(connect(graph, &SceneGraph::UpdateViewportTimer, this, &TAVOCentral::forceUpdateViewportTimer),
          "TAVOCentral  QObject::connect ERROR");
    // Jobs end on the GUI thread, queued behind the worker's announcement.
    finishConnected = connect(this, &TAVOCentral::finishCentralWorker, this, &TAVOCentral::exitThreadFunc);
    check(finishConnected, "TAVOCentral  QObject::connect ERROR -> this, SIGNAL(finishCentralWorker()), this, "
                           "SLOT(exitThreadFunc())");
}

// --- Start-up values ---

QString TAVOCentral::GetAppVersion()
{
    // Each arg call fills the lowest-numbered placeholder left, so the constants 1, 1 and 9 give
    // "1.1.9".
    return QStringLiteral("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionPatch);
}

void TAVOCentral::SetLogFilePath(const QString& path)
{
    Values().logFilePath = path;
}

QString TAVOCentral::GetLogFilePath()
{
    return Values().logFilePath;
}

void TAVOCentral::SetArgumentFileName(QString qstr)
{
    Values().argumentFileName = qstr;
}

QString TAVOCentral::GetArgumentFileName()
{
    return Values().argumentFileName;
}

void TAVOCentral::SetOpenCLdllPresent(bool present)
{
    Values().openCLPresent = present;
}

bool TAVOCentral::GetOpenCLdllPresent()
{
    return Values().openCLPresent;
}

void TAVOCentral::SetOpenCL2Present(bool present)
{
    Values().openCL2Present = present;
}

bool TAVOCentral::GetOpenCL2Present()
{
    return Values().openCL2Present;
}

// The logical width cancels out, so the result equals the device pixel ratio: 1920 logical pixels
// at ratio 1.5 are 2880 physical ones, and 2880 / 1920 is 1.5. The first successful measurement is
// kept, so a later change of screen or scaling is not seen.
float TAVOCentral::GetWindowsScaleFactor()
{
    auto& factor = Values().scaleFactor;
    if (!factor) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen, or with a zero width that would be divided by below, the answer is 1.
        // It is not stored, so a later call can still measure the real factor.
        if (!screen || screen->geometry().width() <= 0)
            return 1.0f;
        // The physical desktop width is the logical width times the device pixel ratio.
        const float physical = static_cast<float>(screen->geometry().width() * screen->devicePixelRatio());
        factor = physical / static_cast<float>(screen->geometry().width());
    }
    return *factor;
}

void TAVOCentral::SetSplashScreen(Application::customSplashScreen* splash)
{
    Values().splash = splash;
}

void TAVOCentral::SetSplashScreenMsg(QString msg)
{
    if (Values().splash)
        Values().splash->SetMessage(msg, QColor(8, 0, 122, 255));
}

void TAVOCentral::hideSplashScreen()
{
    if (Values().splash)
        Values().splash->hide();
}

void TAVOCentral::logMsg(QString qstr, bool val)
{
    LogToGUI(qstr.toStdString(), val);
}

void TAVOCentral::toggleSendGUIData()
{
    SG::SceneGraph::GetInstance()->ToggleSendGUIData();
}

// --- Properties ---

QString TAVOCentral::getSelectedObjects()
{
    // Each read fetches the text from the graph again; the member only remembers what was last
    // read or written, for the comparison in the setter.
    selectedObjects = QString::fromStdString(SG::SceneGraph::GetInstance()->GetGUIData());
    return selectedObjects;
}

void TAVOCentral::setSelectedObjects(const QString& text)
{
    // Stops a binding that writes back an unchanged text from emitting updateGUI, which would
    // cause another read and could go round in circles.
    if (text == selectedObjects)
        return;
    selectedObjects = text;
    emit updateGUI(true);
}

void TAVOCentral::usePhysicsMats(bool val)
{
    Application::GlobalRenderer().SetUsePhysicsMats(val);
}

QColor TAVOCentral::ShowColDialog()
{
    // An invalid colour means the dialog was cancelled. The dialog pointer is null when the
    // controller was built without a widget application.
    const QColor chosen = GlobalUserDialogs().PickColour(ColourDialog.get());
    return chosen.isValid() ? chosen : QColor::fromRgbF(0, 0, 0, 0);
}

// Measures each node by wrapping its record in a one-node scene, formatting that as scene text,
// splitting it back into JSON and compressing the CBOR form. The figures are therefore storage
// sizes, not the memory the nodes occupy.
void TAVOCentral::PrintSGSizes()
{
    std::cout << "-------" << std::endl;
    qint64 total = 0;
    constexpr double MiB = 1048576.0;
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    // Reading every node's record needs one consistent graph.
    std::scoped_lock lock(GlobalSceneMutex);
    // The mutex stays held for the whole walk, printing included, so a frame that needs it waits
    // until the list is done.
    for (const auto& [uuid, node] : graph.GetSGNodeMap()) {
        SG::SceneFile::SceneContent content;
        content.Nodes.push_back(node->FileEntry());
        SG::SceneFile::SceneRecords records;
        std::string error;
        // A node whose text cannot be split, or yields no record, is left out of both the list and
        // the total.
        if (!SG::SceneFile::SplitSceneText(SG::SceneFile::FormatSceneText(content), records, error) ||
            records.Nodes.empty())
            continue;
        const QByteArray cbor = QCborValue::fromJsonValue(records.Nodes.front()).toCbor();
        // Level -1 is zlib's default. The size includes the four bytes of uncompressed length that
        // qCompress puts in front. A result of 524288 bytes prints as 0.5 MB.
        const qint64 size = qCompress(cbor, -1).size();
        total += size;
        std::cout << content.Nodes.front().Name << " : " << static_cast<double>(size) / MiB << " MB " << std::endl;
    }
    std::cout << "------- TOTAL MEMORY USAGE: " << static_cast<double>(total) / MiB << " MB" << std::endl;
}

// --- Playback ---

void TAVOCentral::setCurrentFrame(double frame, bool renderlock)
{
    // The shared body of both lock modes; it takes no lock itself, so GlobalSceneMutex must
    // already be held when it runs.
    auto set = [frame] {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
        if (!timeline)
            return;
        // An unchanged frame returns before the renderer is flagged, which saves a re-skin and an
        // IK run. With 12 stored, 12.0000005 is ignored and 12.1 is written.
        if (std::abs(timeline->StoredValueOf<double>("CurrentFrame", frame) - frame) <= 1e-6)
            return;
        timeline->SetValueOf<double>("CurrentFrame", frame);
        // The next frame re-skins the meshes; the IK may run once more on the new frame's values.
        Application::GlobalRenderer().FlagPoseChanged();
        Application::GlobalRenderer().RequestIKRun();
    };
    if (renderlock) {
        std::scoped_lock lock(GlobalSceneMutex);
        set();
    } else {
        set();
    }
}

void TAVOCentral::setPlayRunning(bool val)
{
    PlayRunning = val;
}

void TAVOCentral::toggleAutoKey()
{
    AutoKey = !AutoKey;
    spdlog::info("AutoKey set to: {0}", AutoKey);
    LogToGUI(AutoKey ? "<br><span style='color:gray'>AutoKey enabled</span>"
                     : "<br><span style='color:gray'>AutoKey disabled</span>",
             false);
}

// The loop time is not reset here or in StopLoopAnimation, so a restarted loop goes on from the
// frame where it stopped.
void TAVOCentral::StartLoopAnimation()
{
    LoopPlaybackTimer->start(5);
    spdlog::info("Starting Animation Loop");
}

void TAVOCentral::StopLoopAnimation()
{
    LoopPlaybackTimer->stop();
    spdlog::info("Stopping Animation Loop");
}

void TAVOCentral::timerFunc()
{
    // The loop time is a running double sum, so it visits values just off the tenths and wraps at 50.
    setCurrentFrame(LoopPlaybackTime, true);
    // Advances after the frame was set, so the first tick shows 0. One round takes about 500
    // ticks, at 5 ms each roughly 2.5 seconds, or longer when frames hold the mutex.
    LoopPlaybackTime += 0.1;
    if (LoopPlaybackTime >= 50.0)
        LoopPlaybackTime = 0.0;
}

// --- Renderer size ---

void TAVOCentral::SetRendererSize(double w, double h)
{
    // The casts cut off the fraction rather than round: a width of 1279.9 becomes 1279.
    Application::GlobalRenderer().RequestRendererSize(static_cast<int>(w), static_cast<int>(h));
}

void TAVOCentral::SetRendererXY(double xpos, double ypos)
{
    Application::GlobalRenderer().SetRendererXY(static_cast<int>(xpos), static_cast<int>(ypos));
}

} // namespace TAVO::Central
