#pragma once
// The readers of the values a scene file holds in bulk (numbers, vectors, matrices, curve keys,
// vertex, weight and primitive lists, images), written once for any JSON source J: a QJsonValue
// (ValueJson.h's JsonTo… functions) or a parsed simdjson element (JsonDom.h, the scene-file
// loader). J provides ToDouble, ToInt, ToBool, ToStdString, IsArray, IsNumber and CursorOf.
#include "scenegraph/json/JsonArrayReading.h"
#include "scenegraph/json/ValueJson.h"

#include <array>
#include <cmath>
#include <type_traits>

namespace TAVO::SG::JsonDetail {

template <class J> bool ReadJson(const J& json, double& value) { value = ToDouble(json); return true; }
template <class J> bool ReadJson(const J& json, float& value) { value = static_cast<float>(ToDouble(json)); return true; }
template <class J> bool ReadJson(const J& json, bool& value) { value = ToBool(json); return true; }
template <class J> bool ReadJson(const J& json, std::string& value) { value = ToStdString(json); return true; }

template <class J>
bool ReadJson(const J& json, Math::Vec3& value)
{
    auto c = CursorOf(json);
    const double x = ToDouble(c.Next()), y = ToDouble(c.Next()), z = ToDouble(c.Next());
    value = {x, y, z};
    return true;
}

template <class J>
bool ReadJson(const J& json, Math::Quaternion& value)
{
    auto c = CursorOf(json);
    const double x = ToDouble(c.Next()), y = ToDouble(c.Next()), z = ToDouble(c.Next()), w = ToDouble(c.Next());
    value = {x, y, z, w};
    return true;
}

// A row that is an array of exactly `count` numbers.
template <class J>
bool IsNumberRow(const J& row, qsizetype count)
{
    if (!IsArray(row))
        return false;
    auto numbers = CursorOf(row);
    if (numbers.Remaining() != count)
        return false;
    while (!numbers.AtEnd()) {
        if (!IsNumber(numbers.Next()))
            return false;
    }
    return true;
}

// Exactly M::Size rows of M::Size numbers; rows before a bad one are kept.
template <class J, class M>
bool ReadSquare(const J& json, M& matrix)
{
    auto rows = CursorOf(json);
    if (!IsArray(json) || rows.Remaining() != M::Size)
        return false;
    for (int r = 0; r < M::Size; ++r) {
        const auto row = rows.Next();
        if (!IsNumberRow(row, M::Size))
            return false;
        auto numbers = CursorOf(row);
        for (int c = 0; c < M::Size; ++c)
            matrix.Row(r)[c] = ToDouble(numbers.Next());
    }
    return true;
}
template <class J> bool ReadJson(const J& json, Math::Mat3x3& value) { return ReadSquare(json, value); }
template <class J> bool ReadJson(const J& json, Math::Mat4x4& value) { return ReadSquare(json, value); }

// One key: [value, tanIn, tanOut, knot, knotTanIn, knotTanOut, selected, tanInSelected, tanOutSelected, index].
template <class J, class T>
bool ReadJson(const J& json, Math::ControlPoint<T>& key)
{
    auto m = CursorOf(json);
    ReadJson(m.Next(), key.value);
    ReadJson(m.Next(), key.tanIn);
    ReadJson(m.Next(), key.tanOut);
    ReadJson(m.Next(), key.knot);
    ReadJson(m.Next(), key.knotTanIn);
    ReadJson(m.Next(), key.knotTanOut);
    ReadJson(m.Next(), key.selected);
    ReadJson(m.Next(), key.tanInSelected);
    ReadJson(m.Next(), key.tanOutSelected);
    key.index = ToInt(m.Next());
    return true;
}

template <class J, class T>
bool ReadJson(const J& json, Math::CPs<T>& value)
{
    return JsonToCountedList(json, value.cps, [](const auto& e, Math::ControlPoint<T>& key) { return ReadJson(e, key); });
}

// The 20 encoded words of a vertex record in encoding order: position and normal (words 1-6),
// colour (23-26), then texture coordinates, joint indices and joint weights (13-22).
template <class Record, class Word = std::conditional_t<std::is_const_v<Record>, const float, float>>
std::array<Word*, 20> EncodedWords(Record& v)
{
    return {&v.position[0], &v.position[1], &v.position[2], &v.normal[0], &v.normal[1], &v.normal[2],
            &v.color[0], &v.color[1], &v.color[2], &v.color[3],
            &v.texcoord[0], &v.texcoord[1],
            &v.jointIndices[0], &v.jointIndices[1], &v.jointIndices[2], &v.jointIndices[3],
            &v.jointWeights[0], &v.jointWeights[1], &v.jointWeights[2], &v.jointWeights[3]};
}

template <class J>
bool ReadJson(const J& json, SceneObj::VertexRecord& value)
{
    value = SceneObj::VertexRecord{};
    auto numbers = CursorOf(json);
    for (float* word : EncodedWords(value))
        *word = static_cast<float>(ToDouble(numbers.Next()));
    return true;
}

template <class J>
bool ReadJson(const J& json, SceneObj::VertexInfo& value)
{
    return JsonToCountedList(json, value, [](const auto& e, SceneObj::VertexRecord& v) { return ReadJson(e, v); });
}

// A joint index stored as a number: narrowed to float, then truncated; one no int can hold reads 0.
template <class J>
std::int32_t JointIndexFromJson(const J& json)
{
    const float f = static_cast<float>(ToDouble(json));
    if (!std::isfinite(f) || std::fabs(f) >= 2147483648.0f)
        return 0;
    return static_cast<std::int32_t>(f);
}

template <class J>
bool ReadJson(const J& json, SceneObj::WeightInfo& value)
{
    value.clear();
    auto cursor = CursorOf(json);
    const qsizetype n = cursor.Count(2);
    if (n < 0)
        return false;
    value.reserve(static_cast<size_t>(n));
    Common::PreferHugePages(value.data(), static_cast<size_t>(n) * sizeof(SceneObj::WeightRecord));
    value.resize(static_cast<size_t>(n));
    for (SceneObj::WeightRecord& record : value) {
        record.jointIndex = JointIndexFromJson(cursor.Next());
        ReadJson(cursor.Next(), record.weight);
    }
    return true;
}

// A name equal to nameBefore shares its text instead of making another.
template <class J>
bool ReadJson(const J& json, SceneObj::PrimitiveRecord& value, const SceneObj::CompactText& nameBefore = {})
{
    auto cursor = CursorOf(json);
    value.materialIndex = ToInt(cursor.Next());
    const std::string name = ToStdString(cursor.Next());
    if (nameBefore == name)
        value.materialName = nameBefore;
    else
        value.materialName = name;
    value.secondText = ToStdString(cursor.Next());
    value.indices.clear();
    const qsizetype n = cursor.Count(1);
    if (n < 0)
        return false;
    value.indices.resize(static_cast<size_t>(n));
    for (std::int32_t& index : value.indices)
        index = ToInt(cursor.Next());
    return true;
}

template <class J>
bool ReadJson(const J& json, SceneObj::PrimitiveInfo& value)
{
    // Nearly every face names the material of the face before: its name then shares that face's text
    // (a long name would otherwise take a heap block per face).
    SceneObj::CompactText nameBefore;
    return JsonToCountedList(json, value, [&nameBefore](const auto& e, SceneObj::PrimitiveRecord& p) {
        const bool read = ReadJson(e, p, nameBefore);
        nameBefore = p.materialName;
        return read;
    });
}

// [name, Base64 of the qCompress'ed bytes].
template <class J>
bool ReadJson(const J& json, SceneObj::QPixmapByteArray& value)
{
    auto cursor = CursorOf(json);
    value.name = ToStdString(cursor.Next());
    const std::string base64 = ToStdString(cursor.Next());
    value.data = BoundedUncompress(QByteArray::fromBase64(QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size()))));
    return true;
}

} // namespace TAVO::SG::JsonDetail
