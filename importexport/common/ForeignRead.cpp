/*
 * Starts the reader program with the file's path, flags and memory bound, collects its answer
 * through a pipe and turns that into either a scene or a plain-text refusal. ReadForeignFile sizes
 * the file first, since the bound passed to the child also caps the answer it accepts. The child
 * is waited for before anything in the answer is judged, so its exit status can override the bytes
 * it sent. The reported peak is also kept per thread for callers that see no ForeignScene.
 */
#include "importexport/common/ForeignRead.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace TAVO::ImportExport {

namespace {

constexpr const char* ReaderName = "posewright-assimp-reader";
constexpr int MemoryWatchStatus = 3; // the reader's status when its memory watch ended it
constexpr std::size_t AnswerHead = 17; // "K" or "E" and the reader's peak as 16 hexadecimal digits

// Rounds up to whole megabytes: 1 byte gives "1 MB", and 1048577 bytes give "2 MB".
std::string MegaBytes(std::int64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // -1 means there is nothing to close.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Kept per thread, so reads running side by side do not overwrite each other's figure.
thread_local std::int64_t LastPeakBytes = -1;

} // namespace

std::int64_t LastForeignReadPeakBytes()
{
    return LastPeakBytes;
}

std::int64_t ImportMemoryBound(std::int64_t fileBytes)
{
    // A 10 MB file gets 256 + 200 = 456 MB; a negative size counts as 0.
    return (std::int64_t{256} << 20) + 20 * std::max<std::int64_t>(fileBytes, 0);
}

std::string ForeignReaderPath()
{
    // The application's folder is known only once a QCoreApplication exists; without one the
    // lookup goes straight to the fallback.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/" + ReaderName;
        if (QFileInfo(beside).isExecutable())
            return beside.toStdString();
    }
#ifdef POSEWRIGHT_ASSIMP_READER
    return POSEWRIGHT_ASSIMP_READER;
#else
    return ReaderName;
#endif
}

ForeignScene ReadForeignFile(const std::string& path, unsigned flags,
                             const std::vector<std::pair<std::string, int>>& properties)
{
    ForeignScene result;
    // Cleared before the first early return, so a refused read does not report the peak of the
    // read before it.
    LastPeakBytes = -1;
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    if (error) {
        result.reason = "it cannot be opened (" + error.message() + ")";
        return result;
    }
    const std::int64_t bound = ImportMemoryBound(static_cast<std::int64_t>(size));

    int pipeEnds[2];
    // Close-on-exec keeps both ends out of other children started meanwhile; one holding the write
    // end would delay the end of file awaited below.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.reason = std::string("the reader could not be started (") + std::strerror(errno) + ")";
        return result;
    }
    Descriptor readEnd{pipeEnds[0]};
    Descriptor writeEnd{pipeEnds[1]};

    const std::string reader = ForeignReaderPath();
    // Positional arguments come first, then one "name=value" per property. The list must be
    // complete before argv is filled, because argv points into these strings.
    std::vector<std::string> arguments{reader, path, std::to_string(flags), std::to_string(bound)};
    for (const auto& [name, value] : properties)
        arguments.push_back(name + "=" + std::to_string(value));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not carry the close-on-exec flag, so it is the one end
    // the reader keeps.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, reader.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        result.reason = "the reader " + reader + " could not be started (" + std::strerror(spawned) + ")";
        return result;
    }
    ::close(writeEnd.fd);
    // With the parent's write end closed, read reports the end once the child's copy is gone. The
    // -1 keeps the destructor from closing the number a second time.
    writeEnd.fd = -1;

    // The answer can be no larger than what the reader was allowed to hold.
    std::string answer;
    char chunk[1 << 16];
    bool tooLarge = false;
    for (;;) {
        const ssize_t got = ::read(readEnd.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Tested before appending, so answer stays within bound. The killed child is still
        // collected by waitpid below.
        if (static_cast<std::int64_t>(answer.size()) + got > bound) {
            tooLarge = true;
            ::kill(child, SIGKILL);
            break;
        }
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    const std::string overBound = "reading it needs more than the " + MegaBytes(bound)
        + " of memory allowed for a file of its size";
    if (tooLarge) {
        result.reason = overBound;
        return result;
    }
    if (WIFSIGNALED(status)) {
        // An allocation past the limit that the reader could not turn into an error ends it too.
        result.reason = WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGABRT
            ? overBound
            : "the reader stopped on it (signal " + std::to_string(WTERMSIG(status)) + ")";
        return result;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == MemoryWatchStatus) {
        result.reason = overBound;
        return result;
    }
    if (answer.size() < AnswerHead || (answer[0] != 'K' && answer[0] != 'E')) {
        result.reason = "the reader gave no answer (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return result;
    }
    // The 16 digits after the letter: "0000000010000000" is 268435456 bytes, which is 256 MB.
    // Stored before the 'E' branch, so a refusal carries the peak too.
    result.readerPeakBytes = std::strtoll(answer.substr(1, AnswerHead - 1).c_str(), nullptr, 16);
    LastPeakBytes = result.readerPeakBytes;
    if (answer[0] == 'E') {
        // assimp turns a failed allocation into the exception's own text.
        const std::string reason = answer.substr(AnswerHead);
        result.reason = reason == "std::bad_alloc" ? overBound : reason;
        return result;
    }

    Assimp::Importer importer;
    // The flags are 0 because the reader was already given the post-processing flags; the "assbin"
    // hint stands in for a file suffix.
    if (!importer.ReadFileFromMemory(answer.data() + AnswerHead, answer.size() - AnswerHead, 0, "assbin")) {
        result.reason = std::string("the reader's scene could not be taken over: ") + importer.GetErrorString();
        return result;
    }
    // Takes ownership from the importer, whose destructor would otherwise free the scene.
    result.scene.reset(importer.GetOrphanedScene());
    spdlog::info("Read {} in the reader process: peak {} (bound {})", path, MegaBytes(result.readerPeakBytes),
                 MegaBytes(bound));
    return result;
}

} // namespace TAVO::ImportExport
