// Trajectories and ghosts in the running window, as a user makes them: the imported walk, Spine
// selected, "Show" draws its trajectory, and the timeline's "Toggle Ghosts" draws tinted copies of the
// character at the ghost frames; toggled again, they go. Pictures go to <build>/screenshots.
#include "tests/qml_screens/WindowSceneFixture.h"

#include "core/objectmodel/NodeType.h"
#include "tests/importexport/FbxFileWriter.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;

class TrajectoryWindowTest : public WindowSceneFixture {
protected:
    // How many sampled pixels of the viewport differ between the pictures.
    int ViewportDifference(const QImage& a, const QImage& b) const
    {
        const QRectF area = Viewport->mapRectToScene(QRectF(0, 0, Viewport->width(), Viewport->height()));
        const qreal scale = a.width() / static_cast<qreal>(Window->width());
        int differing = 0;
        for (int y = static_cast<int>(area.top() * scale); y < static_cast<int>(area.bottom() * scale) && y < a.height(); y += 2)
            for (int x = static_cast<int>(area.left() * scale); x < static_cast<int>(area.right() * scale) && x < a.width(); x += 2)
                differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return differing;
    }
    QImage ShotAfterFrames(const QString& name)
    {
        Frames(6);
        return Shot(name);
    }

    QQuickItem* Viewport = nullptr;
};

TEST_F(TrajectoryWindowTest, ShowDrawsSpinesTrajectoryAndToggleGhostsDrawsTheGhosts)
{
    TAVO::Central::TAVOCentral* central = Central;
    ASSERT_NE(central, nullptr);
    Viewport = qobject_cast<QQuickItem*>(Run("openGLViewport").value<QObject*>());
    ASSERT_NE(Viewport, nullptr);
    auto* timeline = Window->findChild<QQuickItem*>("overallTimeLine");
    ASSERT_NE(timeline, nullptr);

    const QString file = Folder.filePath("walk.fbx");
    ASSERT_TRUE(WriteSkinnedCharacter(file.toStdString(), "fbx"));
    QSignalSpy loaded(central, &TAVO::Central::TAVOCentral::fileLoadCompleted);
    central->importFileGivenName(file);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000)) << "the import finished";

    QString spine;
    Vec3 at;
    double bone = 0.0;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SGBaseNode* joint = NodeNamedLocked("Spine", ToInt(NodeType::Joint));
        SG::SGBaseNode* hips = NodeNamedLocked("Hips", ToInt(NodeType::Joint));
        ASSERT_NE(joint, nullptr);
        ASSERT_NE(hips, nullptr);
        spine = QString::fromStdString(joint->GetUUIDText());
        at = joint->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
        bone = at.Subtract(hips->ValueOf<Mat4x4>("WorldTransform").GetTranslation()).Length();
        ASSERT_GT(bone, 0.0);
    }
    central->SetBoxSelected({spine}, true); // frames the camera on Spine
    timeline->setProperty("currentFrameTime", 15.0);
    ASSERT_TRUE(QMetaObject::invokeMethod(timeline, "updateSliderPosition", Q_ARG(QVariant, true)));
    {
        // From behind, a little to the side and above, far enough for the walk's whole path: ghosts
        // are drawn by their back faces, and the strip is one-sided.
        std::scoped_lock lock(GlobalSceneMutex);
        AimCameraLocked(at.Add({4 * bone, 2 * bone, -10 * bone}), at);
    }
    const QImage plain = ShotAfterFrames("trajectory_none");

    central->ShowSelectedTrajectories();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        EXPECT_EQ(SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Trajectory)).size(), 1u);
    }
    const QImage withPath = ShotAfterFrames("trajectory_shown");
    EXPECT_GT(ViewportDifference(plain, withPath), 20) << "the trajectory is drawn";

    auto* ghostControl = timeline->property("ghostControl").value<QQuickItem*>();
    ASSERT_NE(ghostControl, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(ghostControl, "toggleGhosts"));
    ASSERT_TRUE(ghostControl->property("active").toBool());
    const QImage withGhosts = ShotAfterFrames("trajectory_ghosts");

    const int ghostPixels = ViewportDifference(withPath, withGhosts);
    EXPECT_GT(ghostPixels, 200) << "the ghosts are drawn";
    ASSERT_TRUE(QMetaObject::invokeMethod(ghostControl, "toggleGhosts"));
    const QImage ghostsOff = ShotAfterFrames("trajectory_ghosts_off");
    EXPECT_LT(ViewportDifference(withPath, ghostsOff), ghostPixels / 10) << "toggled off, the ghosts go";
}

} // namespace
} // namespace TAVO::Testing
