#pragma once
// Test helpers around the default spdlog logger, which is process-wide.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// While alive, every line of the default logger (any thread, any level) is kept, the last
// MaxLines of them: Text() as "<level>|<message>\n" lines, Lines() as bare messages.
class LogCapture {
public:
    static constexpr size_t MaxLines = 4096;

    LogCapture()
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    std::string Text() const
    {
        std::string text;
        for (const auto& line : sink_->Snapshot()) {
            const auto level = spdlog::level::to_string_view(line.level);
            text.append(level.data(), level.size()).append("|").append(line.message).append("\n");
        }
        return text;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (auto& line : sink_->Snapshot())
            lines.push_back(std::move(line.message));
        return lines;
    }
    bool Contains(const std::string& message) const
    {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), message) != lines.end();
    }

private:
    struct Line {
        spdlog::level::level_enum level;
        std::string message;
    };
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::deque<Line> Snapshot()
        {
            std::lock_guard lock(mutex_);
            return lines_;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            lines_.push_back({msg.level, std::string(msg.payload.begin(), msg.payload.end())});
            if (lines_.size() > MaxLines)
                lines_.pop_front();
        }
        void flush_() override {}

    private:
        std::deque<Line> lines_;
    };

    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
    DefaultLoggerGuard guard_;
};

} // namespace TAVO::Testing
