// The left tool bar in the real window (both button sets, pictures to <build>/screenshots/toolbar),
// and weight painting as a user does it: on a character imported from another tool's file, the mesh
// and a joint selected, the bar's weight-paint mode on, a left drag over the mesh changes the heat
// colours under the brush and the mesh's weights, and the brush ring is drawn around the cursor.
#include "tests/qml_screens/WindowSceneFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/ViewPort.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;

// Checks the tool bar's layout and the weight brush by sending mouse events to the window and
// measuring the pictures it draws. Both brush tests import the arm, wait for frames, skip if the
// compute program is not linked, then select mesh and joint and turn the paint mode on before the
// cursor moves. Two pixel spaces meet here: pictures are read in device pixels, while mouse events
// take logical ones, so points are divided by the window's pixel ratio on their way to QTest.
// Frames are waited for between an input and the picture that should show it.
class ToolBarWindowTest : public WindowSceneFixture {
protected:
    ToolBarWindowTest()
        : WindowSceneFixture("toolbar")
    {
    }
    // Takes the scene mutex itself and returns the weights by value, so the caller can compare
    // them after the lock is gone. The UUID must belong to an existing node, as the pointer is
    // used unchecked.
    static SceneObj::WeightInfo WeightsOf(const std::string& mesh)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return SG::SceneGraph::GetInstance()->GetSGNode(mesh)->ValueOf<SceneObj::WeightInfo>("WeightInfos");
    }
    // Pixels within radius of the point whose colour differs between the two pictures.
    static int ChangedPixelsNear(const QImage& a, const QImage& b, QPoint at, int radius)
    {
        int count = 0;
        // Covers a square, not a disc: radius 25 gives 51 x 51 = 2601 pixels.
        for (int y = at.y() - radius; y <= at.y() + radius; ++y)
            for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
                // Near a border the square may reach outside a picture; those points are left out.
                if (!a.valid(x, y) || !b.valid(x, y))
                    continue;
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                // The comparison adds 0 or 1. The channel differences are summed before it, so 13
                // + 13 + 13 = 39 does not count and 14 + 14 + 14 = 42 does.
                count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 40;
            }
        return count;
    }
    // The arm another tool wrote, imported as a user does.
    void ImportArm()
    {
        const QString file = Folder.filePath("arm_30fps.fbx");
        // QFile::copy does not overwrite, so this fails if the folder already holds a file of that
        // name. A failed assertion leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QFile::copy(QStringLiteral(POSEWRIGHT_PEER_FIXTURES "/arm_30fps.fbx"), file));
        Central->ReadFile(file);
        // Callers look nodes up by name right afterwards, so the import job has to be finished
        // here.
        Central->WaitForJob();
    }
};

