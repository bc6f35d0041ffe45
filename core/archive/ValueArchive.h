#pragma once
// Binary archive bodies of the value types that attributes and object-model classes hold.
// One routine per record lists its members in archive order and serves saving and loading alike;
// types whose archive holds a converted form (MatMxN, QJsonObject, QPixmapByteArray) have separate
// save and load routines. Bodies check nothing beyond what a malformed matrix would break, take no
// lock, and let a short read raise cereal::Exception to the caller.
//
// Include only where archives are written or read: this header pulls in cereal.
#include "core/curves/CurveKeys.h"
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/skeleton/Postures.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"
#include "core/values/SharedValue.h"
#include "core/values/retarget/RetargetMap.h"

#include <QJsonObject>

#include <cereal/cereal.hpp>
#include <cereal/types/common.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace TAVO::Persist {

// QJsonObject as its compact JSON text; text that is not an object loads as an empty object.
std::string JsonObjectToArchiveText(const QJsonObject& object);
QJsonObject JsonObjectFromArchiveText(const std::string& text);
// An image's bytes as the base64 text of their qCompress form, and back (bad data gives empty bytes).
std::string CompressedBase64(const QByteArray& bytes);
QByteArray FromCompressedBase64(const std::string& text);
// Rows and cols of an archived MatMxN list; throws cereal::Exception unless the list holds exactly
// 2 + rows x cols numbers with whole, non-negative rows and cols.
void CheckMatMxNList(const std::vector<double>& numbers, uint32_t& rows, uint32_t& cols);

// A text kept in a type of its own, archived with the same bytes as a std::string: the size as a
// 64-bit count, then the bytes.
template <class Archive, class Text>
void SaveAsString(Archive& ar, const Text& text)
{
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(text.size())));
    ar(cereal::binary_data(text.data(), text.size()));
}

// Its counterpart, read through one buffer per thread: a load reads thousands of such texts.
template <class Archive, class Text>
void LoadFromString(Archive& ar, Text& text)
{
    thread_local std::string read;
    ar(read);
    text = read;
}

} // namespace TAVO::Persist

namespace TAVO::Math {

template <class Archive>
void serialize(Archive& ar, Vec3& v)
{
    for (int i = 0; i < 3; ++i)
        ar(v.At(i));
}

template <class Archive>
void serialize(Archive& ar, Quaternion& q)
{
    for (int i = 0; i < 4; ++i)
        ar(q.At(i));
}

template <class Archive>
void serialize(Archive& ar, Mat3x3& m)
{
    ar(cereal::binary_data(m.m, sizeof(m.m)));
}

template <class Archive>
void serialize(Archive& ar, Mat4x4& m)
{
    ar(cereal::binary_data(m.m, sizeof(m.m)));
}

// rows, cols, then the elements widened to double: one list, written as one block.
template <class Archive>
void save(Archive& ar, const MatMxN& m)
{
    std::vector<double> numbers;
    numbers.reserve(2 + m.ElementCount());
    numbers.push_back(static_cast<double>(m.rows));
    numbers.push_back(static_cast<double>(m.cols));
    for (uint64_t i = 0; i < m.ElementCount(); ++i)
        numbers.push_back(static_cast<double>(m.data[i]));
    ar(numbers);
}

// A matrix that already has the archived shape keeps its storage.
template <class Archive>
void load(Archive& ar, MatMxN& m)
{
    std::vector<double> numbers;
    ar(numbers);
    uint32_t rows = 0;
    uint32_t cols = 0;
    TAVO::Persist::CheckMatMxNList(numbers, rows, cols);
    if (rows != m.rows || cols != m.cols)
        m.Allocate(rows, cols);
    for (uint64_t i = 0; i < m.ElementCount(); ++i)
        m.data[i] = static_cast<float>(numbers[2 + i]);
}

} // namespace TAVO::Math

namespace TAVO {

// r, g, b, a.
template <class Archive>
void serialize(Archive& ar, Color& c)
{
    ar(c.r, c.g, c.b, c.a);
}

} // namespace TAVO

namespace TAVO::SceneObj {

template <class Archive>
void save(Archive& ar, const QPixmapByteArray& image)
{
    ar(image.name, TAVO::Persist::CompressedBase64(image.data));
}

template <class Archive>
void load(Archive& ar, QPixmapByteArray& image)
{
    std::string encoded;
    ar(image.name, encoded);
    image.data = TAVO::Persist::FromCompressedBase64(encoded);
}

// The same bytes as a std::vector<int32_t>: the count as a 64-bit size, then the indices.
template <class Archive>
void save(Archive& ar, const PolygonIndices& indices)
{
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(indices.size())));
    ar(cereal::binary_data(indices.data(), indices.size() * sizeof(int32_t)));
}

template <class Archive>
void load(Archive& ar, PolygonIndices& indices)
{
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    if (count > std::numeric_limits<uint32_t>::max())
        throw cereal::Exception("a polygon's index count is out of range");
    indices.resize(static_cast<std::size_t>(count));
    ar(cereal::binary_data(indices.data(), static_cast<std::size_t>(count) * sizeof(int32_t)));
}

template <class Archive>
void save(Archive& ar, const CompactText& text)
{
    Persist::SaveAsString(ar, text);
}

template <class Archive>
void load(Archive& ar, CompactText& text)
{
    Persist::LoadFromString(ar, text);
}

template <class Archive>
void serialize(Archive& ar, PrimitiveRecord& r)
{
    ar(r.materialIndex, r.materialName, r.secondText, r.indices);
}

