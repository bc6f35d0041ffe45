// New, open, save and close: file names kept whole, and a quit that waits for a running save.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SceneGraph.h"

#include <QFile>

#include <mutex>

namespace TAVO::Testing {
namespace {

using SceneCommandsTest = CentralTest;

size_t CountOfType(NodeType type)
{
    return SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(type)).size();
}

TEST_F(SceneCommandsTest, APathOutsideLatin1SavesAndOpens)
{
    Central().CreateTestScene();
    const QString path = TempPath(QString::fromUtf8("Szene \u0109 \u65e5\u672c \U0001F600.pwz"));
    SaveAs(path);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(Central().GetCurFileName(), path);

    Central().newScene();
    EXPECT_EQ(CountOfType(NodeType::Skeleton), 0u);
    EXPECT_TRUE(Central().GetCurFileName().isEmpty());

    QSignalSpy loading(&Central(), &Central::TAVOCentral::startingToLoad);
    QSignalSpy loaded(&Central(), &Central::TAVOCentral::endingLoad);
    Central().openFile(path);
    EXPECT_EQ(loading.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(CountOfType(NodeType::Skeleton), 1u);
    EXPECT_EQ(Central().GetCurFileName(), path);
}

TEST_F(SceneCommandsTest, QuittingDuringASaveLeavesACompleteFile)
{
    for (int i = 0; i < 20; ++i)
        Central().CreateTestScene();
    const QString path = TempPath("quit-while-saving.pwz");
    Central::TAVOCentral::SetSaveNameDialog([path](const QString&) { return path; });
    ASSERT_TRUE(Central().saveFile());
    Central().closeAndExit();

    EXPECT_EQ(Central().GetWorker(), nullptr);
    EXPECT_TRUE(SG::SceneGraph::GetInstance()->GetSGNodeMap().empty());
    ASSERT_TRUE(SG::SceneGraph::GetInstance()->LoadFromFile(path.toStdString()));
    EXPECT_EQ(CountOfType(NodeType::Skeleton), 20u);
}

TEST_F(SceneCommandsTest, SaveWritesTheCurrentFileWithoutAskingAgain)
{
    const QString path = TempPath("current.pwz");
    SaveAs(path);
    int asked = 0;
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) {
        ++asked;
        return QString();
    });
    QFile::remove(path);
    EXPECT_TRUE(Central().saveFile());
    Central().WaitForJob();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
} // namespace TAVO::Testing
