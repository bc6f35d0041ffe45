// The document records, and their ASCII text.
#include "importexport/fbxkit/FbxDocument.h"

#include "core/tasks/TaskPool.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace TAVO::FbxKit {

namespace {

// Builds the properties and records of an FBX document, looks them up, and writes them as ASCII
// text. A property is a type code plus the one field that code uses, which the factory functions
// fill through the small helpers here. WriteFbxAscii runs an AsciiWriter, which first formats the
// array values in pieces on the task pool and then walks the records in order, joining the pieces
// where each array belongs. The rest converts between seconds and ticks, and between frame rates
// and time mode numbers.
FbxProperty Typed(char type)
{
    FbxProperty p;
    p.type = type;
    return p;
}

// Integers of any width share one 64-bit field. The type code alone records how wide the value is
// in a file.
FbxProperty WithInteger(char type, std::int64_t value)
{
    FbxProperty p = Typed(type);
    p.integer = value;
    return p;
}

FbxProperty WithNumber(char type, double value)
{
    FbxProperty p = Typed(type);
    p.number = value;
    return p;
}

FbxProperty WithBytes(char type, std::string bytes)
{
    FbxProperty p = Typed(type);
    p.bytes = std::move(bytes);
    return p;
}

// The element-wise assign widens each value to 64 bits, and also works for vector<bool>, whose
// elements are not plain bools in memory.
template <class T>
FbxProperty WithIntegers(char type, const std::vector<T>& values)
{
    FbxProperty p = Typed(type);
    p.integers.assign(values.begin(), values.end());
    return p;
}

} // namespace

FbxProperty FbxProperty::Bool(bool value) { return WithInteger('C', value ? 1 : 0); }
FbxProperty FbxProperty::Int16(std::int16_t value) { return WithInteger('Y', value); }
FbxProperty FbxProperty::Int32(std::int32_t value) { return WithInteger('I', value); }
FbxProperty FbxProperty::Int64(std::int64_t value) { return WithInteger('L', value); }
// Widened to double without loss. The 'F' makes both writers narrow it to float again.
FbxProperty FbxProperty::Float(float value) { return WithNumber('F', value); }
FbxProperty FbxProperty::Double(double value) { return WithNumber('D', value); }
// Text and raw bytes share the same field and differ only in type code, which decides whether the
// ASCII form is quoted text or base64.
FbxProperty FbxProperty::String(std::string value) { return WithBytes('S', std::move(value)); }
FbxProperty FbxProperty::Raw(std::string bytes) { return WithBytes('R', std::move(bytes)); }
FbxProperty FbxProperty::BoolArray(const std::vector<bool>& values) { return WithIntegers('b', values); }
FbxProperty FbxProperty::Int32Array(const std::vector<std::int32_t>& values) { return WithIntegers('i', values); }

// Taken by value and moved, since the elements already have the type the document holds. A caller
// that moves its vector in pays for no copy.
FbxProperty FbxProperty::Int64Array(std::vector<std::int64_t> values)
{
    FbxProperty p = Typed('l');
    p.integers = std::move(values);
    return p;
}

// Unlike DoubleArray this has to convert, as the document keeps floats as doubles.
FbxProperty FbxProperty::FloatArray(const std::vector<float>& values)
{
    FbxProperty p = Typed('f');
    p.numbers.assign(values.begin(), values.end());
    return p;
}

FbxProperty FbxProperty::DoubleArray(std::vector<double> values)
{
    FbxProperty p = Typed('d');
    p.numbers = std::move(values);
    return p;
}

// The lower-case codes. 'f' and 'd' keep their values in numbers, the other three in integers.
bool FbxProperty::IsArray() const
{
    return type == 'b' || type == 'i' || type == 'l' || type == 'f' || type == 'd';
}

// The reference points into the children vector, so adding another child to the same record may
// leave it dangling. Finish with one child before adding the next.
FbxRecord& FbxRecord::AddChild(std::string childName, std::vector<FbxProperty> childProperties)
{
    return children.emplace_back(std::move(childName), std::move(childProperties));
}

