#pragma once
// Helpers of the JSON readers and writers: a cursor over a flat array that never reads past its
// end, count checks made before anything is allocated, and the writers of string-keyed maps.
#include "core/utils/HugePages.h"
#include "scenegraph/json/ValueJson.h"

#include <QJsonArray>

#include <map>
#include <string>

namespace TAVO::SG::JsonDetail {

// A count announced by the data: 0 when it is zero, negative or not whole (nothing to read); -1 when
// the data cannot hold that many entries of at least `perEntry` elements from `available` elements,
// or it exceeds MaxJsonCount.
qsizetype CheckedCount(std::int32_t count, qsizetype available, qsizetype perEntry);
qsizetype CheckedCount(const QJsonValue& countValue, qsizetype available, qsizetype perEntry);

// Walks one array front to back. Past the end every read gives an undefined value.
class FlatCursor {
public:
    explicit FlatCursor(const QJsonValue& json) : Array(json.toArray()) {}
    explicit FlatCursor(QJsonArray array) : Array(std::move(array)) {}

    QJsonValue Next() { return Array.at(Position++); }
    bool AtEnd() const { return Position >= Array.size(); }
    qsizetype Remaining() const { return AtEnd() ? 0 : Array.size() - Position; }
    // Reads a count at the cursor and checks it against the elements after it.
    qsizetype Count(qsizetype perEntry)
    {
        const QJsonValue value = Next();
        return CheckedCount(value, Remaining(), perEntry);
    }

private:
    QJsonArray Array;
    qsizetype Position = 0;
};

// The reading rules shared with the simdjson readers (JsonDom.h), so that a reader template serves both.
inline double ToDouble(const QJsonValue& json) { return json.toDouble(0.0); }
inline std::int32_t ToInt(const QJsonValue& json) { return json.toInt(0); }
inline bool ToBool(const QJsonValue& json) { return json.toBool(false); }
inline std::string ToStdString(const QJsonValue& json) { return json.toString().toStdString(); }
inline bool IsArray(const QJsonValue& json) { return json.isArray(); }
inline bool IsNumber(const QJsonValue& json) { return json.isDouble(); }
inline FlatCursor CursorOf(const QJsonValue& json) { return FlatCursor(json); }

// Reads `count`-prefixed key and value pairs into a map; a repeated key keeps its first value.
// False when the count is more than the data holds (nothing is read then).
template <class V, class ReadFn>
bool ReadKeyedPairs(FlatCursor& cursor, std::map<std::string, V>& map, ReadFn read)
{
    const qsizetype n = cursor.Count(2);
    if (n < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        std::string key = JsonToString(cursor.Next());
        V value{};
        read(cursor.Next(), value);
        map.try_emplace(std::move(key), std::move(value));
    }
    return true;
}

// Appends the count, then key and value of each entry in key order.
template <class V, class WriteFn>
void AppendKeyedPairs(QJsonArray& out, const std::map<std::string, V>& map, WriteFn write)
{
    out.append(IntToJson(static_cast<std::int32_t>(map.size())));
    for (const auto& [key, value] : map) {
        out.append(StringToJson(key));
        out.append(write(value));
    }
}

// Counted list [n, e1, ..., en] of one element form.
template <class E, class WriteFn>
QJsonValue CountedListToJson(const std::vector<E>& list, WriteFn write)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(list.size())));
    for (const E& element : list)
        out.append(write(element));
    return out;
}

// Empties the list, then reads n elements at positions 1 to n, each from a default element.
template <class J, class E, class ReadFn>
bool JsonToCountedList(const J& json, std::vector<E>& list, ReadFn read)
{
    list.clear();
    auto cursor = CursorOf(json);
    const qsizetype n = cursor.Count(1);
    if (n < 0)
        return false;
    list.reserve(static_cast<size_t>(n));
    Common::PreferHugePages(list.data(), static_cast<size_t>(n) * sizeof(E));
    for (qsizetype i = 0; i < n; ++i) {
        E element{};
        read(cursor.Next(), element);
        list.push_back(std::move(element));
    }
    return true;
}

} // namespace TAVO::SG::JsonDetail
