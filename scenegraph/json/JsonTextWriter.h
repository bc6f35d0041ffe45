#pragma once
// JsonTextWriter: compact JSON text appended straight to a byte string, without building a
// QJsonObject first. Numbers are written in the shortest form that reads back as the same value
// (floats as floats, -0.0 with its sign); strings are escaped as QJsonDocument escapes them, except
// that ";" is written as \u003b, so that scene-file records, which ";" separates, can hold any text.
// inf and NaN have no JSON form: they are written as null (which reads back as 0) and counted, so
// that the caller can say which value lost them.
#include <QJsonValue>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace TAVO::SG {

class JsonTextWriter {
public:
    explicit JsonTextWriter(std::string& out) : Out(out) {}
    // A writer that continues a list another writer began: its first value is preceded by a comma.
    JsonTextWriter(std::string& out, bool afterElement) : Out(out), NeedComma(afterElement) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // An object member's key; the member's value is the next thing written.
    void Key(std::string_view key);

    void Int(std::int64_t value);
    void Double(double value);
    void Float(float value);
    void Bool(bool value);
    void Null();
    void String(std::string_view utf8);
    // Any Qt JSON value, with object members in QJsonObject's (sorted) order.
    void Value(const QJsonValue& value);

    // Counts the inf and NaN values written since the writer was made.
    std::size_t NonFiniteCount() const { return NonFinite; }

private:
    void Separate();
    template <class F>
    void Number(F value);

    std::string& Out;
    bool NeedComma = false;
    std::size_t NonFinite = 0;
};

} // namespace TAVO::SG
