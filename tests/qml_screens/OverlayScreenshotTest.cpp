// An image overlay in the running window, as a user makes one: created, a picture loaded, selected
// (the tool box shows), a pencil stroke dragged with the tool box's Pencil, then shown in 3D. Pictures
// go to <build>/screenshots/overlay.
#include "app_gl/MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/support/MjpegAvi.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace TAVO::Testing {
namespace {

class OverlayScreenshotTest : public MainWindowFixture {
protected:
    void TearDown() override { CloseRendererAndHide(); }
    QImage Shot(const QString& name)
    {
        const QString folder = QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR "/overlay");
        QDir().mkpath(folder);
        const QImage image = Window->grabWindow();
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }
    // The viewport's point at fractions (fx, fy) of its width and height, in window coordinates.
    QPoint At(QQuickItem* viewport, double fx, double fy)
    {
        const QPointF p = viewport->mapToScene(QPointF(fx * viewport->width(), fy * viewport->height()));
        return p.toPoint();
    }
    SceneObj::QPixmapByteArray ImageOf(const QString& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return SG::SceneGraph::GetInstance()->GetSGNode(uuid.toStdString())->ValueOf<SceneObj::QPixmapByteArray>("Image");
    }
};

// A picture a user would lay under a pose: a blue field with a yellow frame and a white disc.
QImage ReferencePicture()
{
    QImage image(1920, 1080, QImage::Format_RGB888);
    image.fill(QColor(20, 60, 200));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(250, 220, 0), 40));
    painter.drawRect(40, 40, 1840, 1000);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(960, 540), 200, 200);
    return image;
}

TEST_F(OverlayScreenshotTest, AnOverlayIsLoadedPaintedOnAndShownIn3D)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    ASSERT_NE(central, nullptr);
    auto* viewport = qobject_cast<QQuickItem*>(Run("openGLViewport").value<QObject*>());
    ASSERT_NE(viewport, nullptr);
    Run("startupTips.visible = false");
    const QString picture = Folder.filePath("reference.png");
    ASSERT_TRUE(ReferencePicture().save(picture));

    const QString uuid = central->CreateImageOverlay();
    ASSERT_FALSE(uuid.isEmpty());
    central->loadImageFor(uuid, picture);
    central->SetBoxSelected({uuid}, true);
    ASSERT_TRUE(WaitForFrames(Window, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Run("imageOverlayToolBox.visible").toBool(); }, 5000))
        << "the tool box shows for the selected overlay";
    const QImage loaded = Shot("overlay_loaded_half_opacity");
    const QColor middle = loaded.pixelColor(At(viewport, 0.25, 0.25));
    EXPECT_GT(middle.blue(), 60) << "the blue picture shows at half opacity";
    EXPECT_LT(middle.blue(), 200);

    // The tool box's Pencil, then a stroke across the viewport's lower half.
    Run("imageOverlayToolBox.pencilButton.clicked()");
    ASSERT_TRUE(WaitForFrames(Window, 2));
    const SceneObj::QPixmapByteArray before = ImageOf(uuid);
    const QPoint from = At(viewport, 0.3, 0.75), to = At(viewport, 0.7, 0.75);
    QTest::mouseMove(Window, from);
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_TRUE(WaitForFrames(Window, 2));
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(Window, from + (to - from) * i / 8);
        ASSERT_TRUE(WaitForFrames(Window, 2));
    }
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(WaitForFrames(Window, 4));
    const QImage stroked = Shot("overlay_pencil_stroke");
    const QColor stroke = stroked.pixelColor(At(viewport, 0.5, 0.75 + 1.0 / 1080));
    EXPECT_GT(stroke.red(), 100) << "the red stroke over the blue picture";
    EXPECT_LT(stroke.blue(), 150);
    EXPECT_FALSE(ImageOf(uuid) == before) << "the release stored the stroke";

    central->setIOIsInViewport(uuid, true);
    ASSERT_TRUE(WaitForFrames(Window, 4));
    const QImage in3d = Shot("overlay_in_3d");
    EXPECT_FALSE(Run("imageOverlayToolBox.showTransRect").toBool());
    EXPECT_EQ(Run("imageOverlayToolBox.pencilColorButton.selectedColor").value<QColor>(), QColor(255, 0, 0))
        << "the panel shows the overlay's pencil colour";
    EXPECT_NE(in3d.pixelColor(At(viewport, 0.05, 0.5)), loaded.pixelColor(At(viewport, 0.05, 0.5)))
        << "off the quad the scene shows again";
}

// The player lives on the render thread of the real window: its status signal and the preview's
// timer run there between frames, and the first frames reach the quad.
TEST_F(OverlayScreenshotTest, AVideoLoadedInTheWindowShowsItsFirstFrame)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    ASSERT_NE(central, nullptr);
    auto* viewport = qobject_cast<QQuickItem*>(Run("openGLViewport").value<QObject*>());
    ASSERT_NE(viewport, nullptr);
    Run("startupTips.visible = false");
    const QString video = Folder.filePath("clip.avi");
    ASSERT_TRUE(WriteMjpegAvi(video, 64, 48, 10, std::vector<QColor>(10, QColor(230, 30, 30))));
    const QString uuid = central->CreateImageOverlay();
    central->setOpacity(uuid, 1.0);
    central->loadImageFor(uuid, video);
    const bool shown = QTest::qWaitFor(
        [&] {
            (void)WaitForFrames(Window, 1);
            const QColor c = Window->grabWindow().pixelColor(At(viewport, 0.5, 0.5));
            return c.red() > 180 && c.green() < 90;
        },
        12000);
    Shot("overlay_video_first_frame");
    EXPECT_TRUE(shown) << "the video's first frame replaced the white picture";
}

} // namespace
} // namespace TAVO::Testing
