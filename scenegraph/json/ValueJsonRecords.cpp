// JSON forms of the mesh and material records (images, textures, primitives, vertices, weights, bind
// matrices) and of the undo history's value types.
#include "scenegraph/json/JsonArrayReading.h"
#include "scenegraph/json/ValueJson.h"

#include <QCborValue>
#include <QJsonArray>

#include <array>
#include <cmath>
#include <limits>

namespace TAVO::SG {

using JsonDetail::CountedListToJson;
using JsonDetail::FlatCursor;
using JsonDetail::JsonToCountedList;

QJsonValue PixmapByteArrayToJson(const SceneObj::QPixmapByteArray& value)
{
    return QJsonArray{StringToJson(value.name), QString::fromLatin1(qCompress(value.data, -1).toBase64())};
}

bool JsonToPixmapByteArray(const QJsonValue& json, SceneObj::QPixmapByteArray& value)
{
    value.name = JsonToString(json[0]);
    value.data = BoundedUncompress(QByteArray::fromBase64(json[1].toString().toLatin1()));
    return true;
}

QJsonValue TextureInfoToJson(const SceneObj::TextureInfo& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.fileNames.size())));
    for (const std::string& name : value.fileNames)
        out.append(StringToJson(name));
    out.append(IntToJson(static_cast<std::int32_t>(value.kinds.size())));
    for (std::int32_t kind : value.kinds)
        out.append(IntToJson(kind));
    out.append(IntToJson(static_cast<std::int32_t>(value.images.size())));
    for (const SceneObj::QPixmapByteArray& image : value.images)
        out.append(PixmapByteArrayToJson(image));
    return out;
}

bool JsonToTextureInfo(const QJsonValue& json, SceneObj::TextureInfo& value)
{
    value.fileNames.clear();
    value.kinds.clear();
    value.images.clear();
    FlatCursor cursor(json);
    qsizetype n = cursor.Count(1);
    if (n < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        value.fileNames.push_back(JsonToString(cursor.Next()));
    if ((n = cursor.Count(1)) < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        std::int32_t kind = 0;
        JsonToInt(cursor.Next(), kind);
        value.kinds.push_back(kind);
    }
    if ((n = cursor.Count(1)) < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        SceneObj::QPixmapByteArray image;
        JsonToPixmapByteArray(cursor.Next(), image);
        value.images.push_back(std::move(image));
    }
    return true;
}

QJsonValue PrimitiveRecordToJson(const SceneObj::PrimitiveRecord& value)
{
    QJsonArray out{IntToJson(value.materialIndex), StringToJson(value.materialName), StringToJson(value.secondText)};
    out.append(IntToJson(static_cast<std::int32_t>(value.indices.size())));
    for (std::int32_t index : value.indices)
        out.append(IntToJson(index));
    return out;
}

bool JsonToPrimitiveRecord(const QJsonValue& json, SceneObj::PrimitiveRecord& value)
{
    FlatCursor cursor(json);
    JsonToInt(cursor.Next(), value.materialIndex);
    value.materialName = JsonToString(cursor.Next());
    value.secondText = JsonToString(cursor.Next());
    value.indices.clear();
    const qsizetype n = cursor.Count(1);
    if (n < 0)
        return false;
    value.indices.resize(static_cast<size_t>(n));
    for (std::int32_t& index : value.indices)
        JsonToInt(cursor.Next(), index);
    return true;
}

QJsonValue PrimitiveInfoToJson(const SceneObj::PrimitiveInfo& value)
{
    return CountedListToJson(value, PrimitiveRecordToJson);
}

bool JsonToPrimitiveInfo(const QJsonValue& json, SceneObj::PrimitiveInfo& value)
{
    return JsonToCountedList(json, value, JsonToPrimitiveRecord);
}

namespace {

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

// A joint index stored as a number: narrowed to float, then truncated; one no int can hold reads 0.
std::int32_t JointIndexFromJson(const QJsonValue& json)
{
    const float f = static_cast<float>(json.toDouble(0.0));
    if (!std::isfinite(f) || std::fabs(f) >= 2147483648.0f)
        return 0;
    return static_cast<std::int32_t>(f);
}

} // namespace

QJsonValue VertexRecordToJson(const SceneObj::VertexRecord& value)
{
    QJsonArray out;
    for (const float* word : EncodedWords(value))
        out.append(static_cast<double>(*word));
    return out;
}

bool JsonToVertexRecord(const QJsonValue& json, SceneObj::VertexRecord& value)
{
    value = SceneObj::VertexRecord{};
    const QJsonArray numbers = json.toArray();
    qsizetype i = 0;
    for (float* word : EncodedWords(value))
        *word = static_cast<float>(numbers.at(i++).toDouble());
    return true;
}

QJsonValue VertexInfoToJson(const SceneObj::VertexInfo& value) { return CountedListToJson(value, VertexRecordToJson); }

bool JsonToVertexInfo(const QJsonValue& json, SceneObj::VertexInfo& value)
{
    return JsonToCountedList(json, value, JsonToVertexRecord);
}

QJsonValue WeightInfoToJson(const SceneObj::WeightInfo& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.size())));
    for (const SceneObj::WeightRecord& record : value) {
        out.append(IntToJson(record.jointIndex));
        out.append(FloatToJson(record.weight));
    }
    return out;
}

