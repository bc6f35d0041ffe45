// JSON forms of the mesh and material records (images, textures, primitives, vertices, weights, bind
// matrices) and of the undo history's value types.
#include "scenegraph/json/ValueJsonReaders.h"

#include <QCborValue>
#include <QJsonArray>

#include <array>
#include <cmath>
#include <limits>

namespace TAVO::SG {

using JsonDetail::CountedListToJson;
using JsonDetail::FlatCursor;

QJsonValue PixmapByteArrayToJson(const SceneObj::QPixmapByteArray& value)
{
    // qCompress puts the four-byte length in front of the zlib data, and BoundedUncompress relies
    // on it when the image is read back. Level -1 is zlib's default. Base64 is plain ASCII, so the
    // Latin-1 conversion loses nothing.
    return QJsonArray{StringToJson(value.name), QString::fromLatin1(qCompress(value.data, -1).toBase64())};
}

bool JsonToPixmapByteArray(const QJsonValue& json, SceneObj::QPixmapByteArray& value)
{
    // Image data that is damaged or over the limit does not fail the read: the name is kept, the
    // data is left empty and the result is true.
    return JsonDetail::ReadJson(json, value);
}

QJsonValue TextureInfoToJson(const SceneObj::TextureInfo& value)
{
    // Three counted runs follow one another: file names, kinds and images. Each has its own count
    // and nothing requires them to match, so two names, one kind of 0 and no images give [2,
    // "a.png", "b.png", 1, 0, 0].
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
    // All three lists are emptied before anything is checked. If a later count is refused, the
    // lists read up to that point stay filled and the rest stay empty.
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
        // Reset for each element; a kind that is not a whole number becomes 0 and still takes its
        // place in the list.
        std::int32_t kind = 0;
        JsonToInt(cursor.Next(), kind);
        value.kinds.push_back(kind);
    }
    if ((n = cursor.Count(1)) < 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        SceneObj::QPixmapByteArray image;
        // An image is one nested element, whatever its size. It is appended even when its data
        // came out empty, so the images after it keep their index.
        JsonToPixmapByteArray(cursor.Next(), image);
        value.images.push_back(std::move(image));
    }
    return true;
}

QJsonValue PrimitiveRecordToJson(const SceneObj::PrimitiveRecord& value)
{
    // The index count comes fourth, behind the material index and the two texts: a triangle may
    // read [0, "skin", "", 3, 7, 8, 9].
    QJsonArray out{IntToJson(value.materialIndex), StringToJson(value.materialName), StringToJson(value.secondText)};
    out.append(IntToJson(static_cast<std::int32_t>(value.indices.size())));
    for (std::int32_t index : value.indices)
        out.append(IntToJson(index));
    return out;
}

bool JsonToPrimitiveRecord(const QJsonValue& json, SceneObj::PrimitiveRecord& value)
{
    return JsonDetail::ReadJson(json, value);
}

QJsonValue PrimitiveInfoToJson(const SceneObj::PrimitiveInfo& value)
{
    return CountedListToJson(value, PrimitiveRecordToJson);
}

bool JsonToPrimitiveInfo(const QJsonValue& json, SceneObj::PrimitiveInfo& value)
{
    return JsonDetail::ReadJson(json, value);
}

QJsonValue VertexRecordToJson(const SceneObj::VertexRecord& value)
{
    QJsonArray out;
    // Writer and reader both walk EncodedWords, so the order of the 20 numbers is set in one
    // place. There is no count in front, and joint indices are written as floats like the rest.
    for (const float* word : JsonDetail::EncodedWords(value))
        out.append(static_cast<double>(*word));
    return out;
}

bool JsonToVertexRecord(const QJsonValue& json, SceneObj::VertexRecord& value)
{
    return JsonDetail::ReadJson(json, value);
}

QJsonValue VertexInfoToJson(const SceneObj::VertexInfo& value) { return CountedListToJson(value, VertexRecordToJson); }

bool JsonToVertexInfo(const QJsonValue& json, SceneObj::VertexInfo& value)
{
    return JsonDetail::ReadJson(json, value);
}

QJsonValue WeightInfoToJson(const SceneObj::WeightInfo& value)
{
    QJsonArray out;
    // The count is of records, not elements: two weights give [2, 5, 0.75, 6, 0.25], which is five
    // elements. The reader therefore asks for two elements per entry.
    out.append(IntToJson(static_cast<std::int32_t>(value.size())));
    for (const SceneObj::WeightRecord& record : value) {
        out.append(IntToJson(record.jointIndex));
        out.append(FloatToJson(record.weight));
    }
    return out;
}

bool JsonToWeightInfo(const QJsonValue& json, SceneObj::WeightInfo& value)
{
    return JsonDetail::ReadJson(json, value);
}

namespace {

// Matrices come first, then vectors, with no counts between them. The reader runs over the
// containers of the pose it is given, so these must have the same sizes on both sides.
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
    // The results of the parts are ignored: a matrix of the wrong shape does not stop the read,
    // and the parts after it are still taken from their own elements.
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
    // Each entry takes two elements, the joint's identifier and its matrix, and this count covers
    // the entries only. The poses bring their own count behind them.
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
    // Because the list was cleared before, this creates new entries, and a matrix that cannot be
    // read does not show values left from the previous content.
    value.entries.resize(static_cast<size_t>(n));
    for (SceneObj::BindMatrixEntry& entry : value.entries) {
        entry.jointUUID = JsonToString(cursor.Next());
        JsonToMat4x4(cursor.Next(), entry.matrix);
    }
    if (cursor.AtEnd())
        return true; // written without bind poses: the map stays as it was
    // The old poses are dropped only now that there is something to replace them. If reading the
    // new ones fails, the result is false although the entries have already been replaced.
    value.poses.clear();
    return JsonDetail::ReadKeyedPairs(cursor, value.poses, JsonToBindPose);
}

// Undo operations are not stored: both writers give an empty array, whatever the operation holds.
QJsonValue UndoRedoOpToJson(const UndoRedoOp&) { return QJsonArray(); }
QJsonValue UndoRedoOpToJson(const std::vector<UndoRedoOp>&) { return QJsonArray(); }
// Reading reports success and leaves the target as it is, so an enclosing read is not stopped by
// it.
bool JsonToUndoRedoOp(const QJsonValue&, UndoRedoOp&) { return true; }
bool JsonToUndoRedoOp(const QJsonValue&, std::vector<UndoRedoOp>&) { return true; }

QJsonValue LastNodeRedoStateToJson(const LastNodeRedoState& value)
{
    QJsonArray out;
    out.append(IntToJson(static_cast<std::int32_t>(value.size())));
    for (const auto& [key, packed] : value) {
        out.append(StringToJson(key));
        // In memory each state is compressed CBOR; it is unpacked here so that the JSON holds a
        // plain object. Bytes that cannot be unpacked end up as an empty object, and the key is
        // still written.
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
        // Key and object are both taken before the test for a repeated key. Skipping earlier would
        // leave the cursor on the object, which would then be read as the next key. The first
        // state of a repeated key is kept.
        const QJsonObject object = cursor.Next().toObject();
        if (value.contains(key))
            continue;
        // Packs the object back into the compressed CBOR that LastNodeRedoStateToJson unpacks; the
        // two must agree on this form.
        value.emplace(std::move(key), qCompress(QCborValue::fromJsonValue(object).toCbor(), -1));
    }
    return true;
}

} // namespace TAVO::SG
