// The key editor in the real window, drawn by the real renderer: with an imported character's animated
// joint selected and the panel shown, the listed curves appear in the editor's picture.
#include "MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/FbxFileWriter.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QTest>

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
    QImage Grab()
    {
        const int drawn = Application::GlobalRenderer().FramesDrawn();
        EXPECT_TRUE(QTest::qWaitFor([drawn] { return Application::GlobalRenderer().FramesDrawn() >= drawn + 3; }, 20000));
        QTest::qWait(200); // the editor item re-blits from its 50 ms timer
        return Window->grabWindow();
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
}

} // namespace
} // namespace TAVO::Testing
