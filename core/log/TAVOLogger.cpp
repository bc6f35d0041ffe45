#include "core/log/TAVOLogger.h"

#include <mutex>

namespace TAVO::Logger {
namespace {

// The current logger and the lock that covers reading it, emitting on it and
// clearing it, so no thread emits on a logger whose destructor has returned.
// Recursive, because a slot connected directly on the emitting thread may log too.
struct LoggerInstance {
    std::recursive_mutex mutex;
    TAVOLogger* current = nullptr;
};

LoggerInstance& Instance()
{
    static LoggerInstance instance;
    return instance;
}

} // namespace

TAVOLogger::TAVOLogger()
{
    auto& instance = Instance();
    std::scoped_lock lock(instance.mutex);
    instance.current = this;
}

TAVOLogger::~TAVOLogger()
{
    auto& instance = Instance();
    std::scoped_lock lock(instance.mutex);
    if (instance.current == this)
        instance.current = nullptr;
}

} // namespace TAVO::Logger

void LogToGUI(std::string message, bool flash)
{
    const QString msg = QString::fromStdString(message);
    auto& instance = TAVO::Logger::Instance();
    std::scoped_lock lock(instance.mutex);
    if (instance.current)
        emit instance.current->signal2log(msg, flash);
}
