#pragma once
// A binary FBX file as the pieces it is made of, for a write that takes them as they lie: the bytes
// of the records, and the packed arrays that go between them, never copied into one string.
#include "importexport/fbxkit/FbxArrayPacker.h"
#include "importexport/fbxkit/FbxDocument.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::FbxKit {

struct FbxBinaryFile {
    // Bytes [offset, offset + size) of the record bytes (array < 0) or of part `part` of packed
    // array `array`.
    struct Run {
        std::ptrdiff_t array = -1;
        std::size_t part = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    std::string records;
    std::vector<PackedArray> arrays;
    std::vector<Run> runs; // in file order

    // The runs as views into this object, valid while it lives unchanged.
    std::vector<std::string_view> Pieces() const;
    // The whole file in one string.
    std::string Joined() const;
};
// The file WriteFbxBinary makes, as its pieces; no runs when the document cannot be written (error
// then says why).
FbxBinaryFile WriteFbxBinaryFile(const FbxDocument& document, std::string* error = nullptr, ArraysPackedAhead* ahead = nullptr);

} // namespace TAVO::FbxKit