// The 26 fields one by one, in declaration order.
template <class Archive>
void serialize(Archive& ar, VertexRecord& v)
{
    auto fields = [&ar](float* values, int count) {
        for (int i = 0; i < count; ++i)
            ar(values[i]);
    };
    fields(v.position, 3);
    fields(v.normal, 3);
    fields(v.tangent, 3);
    fields(v.bitangent, 3);
    fields(v.texcoord, 2);
    fields(v.jointIndices, 4);
    fields(v.jointWeights, 4);
    fields(v.color, 4);
}

template <class Archive>
void serialize(Archive& ar, WeightRecord& w)
{
    ar(w.jointIndex, w.weight);
}

// Lists of vertex and weight records: in a binary archive the fields above, record after record, are
// exactly the records' bytes (no padding, fields in declaration order), so the whole list goes as one
// block. Other archives take the records one by one.
template <class Record>
concept BlockRecord = std::is_same_v<Record, VertexRecord> || std::is_same_v<Record, WeightRecord>;
static_assert(sizeof(VertexRecord) == 26 * sizeof(float) && offsetof(VertexRecord, color) == 22 * sizeof(float));
static_assert(sizeof(WeightRecord) == 8 && offsetof(WeightRecord, weight) == 4);

template <class Archive, BlockRecord Record>
    requires cereal::traits::is_output_serializable<cereal::BinaryData<char*>, Archive>::value
void save(Archive& ar, const std::vector<Record>& records)
{
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(records.size())));
    ar(cereal::binary_data(records.data(), records.size() * sizeof(Record)));
}

template <class Archive, BlockRecord Record>
    requires cereal::traits::is_input_serializable<cereal::BinaryData<char*>, Archive>::value
void load(Archive& ar, std::vector<Record>& records)
{
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    records.resize(static_cast<std::size_t>(count));
    ar(cereal::binary_data(records.data(), records.size() * sizeof(Record)));
}

// Images, kinds, names: the reverse of the declaration order.
template <class Archive>
void serialize(Archive& ar, TextureInfo& t)
{
    ar(t.images, t.kinds, t.fileNames);
}

template <class Archive>
void serialize(Archive& ar, BindMatrixEntry& e)
{
    ar(e.jointUUID, e.matrix);
}

// Each group of three vectors goes in the reverse of its declaration order.
template <class Archive>
void serialize(Archive& ar, BindPoseEntry& e)
{
    ar(e.matrices[0], e.vectors[2], e.vectors[1], e.vectors[0]);
    ar(e.matrices[1], e.vectors[5], e.vectors[4], e.vectors[3]);
}

// Bind records before matrices.
template <class Archive>
void serialize(Archive& ar, bindMatrices& b)
{
    ar(b.poses, b.entries);
}

} // namespace TAVO::SceneObj

namespace TAVO::Skeleton {

template <class Archive>
void serialize(Archive& ar, PostureRecord& p)
{
    ar(p.Name, p.Rotations, p.SecondVectors, p.FirstVectors, p.ThirdVectors, p.Matrices);
}

} // namespace TAVO::Skeleton

namespace TAVO::IKSolver {

// name, rotations, second Vec3 map (scales), first Vec3 map (translations).
template <class Archive>
void serialize(Archive& ar, NamedPosture& p)
{
    ar(p.name, p.rotations, p.scales, p.translations);
}

template <class Archive>
void serialize(Archive& ar, RefPostures& r)
{
    ar(r.namedPostures, r.postures);
}

template <class Archive>
void serialize(Archive& ar, posture& p)
{
    ar(p.name, p.transform, p.rotations, p.scales, p.translations, p.matrices, p.dofVector);
}

template <class Archive>
void serialize(Archive& ar, SkelRefPos& s)
{
    ar(s.postures);
}

} // namespace TAVO::IKSolver

namespace TAVO::Retarget {

template <class Archive>
void serialize(Archive& ar, RetargetJointEntry& e)
{
    ar(e.Name, e.Selected);
}

} // namespace TAVO::Retarget

namespace TAVO::Values {

// A shared list is archived as the list it holds; loading gives it a snapshot of its own.
template <class Archive, class T>
void save(Archive& ar, const SharedValue<T>& value)
{
    ar(value.Get());
}

template <class Archive, class T>
void load(Archive& ar, SharedValue<T>& value)
{
    T loaded;
    ar(loaded);
    value = std::move(loaded);
}

} // namespace TAVO::Values

// QJsonObject lives in the global namespace; its bodies must be found there.
template <class Archive>
void save(Archive& ar, const QJsonObject& object)
{
    ar(TAVO::Persist::JsonObjectToArchiveText(object));
}

template <class Archive>
void load(Archive& ar, QJsonObject& object)
{
    std::string text;
    ar(text);
    object = TAVO::Persist::JsonObjectFromArchiveText(text);
}

namespace TAVO::Math {

// reserved word, the three knot times, index, then each flag before the value it belongs to.
template <class Archive, class T>
void serialize(Archive& ar, ControlPoint<T>& cp)
{
    ar(cp.auxiliary, cp.knot, cp.knotTanIn, cp.knotTanOut, cp.index);
    ar(cp.selected, cp.tanIn, cp.tanInSelected, cp.tanOut, cp.tanOutSelected, cp.value);
}

template <class Archive, class T>
void serialize(Archive& ar, CPs<T>& keys)
{
    ar(keys.cps);
}

template <class Archive, class T>
void serialize(Archive& ar, pts<T>& p)
{
    ar(p.knot, p.value);
}

} // namespace TAVO::Math
