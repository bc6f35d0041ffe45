// The key editor in the real window, drawn by the real renderer: with an imported character's animated
// joint selected and the panel shown, the listed curves appear in the editor's picture, each key where
// the editor maps it; a key dragged with the mouse changes the picture and the pose at its frame, and
// one undo restores both.
#include "MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/OffscreenPictureItems.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <QDir>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace TAVO::Testing {
namespace {

class KeyEditorWindowTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        if (auto* central = Window ? Window->findChild<Central::TAVOCentral*>() : nullptr)
            central->closeAndExit();
        delete Window;
        Window = nullptr;
        Application::ReleaseGlobalRenderer();
    }
    // The window once the editor shows its present view: the editor's redraw step (the window runs it
    // every 50 ms) sends the view and asks for the pictures, frames draw them (asked for: a window with
    // nothing changed draws none of its own), the step run again has the item repaint them, and a
    // frame shows that.
    QImage Grab()
    {
        QQuickItem* editor = Window->findChild<QQuickItem*>("keyEditor");
        EXPECT_TRUE(editor && QMetaObject::invokeMethod(editor, "drawKeyEditor"));
        EXPECT_TRUE(WaitForFrames(Window, 3));
        EXPECT_TRUE(editor && QMetaObject::invokeMethod(editor, "drawKeyEditor"));
        // Two: the frame under way when the item was asked may have passed it by.
        EXPECT_TRUE(WaitForFrames(Window, 2));
        return Window->grabWindow();
    }
    // Imports the walk and selects Hips (or, failing that, the first joint with curves); the panel is
    // shown with its curve buttons. The joint's UUID.
    std::string ShowAnimatedJoint(Central::TAVOCentral& central, QQuickItem& editor)
    {
        const QString walk = Folder.filePath("walk.fbx");
        EXPECT_TRUE(WriteSkinnedCharacter(walk.toStdString(), "fbx"));
        central.SetLoaderFileName(walk.toStdString()); // starts the import
        central.WaitForJob();
        std::vector<std::string> joints;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
            joints = graph.GetUUIDsOfType(ToInt(NodeType::Joint));
            std::stable_partition(joints.begin(), joints.end(), [&graph](const std::string& uuid) {
                return graph.GetSGNode(uuid)->StoredValueOf<std::string>("Name") == "Hips";
            });
        }
        for (const std::string& joint : joints) {
            central.clearSelections();
            central.SetBoxSelected({QString::fromStdString(joint)}, true);
            central.UpdateACs();
            if (central.ACsLength() > 0) {
                editor.setVisible(true);
                EXPECT_TRUE(QMetaObject::invokeMethod(&editor, "updateLabels"));
                EXPECT_TRUE(QMetaObject::invokeMethod(&editor, "rePaint"));
                return joint;
            }
        }
        return {};
    }
    // A curve point's pixel in the window, by the editor's own mapping.
    static QPoint PixelOf(QQuickItem& editor, double knot, double value)
    {
        QVariant at;
        EXPECT_TRUE(QMetaObject::invokeMethod(&editor, "toPixel", Q_RETURN_ARG(QVariant, at), Q_ARG(QVariant, knot),
                                              Q_ARG(QVariant, value)));
        auto* display = editor.property("display").value<QQuickItem*>();
        return display ? display->mapToScene(at.toPointF()).toPoint() : QPoint();
    }
    // A mouse event straight to the window, as the platform delivers it (QTest's mouse helpers treat
    // the application object as a widgets application when widgets are linked, and this one is not).
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), Window->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(Window, &event);
        QCoreApplication::processEvents();
    }
    static Math::Mat4x4 WorldOf(const std::string& joint)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return SG::SceneGraph::GetInstance()->GetSGNode(joint)->ValueOf<Math::Mat4x4>("WorldTransform", Math::Mat4x4());
    }
    static double Distance(const Math::Mat4x4& a, const Math::Mat4x4& b)
    {
        double most = 0.0;
        for (int i = 0; i < 16; ++i)
            most = std::max(most, std::abs(a.m[i] - b.m[i]));
        return most;
    }
    // Pixels that differ between two grabs in the editor's display left of the key's pixel + 150 (on the
    // offscreen platform the window's GL surface keeps its first 500 x 500 while the start-up grows the
    // window, so the grab's right part holds no picture), apart from the key's own
    // marker: the press's selection is an undo step of its own, so after the drag's undo the key is
    // back in place and still selected (white).
    static int EditorDifference(const QImage& a, const QImage& b, const QQuickItem& editor, QPoint key)
    {
        const auto* display = editor.property("display").value<QQuickItem*>();
        QRectF area = display->mapRectToScene(QRectF(0, 0, display->width(), display->height() - 4));
        area.setRight(std::min<qreal>(area.right(), key.x() + 150));
        const QRect marker(key - QPoint(6, 6), QSize(13, 13));
        int differing = 0;
        for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y)
            for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x)
                differing += !marker.contains(x, y) && a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return differing;
    }
};

