#pragma once
// Reading parsed simdjson elements with the rules the Qt JSON readers follow (QJsonValue's toDouble,
// toInt, toBool and toString with their defaults), so that one reader template serves both: a
// DomValue is an element or nothing (a read past the end of an array), a DomCursor walks an array
// as JsonDetail::FlatCursor does. The one difference is on purpose: a number keeps its sign at zero
// (-0.0), where QJsonValue makes it 0.
#include "scenegraph/json/JsonArrayReading.h"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace TAVO::SG::JsonDetail {

struct DomValue {
    DomValue() = default;
    DomValue(simdjson::dom::element element) : Element(element), Present(true) {}

    simdjson::dom::element_type Type() const { return Present ? Element.type() : simdjson::dom::element_type::NULL_VALUE; }
    bool IsArray() const { return Present && Element.is_array(); }
    bool IsObject() const { return Present && Element.is_object(); }
    bool IsNumber() const { return Present && Element.is_number(); }

    simdjson::dom::element Element;
    bool Present = false;
};

// Member of an object, or nothing when it is not an object or lacks the key.
DomValue Member(const DomValue& object, std::string_view key);

double ToDouble(const DomValue& json);          // a number, else 0
std::int32_t ToInt(const DomValue& json);       // a whole number in the int range, else 0
bool ToBool(const DomValue& json);              // only true reads true
std::string ToStdString(const DomValue& json);  // a string's UTF-8, else empty
std::string_view ToStringView(const DomValue& json);
// The same value as Qt's parser would have built (-0.0 included, which Qt reads as 0).
QJsonValue ToQJsonValue(const DomValue& json);

inline bool IsArray(const DomValue& json) { return json.IsArray(); }
inline bool IsNumber(const DomValue& json) { return json.IsNumber(); }

// FlatCursor over a parsed array; anything but an array walks as an empty one.
class DomCursor {
public:
    explicit DomCursor(const DomValue& json);

    DomValue Next()
    {
        if (Position == End)
            return {};
        DomValue value(*Position);
        ++Position;
        ++Read;
        return value;
    }
    bool AtEnd() const { return Position == End; }
    qsizetype Remaining() const { return Size - Read; }
    qsizetype Count(qsizetype perEntry);

private:
    simdjson::dom::array::iterator Position{};
    simdjson::dom::array::iterator End{};
    qsizetype Size = 0;
    qsizetype Read = 0;
};

inline DomCursor CursorOf(const DomValue& json) { return DomCursor(json); }

} // namespace TAVO::SG::JsonDetail
