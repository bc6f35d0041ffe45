// The main window with the controller and the viewport item, in this process and as the started
// program.
#include "MainWindowFixture.h"

#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "app/viewport/ViewPort.h"
#include "scenegraph/core/SceneGraph.h"

#include <atomic>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, ShowsTheDefaultSceneAndDrawsTheViewport)
{
    QQuickWindow* window = Window;
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    ASSERT_GE(renderer.FramesDrawn(), 2);
    EXPECT_TRUE(renderer.IsInitialized());
    EXPECT_TRUE(Application::ViewPort::RenderHookInstalled());
    // The viewport is the window's area right of the tree panel and below the menu bar.
    const QSize size = renderer.GetRequestedSize();
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
    EXPECT_LT(size.width(), window->width() * window->effectiveDevicePixelRatio());

    // The tree lists the default scene, expanded once the renderer is up.
    const Central::TreeViewModel& tree = Central::GlobalTreeViewModel();
    ASSERT_GE(tree.rowCount(), 3);
    QStringList rows;
    for (int row = 0; row < tree.rowCount(); ++row) {
        rows << tree.data(tree.index(row, 0)).toString();
        EXPECT_FALSE(tree.data(tree.index(row, 0), Central::TreeViewModel::HiddenRole).toBool()) << row;
    }
    EXPECT_TRUE(rows.contains("DefaultScene") && rows.contains("DefaultLight")) << rows.join(", ").toStdString();

    // An opened scene file is listed expanded too (a refill alone starts every row collapsed).
    auto* central = window->findChild<Central::TAVOCentral*>();
    ASSERT_NE(central, nullptr);
    const QString file = Folder.filePath("Opened.pwz");
    central->CreateTestScene();
    ASSERT_TRUE(SG::SceneGraph::GetInstance()->SaveToFile(file.toStdString()));
    central->newScene();
    central->openFile(file);
    ASSERT_GT(tree.rowCount(), 5);
    for (int row = 0; row < tree.rowCount(); ++row)
        EXPECT_FALSE(tree.data(tree.index(row, 0), Central::TreeViewModel::HiddenRole).toBool()) << row;

    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(ColourCount(shot), 8);
    // The cleared viewport is neither the window's background nor black.
    const QRgb middle = shot.pixel(shot.width() * 3 / 4, shot.height() / 2);
    EXPECT_NE(middle, qRgb(0, 0, 0));
    EXPECT_NE(middle, QColor("#2b2b2e").rgb());
}

// The text of the window's message area.
QString MessageAreaText(QQuickWindow* window)
{
    QQmlExpression text(qmlContext(window), window, "bottomPanel.msgArea.textarea.text");
    return text.evaluate().toString();
}

// Nothing happening, the window swaps no frame, although its 50 ms timer asks the key editor, the
// timeline ticks and the viewport on every tick (each repaint of a picture item is a frame of the whole
// window). A new key-editor view is a change: the viewport draws it and the items show it.
TEST_F(MainWindowTest, AnIdleWindowDrawsNoFramesUntilTheKeyEditorsViewChanges)
{
    static std::atomic<int> swapped; // counted on Qt's render thread
    swapped = 0;
    const auto counting = QObject::connect(Window, &QQuickWindow::frameSwapped, Window, [] { ++swapped; },
                                           Qt::DirectConnection);
    // The start-up's last pictures come within a few ticks.
    int before = -1;
    for (int i = 0; i < 30 && swapped.load() != before; ++i) {
        before = swapped.load();
        QTest::qWait(300);
    }
    const int settled = swapped.load();
    QTest::qWait(1000);
    EXPECT_EQ(swapped.load(), settled) << "frames swapped in a second of nothing happening";

    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    const int drawn = renderer.FramesDrawn();
    Run(QStringLiteral("bottomPanel.keyeditor.yscalefac = bottomPanel.keyeditor.yscalefac * 2"));
    // The viewport's frame draws the new picture and a later one shows it in the item.
    EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.FramesDrawn() > drawn && swapped.load() >= settled + 2; }, 5000));
    QObject::disconnect(counting);
}

// "Reset All values" runs to its end although some of the commands it calls have not landed: the
// font size and the cursor size (its last steps) are reset.
TEST_F(MainWindowTest, ResetAllValuesReachesItsLastSteps)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    ASSERT_NE(central, nullptr);
    central->SetFontSize(17);
    central->SetCursorSize(1.5);
    QQmlExpression reset(qmlContext(Window), Window, "rightSettings.guiSettings.resetAll()");
    reset.evaluate();
    EXPECT_FALSE(reset.hasError()) << reset.error().toString().toStdString();
    EXPECT_EQ(central->GetFontSize(), 12);
    EXPECT_DOUBLE_EQ(central->GetCursorSize(), 1.0);
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join('\n').toStdString();
}