TEST_F(KeyEditorWindowTest, AnAnimatedJointsCurvesAppearInTheEditor)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    QQuickItem* editor = Window->findChild<QQuickItem*>("keyEditor");
    ASSERT_NE(central, nullptr);
    ASSERT_NE(editor, nullptr);
    const QString walk = Folder.filePath("walk.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(walk.toStdString(), "fbx"));
    central->SetLoaderFileName(walk.toStdString()); // starts the import
    central->WaitForJob();
    // The first joint that has curves.
    std::vector<std::string> joints;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        joints = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Joint));
    }
    for (const std::string& joint : joints) {
        central->clearSelections();
        central->SetBoxSelected({QString::fromStdString(joint)}, true);
        central->UpdateACs();
        if (central->ACsLength() > 0)
            break;
    }
    ASSERT_GT(central->ACsLength(), 0);
    editor->setVisible(true);
    const QImage before = Grab();
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "updateLabels"));
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "rePaint"));
    const QImage shown = Grab();
    if (const QString dir = qEnvironmentVariable("POSEWRIGHT_KEYEDITOR_SHOTS"); !dir.isEmpty())
        shown.save(QDir(dir).filePath("keyeditor_curves.png"));
    // The editor's area: coloured pixels (curve segments and markers) on its grey.
    const QPointF topLeft = editor->mapToScene(QPointF(0, 40));
    int coloured = 0;
    for (int y = static_cast<int>(topLeft.y()); y < static_cast<int>(topLeft.y() + editor->height() - 40); y += 2)
        for (int x = static_cast<int>(topLeft.x()); x < static_cast<int>(topLeft.x() + editor->width()); x += 2) {
            const QRgb p = shown.pixel(x, y);
            coloured += std::abs(qRed(p) - qGreen(p)) > 30 || std::abs(qGreen(p) - qBlue(p)) > 30 ? 1 : 0;
        }
    EXPECT_GT(coloured, 20);
    (void)before;
    // Each item handed its size in pixels to its picture's renderer before it drew: its frame buffer's,
    // which Qt sizes from the item's whole logical pixels times the ratio.
    const qreal ratio = Window->effectiveDevicePixelRatio();
    const auto pixels = [ratio](qreal logical) { return qRound(static_cast<int>(logical) * ratio); };
    auto* shownEditor = Window->findChild<Application::QGLKeyEditorScene*>();
    auto* ticks = Window->findChild<Application::QGLTickEditorScene*>();
    ASSERT_TRUE(shownEditor && ticks);
    const Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    EXPECT_EQ(renderer.GetKeyEditorRenderer().GetItemSize().Width(), pixels(shownEditor->width()));
    EXPECT_EQ(renderer.GetKeyEditorRenderer().GetItemSize().Height(), pixels(shownEditor->height()));
    EXPECT_EQ(renderer.GetTickRenderer().GetItemSize().Height(), pixels(ticks->height()));
}

