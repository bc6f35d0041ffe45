// Binary FBX files into document records (the layout FbxBinaryWriter.cpp describes; version 7500
// and later use 64-bit end offsets, counts and lengths in record headers). Nothing read from the
// file is trusted: every end offset, count and length is checked against the bytes present before it
// is used, nesting is bounded, compressed arrays inflate to exactly the size they declare and within
// a cap, and strings are made valid UTF-8 (invalid bytes become U+FFFD).
#include "importexport/fbxkit/FbxDocument.h"

#include <QString>

#include <zlib.h>

#include <bit>
#include <cstring>
#include <limits>

namespace TAVO::FbxKit {

namespace {

// Reads a binary FBX file in one forward pass. ParseFbxBinary makes a reader, whose Read checks
// the magic, picks the header width from the version and hands over to Records. Records and
// Property then walk the tree by recursion, and Array widens packed or plain values into the
// document's own vectors. All of them share one cursor, Pos, and pass down a limit where the
// enclosing record or property list ends. A failure is noted once in Message and travels up as
// false, so a partly filled document is never returned.
static_assert(std::endian::native == std::endian::little, "the binary FBX reader takes values as they lie in memory");

// The length is given because the text holds zero bytes: 20 characters, then 00 1a 00. Without it
// the view would stop at the first zero and match only 20 bytes.
constexpr std::string_view Magic("Kaydara FBX Binary  \0\x1a\0", 23);
// Each level of nesting is one more recursive call of Records, so this bounds the call stack as
// well. Top-level records are depth 0, and depth 257 fails.
constexpr int MaxDepth = 256;
// Deflate packs at most about 1032 to 1; an array that claims more is damaged, and no file
// inflates to more than this in all.
constexpr std::uint64_t MaxInflateRatio = 1100;
// 2 GiB, summed over the packed arrays of one file.
constexpr std::uint64_t MaxInflatedBytes = std::uint64_t(1) << 31;

// ASCII bytes pass without any conversion. At the first byte of 0x80 or more the whole string goes
// through QString and back. Invalid bytes come back as U+FFFD, so the result then differs from the
// input.
bool ValidUtf8(std::string_view s)
{
    for (unsigned char c : s) {
        if (c >= 0x80)
            return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8() ==
                   QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    }
    return true;
}

// The mended text can be longer than the input, since one bad byte becomes the three bytes of
// U+FFFD. Lengths taken from the file must therefore move the cursor, not the size of this result.
std::string AsUtf8(std::string_view s)
{
    if (ValidUtf8(s))
        return std::string(s);
    const QByteArray mended = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8();
    return std::string(mended.constData(), static_cast<std::size_t>(mended.size()));
}

class BinaryReader {
public:
    // Keeps a view, not a copy: the caller's bytes must outlive Read. The document itself owns its
    // strings and arrays.
    explicit BinaryReader(std::string_view bytes) : Bytes(bytes) {}

    std::optional<FbxDocument> Read(std::string* error)
    {
        // Filled in place by Records and dropped if anything fails further on.
        FbxDocument document;
        if (Bytes.size() < Magic.size() + 4 || Bytes.substr(0, Magic.size()) != Magic)
            return Failed("it is not a binary FBX file", error);
        std::uint32_t version = 0;
        // The version sits at byte 23, which is not aligned for a 32-bit load, hence the copy.
        std::memcpy(&version, Bytes.data() + Magic.size(), 4);
        // Must be set before the first record is read, as Header takes its field sizes from it.
        // Version 7400 reads three 4-byte fields, 7500 three 8-byte ones.
        Wide = version >= 7500;
        Pos = Magic.size() + 4;
        bool ended = false;
        // Parsing stops at the closing null record, so whatever follows it, such as the footer, is
        // not looked at.
        if (!Records(document.records, Bytes.size(), 0, ended))
            return Failed(Message, error);
        // Running out of bytes exactly between two records is no error to Records itself. Only the
        // top level insists on the null record, which is how a file cut off there is noticed.
        if (!ended)
            return Failed("the file ends before its closing record", error);
        return document;
    }

private:
    std::optional<FbxDocument> Failed(const std::string& message, std::string* error)
    {
        if (error)
            *error = message;
        return std::nullopt;
    }

    // Keeps the first message only, with the cursor as it stood then. It returns false so that
    // callers can write "return Fail(...)".
    bool Fail(const std::string& message)
    {
        if (Message.empty())
            Message = message + " (at byte " + std::to_string(Pos) + ")";
        return false;
    }

