/*
 * Binds each attribute value type, at compile time, to a record name and a pair of JSON functions.
 * A specialization inherits static Write and Read from one of the small base codecs and adds only
 * its Name. Records are written with Name and Write; on loading, Name is the key that finds the
 * type's decoder, so the names must differ from each other and stay as existing files spell them.
 * The codecs hold no data.
 */
#pragma once
// JsonCodec<T>: for each attribute value type, the "ValueType" text of its attribute records and its
// JSON writer and reader (ValueJson.h). The attribute JSON operations reach a type's rules only
// through this trait.
#include "scenegraph/json/ValueJson.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/curves/InterpolationType.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/objectmodel/scene/LightType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/renderer/ShadingType.h"

#include <bit>
#include <cstdint>

namespace TAVO::SG {

// Left undefined on purpose of the language rule: a value type in the attribute list without a
// specialization fails to compile instead of getting a default form.
template <class T>
struct JsonCodec; // one specialization per value type

// A type with its own writer and reader function.
template <class T, QJsonValue (*WriteFn)(const T&), bool (*ReadFn)(const QJsonValue&, T&)>
struct FunctionCodec {
    static QJsonValue Write(const T& value) { return WriteFn(value); }
    // The scene-file loader's DecodeValue calls this only when T has no JsonDetail::ReadJson.
    // Where both readers exist they must accept the same form, or a loaded value would differ from
    // a pasted one.
    static bool Read(const QJsonValue& json, T& value) { return ReadFn(json, value); }
};

// int, unsigned int and the enumerations: their 32 bits as a signed integer.
template <class T>
struct Int32Codec {
    // std::bit_cast needs equal sizes, so an enumeration with a smaller or larger underlying type
    // stops here. The loader also recognizes this base and converts the integer itself, so a type
    // derived from it must keep the plain 32-bit form.
    static_assert(sizeof(T) == sizeof(std::int32_t));
    // The bits are kept, not the number: an unsigned 4294967295 is written as -1, and Read turns
    // -1 back into 4294967295.
    static QJsonValue Write(const T& value) { return IntToJson(std::bit_cast<std::int32_t>(value)); }
    static bool Read(const QJsonValue& json, T& value)
    {
        std::int32_t bits = 0;
        const bool ok = JsonToInt(json, bits);
        // Assigned even when JsonToInt fails, so a failed read replaces the earlier value instead
        // of keeping it.
        value = std::bit_cast<T>(bits);
        return ok;
    }
};

// FunctionCodec needs a writer of the exact type QJsonValue(const T&). A function taking its
// argument by value does not match that pointer type, so these wrappers call it instead.
template <class T>
struct ScalarCodec; // float, double, bool: writers take the value itself
template <> struct ScalarCodec<float> {
    static QJsonValue Write(const float& v) { return FloatToJson(v); }
    static bool Read(const QJsonValue& j, float& v) { return JsonToFloat(j, v); }
};
template <> struct ScalarCodec<double> {
    static QJsonValue Write(const double& v) { return DoubleToJson(v); }
    static bool Read(const QJsonValue& j, double& v) { return JsonToDouble(j, v); }
};
template <> struct ScalarCodec<bool> {
    static QJsonValue Write(const bool& v) { return BoolToJson(v); }
    static bool Read(const QJsonValue& j, bool& v) { return JsonToBool(j, v); }
};

// Undo records: one writer and one reader for both forms.
template <class T>
struct UndoCodec {
    // Called by name rather than passed as a template argument, so the call is resolved for T, be
    // it one operation or a vector of them.
    static QJsonValue Write(const T& value) { return UndoRedoOpToJson(value); }
    static bool Read(const QJsonValue& json, T& value) { return JsonToUndoRedoOp(json, value); }
};

// The text is a literal with static storage, which lets the loader's decoder table keep string
// views of it as keys for the whole run.
#define POSEWRIGHT_JSON_NAME(text) static constexpr const char* Name = text;

template <> struct JsonCodec<int> : Int32Codec<int> { POSEWRIGHT_JSON_NAME("int") };
// The JSON number has the same form as for int, and only the name tells them apart: -1 under "int"
// is -1, under "uint" it is 4294967295.
template <> struct JsonCodec<unsigned int> : Int32Codec<unsigned int> { POSEWRIGHT_JSON_NAME("uint") };
template <> struct JsonCodec<float> : ScalarCodec<float> { POSEWRIGHT_JSON_NAME("float") };
template <> struct JsonCodec<double> : ScalarCodec<double> { POSEWRIGHT_JSON_NAME("double") };
template <> struct JsonCodec<bool> : ScalarCodec<bool> { POSEWRIGHT_JSON_NAME("bool") };
template <> struct JsonCodec<std::string> : FunctionCodec<std::string, StringToJson, JsonToString> {
    POSEWRIGHT_JSON_NAME("std::string")
};
template <> struct JsonCodec<std::vector<std::string>>
    : FunctionCodec<std::vector<std::string>, StringVectorToJson, JsonToStringVector> {
    POSEWRIGHT_JSON_NAME("std::vector<std::string>")
};
template <> struct JsonCodec<QJsonObject> : FunctionCodec<QJsonObject, JsonObjectToJson, JsonToJsonObject> {
    POSEWRIGHT_JSON_NAME("QJsonObject")
};
template <> struct JsonCodec<Color> : FunctionCodec<Color, ColorToJson, JsonToColor> { POSEWRIGHT_JSON_NAME("Color") };
// A list type needs a name and functions of its own. The name is looked up as one whole text, and
// nothing is derived from the element's entry.
template <> struct JsonCodec<std::vector<Color>> : FunctionCodec<std::vector<Color>, ColorVectorToJson, JsonToColorVector> {
    POSEWRIGHT_JSON_NAME("std::vector<Color>")
};
template <> struct JsonCodec<Math::Vec3> : FunctionCodec<Math::Vec3, Vec3ToJson, JsonToVec3> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::Vec3")
};
template <> struct JsonCodec<Math::Quaternion> : FunctionCodec<Math::Quaternion, QuaternionToJson, JsonToQuaternion> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::Quaternion")
};
template <> struct JsonCodec<Math::Mat3x3> : FunctionCodec<Math::Mat3x3, Mat3x3ToJson, JsonToMat3x3> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::Mat3x3")
};
template <> struct JsonCodec<Math::Mat4x4> : FunctionCodec<Math::Mat4x4, Mat4x4ToJson, JsonToMat4x4> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::Mat4x4")
};
template <> struct JsonCodec<Math::CPs<double>> : FunctionCodec<Math::CPs<double>, CPsDoubleToJson, JsonToCPsDouble> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::CPs<double>")
};
// The inner type is spelled without "TAVO::", unlike the name of Vec3 itself. The lookup compares
// texts and knows no namespaces, so the spelling must stay as it is.
template <> struct JsonCodec<Math::CPs<Math::Vec3>> : FunctionCodec<Math::CPs<Math::Vec3>, CPsVec3ToJson, JsonToCPsVec3> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::CPs<Math::Vec3>")
};
template <> struct JsonCodec<Math::CPs<Math::Quaternion>>
    : FunctionCodec<Math::CPs<Math::Quaternion>, CPsQuaternionToJson, JsonToCPsQuaternion> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::CPs<Math::Quaternion>")
};
template <> struct JsonCodec<std::vector<Math::pts<Math::Vec3>>>
    : FunctionCodec<std::vector<Math::pts<Math::Vec3>>, PtsVec3VectorToJson, JsonToPtsVec3Vector> {
    POSEWRIGHT_JSON_NAME("std::vector<Math::pts<Math::Vec3>>")
};
template <> struct JsonCodec<std::vector<Math::pts<Math::Quaternion>>>
    : FunctionCodec<std::vector<Math::pts<Math::Quaternion>>, PtsQuaternionVectorToJson, JsonToPtsQuaternionVector> {
    POSEWRIGHT_JSON_NAME("std::vector<Math::pts<Math::Quaternion>>")
};
template <> struct JsonCodec<SceneObj::QPixmapByteArray>
    : FunctionCodec<SceneObj::QPixmapByteArray, PixmapByteArrayToJson, JsonToPixmapByteArray> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::QPixmapByteArray")
};
template <> struct JsonCodec<SceneObj::TextureInfo>
    : FunctionCodec<SceneObj::TextureInfo, TextureInfoToJson, JsonToTextureInfo> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::TextureInfo")
};
template <> struct JsonCodec<SceneObj::PrimitiveInfo>
    : FunctionCodec<SceneObj::PrimitiveInfo, PrimitiveInfoToJson, JsonToPrimitiveInfo> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::PrimitiveInfo")
};
template <> struct JsonCodec<SceneObj::VertexInfo> : FunctionCodec<SceneObj::VertexInfo, VertexInfoToJson, JsonToVertexInfo> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::VertexInfo")
};
template <> struct JsonCodec<SceneObj::WeightInfo> : FunctionCodec<SceneObj::WeightInfo, WeightInfoToJson, JsonToWeightInfo> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::WeightInfo")
};
template <> struct JsonCodec<SceneObj::bindMatrices>
    : FunctionCodec<SceneObj::bindMatrices, BindMatricesToJson, JsonToBindMatrices> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::bindMatrices")
};
template <> struct JsonCodec<Skeleton::Postures> : FunctionCodec<Skeleton::Postures, PosturesToJson, JsonToPostures> {
    POSEWRIGHT_JSON_NAME("TAVO::Skeleton::Postures")
};
template <> struct JsonCodec<IKSolver::SkelRefPos> : FunctionCodec<IKSolver::SkelRefPos, SkelRefPosToJson, JsonToSkelRefPos> {
    POSEWRIGHT_JSON_NAME("TAVO::IKSolver::SkelRefPos")
};
template <> struct JsonCodec<IKSolver::RefPostures>
    : FunctionCodec<IKSolver::RefPostures, RefPosturesToJson, JsonToRefPostures> {
    POSEWRIGHT_JSON_NAME("TAVO::IKSolver::RefPostures")
};
// This name has no "TAVO::" in front, and adding it would leave records already written without a
// match in the decoder table.
template <> struct JsonCodec<Retarget::RetargetMap>
    : FunctionCodec<Retarget::RetargetMap, RetargetMapToJson, JsonToRetargetMap> {
    POSEWRIGHT_JSON_NAME("Retarget::RetargetMap")
};
template <> struct JsonCodec<UndoRedoOp> : UndoCodec<UndoRedoOp> { POSEWRIGHT_JSON_NAME("SG::UndoRedoOp") };
template <> struct JsonCodec<std::vector<UndoRedoOp>> : UndoCodec<std::vector<UndoRedoOp>> {
    POSEWRIGHT_JSON_NAME("std::vector<SG::UndoRedoOp>")
};
template <> struct JsonCodec<LastNodeRedoState>
    : FunctionCodec<LastNodeRedoState, LastNodeRedoStateToJson, JsonToLastNodeRedoState> {
    POSEWRIGHT_JSON_NAME("TAVO::SG::LastNodeRedoState")
};
// For the enumerations from here on, the stored number is the enumerator's value. Renumbering or
// reordering enumerators changes what existing records mean.
template <> struct JsonCodec<Skeleton::AnatomicalType> : Int32Codec<Skeleton::AnatomicalType> {
    POSEWRIGHT_JSON_NAME("TAVO::Skeleton::AnatomicalType")
};
// The text differs from the C++ type name. Records carry the text, so it must not be changed to
// match the type.
template <> struct JsonCodec<Animation::AnimationLayerType> : Int32Codec<Animation::AnimationLayerType> {
    POSEWRIGHT_JSON_NAME("TAVO::Animation::AnimationLayer")
};
template <> struct JsonCodec<IKSolver::EffectorType> : Int32Codec<IKSolver::EffectorType> {
    POSEWRIGHT_JSON_NAME("TAVO::IKSolver::EffectorType")
};
template <> struct JsonCodec<IKSolver::IKSolverType> : Int32Codec<IKSolver::IKSolverType> {
    POSEWRIGHT_JSON_NAME("TAVO::IKSolver::IKSolverType")
};
template <> struct JsonCodec<SceneObj::LightType> : Int32Codec<SceneObj::LightType> {
    POSEWRIGHT_JSON_NAME("TAVO::SceneObj::LightType")
};
template <> struct JsonCodec<IKSolver::RefPosType> : Int32Codec<IKSolver::RefPosType> {
    POSEWRIGHT_JSON_NAME("TAVO::IKSolver::RefPosType")
};
template <> struct JsonCodec<Renderer::ShadingType> : Int32Codec<Renderer::ShadingType> {
    POSEWRIGHT_JSON_NAME("TAVO::Renderer::ShadingType")
};
template <> struct JsonCodec<Math::E2QInterpolationType> : Int32Codec<Math::E2QInterpolationType> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::E2QInterpolationType")
};
// Stored just like E2QInterpolationType, yet not interchangeable with it: each type has its own
// tag, and TakeFileRecord refuses a value decoded under another type's tag.
template <> struct JsonCodec<Math::InterpolationType> : Int32Codec<Math::InterpolationType> {
    POSEWRIGHT_JSON_NAME("TAVO::Math::InterpolationType")
};
template <> struct JsonCodec<IKSolver::TrajectoryType> : Int32Codec<IKSolver::TrajectoryType> {
    POSEWRIGHT_JSON_NAME("TAVO::IKSolver::TrajectoryType")
};

#undef POSEWRIGHT_JSON_NAME

} // namespace TAVO::SG