TEST_F(KeyEditorWindowTest, DraggingAKeyChangesTheCurveAndThePoseAndOneUndoRestoresBoth)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    QQuickItem* editor = Window->findChild<QQuickItem*>("keyEditor");
    QQuickItem* timeline = Window->findChild<QQuickItem*>("overallTimeLine");
    ASSERT_TRUE(central && editor && timeline);
    QQmlExpression(qmlContext(Window), Window, "startupTips.visible = false").evaluate();
    const std::string joint = ShowAnimatedJoint(*central, *editor);
    ASSERT_FALSE(joint.empty());
    editor->setProperty("height", 0.5 * Window->height()); // as the user drags the panel's edge up

    // A key of a listed curve inside the timeline's zoom window.
    const double zoomStart = timeline->property("startZoom").toDouble();
    const double zoomEnd = timeline->property("endZoom").toDouble();
    int curve = -1;
    int key = -1;
    for (int ac = 0; ac < central->ACsLength() && key < 0; ++ac)
        for (int j = 0; j < central->CPslength(ac) && key < 0; ++j)
            if (const double knot = central->CPKnotAt(ac, j).toDouble(); knot > zoomStart && knot < zoomEnd) {
                curve = ac;
                key = j;
            }
    ASSERT_GE(key, 0) << "no key inside the zoom window " << zoomStart << "-" << zoomEnd << ", curve 0 has "
                      << central->CPslength(0) << " keys, the first at " << central->CPKnotAt(0, 0).toDouble();
    const double knot = central->CPKnotAt(curve, key).toDouble();
    const double value = central->CPValueAt(curve, key).toDouble();
    // Centre the key's value in the display and go to its frame.
    const double height = editor->property("display").value<QQuickItem*>()->height();
    editor->setProperty("overallYoffset", value * height / 360.0);
    timeline->setProperty("currentFrameTime", knot);
    ASSERT_TRUE(QMetaObject::invokeMethod(timeline, "updateSliderPosition", Q_ARG(QVariant, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "rePaint"));
    const QPoint away = editor->mapToScene(QPointF(editor->width() / 2, -60)).toPoint(); // over the viewport
    Mouse(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
    const QImage before = Grab();
    const Math::Mat4x4 poseBefore = WorldOf(joint);

    // Press on the key, drag it up by 40 pixels in steps, release.
    const QPoint at = PixelOf(*editor, knot, value);
    Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    for (int dy = 10; dy <= 40; dy += 10)
        Mouse(QEvent::MouseMove, at - QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at - QPoint(0, 40), Qt::LeftButton, Qt::NoButton);
    Mouse(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
    const double moved = central->CPValueAt(curve, key).toDouble();
    EXPECT_NEAR(moved - value, 40 * 360.0 / height, 1e-6);
    EXPECT_DOUBLE_EQ(central->CPKnotAt(curve, key).toDouble(), knot);
    const QImage dragged = Grab();
    if (const QString dir = qEnvironmentVariable("POSEWRIGHT_KEYEDITOR_SHOTS"); !dir.isEmpty()) {
        before.save(QDir(dir).filePath("keyeditor_before_drag.png"));
        dragged.save(QDir(dir).filePath("keyeditor_dragged.png"));
    }
    EXPECT_GT(EditorDifference(before, dragged, *editor, at), 20);
    EXPECT_GT(Distance(poseBefore, WorldOf(joint)), 1e-4);

    // One undo: the key, the pose and the picture are back.
    central->Undo();
    EXPECT_NEAR(central->CPValueAt(curve, key).toDouble(), value, 1e-9);
    EXPECT_LT(Distance(poseBefore, WorldOf(joint)), 1e-9);
    const QImage undone = Grab();
    if (const QString dir = qEnvironmentVariable("POSEWRIGHT_KEYEDITOR_SHOTS"); !dir.isEmpty())
        undone.save(QDir(dir).filePath("keyeditor_undone.png"));
    EXPECT_LT(EditorDifference(before, undone, *editor, at), 5);
}

// The picture and the editor's own mapping (hover marker, soft-selection bar, picking) agree on where
// a key is: the drawing starts at the editor's left margin, as the mapping does.
TEST_F(KeyEditorWindowTest, ASelectedKeyIsDrawnWhereTheEditorMapsIt)
{
    auto* central = Window->findChild<Central::TAVOCentral*>();
    QQuickItem* editor = Window->findChild<QQuickItem*>("keyEditor");
    QQuickItem* timeline = Window->findChild<QQuickItem*>("overallTimeLine");
    ASSERT_TRUE(central && editor && timeline);
    QQmlExpression(qmlContext(Window), Window, "startupTips.visible = false").evaluate();
    ASSERT_FALSE(ShowAnimatedJoint(*central, *editor).empty());
    editor->setProperty("height", 0.5 * Window->height());
    ASSERT_GT(editor->property("xoffset").toDouble(), 3.0); // the margin is wider than the tolerance below

    // The first key of a listed curve inside the zoom window, centred in the display.
    const double zoomStart = timeline->property("startZoom").toDouble();
    const double zoomEnd = timeline->property("endZoom").toDouble();
    double knot = 0.0;
    double value = 0.0;
    bool found = false;
    for (int ac = 0; ac < central->ACsLength() && !found; ++ac)
        for (int j = 0; j < central->CPslength(ac) && !found; ++j)
            if (knot = central->CPKnotAt(ac, j).toDouble(); knot > zoomStart && knot < zoomEnd) {
                value = central->CPValueAt(ac, j).toDouble();
                found = true;
            }
    ASSERT_TRUE(found);
    const double height = editor->property("display").value<QQuickItem*>()->height();
    editor->setProperty("overallYoffset", value * height / 360.0);
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "rePaint"));

    // A click where the editor maps the key selects it (its marker turns white); the pointer leaves.
    const QPoint at = PixelOf(*editor, knot, value);
    const QPoint away = editor->mapToScene(QPointF(editor->width() / 2, -60)).toPoint();
    Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    Mouse(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
    const QImage shown = Grab();
    if (const QString dir = qEnvironmentVariable("POSEWRIGHT_KEYEDITOR_SHOTS"); !dir.isEmpty())
        shown.save(QDir(dir).filePath("keyeditor_selected_key.png"));

    // The centre of the white marker near the mapped pixel (a few pixels on a small editor, brighter in
    // every channel than the curve lines through it).
    double sumX = 0.0;
    double sumY = 0.0;
    int white = 0;
    for (int y = at.y() - 16; y <= at.y() + 16; ++y)
        for (int x = at.x() - 24; x <= at.x() + 24; ++x) {
            const QRgb p = shown.pixel(x, y);
            if (qRed(p) > 192 && qGreen(p) > 192 && qBlue(p) > 192) {
                sumX += x;
                sumY += y;
                ++white;
            }
        }
    ASSERT_GT(white, 0) << "no selected marker near " << at.x() << ", " << at.y();
    EXPECT_NEAR(sumX / white, at.x(), 1.5);
    EXPECT_NEAR(sumY / white, at.y(), 1.5);
}

} // namespace
} // namespace TAVO::Testing
