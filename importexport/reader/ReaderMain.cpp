// posewright-assimp-reader: reads one file with assimp in a process of its own whose memory is
// limited, and hands the scene back on standard output in assimp's binary form. A damaged file that
// would make the reader allocate without bound then fails here, not in the program holding the
// user's work.
//
// Usage: posewright-assimp-reader <file> <post-processing flags> <memory limit in bytes> [NAME=int]...
// Standard output: "K" followed by the scene as assbin, or "E" followed by the reason (UTF-8 text).
// Exit status: 0 after either answer; 3 when the memory watch ended the process.
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif

constexpr int MemoryWatchStatus = 3;

bool WriteAll(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int Refuse(const std::string& reason)
{
    WriteAll("E", 1);
    WriteAll(reason.data(), reason.size());
    return 0;
}

// Resident memory of this process in bytes (0 when it cannot be read).
long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Sanitizer runtimes reserve far more address space than any limit would allow; there the resident
// memory is watched instead and the process ends when it passes the limit.
void WatchResidentMemory(long long limit)
{
    std::thread([limit] {
        for (;;) {
            if (ResidentBytes() > limit)
                std::_Exit(MemoryWatchStatus);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Refuse("the reader was started without a file, flags and memory limit");
    const std::string path = argv[1];
    const unsigned flags = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const long long limit = std::strtoll(argv[3], nullptr, 10);
    if (limit <= 0)
        return Refuse("the reader was started without a memory limit");

    if (SanitizerBuild) {
        WatchResidentMemory(limit);
    } else {
        const rlimit bound{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (::setrlimit(RLIMIT_AS, &bound) != 0)
            return Refuse("the reader could not limit its memory");
    }

    try {
        Assimp::Importer importer;
        for (int i = 4; i < argc; ++i) {
            const char* text = argv[i];
            const char* equals = std::strchr(text, '=');
            if (equals)
                importer.SetPropertyInteger(std::string(text, equals).c_str(), std::atoi(equals + 1));
        }
        const aiScene* scene = importer.ReadFile(path, flags);
        if (!scene || !scene->mRootNode) {
            const std::string reason = importer.GetErrorString();
            return Refuse(reason.empty() ? "the reader found no scene in it" : reason);
        }
        Assimp::Exporter exporter;
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "assbin");
        if (!blob)
            return Refuse(std::string("its scene could not be handed over: ") + exporter.GetErrorString());
        WriteAll("K", 1);
        WriteAll(blob->data, blob->size);
        return 0;
    } catch (const std::bad_alloc&) {
        return Refuse("reading it needs more memory than the program allows for a file of its size");
    } catch (const std::exception& error) {
        return Refuse(error.what());
    }
}
