/*
 * Appends JSON tokens to the caller's string, with the single flag NeedComma deciding where commas
 * go. Scalars, keys and opening brackets first pass through Separate(), which writes the comma
 * owed by whatever came before. The caller must balance Begin and End calls and write a Key before
 * each member's value, as nothing here checks the order. Value() walks a Qt value recursively
 * through the same methods.
 */
#include "scenegraph/json/JsonTextWriter.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace TAVO::SG {

void JsonTextWriter::Separate()
{
    if (NeedComma)
        Out += ',';
    NeedComma = true;
}

void JsonTextWriter::BeginObject()
{
    Separate();
    Out += '{';
    NeedComma = false;
}

void JsonTextWriter::EndObject()
{
    Out += '}';
    // The closed object is itself an element of its parent, so a comma is due next whatever the
    // flag was inside; this is why no stack of nesting levels is needed.
    NeedComma = true;
}

void JsonTextWriter::BeginArray()
{
    Separate();
    Out += '[';
    NeedComma = false;
}

void JsonTextWriter::EndArray()
{
    Out += ']';
    NeedComma = true;
}

void JsonTextWriter::Key(std::string_view key)
{
    String(key);
    Out += ':';
    // String() has just set the flag; without this reset the value would follow as "a":,1.
    NeedComma = false;
}

void JsonTextWriter::Int(std::int64_t value)
{
    Separate();
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room.
    char buffer[24];
    Out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Kept generic so that the shortest digits are found in the value's own precision: 0.1f gives 0.1,
// but widened to double it would give 0.10000000149011612.
template <class F>
void JsonTextWriter::Number(F value)
{
    Separate();
    if (!std::isfinite(value)) {
        ++NonFinite;
        Out += "null";
        return;
    }
    if (value == 0 && std::signbit(value)) {
        Out += "-0.0"; // "-0" would read back as the integer 0
        return;
    }
    char buffer[48];
    // For example, 1234567890123456.0 first comes out as 16 plain digits and is then rewritten as
    // 1.234567890123456e+15.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // to_chars writes a large whole number as plain digits when they are as short; parsers read such
    // digits as an integer (and refuse one beyond 64 bits), so it carries an exponent instead.
    if (std::fabs(value) >= 1e15 && std::find_if(buffer, end, [](char c) { return c == '.' || c == 'e'; }) == end)
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    Out.append(buffer, end);
}

void JsonTextWriter::Double(double value) { Number(value); }
void JsonTextWriter::Float(float value) { Number(value); }

void JsonTextWriter::Bool(bool value)
{
    Separate();
    Out += value ? "true" : "false";
}

void JsonTextWriter::Null()
{
    Separate();
    Out += "null";
}

void JsonTextWriter::String(std::string_view utf8)
{
    Separate();
    static constexpr char Hex[] = "0123456789abcdef";
    Out += '"';
    std::size_t plain = 0; // start of the run of characters copied as they are
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != ';')
            continue;
        // Flushes the run before the special character, then restarts after it: for a;b this
        // appends a, the switch adds the escape, and the append after the loop adds b.
        Out.append(utf8.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '\b': Out += "\\b"; break;
        case '\f': Out += "\\f"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        default:
            Out += "\\u00";
            Out += Hex[c >> 4];
            Out += Hex[c & 0xF];
        }
    }
    Out.append(utf8.data() + plain, utf8.size() - plain);
    Out += '"';
}

void JsonTextWriter::Value(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        Bool(value.toBool());
        break;
    case QJsonValue::Double: {
        // Whole numbers as Qt holds them (64-bit integers keep every digit), the rest as doubles.
        constexpr qint64 NotWhole = std::numeric_limits<qint64>::min();
        // The smallest qint64 doubles as the "not whole" marker, so that value itself goes to
        // Double(), which loses nothing because a power of two is exact there.
        const qint64 whole = value.toInteger(NotWhole);
        if (whole != NotWhole)
            Int(whole);
        else
            Double(value.toDouble());
        break;
    }
    case QJsonValue::String:
        String(value.toString().toStdString());
        break;
    case QJsonValue::Array:
        BeginArray();
        for (const QJsonValue& element : value.toArray())
            Value(element);
        EndArray();
        break;
    case QJsonValue::Object: {
        BeginObject();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            Key(it.key().toStdString());
            Value(it.value());
        }
        EndObject();
        break;
    }
    // Null and Undefined both end here.
    default:
        Null();
    }
}

} // namespace TAVO::SG
