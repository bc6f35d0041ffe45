// One background job at a time: the order of a job's signals, the refusal of a second job, and the
// commands a running job refuses.
#include "CentralFixture.h"

#include "importexport/assimp/AssimpExporter.h"
#include "importexport/assimp/AssimpLoader.h"
#include "tests/support/LogCapture.h"

#include <QFile>

#include <functional>

namespace TAVO::Testing {
namespace {

using Central::TAVOCentral;

using BackgroundJobsTest = CentralTest;

// The three handlers append to one list, so the comparison checks the order of the signals against
// each other as well as their texts. The end callback emits fileLoadCompleted itself, so that
// entry's place in the list shows when the callback ran.
TEST_F(BackgroundJobsTest, AJobEndsOnTheGUIThreadWithItsEndCallbackBeforeProcessingEnd)
{
    std::vector<std::string> events;
    TAVOCentral& central = Central();
    QObject::connect(&central, &TAVOCentral::processingStart,
                     [&](QString text) { events.push_back("processingStart " + text.toStdString()); });
    QObject::connect(&central, &TAVOCentral::fileLoadCompleted, [&] { events.push_back("fileLoadCompleted"); });
    QObject::connect(&central, &TAVOCentral::processingEnd, [&] { events.push_back("processingEnd"); });

    bool busyInEndCallback = false;
    Qt::HANDLE workThread = nullptr;
    ASSERT_TRUE(central.startThreadFunc(
        [&](Central::CentralWorker*, TAVOCentral*) { workThread = QThread::currentThreadId(); },
        [&](Central::CentralWorker*, TAVOCentral* owner) {
            busyInEndCallback = Central::WorkerBusy;
            emit owner->fileLoadCompleted();
        },
        QStringLiteral("Importing ...")));
    // Checked before the wait: the flag is up as soon as startThreadFunc returns and, as
    // busyInEndCallback confirms, is still up while the end callback runs.
    EXPECT_TRUE(Central::WorkerBusy);
    central.WaitForJob();

    EXPECT_EQ(events, (std::vector<std::string>{"processingStart Importing ...", "fileLoadCompleted", "processingEnd"}));
    EXPECT_NE(workThread, QThread::currentThreadId());
    EXPECT_TRUE(busyInEndCallback);
    EXPECT_FALSE(Central::WorkerBusy);
    EXPECT_EQ(central.GetWorker(), nullptr);
}

TEST_F(BackgroundJobsTest, ASecondJobIsRefusedWithAReturnValue)
{
    StartBlockingJob();
    // Made after the blocking job has started, so that job's own processingStart is not counted
    // and the expected total is 0.
    QSignalSpy starts(&Central(), &TAVOCentral::processingStart);
    bool secondRan = false;
    {
        LogCapture log;
        EXPECT_FALSE(Central().startThreadFunc([&](Central::CentralWorker*, TAVOCentral*) { secondRan = true; }, {},
                                               QStringLiteral("Saving ...")));
        EXPECT_NE(log.Text().find("warning|Worker already Under Progress"), std::string::npos) << log.Text();
    }
    EXPECT_EQ(starts.count(), 0);
    EXPECT_TRUE(Central::WorkerBusy);
    ReleaseBlockingJob();
    Central().WaitForJob();
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(Central::WorkerBusy);
}

TEST_F(BackgroundJobsTest, CommandsThatChangeTheSceneOrItsFileNameAreRefusedWhileAJobRuns)
{
    const QString kept = TempPath("kept.pwz");
    SaveAs(kept);
    ASSERT_EQ(Central().GetCurFileName(), kept);
    const QString other = TempPath("other.pwz");
    const QString exported = TempPath("exported.gltf");
    // The loader and exporter keep their file names outside the controller, so both are noted here
    // and compared after each command: a refusal has to come before the new name is stored.
    const std::string loadName = ImportExport::GetAssimpLoader().GetFileName();
    const std::string exportName = ImportExport::GetAssimpExporter().GetExportFileName();
    // Set after SaveAs, which ends by installing a dialog that answers with an empty name. With
    // this one, a saveFileAs that got past the refusal would have a name to write to, and the file
    // check at the end would catch it.
    Central::TAVOCentral::SetSaveNameDialog([other](const QString&) { return other; });

    const std::vector<std::pair<const char*, std::function<void(TAVOCentral&)>>> commands = {
        {"newScene", [](TAVOCentral& c) { c.newScene(); }},
        {"openFile", [&](TAVOCentral& c) { c.openFile(other); }},
        {"saveFile", [](TAVOCentral& c) { EXPECT_FALSE(c.saveFile()); }},
        {"saveFileAs", [](TAVOCentral& c) { c.saveFileAs(); }},
        {"Undo", [](TAVOCentral& c) { c.Undo(); }},
        {"Redo", [](TAVOCentral& c) { c.Redo(); }},
        {"import", [&](TAVOCentral& c) { c.importFileGivenName(other); }},
        {"export", [&](TAVOCentral& c) { c.exportToFile(exported, false); }},
        {"Paste", [](TAVOCentral& c) { c.Paste(); }},
        {"DeleteObject", [](TAVOCentral& c) { c.DeleteObject(); }},
    };
    StartBlockingJob();
    for (const auto& [name, command] : commands) {
        // Empties the list so that the comparison demands exactly one line from this command, the
        // busy message, with nothing left over from the command before.
        MessageSpy->clear();
        command(Central());
        EXPECT_EQ(Messages(), std::vector<std::string>{TAVOCentral::BusyMessage}) << name;
        EXPECT_EQ(Central().GetCurFileName(), kept) << name;
        EXPECT_EQ(ImportExport::GetAssimpExporter().GetExportFileName(), exportName) << name;
        EXPECT_EQ(ImportExport::GetAssimpLoader().GetFileName(), loadName) << name;
    }
    ReleaseBlockingJob();
    Central().WaitForJob();
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(exported));
}

TEST_F(BackgroundJobsTest, ASaveWhoseDialogIsCancelledReturnsFalseAndStartsNoJob)
{
    // The first use of Central() here makes the controller with a new, unnamed scene, so saveFile
    // has to ask for a name; the dialog set in SetUp answers with an empty one, which counts as
    // cancelling.
    QSignalSpy starts(&Central(), &TAVOCentral::processingStart);
    EXPECT_FALSE(Central().saveFile());
    EXPECT_EQ(starts.count(), 0);
    EXPECT_EQ(Central().GetWorker(), nullptr);
}

} // namespace
} // namespace TAVO::Testing
