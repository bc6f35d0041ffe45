#pragma once
// Start-up of the diagnostic log: the rotating file under the application-data
// folder becomes the default spdlog logger that every module logs through.
#include <string>

namespace TAVO::Logger {

struct FileLoggingSetup {
    std::string logFilePath; // <appData>/Posewright/PosewrightLog.txt
    bool toFile = false;     // false: the file logger failed and logging stays on the console
};

// Called once by the entry point, before other threads log. In order: installs the
// line pattern ("[%H:%M:%S] [%^%L%$] [%t] %v", local time, CR LF) for every logger;
// makes sure the folder Posewright exists under appDataLocation (reporting on the
// console); starts a flush of all loggers every 5 seconds; creates the rotating
// logger "file_logger" (3 MiB per file) and makes it the default logger.
// The previous session's log, and a log that outgrows 3 MiB, move to the one backup
// PosewrightLog.1.txt, so the log of a session that crashed survives the next start.
// On failure prints "File Logging initialization failed: " and the reason on the
// console and leaves the console logger as the default.
FileLoggingSetup SetUpFileLogging(const std::string& appDataLocation);

} // namespace TAVO::Logger
