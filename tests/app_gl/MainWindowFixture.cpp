/*
 * Brings up the program's main window for a test, waits for it to be ready, and takes it down
 * again in one of two ways. Set-up writes the offline configuration before the window loads, then
 * waits in turn for exposure, the end of start-up and drawn frames. Frame waits poll the global
 * renderer's counter while asking for redraws. Meanwhile a process-wide Qt message handler
 * collects messages that come from QML and passes everything on.
 */
#include "MainWindowFixture.h"

#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"
#include "renderer/core/FrameDemand.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSet>
#include <QTest>

#include <atomic>

namespace TAVO::Testing {

void WriteOfflineConfiguration(const QString& path)
{
    // The path comes first, as the entries set below belong to that file. A failed assertion
    // leaves only this function, not the caller.
    Central::Configuration configuration;
    configuration.SetPath(path);
    ASSERT_TRUE(configuration.Set(QStringLiteral("CheckForUpdateOnStartup"), QStringLiteral("0")));
    // Port 9 on this machine refuses at once, should a test ask for an update check after all.
    ASSERT_TRUE(configuration.Set(QStringLiteral("UpdateCheckHost"), QStringLiteral("127.0.0.1:9")));
}

bool WaitForFrames(QQuickWindow* window, int count, int timeoutMs)
{
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    // Counts from the frames already drawn: at 120 drawn and a count of 5, the wait ends at 125.
    const int drawn = renderer.FramesDrawn();
    return QTest::qWaitFor(
        [&] {
            // Repeated on every poll, as a single request might yield just one frame.
            Renderer::FrameDemand::NoteChange();
            if (window)
                window->update();
            return renderer.FramesDrawn() >= drawn + count;
        },
        timeoutMs);
}

int ColourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

QmlWarnings::QmlWarnings()
{
    // Set before the handler goes in, so its first message finds the object. Only one may be alive
    // at a time: a second would store Handle itself as Previous, and forwarding would never end.
    Current = this;
    Previous = qInstallMessageHandler(&QmlWarnings::Handle);
}

QmlWarnings::~QmlWarnings()
{
    qInstallMessageHandler(Previous);
    Current = nullptr;
}

QStringList QmlWarnings::Lines() const
{
    // Messages can arrive from other threads, so the list is copied under the lock.
    QMutexLocker lock(&Mutex);
    return Collected;
}

void QmlWarnings::Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, which counts as an empty one.
    const bool fromQml = message.contains(QLatin1String("qrc:/qml/")) || message.contains(QLatin1String(".qml:"))
                         || QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.qml"));
    if (Current && type >= QtWarningMsg && fromQml) {
        QMutexLocker lock(&Current->Mutex);
        Current->Collected << message;
    }
    if (Previous)
        Previous(type, context, message);
}

void MainWindowFixture::SetUp()
{
    const QString config = Folder.filePath(QStringLiteral("PosewrightConfig.txt"));
    WriteOfflineConfiguration(config);
    Central::TAVOCentral::SetConfigFilePath(config);
    // Drops entries held from before, so that the new file's values apply.
    Central::GlobalConfiguration().Clear();
    Application::LoadMainWindow(Engine);
    ASSERT_EQ(Engine.rootObjects().size(), 1);
    Window = qobject_cast<QQuickWindow*>(Engine.rootObjects().first());
    ASSERT_NE(Window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->property("applicationInitialized").toBool(); }, 30000));
    // Frames drawn after the start-up sequence resized the window.
    ASSERT_TRUE(WaitForFrames(Window, 5, 30000));
}

void MainWindowFixture::CloseWindowAndRenderer()
{
    // The controller is looked up through the window, so it has to close before the window is
    // deleted. A null window, left by a failed set-up, is accepted.
    if (auto* central = Window ? Window->findChild<Central::TAVOCentral*>() : nullptr)
        central->closeAndExit();
    delete Window;
    Window = nullptr;
    Application::ReleaseGlobalRenderer();
}

QVariant MainWindowFixture::Run(const QString& script)
{
    QQmlExpression expression(qmlContext(Window), Window, script);
    const QVariant result = expression.evaluate();
    // A script error is recorded without ending the test; the caller still gets the result.
    EXPECT_FALSE(expression.hasError()) << script.toStdString();
    return result;
}

void MainWindowFixture::CloseRendererAndHide()
{
    // The renderer says it closed from Qt Quick's render thread: a flag set there, not a signal spy,
    // whose list the render thread would grow while this thread reads it.
    std::atomic<bool> closed{false};
    // The direct connection runs the lambda on the emitting thread, without needing this thread's
    // event loop.
    const QMetaObject::Connection connection = QObject::connect(
        &Application::GlobalRenderer(), &Renderer::TAVORenderer::ClosingAndExiting, &Application::GlobalRenderer(),
        [&closed] { closed = true; }, Qt::DirectConnection);
    Application::GlobalRenderer().RequestClose();
    // The close happens in a frame, so one is requested.
    Window->update();
    EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed.load(); }, 10000));
    // The lambda refers to a local variable, so the connection must end before this function
    // returns, even after a timeout.
    QObject::disconnect(connection);
    Window->hide();
    QTest::qWait(100);
    Application::ReleaseGlobalRenderer();
}

} // namespace TAVO::Testing