// Gives the first of several children with the same name, or null when there is none. Only direct
// children are searched.
const FbxRecord* FbxRecord::FindChild(std::string_view childName) const
{
    for (const FbxRecord& child : children) {
        if (child.name == childName)
            return &child;
    }
    return nullptr;
}

// The block is compared too, because a record with an empty block and one with no block have equal
// children yet are written differently.
bool FbxRecord::operator==(const FbxRecord& other) const
{
    return name == other.name && properties == other.properties && children == other.children &&
           HasBlock() == other.HasBlock();
}

// As with AddChild, the reference lasts only until the next record is added.
FbxRecord& FbxDocument::AddRecord(std::string name, std::vector<FbxProperty> properties)
{
    return records.emplace_back(std::move(name), std::move(properties));
}

// Searches the top level only; the first match wins and null means none.
const FbxRecord* FbxDocument::FindRecord(std::string_view name) const
{
    for (const FbxRecord& record : records) {
        if (record.name == name)
            return &record;
    }
    return nullptr;
}

// The name comes first, then 00 01, then the class: "Cube" of class "Model" is held as Cube 00 01
// Model and shown in ASCII as "Model::Cube". The separator's length is given because it begins
// with a zero byte.
std::string ObjectName(std::string_view className, std::string_view name)
{
    std::string held(name);
    held += std::string_view("\x00\x01", 2);
    held += className;
    return held;
}

namespace {

// to_chars ignores the locale, so the decimal sign is always a point, and it gives the shortest
// text that reads back as the same value. Should it fail, nothing is appended.
template <class T>
void AppendNumber(std::string& out, T value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// A floating value always shows it is one ("1.0", not "1"), so that it reads back as a double.
template <class T>
void AppendFloating(std::string& out, T value)
{
    // Only the text added here may be examined, as out already holds other values.
    const std::size_t start = out.size();
    AppendNumber(out, value);
    // "-5" becomes "-5.0", while "0.25" and "1e+20" stay as they are because they hold a point or
    // an exponent.
    if (out.find_first_not_of("-0123456789", start) == std::string::npos)
        out += ".0";
}

// Values first to last of an array property, comma-separated.
void AppendArrayValues(std::string& out, const FbxProperty& p, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i) {
        // Tested against 0, not first: a piece that starts in mid-array begins with its comma, so
        // the pieces can be joined with nothing between them.
        if (i > 0)
            out += ',';
        // Narrowed before formatting so that the text is the shortest for a float. 0.1f held as a
        // double would otherwise print as 0.10000000149011612.
        if (p.type == 'f')
            AppendFloating(out, static_cast<float>(p.numbers[i]));
        else if (p.type == 'd')
            AppendFloating(out, p.numbers[i]);
        else
            AppendNumber(out, p.integers[i]);
    }
}

std::size_t ArraySize(const FbxProperty& p)
{
    return p.type == 'f' || p.type == 'd' ? p.numbers.size() : p.integers.size();
}

// Good for one Write, which moves the text out. The formatted pieces are found by property
// address, so the document must not change while it runs.
class AsciiWriter {
public:
    std::string Write(const FbxDocument& document)
    {
        // Has to come first: it fills Texts, which the size estimate and WriteRecord both use.
        FormatArrays(document);
        std::size_t numbers = 0;
        for (const std::string& text : Texts)
            numbers += text.size();
        // An eighth more than the numbers plus 64 KiB for names and indents: 8,000,000 characters
        // of numbers reserve 9,065,536. It is an estimate, and the string still grows if need be.
        Out.reserve(numbers + numbers / 8 + 65536);
        Out = "; FBX 7.4.0 project file\n; ----------------------------------------------------\n\n";
        for (const FbxRecord& record : document.records)
            WriteRecord(record, 0);
        // Out is a member, so without the move the whole text would be copied on return.
        return std::move(Out);
    }

private:
    // Numbers are most of the text: every array is formatted first, in pieces at once on the task
    // pool, and the pieces are joined in order.
    void FormatArrays(const FbxDocument& document)
    {
        constexpr std::size_t PieceValues = 16384;
        std::vector<const FbxProperty*> arrays;
        // Takes itself as a parameter because a lambda cannot name itself.
        const auto collect = [&](const auto& self, const FbxRecord& record, int depth) -> void {
            for (const FbxProperty& p : record.properties) {
                if (p.IsArray())
                    arrays.push_back(&p);
            }
            // Arrays in records deeper than this are not collected; ArrayValues formats them when
            // it reaches them.
            if (depth < 256) {
                for (const FbxRecord& child : record.children)
                    self(self, child, depth + 1);
            }
        };
        for (const FbxRecord& record : document.records)
            collect(collect, record, 0);
        struct Piece {
            std::size_t array, first, last;
        };
        std::vector<Piece> pieces;
        for (std::size_t a = 0; a < arrays.size(); ++a) {
            const std::size_t size = ArraySize(*arrays[a]);
            // 40000 values make three pieces: 0 to 16384, 16384 to 32768 and 32768 to 40000. An
            // empty array makes none.
            for (std::size_t first = 0; first < size; first += PieceValues)
                pieces.push_back({a, first, std::min(size, first + PieceValues)});
        }
        // Sized before the tasks start, so the vector never moves while they write into it.
        Texts.assign(pieces.size(), {});
        // Each index writes only its own string and reads the unchanging document, so no lock is
        // needed. The loop below and the size estimate rely on all pieces being done when this
        // returns.
        Tasks::TaskPool::Instance().ForEachIndex(static_cast<int>(pieces.size()), [&](int i, int) {
            const Piece& piece = pieces[static_cast<std::size_t>(i)];
            AppendArrayValues(Texts[static_cast<std::size_t>(i)], *arrays[piece.array], piece.first, piece.last);
        });
        // Pieces of one array lie next to each other. The first sets the start of the range and
        // each one moves its end: pieces 3, 4 and 5 give 3 to 6, the end not included.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            auto& range = Formatted.try_emplace(arrays[pieces[i].array], i, i).first->second;
            range.second = i + 1;
        }
    }