// The invokables that do nothing still take their arguments from QML, the window included (its type is
// registered for QML calls).
TEST_F(MainWindowTest, TheEmptyInvokablesTakeTheirArgumentsFromQml)
{
    QQmlExpression calls(qmlContext(Window), Window,
                         "mainCentral.SetRendererWindow(mainWindow); mainCentral.setCurrentAsStartPos(true); "
                         "mainCentral.ReadSkeletonFromFile(); mainCentral.doubleClicked(); "
                         "mainCentral.DownloadLatestVersion()");
    EXPECT_TRUE(calls.evaluate().toBool());
    EXPECT_FALSE(calls.hasError()) << calls.error().toString().toStdString();
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join('\n').toStdString();
}

// Quit → Save quits only once the save job has written the file: a save that fails keeps the window,
// its red line and the scene; one that writes quits with the file complete.
TEST_F(MainWindowTest, QuitAfterSaveWaitsForTheWrittenFile)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    ASSERT_NE(central, nullptr);
    central->CreateTestScene();
    const size_t nodes = SG::SceneGraph::GetInstance()->GetSGNodeMap().size();
    auto* quitDialog = Window->property("quitDialog").value<QObject*>();
    ASSERT_NE(quitDialog, nullptr);
    QSignalSpy quit(&Engine, &QQmlEngine::quit);

    // A folder that is a plain file cannot hold the scene (a read-only folder does not stop root).
    QFile blocker(Folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + "/scene.pwz";
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) { return unwritable; });
    quitDialog->setProperty("visible", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(quitDialog, "save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !central->IsJobRunning(); }, 30000));
    QTest::qWait(200);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(MessageAreaText(Window).contains("File Not Saved")) << MessageAreaText(Window).toStdString();
    EXPECT_EQ(SG::SceneGraph::GetInstance()->GetSGNodeMap().size(), nodes);
    if (const QString keep = qEnvironmentVariable("POSEWRIGHT_KEEP_SCREENSHOT"); !keep.isEmpty())
        Window->grabWindow().save(keep);

    const QString writable = Folder.filePath("quit.pwz");
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) { return writable; });
    quitDialog->setProperty("visible", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(quitDialog, "save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));
    EXPECT_TRUE(SG::SceneGraph::GetInstance()->GetSGNodeMap().empty()) << "closeAndExit ran";
    ASSERT_TRUE(SG::SceneGraph::GetInstance()->LoadFromFile(writable.toStdString()));
    EXPECT_EQ(SG::SceneGraph::GetInstance()->GetSGNodeMap().size(), nodes);
    Central::TAVOCentral::SetSaveNameDialog([](const QString&) { return QString(); });
}

// Qt Quick renders on its own thread where the driver allows it and on the GUI thread otherwise
// ("basic"); the program must start, draw and quit with either.
class StartedProgramTest : public testing::TestWithParam<const char*> {};

TEST_P(StartedProgramTest, LogsItsStartAndQuitsWithinTheLimit)
{
    QTemporaryDir home;
    // The started program reads its configuration from its data folder.
    ASSERT_TRUE(QDir().mkpath(home.filePath("data/Posewright")));
    WriteOfflineConfiguration(home.filePath("data/Posewright/PosewrightConfig.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QSG_RENDER_LOOP", GetParam());
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    const QString shotPath = home.filePath("shot.png");
    environment.insert("POSEWRIGHT_SCREENSHOT", shotPath);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(POSEWRIGHT_EXECUTABLE, {});
    ASSERT_TRUE(program.waitForStarted());
    // Only a bound for a hang: a sanitizer build starts several times slower on a loaded machine. The quit
    // limit itself is checked below through the log ("Timer Timed Out").
    ASSERT_TRUE(program.waitForFinished(240000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

    QFile log(home.filePath("data/Posewright/PosewrightLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const char* line : {"] Screen WxH : ", "] Main: Done with OpenCL\r\n", "] Main: Staring App\r\n",
                             "] ----------------------- Done Closing the Renderer\r\n", "] Calling Central Destructor"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Timer Timed Out"));

    const QImage shot(shotPath);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(ColourCount(shot), 8);
    if (const QString keep = qEnvironmentVariable("POSEWRIGHT_KEEP_SCREENSHOT"); !keep.isEmpty())
        shot.save(keep);
}

INSTANTIATE_TEST_SUITE_P(RenderLoops, StartedProgramTest, testing::Values("threaded", "basic"));

} // namespace
} // namespace TAVO::Testing
