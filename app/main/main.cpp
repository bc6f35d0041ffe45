// The entry point: logging, the Qt application with its OpenGL surface, the splash, the OpenCL probe,
// the QML types, the main window, the event loop.
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"
#include "app/viewport/SplashScreen.h"
#include "core/log/FileLogging.h"
#include "ik/handler/IKHandler.h"
#include "ik/opencl/CLLibrary.h"

#include "app/render/ViewportRenderer.h"
#include "renderer/objects/DisplayScale.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

#include <iostream>
#include <memory>

using TAVO::Central::TAVOCentral;

namespace {

const QColor kSplashTextColour(8, 0, 122, 255);

std::unique_ptr<TAVO::Application::customSplashScreen> ShowSplash()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int w = int(screen.width() * 0.2);
    const int h = int(w * 0.5625);
    const QPixmap picture = QPixmap(QStringLiteral(":/qml/Images/Splash.jpg"))
                                .scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto splash = std::make_unique<TAVO::Application::customSplashScreen>(picture);
    splash->SetMessageRect(QRect(int(w * 0.005), int(h * 0.94), int(w * 0.5), int(h * 0.05)),
                           Qt::AlignLeft | Qt::AlignBottom);
    splash->setWindowFlags(splash->windowFlags() | Qt::WindowStaysOnTopHint);
    TAVOCentral::SetSplashScreen(splash.get());
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(1, int(screen.width() * 20 / 3840.0)));
    splash->setFont(font);
    splash->show();
    splash->SetMessage(QStringLiteral("Initializing..."), kSplashTextColour);
    return splash;
}

// Step 14: both flags and their log lines come from the probe of the OpenCL library.
void ProbeOpenCL()
{
    using namespace TAVO::IKSolver;
    if (CL::IsLibraryPresent()) {
        TAVOCentral::SetOpenCLdllPresent(true);
        if (CL::HasCommandQueueWithProperties()) {
            spdlog::info("OpenCL contains clCreateCommandQueueWithProperties.");
            TAVOCentral::SetOpenCL2Present(true);
        } else {
            spdlog::warn("OpenCL does not contain clCreateCommandQueueWithProperties.");
            TAVOCentral::SetOpenCL2Present(false);
        }
    } else {
        TAVOCentral::SetOpenCLdllPresent(false);
        TAVOCentral::SetOpenCL2Present(false);
        spdlog::critical("OpenCL.dll Not found on this Computer, OpenCL Cannot be Initialized");
    }
}

// POSEWRIGHT_SCREENSHOT=<file>: once the viewport has drawn a few frames, save a picture of the main
// window and close it the way a user does (so the quit road runs); a modal message box in the way is
// closed first. For tests and for looking at the window without a display.
void ArmScreenshotHook(QQmlApplicationEngine& engine)
{
    const QString path = qEnvironmentVariable("POSEWRIGHT_SCREENSHOT");
    if (path.isEmpty())
        return;
    auto* timer = new QTimer(&engine);
    QObject::connect(timer, &QTimer::timeout, &engine, [timer, path, &engine] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            return;
        }
        auto* window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (!window || TAVO::Application::GlobalRenderer().FramesDrawn() < 3)
            return;
        // A file named on the command line is shown loaded: wait until the window took it and its job ended.
        if (!TAVOCentral::GetArgumentFileName().isEmpty() || TAVO::Central::WorkerBusy)
            return;
        timer->stop();
        if (!window->grabWindow().save(path))
            spdlog::critical("Screenshot not written: {0}", path.toStdString());
        window->close();
        // Closing is refused in favour of the quit dialog; answer it with Quit, as a user would.
        if (QObject* quit = window->findChild<QObject*>(QStringLiteral("quitDialog")))
            QMetaObject::invokeMethod(quit, "quitProgram");
    });
    timer->start(200);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        TAVOCentral::SetArgumentFileName(QString::fromUtf8(argv[1]));

    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString appData = locations.isEmpty() ? QStringLiteral(".") : locations.first();
    const TAVO::Logger::FileLoggingSetup logging = TAVO::Logger::SetUpFileLogging(appData.toStdString());

    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    std::cout << "Step1\n";
    TAVOCentral::SetConfigFilePath(TAVO::Application::ConfigFilePath(appData));
    TAVOCentral::SetLogFilePath(QString::fromStdString(logging.logFilePath));
    QCoreApplication::setApplicationName(QStringLiteral("Posewright, Ver ") + TAVOCentral::GetAppVersion());
    std::cout << "Step2\n";

    // Video overlays decode through Qt Multimedia's FFmpeg backend: the GStreamer one crashes in the
    // player's constructor where GStreamer's plugins are missing. A backend the user set wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    TAVO::Application::SetUpSurfaceFormat();
    TAVO::Application::InitResources();
    TAVO::Application::RegisterLibraries();
    // The renderer is made here, on the GUI thread, before any window or controller asks for it. The
    // screen's size is handed over here too (the interface replaces it once it knows its screen): the
    // render thread never asks Qt for a screen.
    TAVO::Renderer::TAVORenderer& renderer = TAVO::Application::GlobalRenderer();
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const double ratio = primary->devicePixelRatio();
        renderer.SetScreenWH(primary->geometry().width() * ratio, primary->geometry().height() * ratio);
        TAVO::Renderer::ScreenPixelWidth = primary->size().width() * ratio;
    }

    std::unique_ptr<TAVO::Application::customSplashScreen> splash = ShowSplash();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    spdlog::critical("Screen WxH : {0} x {1} : Scale {2}", screen.width(), screen.height(),
                     TAVOCentral::GetWindowsScaleFactor());

    ProbeOpenCL();
    spdlog::info("Main: Done with OpenCL");
    spdlog::info("Main: Staring App");
    splash->SetMessage(QStringLiteral("Starting Application..."), kSplashTextColour);

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qml/Images/WrightIconTrans.png")));
    TAVO::Application::RegisterQmlTypes();
    spdlog::info("Main: Registration Done");

    auto engine = std::make_unique<QQmlApplicationEngine>();
    TAVO::Application::LoadMainWindow(*engine);
    spdlog::info("Main: Engine Loaded");
    ArmScreenshotHook(*engine);

    // The solver needs OpenCL 1.2 only: warn when the default IK handler could not set its OpenCL up.
    std::unique_ptr<QMessageBox> openCLMessage;
    if (!TAVO::Application::DefaultIKHandlerHasOpenCL()) {
        openCLMessage = std::make_unique<QMessageBox>(
            QMessageBox::Warning, QStringLiteral("OpenCL Not Found"),
            QStringLiteral("OpenCL not found on this machine. Inverse Kinematics and Motion Editing will perform "
                           "significantly slower."));
        openCLMessage->exec();
    }

    spdlog::info("Main: Starting the App Now...");
    const int exitCode = QApplication::exec();

    // The IK handlers share one OpenCL solver for the whole run; its OpenCL objects go last.
    TAVO::IKSolver::ReleaseSharedOpenCL();
    openCLMessage.reset();
    engine.reset();
    splash.reset();
    // The renderer goes while Qt is still there: releasing its drawables asks Qt for the current context.
    TAVO::Application::ReleaseGlobalRenderer();
    return exitCode;
}
