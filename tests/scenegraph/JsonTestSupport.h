#pragma once
// Helpers of the JSON tests: compact text of any JSON value, parsing text back, and one equality
// that uses a type's tolerance comparison where it has one.
#include "scenegraph/json/JsonCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <string>

namespace TAVO::Testing {

using namespace SG;

// Compact JSON text of a value (scalars too).
inline std::string Compact(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2).toStdString();
}

inline std::string Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Parses compact text of any JSON value.
inline QJsonValue Parse(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString("[" + text + "]")).array().at(0);
}

template <class T>
bool SameValue(const T& a, const T& b)
{
    if constexpr (requires { a.Equals(b); })
        return a.Equals(b);
    else if constexpr (requires { Math::CPsEqual(a, b); })
        return Math::CPsEqual(a, b);
    else if constexpr (requires { a[0].knot; a[0].value; })
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(),
                          [](const auto& p, const auto& q) { return p.knot == q.knot && SameValue(p.value, q.value); });
    else if constexpr (std::is_same_v<T, UndoRedoOp>)
        return UndoRedoOpEqual(a, b);
    else if constexpr (std::is_same_v<T, std::vector<UndoRedoOp>>)
        return UndoRedoOpVectorEqual(a, b);
    else
        return a == b;
}

} // namespace TAVO::Testing
