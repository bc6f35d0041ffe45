// Effectors in the real window drawn by the real renderer: one made with the Y key on a character
// imported from another tool's file is drawn at its joint (a picture goes to <build>/screenshots),
// and one on a skeleton built under the scene (as clicking builds it) is drawn and can be picked.
#include "tests/qml_screens/WindowSceneFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/ViewPort.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Vec3;

class PosingScreenshotTest : public WindowSceneFixture {
protected:
    PosingScreenshotTest()
        : WindowSceneFixture("posing")
    {
    }
    // Pixels of the effector's colour (orange red) within radius of the point.
    static int EffectorPixelsNear(const QImage& image, QPoint at, int radius)
    {
        int count = 0;
        for (int y = at.y() - radius; y <= at.y() + radius; ++y)
            for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
                if (!image.valid(x, y))
                    continue;
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() > 40 && c.green() < 130 && c.blue() < 100 ? 1 : 0;
            }
        return count;
    }

};

TEST_F(PosingScreenshotTest, AnEffectorMadeWithYOnAnImportedCharacterIsDrawnAtItsJoint)
{
    const QString file = Folder.filePath("arm_30fps.fbx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(POSEWRIGHT_PEER_FIXTURES "/arm_30fps.fbx"), file));
    Central->ReadFile(file);
    Central->WaitForJob();
    const std::string forearm = NodeNamed("forearm", ToInt(NodeType::Joint));
    ASSERT_FALSE(forearm.empty());
    Central->SetBoxSelected({QString::fromStdString(forearm)}, true);
    Frames(5);
    const QPoint joint = WindowPoint(World(forearm).GetTranslation());
    const QImage before = Window->grabWindow();
    EXPECT_TRUE(before.save(ShotFolder + "/imported_arm_forearm_selected.png"));
    EXPECT_LT(EffectorPixelsNear(before, joint, 30), 20);

    Run("keyboardHandler.forceActiveFocus()");
    QTest::keyClick(Window, Qt::Key_Y);
    ASSERT_TRUE(QTest::qWaitFor([] { return !SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::IKEffector)).empty(); }, 5000));
    const std::string effector = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::IKEffector)).front();
    EXPECT_TRUE(World(effector).GetTranslation().Equals(World(forearm).GetTranslation()));
    Frames(5);
    const QImage after = Window->grabWindow();
    EXPECT_TRUE(after.save(ShotFolder + "/effector_on_imported_arm.png"));
    EXPECT_GT(EffectorPixelsNear(after, joint, 30), 100)
        << "the effector is drawn at its joint, " << joint.x() << ", " << joint.y();
    EXPECT_EQ(EffectorPixelsNear(after, joint + QPoint(200, 0), 30), 0) << "and nowhere else";
}

TEST_F(PosingScreenshotTest, AnEffectorOnASkeletonBuiltUnderTheSceneIsDrawnAndPicked)
{
    std::string tip;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string root = Central::TAVOCentral::CreateNewJoint("Joint1", Vec3(0, 0, 0), "");
        tip = Central::TAVOCentral::CreateNewJoint("Joint2", Vec3(0, 1, 0), "");
        graph.ConnectByName(graph.GetCurrentScene(), "Self", root, "Parent", true);
        graph.ConnectByName(root, "Self", tip, "Parent", true);
        graph.ConnectByName(root, "WorldTransform", tip, "ParentWorldTransform", true);
        Real().FlagStructureChanged();
    }
    Central->SetBoxSelected({QString::fromStdString(tip)}, true);
    Central->CreateEffector();
    const std::vector<std::string> effectors = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::IKEffector));
    ASSERT_EQ(effectors.size(), 1u);
    Frames(5);

    std::scoped_lock lock(GlobalSceneMutex);
    Renderer::BaseRenderable* drawn = Real().FindRenderable(effectors.front());
    ASSERT_NE(drawn, nullptr) << "the renderables' walk reaches the effector";
    EXPECT_TRUE(drawn->IsVisible());
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const Vec3 eye = graph.GetSGNode(graph.GetDefaultCamera())->ValueOf<Vec3>("EyeOut");
    Vec3 direction = Vec3(0, 1, 0).Subtract(eye);
    direction.Normalize();
    double distance = 0.0;
    EXPECT_TRUE(drawn->PickRay(eye, direction, &distance, 0.5, 0.5)) << "a ray through its goal hits it";
    EXPECT_GT(distance, 0.0);
}

} // namespace
} // namespace TAVO::Testing
