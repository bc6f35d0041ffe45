/*
 * Moves the default spdlog logger from the console to a rotating file. The folder is made first,
 * because the file is opened inside it, and the messages about the folder still go to the logger
 * that was the default before. A failure to create the file logger is caught and reported through
 * the returned setup, not thrown.
 */
#include "core/log/FileLogging.h"

#include <QDir>
#include <QString>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>
#include <memory>

namespace TAVO::Logger {
namespace {

// 3,145,728 bytes.
constexpr std::size_t kMaxLogFileBytes = 3 * 1024 * 1024;
// One backup: rotation on open would otherwise erase the previous session's log.
constexpr std::size_t kBackupFiles = 1;

void MakeSureFolderExists(const std::string& folder)
{
    const QString path = QString::fromStdString(folder);
    if (QDir(path).exists()) {
        spdlog::info("Posewright Folder Exists in Application Data Path.");
        return;
    }
    spdlog::warn("Posewright Folder Does Not Exist in Application Data Path, Creating new Directory.");
    // Creates one level only: the application-data folder itself must already exist.
    QDir().mkdir(path); // a failure shows when the log file cannot be opened
}

} // namespace

FileLoggingSetup SetUpFileLogging(const std::string& appDataLocation)
{
    spdlog::set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%H:%M:%S] [%^%L%$] [%t] %v", spdlog::pattern_time_type::local, "\r\n"));

    MakeSureFolderExists(appDataLocation + "/Posewright");

    FileLoggingSetup setup;
    setup.logFilePath = appDataLocation + "/Posewright/PosewrightLog.txt";

    spdlog::flush_every(std::chrono::seconds(5));
    try {
        // The thread-safe variant is needed because the periodic flush runs on its own thread. It
        // also throws when the name is already registered.
        auto logger = spdlog::rotating_logger_mt("file_logger", setup.logFilePath, kMaxLogFileBytes, kBackupFiles,
                                                 /*rotate_on_open=*/true);
        spdlog::set_default_logger(logger);
        setup.toFile = true;
    } catch (const spdlog::spdlog_ex& error) {
        std::cout << "File Logging initialization failed: " << error.what() << std::endl;
    }
    return setup;
}

} // namespace TAVO::Logger
