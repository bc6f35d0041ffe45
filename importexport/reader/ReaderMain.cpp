// posewright-assimp-reader: reads one file with assimp in a process of its own whose memory is
// limited, and hands the scene back on standard output in assimp's binary form. A damaged file that
// would make the reader allocate without bound then fails here, not in the program holding the
// user's work.
//
// Usage: posewright-assimp-reader <file> <post-processing flags> <memory limit in bytes> [NAME=int]...
// Standard output: "K" or "E", then this process's peak resident memory in bytes as 16 hexadecimal
// digits, then the scene as assbin ("K") or the reason as UTF-8 text ("E"). The peak is measured here
// because the parent cannot: a process started by posix_spawn inherits its starter's peak.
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

// The memory limit, set before anything is read.
std::size_t Limit = static_cast<std::size_t>(-1);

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

// The peak resident memory of this process (VmHWM), in bytes; 0 when it cannot be read.
long long PeakBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    }
    return 0;
}

void WriteHead(char answer)
{
    char head[18];
    std::snprintf(head, sizeof head, "%c%016llx", answer, static_cast<unsigned long long>(PeakBytes()));
    WriteAll(head, 17);
}

int Refuse(const std::string& reason)
{
    WriteHead('E');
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
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator ends the process on an allocation it cannot serve instead of throwing, so
// here a single allocation over the limit throws as it would past the address-space limit; the
// resident-memory watch above catches the rest. The blocks still come from the sanitizer's malloc.
namespace {
void* Allocate(std::size_t size)
{
    if (size > Limit)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
} // namespace
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return size > Limit ? nullptr : std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return size > Limit ? nullptr : std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif

int main(int argc, char** argv)
{
    if (argc < 4)
        return Refuse("the reader was started without a file, flags and memory limit");
    const std::string path = argv[1];
    const unsigned flags = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const long long limit = std::strtoll(argv[3], nullptr, 10);
    if (limit <= 0)
        return Refuse("the reader was started without a memory limit");
    Limit = static_cast<std::size_t>(limit);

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
        WriteHead('K');
        WriteAll(blob->data, blob->size);
        return 0;
    } catch (const std::bad_alloc&) {
        return Refuse("reading it needs more memory than the program allows for a file of its size");
    } catch (const std::exception& error) {
        return Refuse(error.what());
    }
}
