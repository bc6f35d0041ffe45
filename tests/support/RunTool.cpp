/*
 * Runs a program with its standard output and error on two pipes, collects both until they close
 * or the deadline passes, then reaps the child. A failure before the start leaves only a reason;
 * after it, the text read so far is kept even if the child is killed.
 */
#include "RunTool.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TAVO::Testing {

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs)
{
    ToolRun run;
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below
    // do not carry the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.reason = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        run.reason = std::string("no pipe: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers refer into words, which must not change or go away before the spawn. The list
    // has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t child = 0;
    // The path is used as given, without a search of PATH. The error comes back as the result, not
    // in errno.
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        run.reason = program + " could not be started: " + std::strerror(spawned);
        return run;
    }
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.output, &run.errors};
    int open = 2;
    bool timedOut = false;
    char chunk[1 << 15];
    // Both pipes are read together, so a child that fills one cannot block while the other is
    // awaited. End of file can arrive only because the parent has closed its own write ends.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A timeout of 0 or less kills the child before anything is read.
        if (left.count() <= 0) {
            timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        const int ready = ::poll(ends, 2, static_cast<int>(left.count()));
        if (ready <= 0)
            continue; // interrupted or timed out: the deadline is checked above
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a hang-up must reach read too, which then returns
            // 0 and closes this end.
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            const ssize_t got = ::read(ends[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ::close(ends[i].fd);
                ends[i].fd = -1; // poll skips negative descriptors
                --open;
                continue;
            }
            texts[i]->append(chunk, static_cast<std::size_t>(got));
        }
    }
    for (const pollfd& end : ends)
        if (end.fd >= 0)
            ::close(end.fd);
    int status = 0;
    // Also needed after a kill, or the child would stay a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as not finished, like a timeout, and both give exit code -1.
    run.finished = !timedOut && WIFEXITED(status);
    run.exitCode = run.finished ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace TAVO::Testing
