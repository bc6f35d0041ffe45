#pragma once
// Reading a foreign file with assimp so that no file can take the program's memory: the read runs in
// a child process (posewright-assimp-reader) whose address space is limited to the import bound, and
// the scene comes back in assimp's binary form. A file over the bound, or one that ends the reader, is
// refused with the reason; the program's own memory holds only the finished scene.
//
// Any loader that hands a file to assimp calls this (the asset-import loader for everything but
// glTF, which it pre-checks itself, and the FBX kit's reader for Collada).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct aiScene;

namespace TAVO::ImportExport {

// What an import may take beyond the program's own memory: 256 MB plus 20 times the file's size.
std::int64_t ImportMemoryBound(std::int64_t fileBytes);

struct ForeignScene {
    std::unique_ptr<aiScene> scene; // null when refused
    std::string reason;             // why it was refused (plain text, the reader's own words where it gave any)
    // The reader process's peak resident memory as it measured it; -1 when it was ended before it
    // could answer (over its limit or by a crash).
    std::int64_t readerPeakBytes = -1;
};

// Reads path with the post-processing flags and integer import properties (AI_CONFIG_... name,
// value) in the reader process. Blocks until the reader has finished; safe on any thread.
ForeignScene ReadForeignFile(const std::string& path, unsigned flags,
                             const std::vector<std::pair<std::string, int>>& properties = {});

// The reader process's peak of the latest ReadForeignFile on this thread (-1: none, or it was ended
// before it could answer), for loaders that do not hand the ForeignScene on.
std::int64_t LastForeignReadPeakBytes();

// The reader program: beside the running executable, else where the build put it.
std::string ForeignReaderPath();

} // namespace TAVO::ImportExport
