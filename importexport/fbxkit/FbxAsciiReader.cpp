// FBX ASCII text into document records, in two passes: the syntax (records, values, blocks, each
// value kept as its text) and then the types, which depend on the record a value stands in.
#include "importexport/fbxkit/FbxDocument.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <limits>

namespace TAVO::FbxKit {

namespace {

// Turns the text into a tree of raw records and then into the document's typed records. The first
// pass walks a position and a line counter forward through the text by recursive descent, and its
// tree holds views into that text instead of copies. The second pass walks the finished tree with
// the path of enclosing record names and picks the type of a value from its record, that path and
// its index. Either pass stops at its first error and leaves a message with the line number.
// MaxDepth bounds the recursion of both passes, since the second recurses over the tree the first
// has built.
constexpr int MaxDepth = 256;

// A value before typing. The text is a view into the parsed input, so it is valid only while that
// input lives; for a string it excludes the quotes, for a count it excludes the '*'.
struct RawValue {
    enum class Kind { String, Word, Count };
    Kind kind;
    std::string_view text;
    int line;
};

// One record as written, its name again a view into the input. hasBlock tells "Name: {}" from
// "Name:", which both end up without children.
struct RawRecord {
    std::string_view name;
    int line = 0;
    std::vector<RawValue> values;
    std::vector<RawRecord> children;
    bool hasBlock = false;
};

// A word runs up to one of these characters, so signs, dots and exponents stay inside it:
// "-1.5e-3" is one word.
bool IsDelimiter(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == '{' || c == '}' ||
           c == '"' || c == ';';
}

// The syntax: "Name: value, value, ... { children }", values being "strings", words (numbers, T, F)
// and array counts "*N" whose values follow in the block as "a: ...". ';' starts a comment.
class Syntax {
public:
    explicit Syntax(std::string_view text) : Text(text) {}

    bool Parse(std::vector<RawRecord>& records) { return Records(records, 0, 0); }
    const std::string& Error() const { return Message; }

private:
    // Returns false so that callers can write "return Fail(...)"; the callers above pass the false
    // on without touching the message, which keeps the innermost cause.
    bool Fail(int line, const std::string& message)
    {
        Message = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    bool AtEnd() const { return Pos >= Text.size(); }
    char Peek() const { return Text[Pos]; }

    void SkipSpace()
    {
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '\n') {
                ++Line;
                ++Pos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++Pos;
            } else if (c == ';') {
                // Stops in front of the line break, so that the branch above counts the line.
                while (!AtEnd() && Peek() != '\n')
                    ++Pos;
            } else {
                return;
            }
        }
    }

    std::string_view Word()
    {
        const std::size_t start = Pos;
        while (!AtEnd() && !IsDelimiter(Peek()))
            ++Pos;
        return Text.substr(start, Pos - start);
    }

    // A word directly followed by ':' (spaces allowed, no line break) names a record.
    bool KeyAhead() const
    {
        // Works on a copy of the position, so looking ahead consumes nothing.
        std::size_t at = Pos;
        while (at < Text.size() && !IsDelimiter(Text[at]))
            ++at;
        if (at == Pos)
            return false;
        while (at < Text.size() && (Text[at] == ' ' || Text[at] == '\t'))
            ++at;
        return at < Text.size() && Text[at] == ':';
    }

    // Reads records until the text ends (depth 0) or the '}' of the enclosing block is consumed.
    // openedOn is the line of that block's '{', which is more useful in the message than the end
    // of the text, where the missing brace is noticed.
    bool Records(std::vector<RawRecord>& records, int depth, int openedOn)
    {
        for (;;) {
            SkipSpace();
            if (AtEnd())
                return depth == 0 || Fail(openedOn, "the block opened here is not closed");
            if (Peek() == '}') {
                if (depth == 0)
                    return Fail(Line, "'}' closes no block");
                ++Pos;
                return true;
            }
            if (!KeyAhead())
                return Fail(Line, "expected a record name followed by ':', found '" + std::string(Text.substr(Pos, 20)) + "'");
            // The reference stays valid through the recursion below, because nested records go
            // into record.children and not into this vector.
            RawRecord& record = records.emplace_back();
            record.line = Line;
            record.name = Word();
            SkipSpace();
            // KeyAhead has already established that nothing but spaces or tabs lies between the
            // name and the ':', so the position is exactly on it here.
            ++Pos; // the ':'
            if (!Values(record) || !Block(record, depth))
                return false;
        }
    }