bool JsonToWeightInfo(const QJsonValue& json, SceneObj::WeightInfo& value)
{
    value.clear();
    FlatCursor cursor(json);
    const qsizetype n = cursor.Count(2);
    if (n < 0)
        return false;
    value.resize(static_cast<size_t>(n));
    for (SceneObj::WeightRecord& record : value) {
        record.jointIndex = JointIndexFromJson(cursor.Next());
        JsonToFloat(cursor.Next(), record.weight);
    }
    return true;
}

namespace {

QJsonValue BindPoseToJson(const SceneObj::BindPoseEntry& pose)
{
    QJsonArray out;
    for (const Math::Mat4x4& matrix : pose.matrices)
        out.append(Mat4x4ToJson(matrix));
    for (const Math::Vec3& vector : pose.vectors)
        out.append(Vec3ToJson(vector));
    return out;
}

bool JsonToBindPose(const QJsonValue& json, SceneObj::BindPoseEntry& pose)
{
    FlatCursor cursor(json);
    for (Math::Mat4x4& matrix : pose.matrices)
        JsonToMat4x4(cursor.Next(), matrix);
    for (Math::Vec3& vector : pose.vectors)
        JsonToVec3(cursor.Next(), vector);
    return true;
}

} // namespace

QJsonValue BindMatricesToJson(const SceneObj::bindMatrices& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.entries.size())));
    for (const SceneObj::BindMatrixEntry& entry : value.entries) {
        out.append(StringToJson(entry.jointUUID));
        out.append(Mat4x4ToJson(entry.matrix));
    }
    // The bind poses follow the entries, where readers of the entries alone never look.
    JsonDetail::AppendKeyedPairs(out, value.poses, BindPoseToJson);
    return out;
}

bool JsonToBindMatrices(const QJsonValue& json, SceneObj::bindMatrices& value)
{
    value.entries.clear();
    FlatCursor cursor(json);
    const qsizetype n = cursor.Count(2);
    if (n < 0)
        return false;
    value.entries.resize(static_cast<size_t>(n));
    for (SceneObj::BindMatrixEntry& entry : value.entries) {
        entry.jointUUID = JsonToString(cursor.Next());
        JsonToMat4x4(cursor.Next(), entry.matrix);
    }
    if (cursor.AtEnd())
        return true; // written without bind poses: the map stays as it was
    value.poses.clear();
    return JsonDetail::ReadKeyedPairs(cursor, value.poses, JsonToBindPose);
}

QJsonValue UndoRedoOpToJson(const UndoRedoOp&) { return QJsonArray(); }
QJsonValue UndoRedoOpToJson(const std::vector<UndoRedoOp>&) { return QJsonArray(); }
bool JsonToUndoRedoOp(const QJsonValue&, UndoRedoOp&) { return true; }
bool JsonToUndoRedoOp(const QJsonValue&, std::vector<UndoRedoOp>&) { return true; }

QJsonValue LastNodeRedoStateToJson(const LastNodeRedoState& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.size())));
    for (const auto& [key, packed] : value) {
        out.append(StringToJson(key));
        out.append(QCborValue::fromCbor(BoundedUncompress(packed)).toJsonValue().toObject());
    }
    return out;
}

bool JsonToLastNodeRedoState(const QJsonValue& json, LastNodeRedoState& value)
{
    value.clear();
    FlatCursor cursor(json);
    const qsizetype n = cursor.Count(2);
    if (n < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        std::string key = JsonToString(cursor.Next());
        const QJsonObject object = cursor.Next().toObject();
        if (value.contains(key))
            continue;
        value.emplace(std::move(key), qCompress(QCborValue::fromJsonValue(object).toCbor(), -1));
    }
    return true;
}

} // namespace TAVO::SG
