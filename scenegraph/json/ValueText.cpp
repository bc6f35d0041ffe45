/*
 * Streams scene values into JSON text through a JsonTextWriter. Composite values become arrays
 * whose elements are told apart by position alone, so the order of the calls is the format itself.
 * Variable-length lists put their element count first. The curve writer calls back into the
 * overloads for the key's value type, so a quaternion curve nests a quaternion array in its keys.
 */
#include "scenegraph/json/ValueText.h"

#include "scenegraph/json/ValueJsonReaders.h"

namespace TAVO::SG {

namespace {

// Nests one inner array per row, so a Size of 3 gives three arrays of three numbers, not a flat
// run of nine.
template <class M>
void WriteSquare(JsonTextWriter& out, const M& matrix)
{
    out.BeginArray();
    for (int r = 0; r < M::Size; ++r) {
        out.BeginArray();
        for (int c = 0; c < M::Size; ++c)
            out.Double(matrix.Row(r)[c]);
        out.EndArray();
    }
    out.EndArray();
}

// An empty curve gives [0]. A key takes ten elements whatever T is, since a vector or quaternion
// fills one nested element; the knot therefore stays at position 3.
template <class T>
void WriteKeys(JsonTextWriter& out, const Math::CPs<T>& value)
{
    out.BeginArray();
    out.Int(static_cast<std::int32_t>(value.cps.size()));
    for (const Math::ControlPoint<T>& key : value.cps) {
        out.BeginArray();
        WriteValueText(out, key.value);
        WriteValueText(out, key.tanIn);
        WriteValueText(out, key.tanOut);
        out.Double(key.knot);
        out.Double(key.knotTanIn);
        out.Double(key.knotTanOut);
        out.Bool(key.selected);
        out.Bool(key.tanInSelected);
        out.Bool(key.tanOutSelected);
        out.Int(key.index);
        out.EndArray();
    }
    out.EndArray();
}

} // namespace

void WriteValueText(JsonTextWriter& out, const double& value) { out.Double(value); }
void WriteValueText(JsonTextWriter& out, const float& value) { out.Float(value); }
void WriteValueText(JsonTextWriter& out, const bool& value) { out.Bool(value); }
void WriteValueText(JsonTextWriter& out, const std::string& value) { out.String(value); }

void WriteValueText(JsonTextWriter& out, const Math::Vec3& value)
{
    out.BeginArray();
    out.Double(value.x);
    out.Double(value.y);
    out.Double(value.z);
    out.EndArray();
}

void WriteValueText(JsonTextWriter& out, const Math::Quaternion& value)
{
    out.BeginArray();
    out.Double(value.x);
    out.Double(value.y);
    out.Double(value.z);
    out.Double(value.w);
    out.EndArray();
}

void WriteValueText(JsonTextWriter& out, const Math::Mat3x3& value) { WriteSquare(out, value); }
void WriteValueText(JsonTextWriter& out, const Math::Mat4x4& value) { WriteSquare(out, value); }
void WriteValueText(JsonTextWriter& out, const Math::CPs<double>& value) { WriteKeys(out, value); }
void WriteValueText(JsonTextWriter& out, const Math::CPs<Math::Vec3>& value) { WriteKeys(out, value); }
void WriteValueText(JsonTextWriter& out, const Math::CPs<Math::Quaternion>& value) { WriteKeys(out, value); }

void WriteValueText(JsonTextWriter& out, const SceneObj::QPixmapByteArray& value)
{
    out.BeginArray();
    out.String(value.name);
    // qCompress puts the uncompressed length in four bytes ahead of the zlib stream, so decoding
    // takes Base64 and then qUncompress, not plain zlib. Level -1 is zlib's default.
    out.String(qCompress(value.data, -1).toBase64().toStdString());
    out.EndArray();
}

void WriteValueText(JsonTextWriter& out, const SceneObj::PrimitiveInfo& value)
{
    out.BeginArray();
    out.Int(static_cast<std::int32_t>(value.size()));
    for (const SceneObj::PrimitiveRecord& primitive : value) {
        out.BeginArray();
        out.Int(primitive.materialIndex);
        out.String(primitive.materialName);
        out.String(primitive.secondText);
        // The indices follow their count in the same array: a triangle 0, 1, 2 ends the record
        // with 3, 0, 1, 2.
        out.Int(static_cast<std::int32_t>(primitive.indices.size()));
        for (std::int32_t index : primitive.indices)
            out.Int(index);
        out.EndArray();
    }
    out.EndArray();
}

void WriteValueText(JsonTextWriter& out, const SceneObj::VertexInfo& value)
{
    out.BeginArray();
    out.Int(static_cast<std::int32_t>(value.size()));
    for (const SceneObj::VertexRecord& vertex : value) {
        out.BeginArray();
        // The record carries no count; EncodedWords alone fixes its length and order.
        for (const float* word : JsonDetail::EncodedWords(vertex))
            out.Float(*word);
        out.EndArray();
    }
    out.EndArray();
}

void WriteValueText(JsonTextWriter& out, const SceneObj::WeightInfo& value)
{
    out.BeginArray();
    out.Int(static_cast<std::int32_t>(value.size()));
    // Pairs are not wrapped in arrays, and the count is of pairs: joints 4 and 7 at 0.5 each give
    // [2, 4, 0.5, 7, 0.5].
    for (const SceneObj::WeightRecord& record : value) {
        out.Int(record.jointIndex);
        out.Float(record.weight);
    }
    out.EndArray();
}

} // namespace TAVO::SG
