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
#include "core/math/Quaternion.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/BaseRenderable.h"
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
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

// Pixels within radius of the point that pass the test.
int PixelsNear(const QImage& image, QPoint at, int radius, const std::function<bool(const QColor&)>& test)
{
    int count = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            count += image.valid(x, y) && test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// A preferred posture captured on a three-joint chain shows in its colour where the chain stood, only
// at its frame, while the live chain is turned elsewhere; the object panel shows the joint and the
// posture pages; the mirror plane's icon appears when switched on. Pictures go to the posing folder.
TEST_F(PosingScreenshotTest, PosturesMirrorIconAndObjectPanels)
{
    std::vector<std::string> chain;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string skeleton = graph.CreateNode(ToInt(NodeType::Skeleton), "Skel", true);
        graph.ConnectByName(graph.GetCurrentScene(), "Self", skeleton, "Parent", true);
        for (const char* name : {"Hip", "Knee", "Ankle"}) {
            const std::string joint =
                Central::TAVOCentral::CreateNewJoint(name, chain.empty() ? Vec3(0, 0, 0) : Vec3(0, 1, 0), skeleton);
            if (chain.empty()) {
                graph.ConnectByName(graph.GetCurrentScene(), "Self", joint, "Parent", true);
                graph.GetSGNode(skeleton)->SetValueOf<std::string>("Root", joint);
            } else {
                graph.ConnectByName(chain.back(), "Self", joint, "Parent", true);
                graph.ConnectByName(chain.back(), "WorldTransform", joint, "ParentWorldTransform", true);
            }
            chain.push_back(joint);
        }
        (void)graph.GetSGNode(skeleton)->ValueOf<bool>("ForceUpdate");
        Real().FlagStructureChanged();
    }
    Central->createOrUpdateRefPos(1);
    const std::vector<std::string> postures = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::RefPos));
    ASSERT_EQ(postures.size(), 1u);
    const QString posture = QString::fromStdString(postures.front());
    Central->setRefPosColor(posture, QColor::fromRgbF(0.0f, 1.0f, 0.0f, 1.0f));
    Central->SetRotValues(0.0f, 0.0f, 90.0f, QString::fromStdString(chain[0]), false);
    {
        // A view of both the stored chain (up along Y) and the live one (along -X).
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph.GetSGNode(graph.GetDefaultCamera());
        for (const auto& [name, value] : {std::pair{"Eye", Vec3(-0.5, 0.8, 6)}, std::pair{"Center", Vec3(-0.5, 0.8, 0)}}) {
            camera->SetValueOf(name, value);
            camera->GetAttribute(name)->MarkDirty();
        }
        (void)camera->ValueOf<bool>("ForceUpdate");
        // The frame reads the scale under the mutex on the render thread.
        Renderer::RenderableDisplayScale = 4.0; // the posture's spheres a few pixels wide
    }
    Real().FlagPoseChanged();
    Frames(5);
    auto green = [](const QColor& c) { return c.green() > 150 && c.red() < 100 && c.blue() < 100; };
    const QPoint storedTip = WindowPoint(Vec3(0, 2, 0));
    QImage image = Window->grabWindow();
    EXPECT_TRUE(image.save(ShotFolder + "/posture_at_its_frame.png"));
    EXPECT_GT(PixelsNear(image, storedTip, 8, green), 4) << "the stored tip, " << storedTip.x() << ", " << storedTip.y();
    EXPECT_EQ(PixelsNear(image, WindowPoint(World(chain[2]).GetTranslation()), 4, green), 0) << "not the live tip";

    Central->setCurrentFrame(5.0);
    Frames(5);
    image = Window->grabWindow();
    EXPECT_TRUE(image.save(ShotFolder + "/posture_at_another_frame.png"));
    EXPECT_EQ(PixelsNear(image, storedTip, 8, green), 0);
    Central->setCurrentFrame(0.0);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Renderer::RenderableDisplayScale = 1.0;
    }

    // The object panel on the knee, then on the posture.
    auto expand = [&](const char* title) {
        Run(QStringLiteral("rightSettings.setAllPanelExpand(false); for (var i = 0; i < rightSettings.panels.children.length; ++i)"
                           " if (rightSettings.panels.children[i].title === '%1') rightSettings.panels.children[i].toggle()")
                .arg(QLatin1String(title)));
    };
    expand("Object Properties");
    Central->SetBoxSelected({QString::fromStdString(chain[1])}, true);
    Frames(5);
    QTest::qWait(300);
    EXPECT_TRUE(Window->grabWindow().save(ShotFolder + "/panel_object_joint.png"));
    EXPECT_EQ(Run("rightSettings.allSGObjects.length").toInt(), 1);
    Central->SetBoxSelected({QString::fromStdString(chain[1])}, false);
    Central->SetBoxSelected({posture}, true);
    Frames(5);
    QTest::qWait(300);
    EXPECT_TRUE(Window->grabWindow().save(ShotFolder + "/panel_object_posture.png"));
    Central->SetBoxSelected({posture}, false);
    expand("Sketch Settings");
    QTest::qWait(300);
    EXPECT_TRUE(Window->grabWindow().save(ShotFolder + "/panel_sketch_settings.png"));
    Run("rightSettings.setAllPanelExpand(false)");

    // The mirror plane, centred at the origin with nothing selected.
    auto pink = [](const QColor& c) { return c.red() > 120 && c.green() > 50 && c.green() < 140 && c.blue() > 50 && c.blue() < 140; };
    const QPoint origin = WindowPoint(Vec3(0, 0, 0));
    Frames(3);
    const int before = PixelsNear(Window->grabWindow(), origin, 30, pink);
    Central->SetShowMirroring(true);
    Frames(5);
    image = Window->grabWindow();
    EXPECT_TRUE(image.save(ShotFolder + "/mirroring_icon.png"));
    EXPECT_GT(PixelsNear(image, origin, 30, pink), before + 100);
}

TEST_F(PosingScreenshotTest, AnEffectorMadeWithYOnAnImportedCharacterIsDrawnAtItsJoint)
{
    const QString file = Folder.filePath("arm_30fps.fbx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(POSEWRIGHT_PEER_FIXTURES "/arm_30fps.fbx"), file));
    Central->ReadFile(file);
    Central->WaitForJob();
    const std::string forearm = NodeNamed("forearm", ToInt(NodeType::Joint));
    ASSERT_FALSE(forearm.empty());
    // The import's framing of the whole scene is drawn before the selection, as a user sees it.
    Frames(5);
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
