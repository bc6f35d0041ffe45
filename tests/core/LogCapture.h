#pragma once
// Test helpers around the default spdlog logger, which is process-wide.
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

namespace TAVO::Testing {

// Puts the default logger back (and forgets "file_logger") when a test has replaced it.
class DefaultLoggerGuard {
public:
    DefaultLoggerGuard() : saved_(spdlog::default_logger()) {}
    ~DefaultLoggerGuard()
    {
        spdlog::set_default_logger(saved_);
        spdlog::drop("file_logger");
    }

private:
    std::shared_ptr<spdlog::logger> saved_;
};

// While alive, the default logger writes "<level>|<message>\n" lines into Text().
class LogCapture {
public:
    LogCapture()
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_pattern("%l|%v");
        spdlog::set_default_logger(logger);
    }
    std::string Text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    DefaultLoggerGuard guard_;
};

} // namespace TAVO::Testing
