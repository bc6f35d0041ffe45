// The real main window under a display: it starts without a QML warning, and pictures of the window,
// its menus, its dialogs and each settings panel go to <build>/screenshots for people to look at.
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/startup/Startup.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

// Warnings of the QML engine (bindings, type errors, missing files) while alive.
class QmlWarnings {
public:
    QmlWarnings()
    {
        Current = this;
        Previous = qInstallMessageHandler(&QmlWarnings::Handle);
    }
    ~QmlWarnings()
    {
        qInstallMessageHandler(Previous);
        Current = nullptr;
    }
    QStringList Lines() const
    {
        QMutexLocker lock(&Mutex);
        return Collected;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const bool fromQml = message.contains(QLatin1String("qrc:/qml/")) || message.contains(QLatin1String(".qml:"))
                             || QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.qml"));
        if (Current && type >= QtWarningMsg && fromQml) {
            QMutexLocker lock(&Current->Mutex);
            Current->Collected << message;
        }
        if (Previous)
            Previous(type, context, message);
    }
    static inline QmlWarnings* Current = nullptr;
    static inline QtMessageHandler Previous = nullptr;
    mutable QMutex Mutex;
    QStringList Collected;
};

int ColourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        Central::TAVOCentral::SetConfigFilePath(Folder.filePath(QStringLiteral("PosewrightConfig.txt")));
        Application::LoadMainWindow(Engine);
        ASSERT_EQ(Engine.rootObjects().size(), 1);
        Window = qobject_cast<QQuickWindow*>(Engine.rootObjects().first());
        ASSERT_NE(Window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Window->property("applicationInitialized").toBool(); }, 30000));
        // Frames drawn after the start-up sequence resized the window.
        const auto drawn = Application::GlobalRenderer().FramesDrawn();
        ASSERT_TRUE(QTest::qWaitFor([drawn] { return Application::GlobalRenderer().FramesDrawn() >= drawn + 5; }, 30000));
        QDir().mkpath(QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR));
    }
    QVariant Run(const QString& script)
    {
        QQmlExpression expression(qmlContext(Window), Window, script);
        const QVariant result = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << script.toStdString() << ": " << expression.error().toString().toStdString();
        return result;
    }
    QQuickWindow* WindowProperty(const char* name)
    {
        return qobject_cast<QQuickWindow*>(Window->property(name).value<QObject*>());
    }
    // Saves the window's picture as <name>.png; it must not be blank.
    void Shot(QQuickWindow* window, const QString& name)
    {
        QTest::qWait(300);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GT(ColourCount(image), 4) << name.toStdString();
        EXPECT_TRUE(image.save(QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
    }

    QTemporaryDir Folder;
    QmlWarnings Warnings;
    QQmlApplicationEngine Engine;
    QQuickWindow* Window = nullptr;
};

TEST_F(ScreenshotTest, MainWindowMenusDialogsAndSettingsPanels)
{
    // The first start shows the tips over the window.
    EXPECT_TRUE(Run("startupTips.visible").toBool());
    Shot(Window, "main_window");
    Run("startupTips.visible = false");

    // Each menu opened under its title.
    const QStringList menus{"File", "Edit", "Create", "Display", "Help"};
    for (int i = 0; i < menus.size(); ++i) {
        Run(QStringLiteral("mainMenu.menuAt(%1).popup(mainMenu.itemAt(%1), 0, mainMenu.itemAt(%1).height)").arg(i));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Run(QStringLiteral("mainMenu.menuAt(%1).opened").arg(i)).toBool(); }, 5000))
            << menus[i].toStdString();
        Shot(Window, QStringLiteral("menu_") + menus[i].toLower());
        Run(QStringLiteral("mainMenu.menuAt(%1).close()").arg(i));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Run(QStringLiteral("mainMenu.menuAt(%1).visible").arg(i)).toBool(); }, 5000));
    }

    const char* dialogs[] = {"quitDialog", "newSceneDialog", "feedbackDialog", "updateDialog"};
    for (const char* name : dialogs) {
        QQuickWindow* dialog = WindowProperty(name);
        ASSERT_NE(dialog, nullptr) << name;
        dialog->setVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << name;
        Shot(dialog, QString::fromLatin1(name));
        dialog->setVisible(false);
    }

    Run("helpBox.visible = true");
    Shot(Window, "help_overlay");
    Run("helpBox.visible = false");
    Run("aboutBox.visible = true");
    Shot(Window, "about_overlay");
    Run("aboutBox.visible = false");

    // Each settings panel expanded alone.
    const int panels = Run("rightSettings.panels.children.length").toInt();
    ASSERT_GE(panels, 8);
    for (int i = 0; i < panels; ++i) {
        const QString panel = QStringLiteral("rightSettings.panels.children[%1]").arg(i);
        if (Run(panel + ".title === undefined").toBool())
            continue;
        const QString title = Run(panel + ".title").toString();
        Run(QStringLiteral("rightSettings.setAllPanelExpand(false); %1.toggle()").arg(panel));
        EXPECT_TRUE(Run(panel + ".expanded").toBool()) << title.toStdString();
        Shot(Window, QStringLiteral("panel_") + title.toLower().replace(QLatin1Char(' '), QLatin1Char('_')));
    }
    Run("rightSettings.setAllPanelExpand(false)");

    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace TAVO::Testing
