#pragma once
// The per-type rules of attribute values, one specialization of ValueTraits per listed value type.
// A trait answers Equal (used by SetValue: a value that compares equal is not stored). The JSON and
// archive encodings join each trait as further static members, so every rule of a type stays in one place.
//
// Equality is deep everywhere: floating-point fields compare by IEEE (NaN unequal to everything),
// containers element by element in order.
#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/attributes/ValueEquality.h"

#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/scene/LightType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Postures.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/renderer/ShadingType.h"

#include <QJsonObject>

#include <string>
#include <vector>

namespace TAVO::SG {

template <class T>
struct ValueTraits; // deliberately undefined: a type gets its rules by a specialization below

// The equality of the type's own operator== (exact; IEEE for floating point).
template <class T>
struct CompareWithOperator {
    static bool Equal(const T& lhs, const T& rhs) { return lhs == rhs; }
};

// The type's tolerance equality (Equals; a NaN component is never equal).
template <class T>
struct CompareWithEquals {
    static bool Equal(const T& lhs, const T& rhs) { return lhs.Equals(rhs); }
};

// Equality through a named function of the system.
template <class T, bool (*EqualFn)(const T&, const T&)>
struct CompareWith {
    static bool Equal(const T& lhs, const T& rhs) { return EqualFn(lhs, rhs); }
};

template <> struct ValueTraits<bool> : CompareWithOperator<bool> {};
template <> struct ValueTraits<int> : CompareWithOperator<int> {};
template <> struct ValueTraits<unsigned int> : CompareWithOperator<unsigned int> {};
template <> struct ValueTraits<float> : CompareWithOperator<float> {};
template <> struct ValueTraits<double> : CompareWithOperator<double> {};
template <> struct ValueTraits<std::string> : CompareWithOperator<std::string> {};
template <> struct ValueTraits<std::vector<std::string>> : CompareWith<std::vector<std::string>, StringVectorEqual> {};
template <> struct ValueTraits<Math::Vec3> : CompareWithEquals<Math::Vec3> {};
template <> struct ValueTraits<Math::Quaternion> : CompareWithEquals<Math::Quaternion> {};
template <> struct ValueTraits<Math::Mat3x3> : CompareWithEquals<Math::Mat3x3> {};
template <> struct ValueTraits<Math::Mat4x4> : CompareWithEquals<Math::Mat4x4> {};
template <> struct ValueTraits<QJsonObject> : CompareWithOperator<QJsonObject> {};
template <> struct ValueTraits<UndoRedoOp> : CompareWith<UndoRedoOp, UndoRedoOpEqual> {};
template <> struct ValueTraits<std::vector<UndoRedoOp>> : CompareWith<std::vector<UndoRedoOp>, UndoRedoOpVectorEqual> {};
// Same keys, and for each key byte arrays of the same bytes.
template <> struct ValueTraits<LastNodeRedoState> : CompareWithOperator<LastNodeRedoState> {};
template <> struct ValueTraits<Skeleton::AnatomicalType> : CompareWithOperator<Skeleton::AnatomicalType> {};
template <> struct ValueTraits<SceneObj::LightType> : CompareWithOperator<SceneObj::LightType> {};
template <> struct ValueTraits<Renderer::ShadingType> : CompareWithOperator<Renderer::ShadingType> {};
template <> struct ValueTraits<IKSolver::EffectorType> : CompareWithOperator<IKSolver::EffectorType> {};
template <> struct ValueTraits<Color> : CompareWithOperator<Color> {};
template <> struct ValueTraits<SceneObj::TextureInfo> : CompareWithOperator<SceneObj::TextureInfo> {};
// The record lists compare record by record with the records' own equality (floats exact, NaN unequal).
template <> struct ValueTraits<SceneObj::PrimitiveInfo> : CompareWithOperator<SceneObj::PrimitiveInfo> {};
template <> struct ValueTraits<SceneObj::VertexInfo> : CompareWithOperator<SceneObj::VertexInfo> {};
template <> struct ValueTraits<SceneObj::WeightInfo> : CompareWithOperator<SceneObj::WeightInfo> {};
template <> struct ValueTraits<SceneObj::bindMatrices> : CompareWithOperator<SceneObj::bindMatrices> {};
template <> struct ValueTraits<Skeleton::Postures> : CompareWithOperator<Skeleton::Postures> {};

} // namespace TAVO::SG
