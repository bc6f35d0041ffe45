#pragma once
// An FBX file as its records: each record has a name, a list of typed properties and, optionally, a
// nested list of child records. This is the file's own structure, below the kit's scene objects:
// it says nothing of what a Model or a Deformer means.
//
// Property types are the binary format's type codes:
//   'C' bool, 'Y' int16, 'I' int32, 'L' int64, 'F' float, 'D' double, 'S' string, 'R' raw bytes,
//   and the arrays 'b' (bool), 'i' (int32), 'l' (int64), 'f' (float), 'd' (double).
// Object names are held as the binary format holds them, "Name\x00\x01Class" (see ObjectName); the
// ASCII text shows them as "Class::Name".
//
// ASCII text carries no types. The reader types a number by the record it stands in: object and
// document IDs, connection ends, "KTime"/"ULongLong" values and pose nodes are 'L'; values of a "P"
// record are 'I' for its int, enum and bool types and 'D' for the rest; known arrays take their
// type from their name ("KeyTime" 'l', "KeyValueFloat" 'f', "Vertices" 'd', "PolygonVertexIndex"
// 'i', ...). Elsewhere a whole number reads as 'I' ('L' beyond 32 bits), any other number as 'D', and
// T/Y and F/N as 'C'. So text written from a document reads back equal, except 'F' and 'Y' scalars
// (they read back as 'D' and 'I') and 'L' numbers outside the contexts above.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::FbxKit {

class ArraysPackedAhead;

struct FbxProperty {
    char type = 'I';
    std::int64_t integer = 0;           // 'C' (0 or 1), 'Y', 'I', 'L'
    double number = 0.0;                // 'F', 'D'
    std::string bytes;                  // 'S', 'R'
    std::vector<std::int64_t> integers; // 'b', 'i', 'l'
    std::vector<double> numbers;        // 'f' (each exact as a float), 'd'

    static FbxProperty Bool(bool value);
    static FbxProperty Int16(std::int16_t value);
    static FbxProperty Int32(std::int32_t value);
    static FbxProperty Int64(std::int64_t value);
    static FbxProperty Float(float value);
    static FbxProperty Double(double value);
    static FbxProperty String(std::string value);
    static FbxProperty Raw(std::string bytes);
    static FbxProperty BoolArray(const std::vector<bool>& values);
    static FbxProperty Int32Array(const std::vector<std::int32_t>& values);
    static FbxProperty Int64Array(std::vector<std::int64_t> values);
    static FbxProperty FloatArray(const std::vector<float>& values);
    static FbxProperty DoubleArray(std::vector<double> values);

    bool IsArray() const;
    bool operator==(const FbxProperty&) const = default;
};

struct FbxRecord {
    std::string name;
    std::vector<FbxProperty> properties;
    std::vector<FbxRecord> children;
    // Written with a nested list even when it has no children (an ASCII "Name: ... {}"); some
    // records are read only as blocks (an animation layer, an empty "References").
    bool hasBlock = false;

    FbxRecord() = default;
    explicit FbxRecord(std::string recordName, std::vector<FbxProperty> recordProperties = {})
        : name(std::move(recordName)), properties(std::move(recordProperties)) {}

    bool HasBlock() const { return hasBlock || !children.empty(); }
    // Appends a child and returns it (the reference lasts until the next child is added).
    FbxRecord& AddChild(std::string childName, std::vector<FbxProperty> childProperties = {});
    // The first child of that name, or null.
    const FbxRecord* FindChild(std::string_view childName) const;

    // Equal names, properties, children and block presence.
    bool operator==(const FbxRecord& other) const;
};

struct FbxDocument {
    std::vector<FbxRecord> records; // the top-level records, in file order

    FbxRecord& AddRecord(std::string name, std::vector<FbxProperty> properties = {});
    const FbxRecord* FindRecord(std::string_view name) const;
    bool operator==(const FbxDocument&) const = default;
};

// FBX time: 46,186,158,000 ticks a second.
constexpr std::int64_t KTimePerSecond = 46186158000;
std::int64_t ToKTime(double seconds);
double FromKTime(std::int64_t ticks);
// "TimeMode" of a frame rate (14, custom, for a rate without a mode of its own) and the rate of a mode
// (0 when the mode is custom, default or unknown: the file's "CustomFrameRate" says it then).
int TimeModeOf(double framesPerSecond);
double FramesPerSecondOf(int timeMode);

// An object's name as a record holds it: "Name\x00\x01Class" ("Model", "Geometry", "AnimStack", ...).
std::string ObjectName(std::string_view className, std::string_view name);

// Reads FBX ASCII text. Empty when the text is not well formed; error (when given) then says what
// and on which line. Nesting deeper than 256 blocks is refused.
std::optional<FbxDocument> ParseFbxAscii(std::string_view text, std::string* error = nullptr);

// True when bytes start as a binary FBX file does.
bool IsFbxBinary(std::string_view bytes);

// Reads a binary FBX file (any version from 7100; 7500 and later with 64-bit record headers). Empty
// when the bytes are not a whole, well-formed file; error (when given) then says what and where.
// Every count, offset and length is checked against the bytes present, nesting deeper than 256 is
// refused, packed arrays must unpack to exactly their declared size (at most about 1100 times their
// packed size, 2 GiB in all), and strings are made valid UTF-8 (invalid bytes become U+FFFD).
std::optional<FbxDocument> ParseFbxBinary(std::string_view bytes, std::string* error = nullptr);

// FBX ASCII text of the document, with a "; FBX 7.4.0 project file" header line.
std::string WriteFbxAscii(const FbxDocument& document);

// Makes the document's header that of a version 7400 file, as readers of the binary form expect it:
// "FBXHeaderExtension" says FBXVersion 7400 and EncryptionType 0, and "FileId", "CreationTime" and
// "Creator" follow it with the fixed file id and time that the binary footer is bound to (a reader
// that finds other values there takes the file for damaged). Records already there are replaced.
void StampFileHeader(FbxDocument& document, const std::string& creator);

// A binary FBX file (version 7400, 32-bit offsets) of the document: header, records, the closing
// null record and the footer. Arrays of 128 bytes or more are stored zlib-compressed. Empty when the
// document cannot be written (a name over 255 bytes, an array value outside its type, a file over
// 4 GiB); error (when given) then says why. Arrays found in ahead (packed while the document was
// built) are written as packed there.
std::string WriteFbxBinary(const FbxDocument& document, std::string* error = nullptr, ArraysPackedAhead* ahead = nullptr);

} // namespace TAVO::FbxKit
