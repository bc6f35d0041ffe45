// New, open, save and close: file names kept whole, and a quit that waits for a running save.
#include "CentralFixture.h"
#include "HookRecorder.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFile>

#include <algorithm>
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

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the user tried to open is refused: the scene, its file name and its rest poses stay, so the next
// Save writes the file the scene came from and never the one that was refused.
TEST_F(SceneCommandsTest, ARefusedOpenKeepsTheSceneAndItsFile)
{
    Central().CreateTestScene();
    const QString good = TempPath("good.pwz");
    SaveAs(good);
    Central().openFile(good);
    ASSERT_EQ(Central().GetCurFileName(), good);
    const QByteArray goodBefore = Contents(good);

    const QString damaged = TempPath("damaged.pwz");
    const QString missing = TempPath("missing.pwz");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(goodBefore.left(goodBefore.size() / 2));
    }
    const QByteArray damagedBefore = Contents(damaged);
    HookRecorder hooks;
    QSignalSpy loaded(&Central(), &Central::TAVOCentral::endingLoad);
    for (const QString& refused : {damaged, missing}) {
        Central().openFile(refused);
        EXPECT_EQ(Central().GetCurFileName(), good) << refused.toStdString();
        EXPECT_EQ(CountOfType(NodeType::Skeleton), 1u);
    }
    EXPECT_EQ(loaded.count(), 2) << "the loading window closes again";
    EXPECT_TRUE(hooks.Names().empty()) << "no rest poses were taken from the old scene";

    Central().CreateTestScene();
    int asked = 0;
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) {
        ++asked;
        return QString();
    });
    ASSERT_TRUE(Central().saveFile());
    Central().WaitForJob();
    EXPECT_EQ(asked, 0);
    EXPECT_NE(Contents(good), goodBefore);
    EXPECT_EQ(Contents(damaged), damagedBefore);
    EXPECT_FALSE(QFile::exists(missing));
}

// A missing scene named on the command line is refused, so Save asks for a name and creates nothing.
TEST_F(SceneCommandsTest, AMissingFileOpenedByNameLeavesSaveAsking)
{
    const QString missing = TempPath("named-on-the-command-line.pwz");
    Central().openFile(missing);
    EXPECT_TRUE(Central().GetCurFileName().isEmpty());
    int asked = 0;
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) {
        ++asked;
        return QString();
    });
    EXPECT_FALSE(Central().saveFile());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(missing));
}

// A save that could not write reports it through fileSaveCompleted(false), keeps the red line and the
// scene, and drops the name it had just chosen; a save that wrote reports true.
TEST_F(SceneCommandsTest, SaveReportsWhetherTheFileWasWritten)
{
    Central().CreateTestScene();
    // A folder that is a plain file cannot hold the scene (a read-only folder does not stop root).
    const QString blocker = TempPath("not-a-folder");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString unwritable = blocker + "/scene.pwz";
    const size_t nodes = SG::SceneGraph::GetInstance()->GetSGNodeMap().size();
    QSignalSpy completed(&Central(), &Central::TAVOCentral::fileSaveCompleted);
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) { return unwritable; });
    ASSERT_TRUE(Central().saveFile());
    Central().WaitForJob();
    ASSERT_EQ(completed.count(), 1);
    EXPECT_FALSE(completed.takeFirst().at(0).toBool());
    const std::vector<std::string> shown = Messages();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const std::string& line) { return line.find("File Not Saved") != std::string::npos; }))
        << "the failure is shown";
    EXPECT_TRUE(Central().GetCurFileName().isEmpty());
    EXPECT_EQ(SG::SceneGraph::GetInstance()->GetSGNodeMap().size(), nodes);

    const QString writable = TempPath("written.pwz");
    Central::TAVOCentral::SetSaveNameDialog([&](const QString&) { return writable; });
    ASSERT_TRUE(Central().saveFile());
    Central().WaitForJob();
    ASSERT_EQ(completed.count(), 1);
    EXPECT_TRUE(completed.takeFirst().at(0).toBool());
    EXPECT_EQ(Central().GetCurFileName(), writable);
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
