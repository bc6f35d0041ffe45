// A gizmo drag in the running window, as a user makes it: an imported skinned character, Spine
// selected, the Move tool, a press on the X arrow of Spine's gizmo, moves and the release. Pictures
// before and after go to <build>/screenshots.
#include "tests/qml_screens/WindowSceneFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;

class GizmoDragWindowTest : public WindowSceneFixture {
protected:
    static SGBaseNode* JointNamed(const std::string& name) { return NodeNamedLocked(name, ToInt(NodeType::Joint)); }
    // The window point where the default camera shows p.
    QPoint WindowPoint(const Vec3& p) const
    {
        SceneGraph* graph = SceneGraph::GetInstance();
        SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera());
        const Mat4x4 mvp = camera->ValueOf<Mat4x4>("ProjectionMatrixOut", Mat4x4())
                               .Multiply(camera->ValueOf<Mat4x4>("ModelViewMatrixOut", Mat4x4()));
        const Vec3 ndc = mvp.TransformPointProjective(p);
        const QPointF origin = Viewport->mapToScene(QPointF(0, 0));
        return QPoint(static_cast<int>(origin.x() + (ndc.x + 1) / 2 * Viewport->width()),
                      static_cast<int>(origin.y() + (1 - ndc.y) / 2 * Viewport->height()));
    }

    // Imports the character, selects Spine and faces it from +Z, 6 bones away, with the tool given.
    void ImportAndFaceSpine(int toolMode);
    void DragSpinesXArrow(const QString& prefix);

    SGBaseNode* spine = nullptr;
    Vec3 start, eye;
    double bone = 0.0;

    QQuickItem* Viewport = nullptr;
};

void GizmoDragWindowTest::ImportAndFaceSpine(int toolMode)
{
    auto* central = Central;
    ASSERT_NE(central, nullptr);
    Viewport = qobject_cast<QQuickItem*>(Run("openGLViewport").value<QObject*>());
    ASSERT_NE(Viewport, nullptr);

    const QString file = Folder.filePath("Character.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(file.toStdString(), "fbx", 4, false));
    QSignalSpy loaded(central, &TAVO::Central::TAVOCentral::fileLoadCompleted);
    central->importFileGivenName(file);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000)) << "the import finished";
    Frames(4);

    spine = JointNamed("Spine");
    ASSERT_NE(spine, nullptr);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        ASSERT_FALSE(SceneGraph::GetInstance()->HasAnimationCurves(spine->GetUUIDText())) << "imported without motion";
    }
    {
        std::scoped_lock lock(GlobalSceneMutex);
        start = spine->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
        SGBaseNode* hips = JointNamed("Hips");
        ASSERT_NE(hips, nullptr);
        bone = start.Subtract(hips->ValueOf<Mat4x4>("WorldTransform").GetTranslation()).Length();
        ASSERT_GT(bone, 0.0);
        // Facing the strip (the file's centimetres make it small), the whole strip in view.
        eye = start.Add({0, 0, 6 * bone});
        AimCameraLocked(eye, start);
        spine->SetValueOf("SelectedIn", true);
        (void)spine->ValueOf<bool>("ForceUpdate");
    }
    central->setSelectionMode(toolMode);
    Frames(4);
}

// Imports the character, selects Spine, chooses Move and drags Spine's X arrow a quarter of the
// Hips-Spine bone along +X. Pictures named prefix_before and prefix_after.
void GizmoDragWindowTest::DragSpinesXArrow(const QString& prefix)
{
    ASSERT_NO_FATAL_FAILURE(ImportAndFaceSpine(1)); // Move

    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    Renderer::Translate3DGizmo* gizmo = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const auto& entry : renderer.GetGizmoHandler().GetTranslate3DGizmos())
            gizmo = entry.gizmo.get();
        ASSERT_NE(gizmo, nullptr) << "Spine has its translate gizmo";
        gizmo->UpdateForCamera(eye, start); // where the frame's drawing places the handles
    }
    Shot(prefix + "_before");

    const double unit = 0.05 * eye.Subtract(start).Length() * Renderer::GizmoDisplayScale;
    const QPoint arrow = WindowPoint(start.Add({2.1 * unit, 0, 0}));
    // A quarter of the Hips-Spine bone along X: Spine turns about Hips to get there.
    const double reach = 0.25 * bone;
    const QPoint farther = WindowPoint(start.Add({2.1 * unit + reach, 0, 0}));
    QTest::mouseMove(Window, arrow);
    Frames(2);
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, arrow);
    Frames(2);
    EXPECT_EQ(renderer.GetGizmoHandler().GetActiveTranslate3D(), gizmo) << "the press took the X arrow";
    for (int i = 1; i <= 5; ++i) {
        QTest::mouseMove(Window, arrow + (farther - arrow) * i / 5);
        Frames(2);
    }
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, farther);
    Frames(4);
    Shot(prefix + "_after");

    std::scoped_lock lock(GlobalSceneMutex);
    const Vec3 moved = spine->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    EXPECT_NEAR(moved.x - start.x, reach, 0.1 * reach) << "Spine went along +X with the mouse";
    EXPECT_NEAR(moved.z, start.z, 0.1 * reach) << "and not towards the camera";
}