TEST_F(ToolBarWindowTest, TheWindowShowsTheToolBarInBothButtonSets)
{
    auto* bar = qobject_cast<QQuickItem*>(Run("leftToolBox").value<QObject*>());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->width(), 20);
    auto* buttons = bar->findChild<QQuickItem*>("toolBarButtons");
    ASSERT_NE(buttons, nullptr);
    for (bool pen : {false, true}) {
        Run(QStringLiteral("TAVOStyle.olderButtonLayout = %1").arg(pen ? "true" : "false"));
        QTest::qWait(300);
        int shown = 0;
        for (QQuickItem* button : buttons->childItems()) {
            // Hidden buttons stay among the children, so they are skipped and only the current set
            // is counted and measured.
            if (!button->isVisible())
                continue;
            ++shown;
            const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_GE(r.left(), 0);
            // The right edge is in scene coordinates but is compared with the bar's width, which
            // fits only while the bar starts at the window's left edge. One pixel is allowed for
            // rounding.
            EXPECT_LE(r.right(), bar->width() + 1) << "buttons stay in the column";
        }
        // The counts are exact, so a button added to or removed from either set needs a new number
        // here.
        EXPECT_EQ(shown, pen ? 28 : 26);
        const QImage image = Window->grabWindow();
        EXPECT_GT(ColourCount(image), 4);
        EXPECT_TRUE(image.save(ShotFolder + (pen ? "/toolbar_pen_tablet.png" : "/toolbar_default.png")));
    }
    // The loop ends on the pen set, so the default layout is put back.
    Run("TAVOStyle.olderButtonLayout = false");
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ToolBarWindowTest, ALeftDragInWeightPaintModeChangesTheHeatColoursUnderTheBrush)
{
    ASSERT_NO_FATAL_FAILURE(ImportArm());
    const std::string mesh = NodeNamed("ArmSkin", ToInt(NodeType::Mesh));
    const std::string hand = NodeNamed("hand", ToInt(NodeType::Joint));
    const std::string upper = NodeNamed("upper_arm", ToInt(NodeType::Joint));
    const std::string forearm = NodeNamed("forearm", ToInt(NodeType::Joint));
    ASSERT_FALSE(mesh.empty() || hand.empty() || upper.empty() || forearm.empty());
    ASSERT_TRUE(WaitForFrames(Window, 5));
    if (!Central->GetComputeShaderLinked())
        GTEST_SKIP() << "the compute program did not link on this driver";

    Central->SetBoxSelected({QString::fromStdString(mesh), QString::fromStdString(hand)}, true);
    // The script's value is that of its last expression, so this switches the mode and reads it
    // back from the bar; the next line checks that the controller followed.
    ASSERT_TRUE(Run("leftToolBox.changeWeightPaintMode(true); leftToolBox.weightpaintmode").toBool());
    ASSERT_TRUE(Central->getWeightPaintMode());
    ASSERT_TRUE(WaitForFrames(Window, 5));

    // Halfway between the shoulder end of the upper arm and the elbow: far from the hand.
    Vec3 a, b;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        a = graph.GetSGNode(upper)->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
        b = graph.GetSGNode(forearm)->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    }
    // The average of the two joint positions: (0, 0, 0) and (2, 0, 0) would give (1, 0, 0). The
    // stroke starts there and ends at the elbow.
    const QPoint from = WindowPoint(a.Add(b).Scale(0.5));
    const QPoint to = WindowPoint(b);
    const QImage before = Window->grabWindow();
    EXPECT_TRUE(before.save(ShotFolder + "/weight_paint_before.png"));
    // Read before the button goes down, as is the picture, so both hold the unpainted state.
    const SceneObj::WeightInfo weightsBefore = WeightsOf(mesh);

    const double ratio = Window->effectiveDevicePixelRatio();
    // With a ratio of 2, device pixel (301, 200) becomes logical (150, 100); fractions are cut
    // off.
    auto logical = [ratio](QPoint p) { return QPoint(static_cast<int>(p.x() / ratio), static_cast<int>(p.y() / ratio)); };
    QTest::mouseMove(Window, logical(from));
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, logical(from));
    ASSERT_TRUE(WaitForFrames(Window, 3));
    for (int step = 1; step <= 8; ++step) {
        // Multiplying before dividing keeps rounding from adding up: over 80 pixels step 3 lies 30
        // from the start, and step 8 lands exactly on the end.
        QTest::mouseMove(Window, logical(from + (to - from) * step / 8));
        ASSERT_TRUE(WaitForFrames(Window, 2));
    }
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, logical(to));
    ASSERT_TRUE(WaitForFrames(Window, 5));

    const QImage after = Window->grabWindow();
    EXPECT_TRUE(after.save(ShotFolder + "/weight_paint_after.png"));
    EXPECT_NE(WeightsOf(mesh), weightsBefore) << "the drag painted the mesh's weights";
    // Looks around the start of the stroke, because the cursor now rests at its end.
    EXPECT_GT(ChangedPixelsNear(before, after, from, 25), 100) << "the heat colours under the brush changed";
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ToolBarWindowTest, TheBrushRingIsDrawnCentredOnTheCursor)
{
    ASSERT_NO_FATAL_FAILURE(ImportArm());
    const std::string mesh = NodeNamed("ArmSkin", ToInt(NodeType::Mesh));
    const std::string hand = NodeNamed("hand", ToInt(NodeType::Joint));
    ASSERT_FALSE(mesh.empty() || hand.empty());
    ASSERT_TRUE(WaitForFrames(Window, 5));
    if (!Central->GetComputeShaderLinked())
        GTEST_SKIP() << "the compute program did not link on this driver";
    Central->SetBoxSelected({QString::fromStdString(mesh), QString::fromStdString(hand)}, true);
    ASSERT_TRUE(Central->setWeightPaintMode(true));

    // The view's rectangle in the window's device pixels; the ring's radius is the brush radius over
    // 1080 of the view's height.
    const QQuickItem* area = Window->findChild<Application::ViewPort*>()->parentItem();
    const double ratio = Window->effectiveDevicePixelRatio();
    const QRectF view = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    const QRect pixels(static_cast<int>(view.x() * ratio), static_cast<int>(view.y() * ratio),
                       static_cast<int>(view.width() * ratio), static_cast<int>(view.height() * ratio));
    Central->SetPixelRadius(60.0f);
    // A view 900 pixels high gives 60 / 1080 * 900 = 50.
    const double radius = 60.0 / 1080.0 * pixels.height();
    // Holds for views higher than 144 pixels; on a smaller ring the tolerances of 2 and 3 pixels
    // below would prove little.
    ASSERT_GT(radius, 8.0);
    // Two places on the empty lower part of the view, one left and one right of its middle.
    for (const double fx : {0.3, 0.7}) {
        const QPoint cursor(pixels.x() + static_cast<int>(fx * pixels.width()),
                            pixels.y() + static_cast<int>(0.75 * pixels.height()));
        SCOPED_TRACE(fx);
        QTest::mouseMove(Window, QPoint(static_cast<int>(cursor.x() / ratio), static_cast<int>(cursor.y() / ratio)));
        ASSERT_TRUE(WaitForFrames(Window, 3));
        const QImage image = Shot(QStringLiteral("brush_ring_%1").arg(static_cast<int>(fx * 10)));
        // The ring's colour, anywhere in the view.
        double sx = 0, sy = 0;
        std::vector<QPoint> ring;
        // QRect's bottom and right are the last pixels inside it, hence the inclusive bounds.
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - 204) <= 4 && std::abs(c.green() - 153) <= 4 && std::abs(c.blue() - 51) <= 4) {
                    ring.emplace_back(x, y);
                    sx += x;
                    sy += y;
                }
            }
        // Also keeps the division below from meeting an empty list.
        ASSERT_GT(ring.size(), static_cast<std::size_t>(2 * radius)) << "the ring is drawn";
        // The mean position of an evenly drawn ring is its centre; a missing arc or stray pixels
        // of that colour would pull it away.
        const double cx = sx / static_cast<double>(ring.size()), cy = sy / static_cast<double>(ring.size());
        EXPECT_NEAR(cx, cursor.x() + 0.5, 2.0) << "the ring's centre is at the cursor";
        EXPECT_NEAR(cy, cursor.y() + 0.5, 2.0) << "the ring's centre is at the cursor";
        // The mean alone would accept a ring of the wrong size, so each pixel's distance from the
        // cursor is checked too: for radius 50, from 47 to 53 passes.
        const auto offRadius = std::count_if(ring.begin(), ring.end(), [&](const QPoint& p) {
            return std::abs(std::hypot(p.x() - cursor.x(), p.y() - cursor.y()) - radius) > 3.0;
        });
        EXPECT_EQ(offRadius, 0) << "ring pixels off the brush radius around the cursor";
    }
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace TAVO::Testing