    // Reads the comma-separated values, of which there may be none. Line breaks are allowed around
    // the commas, so a long array can run over many lines; the first value not followed by a comma
    // ends the list.
    bool Values(RawRecord& record)
    {
        SkipSpace();
        // KeyAhead covers a record without values followed by another: in "A:" and then "B: 1" on
        // the next line, B is a new record and not a value of A.
        if (AtEnd() || Peek() == '{' || Peek() == '}' || KeyAhead())
            return true;
        for (;;) {
            if (!Value(record))
                return false;
            SkipSpace();
            if (AtEnd() || Peek() != ',')
                return true;
            ++Pos;
            SkipSpace();
        }
    }

    bool Value(RawRecord& record)
    {
        if (AtEnd())
            return Fail(Line, "a value is missing at the end of the text");
        const int line = Line;
        const char c = Peek();
        if (c == '"') {
            // A string ends at the next quote, with no backslash escapes; a quote inside it is
            // spelled "&quot;" and is put back by Typing::Text.
            const std::size_t close = Text.find('"', Pos + 1);
            if (close == std::string_view::npos)
                return Fail(line, "a string is not closed");
            const std::string_view inside = Text.substr(Pos + 1, close - Pos - 1);
            // The jump to the closing quote bypasses SkipSpace, so line breaks inside the string
            // have to be counted here or later messages would name lines too early.
            Line += static_cast<int>(std::count(inside.begin(), inside.end(), '\n'));
            record.values.push_back({RawValue::Kind::String, inside, line});
            Pos = close + 1;
            return true;
        }
        if (c == '*') {
            ++Pos;
            const std::string_view count = Word();
            if (count.empty())
                return Fail(line, "'*' is not followed by an array length");
            // The length stays text for now; Typing::Array checks it against the values actually
            // listed.
            record.values.push_back({RawValue::Kind::Count, count, line});
            return true;
        }
        const std::string_view word = Word();
        if (word.empty())
            return Fail(line, std::string("expected a value, found '") + c + "'");
        record.values.push_back({RawValue::Kind::Word, word, line});
        return true;
    }

    // The block is optional and its '{' may stand on a later line than the values. The record
    // itself is at the given depth and its children one deeper, so 256 nested blocks pass and the
    // 257th is refused before recursing.
    bool Block(RawRecord& record, int depth)
    {
        SkipSpace();
        if (AtEnd() || Peek() != '{')
            return true;
        if (depth + 1 > MaxDepth)
            return Fail(Line, "blocks are nested more than " + std::to_string(MaxDepth) + " deep");
        const int openedOn = Line;
        ++Pos;
        record.hasBlock = true;
        return Records(record.children, depth + 1, openedOn);
    }

