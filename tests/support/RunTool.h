#pragma once
// Runs an outside tool (a converter, a validator) from a test and hands back what it printed. The child
// is started with posix_spawn: a QProcess started on a thread that also launches task-pool batches
// leaves ThreadSanitizer blind to that thread afterwards, and it then reports the pool's ordinary
// hand-offs as races.
#include <string>
#include <vector>

namespace TAVO::Testing {

struct ToolRun {
    bool started = false;
    bool finished = false; // false when it was stopped at the time limit
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
    std::string reason; // why it did not start
};

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs);

} // namespace TAVO::Testing
