#pragma once
// The JSON form of every attribute value type: one writer (…ToJson) and one reader (JsonTo…) per
// type. Compound values are positional arrays; counted lists are [n, e1, ..., en].
//
// Writers never fail. Readers write into the value they are given, report nothing and read only
// what the data holds: a position past the end reads as an undefined value. Counts taken from the
// data are checked before anything is allocated: a count that is larger than the elements present
// (or than MaxJsonCount) reads nothing more and the reader returns false; a count of zero or below
// ends the list. Compressed bytes are uncompressed only up to MaxUncompressedBytes.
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
#include "core/values/retarget/RetargetMap.h"
#include "scenegraph/attributes/UndoRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <string>
#include <vector>

namespace TAVO::SG {

// Most entries a counted list read from JSON may announce.
inline constexpr std::int64_t MaxJsonCount = std::int64_t{1} << 24;
// Most bytes one compressed block read from JSON may uncompress to.
inline constexpr std::int64_t MaxUncompressedBytes = std::int64_t{256} << 20;

// qUncompress's input (a 4-byte big-endian length, then a zlib stream) uncompressed without trusting
// the length: output beyond `limit` bytes, or a stream that is corrupt or cut short, gives an empty array.
QByteArray BoundedUncompress(const QByteArray& packed, std::int64_t limit = MaxUncompressedBytes);

// Scalars. An unsigned int or an enumeration goes through IntToJson and JsonToInt by its 32 bits.
QJsonValue IntToJson(std::int32_t value);
QJsonValue FloatToJson(float value);
QJsonValue DoubleToJson(double value);
QJsonValue BoolToJson(bool value);
QJsonValue StringToJson(const std::string& value);
bool JsonToInt(const QJsonValue& json, std::int32_t& value);   // whole number in range, else 0
bool JsonToFloat(const QJsonValue& json, float& value);        // the number narrowed, else 0
bool JsonToDouble(const QJsonValue& json, double& value);      // the number, else 0
bool JsonToBool(const QJsonValue& json, bool& value);          // only true reads true
bool JsonToString(const QJsonValue& json, std::string& value); // a string's UTF-8, else empty
std::string JsonToString(const QJsonValue& json);

QJsonValue StringVectorToJson(const std::vector<std::string>& value);
bool JsonToStringVector(const QJsonValue& json, std::vector<std::string>& value);

// Math types: [x, y, z], [x, y, z, w], rows of numbers.
QJsonValue Vec3ToJson(const Math::Vec3& value);
QJsonValue QuaternionToJson(const Math::Quaternion& value);
QJsonValue Mat3x3ToJson(const Math::Mat3x3& value);
QJsonValue Mat4x4ToJson(const Math::Mat4x4& value);
bool JsonToVec3(const QJsonValue& json, Math::Vec3& value);
bool JsonToQuaternion(const QJsonValue& json, Math::Quaternion& value);
// Exactly 3 (4) rows of exactly 3 (4) numbers. Another outer length: false, nothing written. A row of
// another shape: false, the rows before it written.
bool JsonToMat3x3(const QJsonValue& json, Math::Mat3x3& value);
bool JsonToMat4x4(const QJsonValue& json, Math::Mat4x4& value);
// [[rows, cols], row 0, ...]. The size must be whole, not negative, within MaxJsonCount elements and
// not larger than the rows present and the first row's length; a short later row returns false
// after the rows before it are filled.
QJsonValue MatMxNToJson(const Math::MatMxN& value);
bool JsonToMatMxN(const QJsonValue& json, Math::MatMxN& value);

QJsonValue ColorToJson(const Color& value);
bool JsonToColor(const QJsonValue& json, Color& value);
QJsonValue ColorVectorToJson(const std::vector<Color>& value);
bool JsonToColorVector(const QJsonValue& json, std::vector<Color>& value);

QJsonValue JsonObjectToJson(const QJsonObject& value);
bool JsonToJsonObject(const QJsonValue& json, QJsonObject& value);

// Curve keys: one key is [value, tanIn, tanOut, knot, knotTanIn, knotTanOut, selected, tanInSelected,
// tanOutSelected, index]; a point is [knot, value]. The lists are counted.
QJsonValue ControlPointDoubleToJson(const Math::ControlPoint<double>& value);
QJsonValue ControlPointVec3ToJson(const Math::ControlPoint<Math::Vec3>& value);
QJsonValue ControlPointQuaternionToJson(const Math::ControlPoint<Math::Quaternion>& value);
bool JsonToControlPointDouble(const QJsonValue& json, Math::ControlPoint<double>& value);
bool JsonToControlPointVec3(const QJsonValue& json, Math::ControlPoint<Math::Vec3>& value);
bool JsonToControlPointQuaternion(const QJsonValue& json, Math::ControlPoint<Math::Quaternion>& value);
QJsonValue CPsDoubleToJson(const Math::CPs<double>& value);
QJsonValue CPsVec3ToJson(const Math::CPs<Math::Vec3>& value);
QJsonValue CPsQuaternionToJson(const Math::CPs<Math::Quaternion>& value);
bool JsonToCPsDouble(const QJsonValue& json, Math::CPs<double>& value);
bool JsonToCPsVec3(const QJsonValue& json, Math::CPs<Math::Vec3>& value);
bool JsonToCPsQuaternion(const QJsonValue& json, Math::CPs<Math::Quaternion>& value);
QJsonValue PtsVec3VectorToJson(const std::vector<Math::pts<Math::Vec3>>& value);
QJsonValue PtsQuaternionVectorToJson(const std::vector<Math::pts<Math::Quaternion>>& value);
bool JsonToPtsVec3Vector(const QJsonValue& json, std::vector<Math::pts<Math::Vec3>>& value);
bool JsonToPtsQuaternionVector(const QJsonValue& json, std::vector<Math::pts<Math::Quaternion>>& value);

// Mesh and material records.
QJsonValue PixmapByteArrayToJson(const SceneObj::QPixmapByteArray& value);
bool JsonToPixmapByteArray(const QJsonValue& json, SceneObj::QPixmapByteArray& value);
QJsonValue TextureInfoToJson(const SceneObj::TextureInfo& value);
bool JsonToTextureInfo(const QJsonValue& json, SceneObj::TextureInfo& value);
QJsonValue PrimitiveRecordToJson(const SceneObj::PrimitiveRecord& value);
bool JsonToPrimitiveRecord(const QJsonValue& json, SceneObj::PrimitiveRecord& value);
QJsonValue PrimitiveInfoToJson(const SceneObj::PrimitiveInfo& value);
bool JsonToPrimitiveInfo(const QJsonValue& json, SceneObj::PrimitiveInfo& value);
// 20 of the record's 26 words; the tangent and bitangent (words 7 to 12) read back as 0.
QJsonValue VertexRecordToJson(const SceneObj::VertexRecord& value);
bool JsonToVertexRecord(const QJsonValue& json, SceneObj::VertexRecord& value);
QJsonValue VertexInfoToJson(const SceneObj::VertexInfo& value);
bool JsonToVertexInfo(const QJsonValue& json, SceneObj::VertexInfo& value);
QJsonValue WeightInfoToJson(const SceneObj::WeightInfo& value);
bool JsonToWeightInfo(const QJsonValue& json, SceneObj::WeightInfo& value);
// [n, name1, matrix1, ..., namen, matrixn, p, key1, pose1, ..., keyp, posep]: the entries, then the
// bind-pose map (each pose [matrix, matrix, vec3 × 6]). Data that ends after the entries leaves the
// map as it was.
QJsonValue BindMatricesToJson(const SceneObj::bindMatrices& value);
bool JsonToBindMatrices(const QJsonValue& json, SceneObj::bindMatrices& value);

// Postures and retargeting.
QJsonValue PosturesToJson(const Skeleton::Postures& value);
bool JsonToPostures(const QJsonValue& json, Skeleton::Postures& value);
QJsonValue SkelRefPosEntryToJson(const IKSolver::posture& value);
bool JsonToSkelRefPosEntry(const QJsonValue& json, IKSolver::posture& value);
QJsonValue SkelRefPosToJson(const IKSolver::SkelRefPos& value);
bool JsonToSkelRefPos(const QJsonValue& json, IKSolver::SkelRefPos& value);
// A record that ends after its translations gets scale (1, 1, 1) under each translation key.
QJsonValue RefPosturesToJson(const IKSolver::RefPostures& value);
bool JsonToRefPostures(const QJsonValue& json, IKSolver::RefPostures& value);
QJsonValue RetargetMapToJson(const Retarget::RetargetMap& value);
bool JsonToRetargetMap(const QJsonValue& json, Retarget::RetargetMap& value);

// Undo records: always [], and nothing is read back.
QJsonValue UndoRedoOpToJson(const UndoRedoOp& value);
QJsonValue UndoRedoOpToJson(const std::vector<UndoRedoOp>& value);
bool JsonToUndoRedoOp(const QJsonValue& json, UndoRedoOp& value);
bool JsonToUndoRedoOp(const QJsonValue& json, std::vector<UndoRedoOp>& value);
// [n, key1, object1, ...]: each entry's bytes uncompressed and decoded from CBOR (bytes that do not
// decode give {}); reading packs each object back.
QJsonValue LastNodeRedoStateToJson(const LastNodeRedoState& value);
bool JsonToLastNodeRedoState(const QJsonValue& json, LastNodeRedoState& value);

} // namespace TAVO::SG
