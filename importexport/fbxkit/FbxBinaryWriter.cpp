// Document records as a binary FBX file, version 7400:
//   header   "Kaydara FBX Binary  \0", 0x1a 0x00, uint32 version
//   record   uint32 end offset (from the start of the file), uint32 property count, uint32 property
//            bytes, uint8 name length, name, properties, then, when the record has a block, its
//            children and a null record (13 zero bytes)
//   property type code, then: 'C' 1 byte, 'Y' 2, 'I' and 'F' 4, 'L' and 'D' 8 (little-endian);
//            'S' and 'R' uint32 length and the bytes; arrays uint32 count, uint32 encoding (0 plain,
//            1 zlib), uint32 stored bytes, and the values
//   end      a null record after the top-level records, then the footer.
#include "importexport/fbxkit/FbxBinaryFile.h"
#include "importexport/fbxkit/FbxArrayPacker.h"
#include "importexport/fbxkit/FbxDocument.h"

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
constexpr unsigned char FooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                        0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr unsigned char FooterEnd[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                         0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

// Writes the record bytes into Out and leaves the packed arrays where they are: the file is Out's
// runs with the arrays' parts between them, in the order File().pieces gives.
class BinaryWriter {
public:
    FbxBinaryFile Write(const FbxDocument& document, std::string* error, ArraysPackedAhead* ahead)
    {
        PackDocumentArrays(document, ahead);
        // Records around the arrays: a few dozen bytes per array, the rest a guess.
        Out.reserve(64 * Packed.size() + (std::size_t(1) << 16));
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
            if (Position() > std::numeric_limits<std::uint32_t>::max())
                Message = "the file would be larger than 4 GiB";
        }
        if (!Message.empty()) {
            if (error)
                *error = Message;
            return {};
        }
        EndRun();
        FbxBinaryFile file;
        file.records = std::move(Out);
        file.arrays = std::move(Packed);
        file.runs = std::move(Runs);
        return file;
    }

private:
    template <class T>
    void Put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Out.append(bytes, sizeof(T));
    }

    // Patches the record bytes at Out offset at.
    void Patch(std::size_t at, std::uint32_t value) { std::memcpy(Out.data() + at, &value, sizeof value); }
    // The file offset of the next byte written.
    std::size_t Position() const { return Out.size() + PartBytes; }
    // Closes the run of record bytes written since the last array.
    void EndRun()
    {
        if (Out.size() > RunStart)
            Runs.push_back({-1, 0, RunStart, Out.size() - RunStart});
        RunStart = Out.size();
    }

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
        const std::size_t propertiesStart = Position();
        for (const FbxProperty& property : record.properties) {
            if (!WriteProperty(record, property))
                return false;
        }
        std::uint32_t propertyBytes = 0;
        if (!Offset(Position() - propertiesStart, propertyBytes))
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
        if (!Offset(Position(), end))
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

    // Every array of the document is converted and packed first, all at once; those packed ahead
    // are taken as they are.
    void PackDocumentArrays(const FbxDocument& document, ArraysPackedAhead* ahead)
    {
        std::vector<const FbxProperty*> properties;
        std::vector<ArrayToPack> arrays;
        const auto collect = [&](const auto& self, const FbxRecord& record, int depth) -> void {
            for (const FbxProperty& p : record.properties) {
                if (p.IsArray()) {
                    properties.push_back(&p);
                    arrays.push_back(ArrayToPack::Of(record.name, p));
                }
            }
            if (depth < 256) {
                for (const FbxRecord& child : record.children)
                    self(self, child, depth + 1);
            }
        };
        for (const FbxRecord& record : document.records)
            collect(collect, record, 0);
        Packed.assign(arrays.size(), {});
        // What was not packed ahead is packed now, while the arrays packed ahead may still be
        // packing; one that was started ahead but did not come back is packed again.
        const auto packNow = [&](const std::vector<std::size_t>& which) {
            std::vector<ArrayToPack> now;
            now.reserve(which.size());
            for (std::size_t i : which)
                now.push_back(arrays[i]);
            std::vector<PackedArray> packed = PackArrays(now);
            for (std::size_t n = 0; n < which.size(); ++n)
                Packed[which[n]] = std::move(packed[n]);
        };
        std::vector<std::size_t> notAhead;
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            if (!ahead || !ahead->Has(arrays[i]))
                notAhead.push_back(i);
        }
        packNow(notAhead);
        if (ahead) {
            ahead->Join();
            std::vector<std::size_t> missing;
            for (std::size_t i = 0; i < arrays.size(); ++i) {
                if (ahead->Has(arrays[i]) && !ahead->Take(arrays[i], Packed[i]))
                    missing.push_back(i);
            }
            packNow(missing);
        }
        PackedIndex.reserve(properties.size());
        for (std::size_t i = 0; i < properties.size(); ++i)
            PackedIndex.emplace(properties[i], i);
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
        if (!Offset(packed.StoredBytes(), stored))
            return false;
        Put(packed.count);
        Put<std::uint32_t>(packed.compressed ? 1 : 0);
        Put(stored);
        EndRun();
        const auto array = static_cast<std::ptrdiff_t>(found->second);
        for (std::size_t part = 0; part < packed.parts.size(); ++part) {
            if (!packed.parts[part].empty())
                Runs.push_back({array, part, 0, packed.parts[part].size()});
        }
        PartBytes += stored;
        return true;
    }

    void Footer()
    {
        Out.append(reinterpret_cast<const char*>(FooterId), sizeof FooterId);
        Out.append(4, '\0');
        // Zeros up to the next 16-byte boundary (16 when already on one), the version, 120 zeros.
        const std::size_t pad = 16 - Position() % 16;
        Out.append(pad, '\0');
        Put(Version);
        Out.append(120, '\0');
        Out.append(reinterpret_cast<const char*>(FooterEnd), sizeof FooterEnd);
    }

    std::string Out;
    std::string Message;
    std::vector<PackedArray> Packed;
    std::unordered_map<const FbxProperty*, std::size_t> PackedIndex;
    std::vector<FbxBinaryFile::Run> Runs;
    std::size_t RunStart = 0;  // Out offset where the open run of record bytes began
    std::size_t PartBytes = 0; // bytes of the array parts written so far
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

std::vector<std::string_view> FbxBinaryFile::Pieces() const
{
    std::vector<std::string_view> pieces;
    pieces.reserve(runs.size());
    for (const Run& run : runs) {
        const std::string& from = run.array < 0 ? records : arrays[static_cast<std::size_t>(run.array)].parts[run.part];
        pieces.emplace_back(from.data() + run.offset, run.size);
    }
    return pieces;
}

std::string FbxBinaryFile::Joined() const
{
    std::string bytes;
    std::size_t size = 0;
    for (const Run& run : runs)
        size += run.size;
    bytes.reserve(size);
    for (const std::string_view piece : Pieces())
        bytes += piece;
    return bytes;
}

FbxBinaryFile WriteFbxBinaryFile(const FbxDocument& document, std::string* error, ArraysPackedAhead* ahead)
{
    return BinaryWriter().Write(document, error, ahead);
}

std::string WriteFbxBinary(const FbxDocument& document, std::string* error, ArraysPackedAhead* ahead)
{
    return WriteFbxBinaryFile(document, error, ahead).Joined();
}

} // namespace TAVO::FbxKit
