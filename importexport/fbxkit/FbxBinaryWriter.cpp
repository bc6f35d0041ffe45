// Document records as a binary FBX file, version 7400:
//   header   "Kaydara FBX Binary  \0", 0x1a 0x00, uint32 version
//   record   uint32 end offset (from the start of the file), uint32 property count, uint32 property
//            bytes, uint8 name length, name, properties, then, when the record has a block, its
//            children and a null record (13 zero bytes)
//   property type code, then: 'C' 1 byte, 'Y' 2, 'I' and 'F' 4, 'L' and 'D' 8 (little-endian);
//            'S' and 'R' uint32 length and the bytes; arrays uint32 count, uint32 encoding (0 plain,
//            1 zlib), uint32 stored bytes, and the values
//   end      a null record after the top-level records, then the footer.
#include "importexport/fbxkit/FbxDocument.h"

#include "core/tasks/TaskPool.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace TAVO::FbxKit {

namespace {

static_assert(std::endian::native == std::endian::little, "the binary FBX writer stores values as they lie in memory");

constexpr std::uint32_t Version = 7400;
constexpr std::size_t NullRecordBytes = 13;
constexpr std::size_t CompressFrom = 128; // array bytes from which the values are stored zlib-compressed
// A larger array is packed in pieces of this size at once on the task pool, joined into one zlib
// stream (each piece but the last ends on a full flush, so the raw pieces follow one another): the
// largest array of a big mesh would otherwise set the time of the whole file.
constexpr std::size_t PieceBytes = std::size_t(256) << 10;
constexpr std::size_t PiecesFrom = 2 * PieceBytes;
constexpr unsigned char FooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                        0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr unsigned char FooterEnd[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                         0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

// An array property as the file stores it: its values in their type, packed or not.
struct PackedArray {
    std::uint32_t count = 0;
    bool compressed = false;
    bool inPieces = false; // bytes are still the plain values, to be packed in pieces
    std::string bytes;
    std::string error; // why the array cannot be written
};

// One piece of a large array packed as raw deflate data, and the Adler-32 of its plain bytes.
struct PackedPiece {
    std::string bytes;
    uLong adler = 1;
    bool failed = false;
};

PackedPiece PackPiece(const char* plain, std::size_t size, bool last)
{
    PackedPiece piece;
    piece.adler = adler32(1, reinterpret_cast<const Bytef*>(plain), static_cast<uInt>(size));
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        piece.failed = true;
        return piece;
    }
    // A full flush ends the piece on a byte boundary without a final block; the bound covers it.
    piece.bytes.resize(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(piece.bytes.data());
    stream.avail_out = static_cast<uInt>(piece.bytes.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    piece.failed = last ? result != Z_STREAM_END : (result != Z_OK || stream.avail_in != 0);
    piece.bytes.resize(stream.total_out);
    deflateEnd(&stream);
    return piece;
}

class BinaryWriter {
public:
    std::string Write(const FbxDocument& document, std::string* error)
    {
        PackArrays(document);
        Out.assign("Kaydara FBX Binary  ", 20);
        Out.append("\0\x1a\0", 3);
        Put<std::uint32_t>(Version);
        for (const FbxRecord& record : document.records) {
            if (!WriteRecord(record))
                break;
        }
        if (Message.empty()) {
            Out.append(NullRecordBytes, '\0');
            Footer();
            if (Out.size() > std::numeric_limits<std::uint32_t>::max())
                Message = "the file would be larger than 4 GiB";
        }
        if (!Message.empty()) {
            if (error)
                *error = Message;
            return {};
        }
        return std::move(Out);
    }

private:
    template <class T>
    void Put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Out.append(bytes, sizeof(T));
    }

    void Patch(std::size_t at, std::uint32_t value) { std::memcpy(Out.data() + at, &value, sizeof value); }

    bool Fail(const std::string& message)
    {
        Message = message;
        return false;
    }

    bool Offset(std::size_t value, std::uint32_t& out)
    {
        if (value > std::numeric_limits<std::uint32_t>::max())
            return Fail("the file would be larger than 4 GiB");
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    bool WriteRecord(const FbxRecord& record)
    {
        if (record.name.size() > 255)
            return Fail("the record name '" + record.name.substr(0, 32) + "...' is longer than 255 bytes");
        const std::size_t start = Out.size();
        Put<std::uint32_t>(0); // end offset, patched below
        Put<std::uint32_t>(static_cast<std::uint32_t>(record.properties.size()));
        Put<std::uint32_t>(0); // property bytes, patched below
        Out += static_cast<char>(record.name.size());
        Out += record.name;
        const std::size_t propertiesStart = Out.size();
        for (const FbxProperty& property : record.properties) {
            if (!WriteProperty(record, property))
                return false;
        }
        std::uint32_t propertyBytes = 0;
        if (!Offset(Out.size() - propertiesStart, propertyBytes))
            return false;
        Patch(start + 8, propertyBytes);
        if (record.HasBlock()) {
            for (const FbxRecord& child : record.children) {
                if (!WriteRecord(child))
                    return false;
            }
            Out.append(NullRecordBytes, '\0');
        }
        std::uint32_t end = 0;
        if (!Offset(Out.size(), end))
            return false;
        Patch(start, end);
        return true;
    }

    bool WriteProperty(const FbxRecord& record, const FbxProperty& p)
    {
        Out += p.type;
        switch (p.type) {
        case 'C': Out += static_cast<char>(p.integer != 0 ? 1 : 0); return true;
        case 'Y': return Fits<std::int16_t>(record, p.integer) && (Put(static_cast<std::int16_t>(p.integer)), true);
        case 'I': return Fits<std::int32_t>(record, p.integer) && (Put(static_cast<std::int32_t>(p.integer)), true);
        case 'L': Put<std::int64_t>(p.integer); return true;
        case 'F': Put(static_cast<float>(p.number)); return true;
        case 'D': Put(p.number); return true;
        case 'S':
        case 'R': {
            std::uint32_t length = 0;
            if (!Offset(p.bytes.size(), length))
                return false;
            Put(length);
            Out += p.bytes;
            return true;
        }
        case 'b':
        case 'i':
        case 'l':
        case 'f':
        case 'd': return Array(p);
        default: return Fail("a property of '" + record.name + "' has the unknown type '" + std::string(1, p.type) + "'");
        }
    }

    template <class T>
    bool Fits(const FbxRecord& record, std::int64_t value)
    {
        if (value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max())
            return true;
        return Fail("the value " + std::to_string(value) + " of '" + record.name + "' does not fit its type");
    }

    // Every array of the document is converted and packed first, the arrays at once on the task
    // pool: packing is most of a binary file's cost.
    void PackArrays(const FbxDocument& document)
    {
        std::vector<std::pair<const FbxRecord*, const FbxProperty*>> arrays;
        const auto collect = [&](const auto& self, const FbxRecord& record, int depth) -> void {
            for (const FbxProperty& p : record.properties) {
                if (p.IsArray())
                    arrays.emplace_back(&record, &p);
            }
            if (depth < 256) {
                for (const FbxRecord& child : record.children)
                    self(self, child, depth + 1);
            }
        };
        for (const FbxRecord& record : document.records)
            collect(collect, record, 0);
        Packed.assign(arrays.size(), {});
        Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
        std::vector<libdeflate_compressor*> compressors(static_cast<std::size_t>(std::max(1, pool.ThreadCount())), nullptr);
        pool.ForEachIndex(static_cast<int>(arrays.size()), [&](int i, int lane) {
            libdeflate_compressor*& compressor = compressors[static_cast<std::size_t>(lane)];
            if (!compressor)
                compressor = libdeflate_alloc_compressor(1);
            const auto& [record, property] = arrays[static_cast<std::size_t>(i)];
            Packed[static_cast<std::size_t>(i)] = Pack(*record, *property, compressor);
        });
        for (libdeflate_compressor* compressor : compressors) {
            if (compressor)
                libdeflate_free_compressor(compressor);
        }
        PackLargeArraysInPieces();
        for (std::size_t i = 0; i < arrays.size(); ++i)
            PackedIndex.emplace(arrays[i].second, i);
    }

    // Every piece of every large array at once, then each array's pieces joined behind the zlib
    // header and followed by the Adler-32 of the whole.
    void PackLargeArraysInPieces()
    {
        struct Job {
            std::size_t array;
            std::size_t offset;
            std::size_t size;
            bool last;
        };
        std::vector<Job> jobs;
        for (std::size_t a = 0; a < Packed.size(); ++a) {
            if (!Packed[a].inPieces)
                continue;
            const std::size_t size = Packed[a].bytes.size();
            for (std::size_t offset = 0; offset < size; offset += PieceBytes)
                jobs.push_back({a, offset, std::min(PieceBytes, size - offset), offset + PieceBytes >= size});
        }
        if (jobs.empty())
            return;
        std::vector<PackedPiece> pieces(jobs.size());
        Tasks::TaskPool::Instance().ForEachIndex(static_cast<int>(jobs.size()), [&](int j, int) {
            const Job& job = jobs[static_cast<std::size_t>(j)];
            pieces[static_cast<std::size_t>(j)] = PackPiece(Packed[job.array].bytes.data() + job.offset, job.size, job.last);
        });
        std::string joined;
        uLong adler = 1;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            PackedArray& array = Packed[jobs[j].array];
            if (jobs[j].offset == 0) {
                joined.clear();
                joined.append("\x78\x01", 2); // deflate, 32 KiB window, fastest level
                adler = 1;
            }
            if (pieces[j].failed && array.error.empty())
                array.error = "an array could not be packed";
            joined += pieces[j].bytes;
            adler = adler32_combine(adler, pieces[j].adler, static_cast<z_off_t>(jobs[j].size));
            if (jobs[j].last) {
                for (int shift = 24; shift >= 0; shift -= 8)
                    joined.push_back(static_cast<char>((adler >> shift) & 0xff));
                array.bytes = std::move(joined);
                array.compressed = true;
                array.inPieces = false;
            }
        }
    }

    static PackedArray Pack(const FbxRecord& record, const FbxProperty& p, libdeflate_compressor* compressor)
    {
        switch (p.type) {
        case 'b': return Pack<std::uint8_t>(record, p.integers, compressor);
        case 'i': return Pack<std::int32_t>(record, p.integers, compressor);
        case 'l': return Pack<std::int64_t>(record, p.integers, compressor);
        case 'f': return Pack<float>(record, p.numbers, compressor);
        default: return Pack<double>(record, p.numbers, compressor);
        }
    }

    template <class T, class Source>
    static PackedArray Pack(const FbxRecord& record, const std::vector<Source>& values, libdeflate_compressor* compressor)
    {
        PackedArray out;
        const std::size_t bytes = values.size() * sizeof(T);
        if (bytes > std::numeric_limits<std::uint32_t>::max()) {
            out.error = "the file would be larger than 4 GiB";
            return out;
        }
        out.count = static_cast<std::uint32_t>(values.size());
        std::string plain(bytes, '\0');
        T* at = reinterpret_cast<T*>(plain.data());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if constexpr (std::is_integral_v<T>) {
                if (values[i] < std::numeric_limits<T>::min() || values[i] > std::numeric_limits<T>::max()) {
                    out.error = "the value " + std::to_string(values[i]) + " of '" + record.name + "' does not fit its type";
                    return out;
                }
            }
            at[i] = static_cast<T>(values[i]);
        }
        if (bytes < CompressFrom || !compressor) {
            out.bytes = std::move(plain);
            return out;
        }
        if (bytes >= PiecesFrom) {
            out.bytes = std::move(plain);
            out.inPieces = true;
            return out;
        }
        out.bytes.resize(libdeflate_zlib_compress_bound(compressor, bytes));
        const std::size_t packed = libdeflate_zlib_compress(compressor, plain.data(), bytes, out.bytes.data(), out.bytes.size());
        if (packed == 0) {
            out.error = "the array of '" + record.name + "' could not be packed";
            return out;
        }
        out.bytes.resize(packed);
        out.compressed = true;
        return out;
    }

    bool Array(const FbxProperty& p)
    {
        const auto found = PackedIndex.find(&p);
        if (found == PackedIndex.end())
            return Fail("an array was not packed");
        const PackedArray& packed = Packed[found->second];
        if (!packed.error.empty())
            return Fail(packed.error);
        std::uint32_t stored = 0;
        if (!Offset(packed.bytes.size(), stored))
            return false;
        Put(packed.count);
        Put<std::uint32_t>(packed.compressed ? 1 : 0);
        Put(stored);
        Out += packed.bytes;
        return true;
    }

    void Footer()
    {
        Out.append(reinterpret_cast<const char*>(FooterId), sizeof FooterId);
        Out.append(4, '\0');
        // Zeros up to the next 16-byte boundary (16 when already on one), the version, 120 zeros.
        const std::size_t pad = 16 - Out.size() % 16;
        Out.append(pad, '\0');
        Put(Version);
        Out.append(120, '\0');
        Out.append(reinterpret_cast<const char*>(FooterEnd), sizeof FooterEnd);
    }

    std::string Out;
    std::string Message;
    std::vector<PackedArray> Packed;
    std::unordered_map<const FbxProperty*, std::size_t> PackedIndex;
};

} // namespace