    std::string_view Text;
    std::size_t Pos = 0;
    int Line = 1;
    std::string Message;
};

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Records whose whole numbers are 64-bit: references to objects, and times.
constexpr std::string_view LongRecords[] = {"RootNode", "Node", "LocalTime", "ReferenceTime"};
// Records whose numbers are doubles even when whole.
constexpr std::string_view DoubleRecords[] = {"Default", "Link_DeformAcuracy", "ModelUVTranslation", "ModelUVScaling",
                                              "DeformPercent"};
// "P" record types whose values are int32 and int64; the values of any other type are doubles.
constexpr std::string_view IntPropertyTypes[] = {"int", "Int", "Integer", "enum", "Enum", "bool", "Bool",
                                                 "Visibility Inheritance"};
constexpr std::string_view LongPropertyTypes[] = {"KTime", "ULongLong", "LongLong"};
// Records whose string is raw bytes, written as base64 in text.
constexpr std::string_view RawRecords[] = {"FileId", "Content"};

struct ArrayType {
    std::string_view name;
    char type;
};
// Arrays typed by their record's name; any other array is 'd' when a value has a fraction, else 'i'
// ('l' beyond 32 bits).
constexpr ArrayType ArrayTypes[] = {
    {"KeyTime", 'l'},        {"KeyValueFloat", 'f'},  {"KeyAttrDataFloat", 'f'}, {"KeyAttrFlags", 'i'},
    {"KeyAttrRefCount", 'i'}, {"Vertices", 'd'},       {"PolygonVertexIndex", 'i'}, {"Edges", 'i'},
    {"Normals", 'd'},        {"NormalsW", 'd'},       {"NormalsIndex", 'i'},     {"Binormals", 'd'},
    {"BinormalsW", 'd'},     {"Tangents", 'd'},       {"TangentsW", 'd'},        {"UV", 'd'},
    {"UVIndex", 'i'},        {"Colors", 'd'},         {"ColorIndex", 'i'},       {"Materials", 'i'},
    {"Smoothing", 'i'},      {"Indexes", 'i'},        {"Weights", 'd'},          {"Transform", 'd'},
    {"TransformLink", 'd'},  {"TransformAssociateModel", 'd'}, {"Matrix", 'd'}, {"FullWeights", 'd'},
};

bool Fits32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

struct Number {
    bool integral = false;
    std::int64_t integer = 0;
    double value = 0.0;
};

// A whole number when the text is one that fits 64 bits, else a double; false when neither.
bool ReadNumber(std::string_view text, Number& out)
{
    // std::from_chars accepts a leading '-' but not a '+'.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    // Both conditions matter: for "2.5" the integer read succeeds with 2 but stops at the '.', so
    // the text goes on to the double read. "5e3" takes the same way and becomes the non-integral
    // 5000.0, as does a whole number too large for 64 bits. The integer is kept beside the double
    // because large values lose digits as doubles.
    const auto asInteger = std::from_chars(text.data(), end, out.integer);
    if (asInteger.ec == std::errc() && asInteger.ptr == end) {
        out.integral = true;
        out.value = static_cast<double>(out.integer);
        return true;
    }
    const auto asDouble = std::from_chars(text.data(), end, out.value);
    out.integral = false;
    return asDouble.ec == std::errc() && asDouble.ptr == end && !text.empty();
}

// The types, from the record a value stands in.
class Typing {
public:
    // path holds the names of the records enclosing the ones in raw, outermost first, and is empty
    // for the top level. Record pushes its name around its children and pops it afterwards; after
    // a failure the path is left as it was at that point, so it must not be used again.
    bool Convert(const std::vector<RawRecord>& raw, std::vector<FbxRecord>& out, std::vector<std::string_view>& path)
    {
        out.reserve(raw.size());
        for (const RawRecord& record : raw) {
            if (!Record(record, out.emplace_back(), path))
                return false;
        }
        return true;
    }

