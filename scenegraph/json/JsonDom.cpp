/*
 * Reads simdjson elements as plain C++ values or Qt JSON values and walks arrays, without
 * reporting errors: a value of the wrong type gives a default. Type() makes an absent value look
 * like null, so the scalar readers need no separate check for it, while ToQJsonValue tells the two
 * apart. Elements and string views point into the parser's document, which must outlive them.
 */
#include "scenegraph/json/JsonDom.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace TAVO::SG::JsonDetail {

using simdjson::dom::element_type;

DomValue Member(const DomValue& object, std::string_view key)
{
    if (!object.IsObject())
        return {};
    simdjson::dom::element member;
    // With duplicate keys at_key returns the first match, whereas ToQJsonValue keeps the last.
    if (object.Element.get_object().value().at_key(key).get(member) != simdjson::SUCCESS)
        return {};
    return member;
}

double ToDouble(const DomValue& json)
{
    switch (json.Type()) {
    case element_type::INT64: return static_cast<double>(json.Element.get_int64().value());
    case element_type::UINT64: return static_cast<double>(json.Element.get_uint64().value());
    case element_type::DOUBLE: return json.Element.get_double().value();
    default: return 0.0;
    }
}

std::int32_t ToInt(const DomValue& json)
{
    switch (json.Type()) {
    case element_type::INT64: {
        const std::int64_t n = json.Element.get_int64().value();
        return n >= INT32_MIN && n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
    }
    case element_type::DOUBLE: {
        const double d = json.Element.get_double().value();
        // The range test comes before the cast because converting an out-of-range double is
        // undefined; 3.0 gives 3, 3.5 gives 0.
        return d >= -2147483648.0 && d <= 2147483647.0 && std::trunc(d) == d ? static_cast<std::int32_t>(d) : 0;
    }
    default: return 0; // texts, and whole numbers beyond 64 signed bits
    }
}

bool ToBool(const DomValue& json)
{
    return json.Type() == element_type::BOOL && json.Element.get_bool().value();
}

std::string_view ToStringView(const DomValue& json)
{
    return json.Type() == element_type::STRING ? json.Element.get_string().value() : std::string_view();
}

std::string ToStdString(const DomValue& json) { return std::string(ToStringView(json)); }

QJsonValue ToQJsonValue(const DomValue& json)
{
    if (!json.Present)
        return QJsonValue(QJsonValue::Undefined);
    switch (json.Type()) {
    case element_type::ARRAY: {
        QJsonArray array;
        const simdjson::dom::array elements = json.Element.get_array().value(); // not a temporary's member
        for (simdjson::dom::element element : elements)
            array.append(ToQJsonValue(element));
        return array;
    }
    case element_type::OBJECT: {
        QJsonObject object;
        const simdjson::dom::object members = json.Element.get_object().value();
        for (simdjson::dom::key_value_pair member : members)
            object.insert(QString::fromUtf8(member.key.data(), static_cast<qsizetype>(member.key.size())),
                          ToQJsonValue(member.value));
        return object;
    }
    case element_type::INT64: return QJsonValue(static_cast<qint64>(json.Element.get_int64().value()));
    // QJsonValue has no unsigned 64-bit form, so whole numbers above the signed range go through
    // double and may lose low digits.
    case element_type::UINT64:
    case element_type::DOUBLE: return QJsonValue(ToDouble(json));
    case element_type::STRING: {
        const std::string_view text = ToStringView(json);
        return QJsonValue(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    case element_type::BOOL: return QJsonValue(ToBool(json));
    default: return QJsonValue(QJsonValue::Null);
    }
}

DomCursor::DomCursor(const DomValue& json)
{
    // Returning here leaves both iterators at their equal defaults and Size at 0, so AtEnd() is
    // true at once.
    if (!json.IsArray())
        return;
    const simdjson::dom::array array = json.Element.get_array().value();
    Position = array.begin();
    End = array.end();
    Size = static_cast<qsizetype>(array.size());
}

qsizetype DomCursor::Count(qsizetype perEntry)
{
    // Next() must run before Remaining(), so that the count itself is left out: [2, a, b] reads 2
    // with 2 remaining. Inside one call the argument order would be unspecified.
    const DomValue value = Next();
    return CheckedCount(ToInt(value), Remaining(), perEntry);
}

} // namespace TAVO::SG::JsonDetail
