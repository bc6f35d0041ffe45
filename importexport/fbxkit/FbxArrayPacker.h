#pragma once
// The arrays of a binary FBX file in the form the file stores them: each array's values converted
// to its type ('b' uint8, 'i' int32, 'l' int64, 'f' float, 'd' double) and, from CompressFrom bytes,
// zlib-compressed (an array packed whole stays plain where that would not make it smaller). Packing
// is most of a binary file's cost, so every array of a document is packed at once on the task pool,
// largest work first; an array of PiecesFrom bytes or more is cut into pieces of PieceBytes packed on
// their own and joined into one zlib stream (each piece but the last ends on a full flush, so the raw
// pieces follow one another), so that no single array sets the time.
//
// Refused: an array over 4 GiB, and an integer value outside its array's type; the array's error
// then names the record and the first such value. Nothing is thrown for bad values.
#include "importexport/fbxkit/FbxDocument.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TAVO::FbxKit {

struct PackedArray {
    std::uint32_t count = 0; // values
    bool compressed = false;
    // The stored bytes: these parts one after another (a zlib stream packed in pieces is its
    // header, the pieces and its checksum; otherwise a single part).
    std::vector<std::string> parts;
    std::string error; // why the array cannot be written; empty when it can

    std::size_t StoredBytes() const;
};

// A view of an array property's values: they must stay where they are, unchanged, while the array
// is packed.
struct ArrayToPack {
    std::string recordName; // for the error message
    char type = 'd';        // 'b', 'i', 'l', 'f' or 'd'
    const std::int64_t* integers = nullptr; // 'b', 'i', 'l'
    const double* numbers = nullptr;        // 'f', 'd'
    std::size_t count = 0;

    static ArrayToPack Of(const std::string& recordName, const FbxProperty& array);
    const void* Values() const { return integers ? static_cast<const void*>(integers) : static_cast<const void*>(numbers); }
};

inline constexpr std::size_t CompressFrom = 128;               // array bytes from which the values are compressed
inline constexpr std::size_t PieceBytes = std::size_t(64) << 10; // plain bytes of one piece
inline constexpr std::size_t PiecesFrom = 4 * PieceBytes;        // array bytes from which it is packed in pieces

// The arrays packed, in the order given. Runs on the calling thread and the task pool's threads and
// returns when every array is packed.
std::vector<PackedArray> PackArrays(const std::vector<ArrayToPack>& arrays);

// Arrays packed on the task pool ahead of the file write, while the rest of the document is still
// being built. The values of every array started must stay where they are, unchanged, until Wait
// returns or this object is destroyed (which waits for what is still running): Join does not wait
// for a pool thread held off its core in the middle of a packing (it packs that part again itself),
// so such a thread may still read the values after Join. Arrays may be started from several
// threads at once (the conversions of two meshes); Join, Take and Wait come after every Start they
// are to see.
class ArraysPackedAhead {
public:
    ArraysPackedAhead();
    ~ArraysPackedAhead();
    ArraysPackedAhead(const ArraysPackedAhead&) = delete;
    ArraysPackedAhead& operator=(const ArraysPackedAhead&) = delete;

    // owner, when given, is kept until the packing is done (for values it holds).
    void Start(std::vector<ArrayToPack> arrays, std::shared_ptr<const void> owner = {});
    // Whether an array with these values (same type and count) was started.
    bool Has(const ArrayToPack& array) const;
    // Waits until everything started is packed, by a pool thread or here; rethrows what a packing
    // threw.
    void Join();
    // Waits for everything started and every thread still packing, throwing nothing.
    void Wait() noexcept;
    // After Join: the packed form of an array that Has, moved out; false when it is not there.
    bool Take(const ArrayToPack& array, PackedArray& packed);

    // For tests: the next `jobs` parts of a packing that pool threads take wait `each` before they
    // start, as if their thread were held off its core.
    static void StallPackingThreadsForTesting(int jobs, int eachMs);

private:
    bool HasLocked(const ArrayToPack& array) const;
    struct Run;
    mutable std::mutex Mutex; // guards Runs and ByValues
    std::vector<std::unique_ptr<Run>> Runs;
    std::unordered_map<const void*, std::pair<Run*, std::size_t>> ByValues;
};

} // namespace TAVO::FbxKit