    const std::string& Error() const { return Message; }

private:
    bool Fail(int line, const std::string& message)
    {
        Message = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    // Converts the values first and then the children, so while a record's own values are typed
    // the path ends at its parent. An array takes two raw parts, the "*N" among the values and an
    // "a:" child, and becomes a single property.
    bool Record(const RawRecord& raw, FbxRecord& record, std::vector<std::string_view>& path)
    {
        record.name = std::string(raw.name);
        record.properties.reserve(raw.values.size());
        std::vector<const RawRecord*> lists; // the "a:" lists of the arrays, in order
        std::vector<const RawRecord*> children;
        const bool hasArrays = std::any_of(raw.values.begin(), raw.values.end(),
                                           [](const RawValue& v) { return v.kind == RawValue::Kind::Count; });
        // "a" is special only beside a "*N" value; in a record without one it is an ordinary
        // child.
        for (const RawRecord& child : raw.children)
            (hasArrays && child.name == "a" ? lists : children).push_back(&child);

        std::size_t arrays = 0;
        for (std::size_t i = 0; i < raw.values.size(); ++i) {
            const RawValue& value = raw.values[i];
            FbxProperty& property = record.properties.emplace_back();
            bool ok = true;
            switch (value.kind) {
            case RawValue::Kind::String: ok = Text(raw, i, path, property); break;
            case RawValue::Kind::Word: ok = Scalar(raw, i, path, property); break;
            case RawValue::Kind::Count:
                if (arrays >= lists.size())
                    return Fail(value.line, "the array of '" + record.name + "' has no 'a:' list of values");
                // Counts and lists are paired by position: the first "*N" takes the first "a:",
                // the second takes the second.
                ok = Array(raw, value, *lists[arrays++], property);
                break;
            }
            if (!ok)
                return false;
        }
        if (arrays < lists.size())
            return Fail(lists[arrays]->line, "an 'a:' list belongs to no array of '" + record.name + "'");
        // The braces of an array record are there to carry the numbers, so they do not count as a
        // block of its own.
        record.hasBlock = raw.hasBlock && !hasArrays;

        path.push_back(raw.name);
        record.children.reserve(children.size());
        for (const RawRecord* child : children) {
            if (!Record(*child, record.children.emplace_back(), path))
                return false;
        }
        path.pop_back();
        return true;
    }

    // True for the direct children of a top-level "Objects" record; records deeper inside an
    // object have a longer path.
    static bool IsObject(const std::vector<std::string_view>& path) { return path.size() == 1 && path[0] == "Objects"; }

    bool Text(const RawRecord& raw, std::size_t index, const std::vector<std::string_view>& path, FbxProperty& property)
    {
        std::string text(raw.values[index].text);
        // Continues one past the quote just written: "&quot;A&quot;" becomes "\"A\"" in two
        // rounds.
        for (std::size_t at = text.find("&quot;"); at != std::string::npos; at = text.find("&quot;", at + 1))
            text.replace(at, 6, "\"");
        if (OneOf(raw.name, RawRecords)) {
            // With this option a stray character makes the decoding fail; by default Qt skips it
            // and would return different bytes without notice.
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return Fail(raw.values[index].line, "the bytes of '" + std::string(raw.name) + "' are not base64");
            property = FbxProperty::Raw(decoded.decoded.toStdString());
            return true;
        }
        // An object's name "Class::Name" is held as the binary format holds it.
        const std::size_t split = text.find("::");
        // Value 0 of an object is its id and value 1 its name. The split is at the first "::", so
        // "Model::a::b" gives "Model" and "a::b".
        if (IsObject(path) && index == 1 && split != std::string::npos)
            text = ObjectName(std::string_view(text).substr(0, split), std::string_view(text).substr(split + 2));
        property = FbxProperty::String(std::move(text));
        return true;
    }

    // The type a number takes in this record: 'I', 'L' or 'D', or 0 when only its form decides.
    static char ContextType(const RawRecord& raw, std::size_t index, const std::vector<std::string_view>& path)
    {
        if (raw.name == "P" && index >= 4) {
            // An index of 4 or more guarantees that value 1 exists. In P: "Size", "int", "", "", 3
            // it is "int", so the 3 is an Int32; with "double" there the same 3 is stored as 3.0.
            const std::string_view type = raw.values[1].kind == RawValue::Kind::String ? raw.values[1].text : "";
            if (OneOf(type, IntPropertyTypes))
                return 'I';
            return OneOf(type, LongPropertyTypes) ? 'L' : 'D';
        }
        // Ids need a fixed width whatever their size: by its form alone a small id such as 5 would
        // become an Int32 and a large one an Int64.
        if (index == 0 && (IsObject(path) || (raw.name == "Document" && path.size() == 1 && path[0] == "Documents")))
            return 'L';
        // Values 1 and 2 are the ids a connection joins; in C: "OO", 5, 0 both become Int64, even
        // the 0.
        if (raw.name == "C" && !path.empty() && path.back() == "Connections" && (index == 1 || index == 2))
            return 'L';
        if (OneOf(raw.name, LongRecords))
            return 'L';
        return OneOf(raw.name, DoubleRecords) ? 'D' : 0;
    }

    bool Scalar(const RawRecord& raw, std::size_t index, const std::vector<std::string_view>& path, FbxProperty& property)
    {
        const RawValue& value = raw.values[index];
        // The letters have to be tested before ReadNumber, which would reject them. They become
        // Bool in whatever record they stand.
        if (value.text == "T" || value.text == "Y" || value.text == "F" || value.text == "N") {
            property = FbxProperty::Bool(value.text == "T" || value.text == "Y");
            return true;
        }
        Number number;
        if (!ReadNumber(value.text, number))
            return Fail(value.line, "'" + std::string(value.text) + "' in '" + std::string(raw.name) + "' is not a number");
        const char type = ContextType(raw, index, path);
        // The form can override the context: a fraction is a Double even where 'L' or 'I' is
        // expected, and a whole number beyond 32 bits is an Int64 even under 'I'. So 3000000000 is
        // kept whole instead of being cut down.
        if (!number.integral || type == 'D')
            property = FbxProperty::Double(number.value);
        else if (type == 'L' || !Fits32(number.integer))
            property = FbxProperty::Int64(number.integer);
        else
            property = FbxProperty::Int32(static_cast<std::int32_t>(number.integer));
        return true;
    }

    // Checks the length, reads the numbers while noting which types they would need, settles the
    // element type and then fills one of the property's two vectors.
    bool Array(const RawRecord& raw, const RawValue& count, const RawRecord& list, FbxProperty& property)
    {
        // Being unsigned, this refuses "*-3"; the pointer test below refuses "*12x".
        std::uint64_t expected = 0;
        const auto read = std::from_chars(count.text.data(), count.text.data() + count.text.size(), expected);
        if (read.ec != std::errc() || read.ptr != count.text.data() + count.text.size())
            return Fail(count.line, "'*" + std::string(count.text) + "' is not an array length");
        if (expected != list.values.size())
            return Fail(list.line, "the array of '" + std::string(raw.name) + "' says " + std::string(count.text) +
                                       " values but has " + std::to_string(list.values.size()));
        char type = 0;
        for (const ArrayType& known : ArrayTypes) {
            if (known.name == raw.name)
                type = known.type;
        }
        const bool floating = type == 'd' || type == 'f';
        bool anyFraction = false;
        bool anyLong = false;
        // Sized by the values present, not by the length the text claims. "*0" with an empty "a:"
        // passes and gives an empty array.
        std::vector<Number> numbers(list.values.size());
        for (std::size_t i = 0; i < list.values.size(); ++i) {
            const RawValue& value = list.values[i];
            if (value.kind != RawValue::Kind::Word || !ReadNumber(value.text, numbers[i]))
                return Fail(value.line, "'" + std::string(value.text) + "' in the array of '" + std::string(raw.name) + "' is not a number");
            // Applies to 'i' and 'l' names: 1.5 in "Edges" is an error, while in "Vertices" it is
            // fine and in an unlisted array it makes the whole array 'd'.
            if (!numbers[i].integral && !floating && type != 0)
                return Fail(value.line, "'" + std::string(value.text) + "' in the array of '" + std::string(raw.name) + "' is not a whole number");
            // A fraction in an 'i' array has been refused above, so the integer tested here is the
            // complete value.
            if (type == 'i' && !Fits32(numbers[i].integer))
                return Fail(value.line, "'" + std::string(value.text) + "' in the array of '" + std::string(raw.name) + "' is out of 32-bit range");
            anyFraction = anyFraction || !numbers[i].integral;
            anyLong = anyLong || !Fits32(numbers[i].integer);
        }
        // For an unlisted name the widest need decides for the whole array: 1, 2 gives 'i'; 1,
        // 3000000000 gives 'l'; adding 2.5 to either gives 'd'. An empty one is 'i'.
        if (type == 0)
            type = anyFraction ? 'd' : (anyLong ? 'l' : 'i');
        property.type = type;
        if (type == 'd' || type == 'f') {
            property.numbers.reserve(numbers.size());
            // 'f' values go through float and back, so the document holds the precision a 32-bit
            // element can carry: 0.1 becomes about 0.100000001.
            for (const Number& n : numbers)
                property.numbers.push_back(type == 'f' ? static_cast<double>(static_cast<float>(n.value)) : n.value);
        } else {
            // 'i' and 'l' share this vector; property.type alone tells the element width.
            property.integers.reserve(numbers.size());
            for (const Number& n : numbers)
                property.integers.push_back(n.integer);
        }
        return true;
    }

    std::string Message;
};

} // namespace

// The text must stay alive for the whole call, since the raw tree points into it, but the returned
// document has its own copies. Empty text gives a document without records. On failure the partly
// filled document is dropped and the message goes to error, which may be null and is not touched
// on success.
std::optional<FbxDocument> ParseFbxAscii(std::string_view text, std::string* error)
{
    std::vector<RawRecord> raw;
    Syntax syntax(text);
    if (!syntax.Parse(raw)) {
        if (error)
            *error = syntax.Error();
        return std::nullopt;
    }
    FbxDocument document;
    Typing typing;
    std::vector<std::string_view> path;
    if (!typing.Convert(raw, document.records, path)) {
        if (error)
            *error = typing.Error();
        return std::nullopt;
    }
    return document;
}

} // namespace TAVO::FbxKit