    // Copies one value at the cursor and moves past it. The cursor stays put on failure, so the
    // reported byte is where the value would have begun. Pos > limit is tested first because limit
    // - Pos is unsigned and would wrap.
    template <class T>
    bool Take(T& value, std::size_t limit)
    {
        if (Pos > limit || limit - Pos < sizeof(T))
            return Fail("a value runs past its record");
        std::memcpy(&value, Bytes.data() + Pos, sizeof(T));
        Pos += sizeof(T);
        return true;
    }

    // Both header forms come out as 64-bit values, so Records needs no case for the version. The
    // order of the reads is the order in the file.
    bool Header(std::uint64_t& end, std::uint64_t& count, std::uint64_t& length, std::size_t limit)
    {
        if (Wide)
            return Take(end, limit) && Take(count, limit) && Take(length, limit);
        std::uint32_t e = 0, c = 0, l = 0;
        if (!Take(e, limit) || !Take(c, limit) || !Take(l, limit))
            return false;
        end = e;
        count = c;
        length = l;
        return true;
    }

    std::size_t NullRecordSize() const { return Wide ? 25 : 13; }

    // Records up to limit; a null record (all zero header) ends the list.
    bool Records(std::vector<FbxRecord>& out, std::size_t limit, int depth, bool& ended)
    {
        if (depth > MaxDepth)
            return Fail("records are nested more than " + std::to_string(MaxDepth) + " deep");
        // Reset here because the caller's flag must tell about this list alone.
        ended = false;
        while (Pos < limit) {
            const std::size_t start = Pos;
            std::uint64_t end = 0, count = 0, length = 0;
            if (!Header(end, count, length, limit))
                return false;
            std::uint8_t nameLength = 0;
            if (!Take(nameLength, limit))
                return false;
            // The name length has to be zero too. The whole null record, 13 bytes or 25 in the
            // wide form, has been consumed by now, so the cursor already stands after it.
            if (end == 0 && count == 0 && length == 0 && nameLength == 0) {
                ended = true;
                return true;
            }
            if (end <= start || end > limit)
                return Fail("a record ends outside its parent");
            const auto recordEnd = static_cast<std::size_t>(end);
            if (recordEnd - Pos < nameLength)
                return Fail("a record name runs past its record");
            // The reference stays valid through this pass of the loop: properties and children
            // grow vectors inside the record, and out itself grows only at the next record.
            FbxRecord& record = out.emplace_back(AsUtf8(Bytes.substr(Pos, nameLength)));
            Pos += nameLength;
            if (length > recordEnd - Pos)
                return Fail("the properties of '" + record.name + "' run past the record");
            // Each property takes at least two bytes (a type and a one-byte value).
            if (count > length / 2 + 1)
                return Fail("'" + record.name + "' claims more properties than its bytes hold");
            const std::size_t propertiesEnd = Pos + static_cast<std::size_t>(length);
            record.properties.reserve(static_cast<std::size_t>(count));
            for (std::uint64_t p = 0; p < count; ++p) {
                if (!Property(record, propertiesEnd))
                    return false;
            }
            // A mismatch means that a type or length was misread, and the children would then be
            // read from the wrong place.
            if (Pos != propertiesEnd)
                return Fail("the properties of '" + record.name + "' do not fill their length");
            // Bytes left after the properties are what marks a block, even an empty one. A narrow
            // record at byte 27 with a one-letter name and no properties has its cursor at 41. If
            // it ends at 54, the 13 bytes between are a lone null record, so hasBlock is set
            // though children stays empty.
            if (Pos < recordEnd) {
                record.hasBlock = true;
                bool closed = false;
                if (!Records(record.children, recordEnd, depth + 1, closed))
                    return false;
                // Some writers leave the closing null record out when the block is not empty.
                if (Pos != recordEnd)
                    return Fail("the children of '" + record.name + "' do not fill the record");
            }
        }
        return true;
    }

