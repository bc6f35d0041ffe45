#pragma once
// What assimp's glTF reader would allocate for a glTF or GLB file, checked against the file before
// the reader sees it. assimp sizes its buffers from the lengths the file declares (a GLB chunk, a
// buffer's byteLength) and its arrays from accessor counts, so every declared length is checked
// against the bytes present and the decoded size of all accessors against the import bound. glTF is
// read in the program's own process (it is the common, speed-critical case); every other format goes
// through the memory-limited reader process.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::ImportExport {

// What the file says of itself, read before assimp sees it.
struct GltfFacts {
    std::string fault; // why the file is refused; empty when assimp may read it within the bound
    std::size_t meshes = 0, animations = 0, skins = 0;
    // The names of the nodes that skins list as joints (UTF-8, mended), also of skins no mesh uses,
    // which assimp does not carry. A node without a name is named as assimp names it.
    std::vector<std::string> skinJoints;
};

// The reason given for a file that is missing, empty, no regular file or cannot be read.
inline constexpr const char* CannotBeRead = "it cannot be opened or read";

// Inspects the file (its whole bytes; folder holds its external buffers) for a read within `bound`
// bytes. A file that is not JSON glTF or GLB at all is refused with the parser's reason.
GltfFacts InspectGltf(std::string_view bytes, const std::string& folder, std::int64_t bound);
// The same for the file named fileName, read where it lies: of a GLB only its header, its chunks'
// headers and its JSON chunk are read (assimp reads the binary chunk itself).
GltfFacts InspectGltfFile(const std::string& fileName, const std::string& folder, std::int64_t bound);

} // namespace TAVO::ImportExport
