/*
 * Runs the file logging set-up as a series of program starts in a temporary folder and checks what
 * reaches the log file, its backup and the console. Each start goes through Session, which
 * captures standard output, sets the log up, runs the test's body and then puts the previous
 * default logger back. Sessions within one test share the folder, so a later one finds the log
 * that the earlier one left. The files are read after the session has ended, when its lines have
 * been flushed.
 */
#include "core/log/FileLogging.h"

#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <regex>
#include <string>

using TAVO::Logger::FileLoggingSetup;
using TAVO::Logger::SetUpFileLogging;

namespace {

// Opened without text translation, so the CR LF line ends reach the comparison unchanged. A file
// that cannot be opened also gives an empty string, so emptiness alone does not prove that the
// file exists.
std::string ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

class FileLogging : public ::testing::Test {
protected:
    // One program start: sets the log up, lets body log, and ends the session.
    template <class Body>
    FileLoggingSetup Session(const std::string& appData, std::string& console, Body body)
    {
        // Declared first so that it outlives the set-up and the body. Its destructor also drops
        // "file_logger" from the registry; spdlog refuses a second logger of the same name, which
        // the next session would otherwise run into.
        TAVO::Testing::DefaultLoggerGuard guard;
        ::testing::internal::CaptureStdout();
        // The capture is already running here because the set-up's own messages are checked too.
        FileLoggingSetup setup = SetUpFileLogging(appData);
        body();
        // Buffered lines must be on disk before a test reads the file, and this is the last point
        // where the session's logger is still the default.
        spdlog::default_logger()->flush();
        console = ::testing::internal::GetCapturedStdout();
        return setup;
    }

    // The members below are built from this one, and members are initialised in declaration order,
    // so it has to stay first. Its destructor removes the folder after each test.
    QTemporaryDir temp;
    std::string appData = temp.path().toStdString();
    std::string logPath = appData + "/Posewright/PosewrightLog.txt";
    std::string backupPath = appData + "/Posewright/PosewrightLog.1.txt";
};

} // namespace

TEST_F(FileLogging, FirstRunCreatesFolderAndLogsPatternedCrLfLines)
{
    std::string console;
    std::string defaultName;
    const auto setup = Session(appData, console, [&] {
        // Read inside the body, because the previous default logger is back once Session returns.
        defaultName = spdlog::default_logger()->name();
        spdlog::critical("Screen WxH : {0} x {1} : Scale {2}", 1920, 1080, 1.5);
        spdlog::info("Main: Done with OpenCL");
        spdlog::warn("ü");
    });

    EXPECT_TRUE(setup.toFile);
    EXPECT_EQ(setup.logFilePath, logPath);
    EXPECT_EQ(defaultName, "file_logger");
    EXPECT_TRUE(QDir(QString::fromStdString(appData + "/Posewright")).exists());
    EXPECT_NE(console.find("Posewright Folder Does Not Exist in Application Data Path, Creating new Directory."),
              std::string::npos);

    // The folder message went to the console only: the file starts with the first line logged after set-up.
    const std::string log = ReadFile(logPath);
    // The match covers the whole file, so an extra line, such as the folder message, or a bare LF
    // would fail it.
    const std::regex expected(R"(\[\d\d:\d\d:\d\d\] \[C\] \[\d+\] Screen WxH : 1920 x 1080 : Scale 1.5\r\n)"
                              R"(\[\d\d:\d\d:\d\d\] \[I\] \[\d+\] Main: Done with OpenCL\r\n)"
                              R"(\[\d\d:\d\d:\d\d\] \[W\] \[\d+\] ü\r\n)");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    EXPECT_FALSE(Exists(backupPath));
}

TEST_F(FileLogging, NextStartKeepsThePreviousSessionAsTheOneBackup)
{
    std::string console;
    Session(appData, console, [] { spdlog::info("first session"); });
    Session(appData, console, [] { spdlog::info("second session"); });
    EXPECT_NE(console.find("Posewright Folder Exists in Application Data Path."), std::string::npos);
    EXPECT_NE(ReadFile(backupPath).find("first session"), std::string::npos);
    EXPECT_NE(ReadFile(logPath).find("second session"), std::string::npos);
    EXPECT_EQ(ReadFile(logPath).find("first session"), std::string::npos);

    // A session without messages still rotates: the second session moves to the backup, the first
    // is dropped and the new log stays empty.
    Session(appData, console, [] {});
    const std::string backup = ReadFile(backupPath);
    EXPECT_NE(backup.find("second session"), std::string::npos);
    EXPECT_EQ(backup.find("first session"), std::string::npos);
    EXPECT_TRUE(ReadFile(logPath).empty());
    EXPECT_FALSE(Exists(appData + "/Posewright/PosewrightLog.2.txt"));
}

TEST_F(FileLogging, LogOutgrowingThreeMebibytesRotatesIntoTheOneBackup)
{
    std::string console;
    const std::string line(1000, 'x');
    Session(appData, console, [&] {
        for (int i = 0; i < 8000; ++i) // about 8 MB: rotates twice
            spdlog::info("{0} {1}", i, line);
        spdlog::info("last line");
    });
    const std::string log = ReadFile(logPath);
    EXPECT_LE(log.size(), 3u * 1024 * 1024);
    EXPECT_NE(log.find("last line"), std::string::npos);
    // The rotation comes before the line that would pass the limit, so the backup falls short of 3
    // MiB by less than one line. A line is a little over 1000 bytes, which 2000 covers.
    EXPECT_GT(ReadFile(backupPath).size(), 3u * 1024 * 1024 - 2000);
    EXPECT_FALSE(Exists(appData + "/Posewright/PosewrightLog.2.txt"));
}

TEST_F(FileLogging, FailureIsReportedOnConsoleAndLoggingStaysThere)
{
    // A regular file where the application-data folder should be: nothing can be created below it.
    const std::string blocked = appData + "/not-a-folder";
    QFile file(QString::fromStdString(blocked));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    std::string console;
    std::string defaultName;
    const auto setup = Session(blocked, console, [&] {
        defaultName = spdlog::default_logger()->name();
        spdlog::info("still logging");
    });
    EXPECT_FALSE(setup.toFile);
    // A failed set-up must leave the earlier default logger in place, so that later messages still
    // have somewhere to go.
    EXPECT_NE(defaultName, "file_logger");
    EXPECT_NE(console.find("File Logging initialization failed: "), std::string::npos) << console;
    EXPECT_NE(console.find("still logging"), std::string::npos) << console;
}