TEST_F(GizmoDragWindowTest, DraggingSpinesXArrowMovesItAndBendsTheStrip)
{
    DragSpinesXArrow("drag");
    // Without auto-key the drag poses and keys nothing.
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_FALSE(SceneGraph::GetInstance()->HasAnimationCurves(JointNamed("Spine")->GetUUIDText()));
}

// With auto-key on, the release keys the dragged joint and the joint the drag turned to reach it.
TEST_F(GizmoDragWindowTest, WithAutoKeyTheReleaseKeysSpineAndItsChain)
{
    Central->toggleAutoKey();
    ASSERT_TRUE(TAVO::Central::AutoKey);
    DragSpinesXArrow("drag_autokey");
    Central->toggleAutoKey();
    std::scoped_lock lock(GlobalSceneMutex);
    for (const char* name : {"Spine", "Hips"}) {
        SGBaseNode* joint = JointNamed(name);
        ASSERT_NE(joint, nullptr) << name;
        EXPECT_TRUE(SceneGraph::GetInstance()->HasAnimationCurves(joint->GetUUIDText())) << name << " keyed";
    }
}

// The Rotate tool in FK mode: a press on Spine's Z ring, a sweep of 60° clockwise on screen (on the left,
// where the white strip does not hide the sector), the angle sector over the swept angles while the
// button is held, and Spine turned with the mouse.
TEST_F(GizmoDragWindowTest, TurningSpineOnItsZRingShowsTheSweptSector)
{
    ASSERT_NO_FATAL_FAILURE(ImportAndFaceSpine(2)); // Rotate
    Central->setIKFKGizmoMode(true);
    Frames(2);
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    const double ring = 1.05 * 0.07 * eye.Subtract(start).Length() * Renderer::GizmoDisplayScale;
    const auto onPlane = [&](double degrees, double radius) {
        const double a = degrees * std::numbers::pi / 180;
        return start.Add({radius * std::cos(a), radius * std::sin(a), 0});
    };
    const QImage before = Shot("rotate_before");
    Mat4x4 rest;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        rest = spine->ValueOf<Mat4x4>("WorldTransform");
    }

    // Inside the ring sphere near its rim and 45° off the other rings: the Z ring is the nearest plane.
    const double from = 225, to = 165;
    const QPoint press = WindowPoint(onPlane(from, 0.9 * ring));
    QTest::mouseMove(Window, press);
    Frames(2);
    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, press);
    Frames(2);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const Renderer::Orient3DGizmo* gizmo = renderer.GetGizmoHandler().GetActiveOrient3D();
        ASSERT_NE(gizmo, nullptr) << "the press took Spine's rotate gizmo";
        EXPECT_TRUE(gizmo->GetAxisMask().Equals({0, 0, 1})) << "on its Z ring";
    }
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(Window, WindowPoint(onPlane(from + (to - from) * i / 6, 0.9 * ring)));
        Frames(2);
    }
    const QImage during = Shot("rotate_during");
    const auto brighter = [&](double degrees) {
        const QPoint p = WindowPoint(onPlane(degrees, 0.7 * ring));
        const QColor a = before.pixelColor(p), b = during.pixelColor(p);
        return (b.red() + b.green() + b.blue()) - (a.red() + a.green() + a.blue());
    };
    // Between the press and the mouse, clear of the other rings (seen edge-on, before and after the turn).
    for (double a : {173.0, 194.0, 217.0})
        EXPECT_GT(brighter(a), 30) << "the sector covers " << a << "°";
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, WindowPoint(onPlane(to, 0.9 * ring)));
    Frames(4);
    Shot("rotate_after");
    Central->setIKFKGizmoMode(false);

    std::scoped_lock lock(GlobalSceneMutex);
    const Mat4x4 turn = rest.Inverse().Multiply(spine->ValueOf<Mat4x4>("WorldTransform"));
    const Vec3 pressed = onPlane(from, 1).Subtract(start), reached = onPlane(to, 1).Subtract(start);
    const Vec3 turned = pressed.MultiplyMat3x3(turn.ToMat3x3());
    EXPECT_LT(turned.Subtract(reached).Length(), 0.05) << "Spine turned 60° clockwise, with the mouse";
}

} // namespace
} // namespace TAVO::Testing
