// The left tool bar in the real window (both button sets, pictures to <build>/screenshots/toolbar),
// and weight painting as a user does it: on a character imported from another tool's file, the mesh
// and a joint selected, the bar's weight-paint mode on, a left drag over the mesh changes the heat
// colours under the brush and the mesh's weights.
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

#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;

class ToolBarWindowTest : public WindowSceneFixture {
protected:
    ToolBarWindowTest()
        : WindowSceneFixture("toolbar")
    {
    }
    static SceneObj::WeightInfo WeightsOf(const std::string& mesh)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return SG::SceneGraph::GetInstance()->GetSGNode(mesh)->ValueOf<SceneObj::WeightInfo>("WeightInfos");
    }
    // Pixels within radius of the point whose colour differs between the two pictures.
    static int ChangedPixelsNear(const QImage& a, const QImage& b, QPoint at, int radius)
    {
        int count = 0;
        for (int y = at.y() - radius; y <= at.y() + radius; ++y)
            for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
                if (!a.valid(x, y) || !b.valid(x, y))
                    continue;
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 40;
            }
        return count;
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
            if (!button->isVisible())
                continue;
            ++shown;
            const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), bar->width() + 1) << "buttons stay in the column";
        }
        EXPECT_EQ(shown, pen ? 28 : 26);
        const QImage image = Window->grabWindow();
        EXPECT_GT(ColourCount(image), 4);
        EXPECT_TRUE(image.save(ShotFolder + (pen ? "/toolbar_pen_tablet.png" : "/toolbar_default.png")));
    }
    Run("TAVOStyle.olderButtonLayout = false");
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ToolBarWindowTest, ALeftDragInWeightPaintModeChangesTheHeatColoursUnderTheBrush)
{
    const QString file = Folder.filePath("arm_30fps.fbx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(POSEWRIGHT_PEER_FIXTURES "/arm_30fps.fbx"), file));
    Central->ReadFile(file);
    Central->WaitForJob();
    const std::string mesh = NodeNamed("ArmSkin", ToInt(NodeType::Mesh));
    const std::string hand = NodeNamed("hand", ToInt(NodeType::Joint));
    const std::string upper = NodeNamed("upper_arm", ToInt(NodeType::Joint));
    const std::string forearm = NodeNamed("forearm", ToInt(NodeType::Joint));
    ASSERT_FALSE(mesh.empty() || hand.empty() || upper.empty() || forearm.empty());
    ASSERT_TRUE(WaitForFrames(Window, 5));
    if (!Central->GetComputeShaderLinked())
        GTEST_SKIP() << "the compute program did not link on this driver";

    Central->SetBoxSelected({QString::fromStdString(mesh), QString::fromStdString(hand)}, true);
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
    const QPoint from = WindowPoint(a.Add(b).Scale(0.5));
    const QPoint to = WindowPoint(b);
    const QImage before = Window->grabWindow();
    EXPECT_TRUE(before.save(ShotFolder + "/weight_paint_before.png"));
    const SceneObj::WeightInfo weightsBefore = WeightsOf(mesh);

    const double ratio = Window->effectiveDevicePixelRatio();
    auto logical = [ratio](QPoint p) { return QPoint(static_cast<int>(p.x() / ratio), static_cast<int>(p.y() / ratio)); };
    QTest::mouseMove(Window, logical(from));
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, logical(from));
    ASSERT_TRUE(WaitForFrames(Window, 3));
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(Window, logical(from + (to - from) * step / 8));
        ASSERT_TRUE(WaitForFrames(Window, 2));
    }
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, logical(to));
    ASSERT_TRUE(WaitForFrames(Window, 5));

    const QImage after = Window->grabWindow();
    EXPECT_TRUE(after.save(ShotFolder + "/weight_paint_after.png"));
    EXPECT_NE(WeightsOf(mesh), weightsBefore) << "the drag painted the mesh's weights";
    EXPECT_GT(ChangedPixelsNear(before, after, from, 25), 100) << "the heat colours under the brush changed";
    EXPECT_TRUE(Warnings.Lines().isEmpty()) << Warnings.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace TAVO::Testing
