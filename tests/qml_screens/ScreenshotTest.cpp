// The real main window under a display: it starts without a QML warning, and pictures of the window,
// its menus, its dialogs and each settings panel go to <build>/screenshots for people to look at.
#include "app_gl/MainWindowFixture.h"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QRectF>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

// The parameter is the GUI scale set on the settings panel's slider before the pictures are taken;
// each scale's pictures go to a folder of their own.
class ScreenshotTest : public MainWindowFixture, public testing::WithParamInterface<double> {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        ShotFolder = QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR "/scale-%1").arg(GetParam(), 0, 'f', 1);
        QDir().mkpath(ShotFolder);
        Run(QStringLiteral("rightSettings.guiSettings.guiScaleSlider.value = %1").arg(GetParam()));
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
    // Saves the window's picture as <name>.png in this scale's folder; it must not be blank.
    void Shot(QQuickWindow* window, const QString& name)
    {
        QTest::qWait(300);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GT(ColourCount(image), 4) << name.toStdString();
        EXPECT_TRUE(image.save(ShotFolder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    QString ShotFolder;
};

TEST_P(ScreenshotTest, MainWindowMenusDialogsAndSettingsPanels)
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

    const char* dialogs[] = {"quitDialog", "newSceneDialog", "feedbackDialog", "updateDialog", "animationTransferDialog"};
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
    // Its bottom row: the makers' logo with the owner line beside the buttons.
    auto* bottomRow = Window->findChild<QQuickItem*>("aboutBottomRow");
    auto* logo = Window->findChild<QQuickItem*>("makerLogo");
    ASSERT_TRUE(bottomRow && logo);
    EXPECT_TRUE(logo->isVisible());
    EXPECT_GT(logo->width(), 10);
    EXPECT_GE(bottomRow->childItems().size(), 4);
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

// The settings column: docked, its left edge drags its width; undocked, its "Settings" tab drags its
// window. Both with the mouse, as a user does it.
TEST_P(ScreenshotTest, SettingsColumnResizesByItsEdgeAndMovesByItsTab)
{
    Run("startupTips.visible = false");
    auto* right = Window->property("rightSettings").value<QQuickItem*>();
    ASSERT_NE(right, nullptr);
    auto* strip = right->findChild<QQuickItem*>("settingsWidthStrip");
    auto* tab = right->findChild<QQuickItem*>("settingsTabArea");
    ASSERT_TRUE(strip && tab);
    Shot(Window, "settings_column_before");

    const double widthBefore = right->width();
    const QPoint edge = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2)).toPoint();
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, edge);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(Window, edge - QPoint(10 * step, 0));
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, edge - QPoint(100, 0));
    EXPECT_NEAR(right->width(), widthBefore + 100, 2);
    EXPECT_NEAR(right->x() + right->width(), Window->contentItem()->width(), 1) << "it stays at the right edge";
    Shot(Window, "settings_column_wider");

    // Undocked into its window, which the tab then drags.
    Run("rightSettings.rightsettings.children[0].clicked()");
    ASSERT_TRUE(Run("rightSettings.unDocked").toBool());
    QQuickWindow* window = tab->window();
    ASSERT_NE(window, Window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setPosition(200, 150);
    QTest::qWait(100);
    const QPoint before = window->position();
    const QPoint grip = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(window, grip + QPoint(60, 40));
    // The window followed the cursor, so the cursor is over the grip again.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::qWait(100);
    EXPECT_EQ(window->position(), before + QPoint(60, 40));
    EXPECT_TRUE(Run("rightSettings.rightsettings.visible").toBool()) << "a drag is no click";
    Shot(window, "settings_window_moved");
    Run("rightSettings.rightsettings.children[0].clicked()");
    EXPECT_FALSE(Run("rightSettings.unDocked").toBool());
}

// Pixels of two pictures of one size that differ by more than 2 in a channel.
int DifferingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 2)
                ++differing;
        }
    return differing;
}

// The settings column draws only the panels it shows: with every panel open and the column scrolled
// to its top, its middle and its bottom, its picture is the one it has when every panel is drawn.
TEST_P(ScreenshotTest, TheSettingsColumnDrawsEveryPanelScrolledIntoIt)
{
    Run("startupTips.visible = false");
    Run("rightSettings.setAllPanelExpand(true)");
    QTest::qWait(100);
    const QString flick = QStringLiteral("rightSettings.panels.parent.parent");
    // Taller than the column: at each scroll position some panels lie wholly outside it.
    ASSERT_GT(Run(flick + ".contentHeight").toDouble(), 1.3 * Run(flick + ".height").toDouble());
    const auto drawOnlyWhatIsShown = [&](bool only) {
        Run(QStringLiteral("for (var i = 0; i < rightSettings.panels.children.length; ++i)"
                           " if (rightSettings.panels.children[i].view !== undefined)"
                           " rightSettings.panels.children[i].view = %1").arg(only ? flick : QStringLiteral("null")));
    };
    const QRect column = QRectF(Run(flick + ".mapToItem(null, 0, 0).x").toDouble(), Run(flick + ".mapToItem(null, 0, 0).y").toDouble(),
                                Run(flick + ".width").toDouble(), Run(flick + ".height").toDouble())
                             .toAlignedRect();
    for (const double scrolled : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(scrolled);
        Run(QStringLiteral("%1.contentY = Math.max(0, %1.contentHeight - %1.height) * %2").arg(flick).arg(scrolled));
        QTest::qWait(100);
        const QImage window = Window->grabWindow();
        const QImage shown = window.copy(column);
        drawOnlyWhatIsShown(false);
        const QImage all = Window->grabWindow().copy(column);
        drawOnlyWhatIsShown(true);
        ASSERT_EQ(shown.size(), all.size());
        EXPECT_EQ(DifferingPixels(shown, all), 0);
        EXPECT_GT(ColourCount(shown), 4);
        if (scrolled == 1.0)
            EXPECT_TRUE(window.save(ShotFolder + QStringLiteral("/panels_open_scrolled_to_bottom.png")));
    }
    Run("rightSettings.setAllPanelExpand(false)");
}

INSTANTIATE_TEST_SUITE_P(GuiScales, ScreenshotTest, testing::Values(1.0, 1.2));

} // namespace
} // namespace TAVO::Testing