    void Indent(int depth) { Out.append(static_cast<std::size_t>(depth), '\t'); }
    template <class T>
    void Number(T value) { AppendNumber(Out, value); }
    template <class T>
    void Floating(T value) { AppendFloating(Out, value); }

    // Undoes the order ObjectName uses. Text without the separator is shown as it is.
    void Text(const std::string& text)
    {
        // An object name "Name\x00\x01Class" shows as "Class::Name".
        const std::size_t split = text.find(std::string_view("\x00\x01", 2));
        const std::string shown = split == std::string::npos ? text : text.substr(split + 2) + "::" + text.substr(0, split);
        Out += '"';
        for (const char c : shown) {
            // A bare quote would end the string early for whoever reads the text.
            if (c == '"')
                Out += "&quot;";
            else
                Out += c;
        }
        Out += '"';
    }

    // Handles single values; WriteRecord sends arrays elsewhere.
    void Scalar(const FbxProperty& p)
    {
        switch (p.type) {
        case 'C': Out += p.integer ? 'T' : 'F'; break;
        case 'F': Floating(static_cast<float>(p.number)); break;
        case 'D': Floating(p.number); break;
        case 'S': Text(p.bytes); break;
        // Raw bytes may hold anything, so they go out as base64. fromRawData only borrows the
        // bytes, which is enough as the encoding is done within this expression.
        case 'R': Out += '"' + QByteArray::fromRawData(p.bytes.data(), static_cast<qsizetype>(p.bytes.size())).toBase64().toStdString() + '"'; break;
        // The integer codes 'Y', 'I' and 'L' come here.
        default: Number(p.integer); break;
        }
    }

    void ArrayValues(const FbxProperty& p, int depth)
    {
        Indent(depth);
        Out += "a: ";
        // Arrays with no entry are the empty ones, for which only "a: " appears, and those nested
        // too deep to be collected.
        if (const auto found = Formatted.find(&p); found != Formatted.end()) {
            for (std::size_t piece = found->second.first; piece < found->second.second; ++piece)
                Out += Texts[piece];
        } else
            AppendArrayValues(Out, p, 0, ArraySize(p));
        Out += '\n';
    }