    // Reads one type code and its value. The property is appended only once it is complete, and
    // the error messages take the record's name.
    bool Property(FbxRecord& record, std::size_t limit)
    {
        char type = 0;
        if (!Take(type, limit))
            return false;
        FbxProperty p;
        p.type = type;
        switch (type) {
        // Any byte other than zero counts as true and is stored as 1.
        case 'C': { std::uint8_t v = 0; if (!Take(v, limit)) return false; p.integer = v != 0; break; }
        case 'Y': { std::int16_t v = 0; if (!Take(v, limit)) return false; p.integer = v; break; }
        case 'I': { std::int32_t v = 0; if (!Take(v, limit)) return false; p.integer = v; break; }
        case 'L': { std::int64_t v = 0; if (!Take(v, limit)) return false; p.integer = v; break; }
        // Floats are held as doubles, which loses nothing. The type code kept in p tells a writer
        // to narrow them again.
        case 'F': { float v = 0; if (!Take(v, limit)) return false; p.number = v; break; }
        case 'D': { double v = 0; if (!Take(v, limit)) return false; p.number = v; break; }
        case 'S':
        case 'R': {
            std::uint32_t length = 0;
            if (!Take(length, limit))
                return false;
            if (length > limit - Pos)
                return Fail("a string of '" + record.name + "' runs past its record");
            const std::string_view bytes = Bytes.substr(Pos, length);
            // Only text is mended. Raw bytes must come through unchanged.
            p.bytes = type == 'S' ? AsUtf8(bytes) : std::string(bytes);
            Pos += length;
            break;
        }
        case 'b': if (!Array<std::uint8_t>(record, p.integers, limit)) return false; break;
        case 'i': if (!Array<std::int32_t>(record, p.integers, limit)) return false; break;
        case 'l': if (!Array<std::int64_t>(record, p.integers, limit)) return false; break;
        case 'f': if (!Array<float>(record, p.numbers, limit)) return false; break;
        case 'd': if (!Array<double>(record, p.numbers, limit)) return false; break;
        // Shown as a number because the byte may not be a printable character.
        default: return Fail("a property of '" + record.name + "' has the unknown type code " + std::to_string(static_cast<int>(type)));
        }
        record.properties.push_back(std::move(p));
        return true;
    }

    // T is the element as stored in the file, Target the wider one the document holds: integers
    // end up as 64-bit values and floats as doubles.
    template <class T, class Target>
    bool Array(const FbxRecord& record, std::vector<Target>& out, std::size_t limit)
    {
        std::uint32_t count = 0, encoding = 0, stored = 0;
        if (!Take(count, limit) || !Take(encoding, limit) || !Take(stored, limit))
            return false;
        if (stored > limit - Pos)
            return Fail("an array of '" + record.name + "' runs past its record");
        // Worked out in 64 bits: a 32-bit count times 8 can exceed 32 bits.
        const std::uint64_t bytes = std::uint64_t(count) * sizeof(T);
        const char* source = Bytes.data() + Pos;
        std::vector<T> values(0);
        if (encoding == 0) {
            // Tested before the resize, so that a plain array's memory is tied to the bytes it
            // really has.
            if (bytes != stored)
                return Fail("an array of '" + record.name + "' holds " + std::to_string(stored) + " bytes for " +
                            std::to_string(count) + " values");
            values.resize(count);
            if (count > 0)
                std::memcpy(values.data(), source, static_cast<std::size_t>(bytes));
        } else if (encoding == 1) {
            // 100 stored bytes may claim up to 100 * 1100 + 64 = 110064 bytes. The 64 leaves room
            // for very short arrays. The running total is tested before anything is allocated.
            if (bytes > std::uint64_t(stored) * MaxInflateRatio + 64 || Inflated + bytes > MaxInflatedBytes)
                return Fail("a packed array of '" + record.name + "' claims more values than it can hold");
            Inflated += bytes;
            values.resize(count);
            // The 2 GiB cap above also keeps this in range where uLongf has 32 bits. On return it
            // holds the size really unpacked, which must match as well, since a shorter stream can
            // still end with Z_OK.
            uLongf unpacked = static_cast<uLongf>(bytes);
            if (count > 0 && (uncompress(reinterpret_cast<Bytef*>(values.data()), &unpacked, reinterpret_cast<const Bytef*>(source),
                                         stored) != Z_OK ||
                              unpacked != bytes))
                return Fail("a packed array of '" + record.name + "' does not unpack to its " + std::to_string(count) + " values");
        } else {
            return Fail("an array of '" + record.name + "' has the unknown encoding " + std::to_string(encoding));
        }
        // Steps over the stored size, not the unpacked one, and does so for an empty array too.
        Pos += stored;
        out.reserve(values.size());
        for (const T& v : values)
            out.push_back(static_cast<Target>(v));
        return true;
    }

    std::string_view Bytes;
    std::size_t Pos = 0;
    bool Wide = false;
    // Counts across the whole file, so many small packed arrays cannot add up past the cap. Plain
    // arrays are not counted.
    std::uint64_t Inflated = 0;
    std::string Message;
};

} // namespace

// Looks at the magic alone. Input shorter than 23 bytes gives a shorter view and so false.
bool IsFbxBinary(std::string_view bytes)
{
    return bytes.substr(0, Magic.size()) == Magic;
}

// A new reader for each call, since cursor, total and message carry over inside one. error may be
// null and is written only on failure.
std::optional<FbxDocument> ParseFbxBinary(std::string_view bytes, std::string* error)
{
    return BinaryReader(bytes).Read(error);
}

} // namespace TAVO::FbxKit