void StampFileHeader(FbxDocument& document, const std::string& creator)
{
    static const char FileId[] = "\x28\xb3\x2a\xeb\xb6\x24\xcc\xc2\xbf\xc8\xb0\x2a\xa9\x2b\xfc\xf1";
    auto& records = document.records;
    std::erase_if(records, [](const FbxRecord& r) { return r.name == "FileId" || r.name == "CreationTime" || r.name == "Creator"; });
    auto header = std::find_if(records.begin(), records.end(), [](const FbxRecord& r) { return r.name == "FBXHeaderExtension"; });
    if (header == records.end())
        header = records.insert(records.begin(), FbxRecord("FBXHeaderExtension"));
    const auto set = [&](const char* name, FbxProperty value) {
        auto& children = header->children;
        auto found = std::find_if(children.begin(), children.end(), [&](const FbxRecord& r) { return r.name == name; });
        if (found == children.end())
            found = children.insert(children.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(children.size())), FbxRecord(name));
        found->properties = {std::move(value)};
    };
    set("FBXHeaderVersion", FbxProperty::Int32(1003));
    set("FBXVersion", FbxProperty::Int32(static_cast<std::int32_t>(Version)));
    set("EncryptionType", FbxProperty::Int32(0));
    const auto at = header - records.begin() + 1;
    records.insert(records.begin() + at, {FbxRecord("FileId", {FbxProperty::Raw(std::string(FileId, 16))}),
                                          FbxRecord("CreationTime", {FbxProperty::String("1970-01-01 10:00:00:000")}),
                                          FbxRecord("Creator", {FbxProperty::String(creator)})});
}

std::string WriteFbxBinary(const FbxDocument& document, std::string* error)
{
    return BinaryWriter().Write(document, error);
}

} // namespace TAVO::FbxKit