    // Writes the record's line, then a braced block if one is needed. An array shows only its
    // length on the line, with its values inside the braces, so three doubles give "Name: *3 {",
    // then "a: 0.0,1.0,2.0", then "}".
    void WriteRecord(const FbxRecord& record, int depth)
    {
        Indent(depth);
        Out += record.name;
        Out += ": ";
        bool hasArray = false;
        for (std::size_t i = 0; i < record.properties.size(); ++i) {
            const FbxProperty& p = record.properties[i];
            if (i > 0)
                Out += ", ";
            if (p.IsArray()) {
                hasArray = true;
                Out += '*';
                Number(p.type == 'f' || p.type == 'd' ? p.numbers.size() : p.integers.size());
            } else {
                Scalar(p);
            }
        }
        // An array forces the braces even on a record without a block, since its values have
        // nowhere else to go.
        if (!hasArray && !record.HasBlock()) {
            Out += '\n';
            return;
        }
        Out += " {\n";
        // Array values come before the children, in the order of their properties.
        for (const FbxProperty& p : record.properties) {
            if (p.IsArray())
                ArrayValues(p, depth + 1);
        }
        for (const FbxRecord& child : record.children)
            WriteRecord(child, depth + 1);
        Indent(depth);
        Out += "}\n";
    }

    std::string Out;
    // The formatted pieces, and for each array the range of pieces that holds its values.
    std::vector<std::string> Texts;
    // Keyed by the property's address; second is one past the last piece.
    std::unordered_map<const FbxProperty*, std::pair<std::size_t, std::size_t>> Formatted;
};

} // namespace

// Rounds to the nearest tick, as a plain cast would drop a tick whenever the product falls just
// short of a whole number. NaN and infinity give 0. The edge of 9.0e18 lies below the 64-bit limit
// of about 9.22e18, so the cast stays in range.
std::int64_t ToKTime(double seconds)
{
    const double ticks = std::round(seconds * static_cast<double>(KTimePerSecond));
    // Beyond ±200 years of animation the value is held at the edge rather than overflowing.
    constexpr double Edge = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(std::isfinite(ticks) ? ticks : 0.0, -Edge, Edge));
}

// Ticks beyond 2^53 are rounded to the nearest double, so very long times may not come back to the
// exact tick.
double FromKTime(std::int64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(KTimePerSecond);
}

namespace {

struct TimeModeRate {
    int mode;
    double rate;
};
// 14 is left out because it stands for a rate that is not in the table.
constexpr TimeModeRate TimeModes[] = {{1, 120.0}, {2, 100.0}, {3, 60.0}, {4, 50.0}, {5, 48.0}, {6, 30.0},
                                      {7, 30.0},  {8, 29.97}, {9, 29.97}, {10, 25.0}, {11, 24.0}, {12, 1000.0},
                                      {13, 23.976}, {15, 96.0}, {16, 72.0}, {17, 59.94}, {18, 119.88}};

} // namespace

// The match is close to exact: 29.97 gives 9, but 30000/1001, about 29.97003, matches nothing and
// gives 14.
int TimeModeOf(double framesPerSecond)
{
    for (const TimeModeRate& m : TimeModes) {
        // Modes 7 and 8 are drop-frame forms of 30 and 29.97: the plain ones are written.
        if (m.mode != 7 && m.mode != 8 && std::fabs(m.rate - framesPerSecond) < 1e-9)
            return m.mode;
    }
    return 14;
}

// Gives 0.0 for 14 and for unknown modes, so check before dividing by it. Modes 7 and 8 do return
// a rate here, but TimeModeOf turns that rate into 6 or 9.
double FramesPerSecondOf(int timeMode)
{
    for (const TimeModeRate& m : TimeModes) {
        if (m.mode == timeMode)
            return m.rate;
    }
    return 0.0;
}

// Uses a fresh writer each time, as one cannot be used twice.
std::string WriteFbxAscii(const FbxDocument& document)
{
    return AsciiWriter().Write(document);
}

} // namespace TAVO::FbxKit
