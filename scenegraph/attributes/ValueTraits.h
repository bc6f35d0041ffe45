#pragma once
// The per-type rules of attribute values, one specialization of ValueTraits per listed value type.
// A trait answers Equal (used by SetValue: a value that compares equal is not stored) and Assign
// (every store, pull, commit and revert of a value). The JSON and archive encodings join each trait
// as further static members, so every rule of a type stays in one place.
//
// Equality is deep everywhere: floating-point fields compare by IEEE (NaN unequal to everything),
// containers element by element in order.
#include "scenegraph/attributes/UndoRecords.h"
#include "scenegraph/attributes/ValueEquality.h"

#include "core/animation/Euler2QuatNode.h"
#include "core/curves/CurveKeys.h"
#include "core/curves/InterpolationType.h"
#include "core/math/Mat3x3.h"
#include "core/objectmodel/animation/AnimationLayerType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/scene/LightType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Postures.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/RefPostures.h"
#include "core/values/ik/SkelRefPos.h"
#include "core/values/renderer/ShadingType.h"
#include "core/values/retarget/RetargetMap.h"
#include "core/math/Mat4x4.h"
#include "core/math/Tolerance.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <QJsonObject>

#include <algorithm>
#include <string>
#include <vector>

namespace TAVO::SG {

template <class T>
struct ValueTraits; // deliberately undefined: a type gets its rules by a specialization below

// Values are copied with the type's own assignment (deep for containers). InStoredForm says whether
// a value is what Assign would make of it, so that a stored snapshot may be shared instead of copied.
template <class T>
struct CopyByAssignment {
    static void Assign(T& target, const T& source) { target = source; }
    static bool InStoredForm(const T&) { return true; }
};

// The equality of the type's own operator== (exact; IEEE for floating point).
template <class T>
struct CompareWithOperator : CopyByAssignment<T> {
    static bool Equal(const T& lhs, const T& rhs) { return lhs == rhs; }
};

// The type's tolerance equality (Equals; a NaN component is never equal).
template <class T>
struct CompareWithEquals : CopyByAssignment<T> {
    static bool Equal(const T& lhs, const T& rhs) { return lhs.Equals(rhs); }
};

// Equality through a named function of the system.
template <class T, bool (*EqualFn)(const T&, const T&)>
struct CompareWith : CopyByAssignment<T> {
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
// The matrix's tolerance equality, its translation row compared first: world matrices mostly change
// by a move, and every write of one compares first. The answer is the whole comparison's.
struct Mat4x4Comparison : CopyByAssignment<Math::Mat4x4> {
    static bool Equal(const Math::Mat4x4& lhs, const Math::Mat4x4& rhs)
    {
        for (int i = 12; i < 15; ++i) {
            if (!Math::Within(lhs.m[i], rhs.m[i], Math::MatrixEqualityTolerance))
                return false;
        }
        return lhs.Equals(rhs);
    }
};
template <> struct ValueTraits<Math::Mat4x4> : Mat4x4Comparison {};
template <> struct ValueTraits<Animation::AnimationLayerType> : CompareWithOperator<Animation::AnimationLayerType> {};
template <> struct ValueTraits<IKSolver::EffectorType> : CompareWithOperator<IKSolver::EffectorType> {};
template <> struct ValueTraits<IKSolver::IKSolverType> : CompareWithOperator<IKSolver::IKSolverType> {};
template <> struct ValueTraits<IKSolver::RefPosType> : CompareWithOperator<IKSolver::RefPosType> {};
template <> struct ValueTraits<IKSolver::TrajectoryType> : CompareWithOperator<IKSolver::TrajectoryType> {};
template <> struct ValueTraits<Renderer::ShadingType> : CompareWithOperator<Renderer::ShadingType> {};
template <> struct ValueTraits<SceneObj::LightType> : CompareWithOperator<SceneObj::LightType> {};
template <> struct ValueTraits<Skeleton::AnatomicalType> : CompareWithOperator<Skeleton::AnatomicalType> {};
template <> struct ValueTraits<Math::InterpolationType> : CompareWithOperator<Math::InterpolationType> {};
template <> struct ValueTraits<Math::E2QInterpolationType> : CompareWithOperator<Math::E2QInterpolationType> {};
// Curve keys compare index by index (the auxiliary field of a key is not compared); every copy
// sorts the keys by knot, so stored curves are always in time order.
template <class K>
struct ValueTraits<Math::CPs<K>> {
    static bool Equal(const Math::CPs<K>& lhs, const Math::CPs<K>& rhs) { return Math::CPsEqual(lhs, rhs); }
    static void Assign(Math::CPs<K>& target, const Math::CPs<K>& source)
    {
        if (&target == &source)
            return;
        target.cps = source.cps;
        std::stable_sort(target.cps.begin(), target.cps.end(), Math::KnotLess<K>);
    }
    static bool InStoredForm(const Math::CPs<K>& value)
    {
        return std::is_sorted(value.cps.begin(), value.cps.end(), Math::KnotLess<K>);
    }
};
template <> struct ValueTraits<std::vector<Math::pts<Math::Vec3>>>
    : CompareWith<std::vector<Math::pts<Math::Vec3>>, Vec3PointsEqual> {};
template <> struct ValueTraits<std::vector<Math::pts<Math::Quaternion>>>
    : CompareWith<std::vector<Math::pts<Math::Quaternion>>, QuaternionPointsEqual> {};
template <> struct ValueTraits<Color> : CompareWithOperator<Color> {};
template <> struct ValueTraits<std::vector<Color>> : CompareWith<std::vector<Color>, ColorVectorEqual> {};
template <> struct ValueTraits<Skeleton::Postures> : CompareWith<Skeleton::Postures, PosturesEqual> {};
template <> struct ValueTraits<IKSolver::RefPostures> : CompareWithEquals<IKSolver::RefPostures> {};
template <> struct ValueTraits<IKSolver::SkelRefPos> : CompareWith<IKSolver::SkelRefPos, SkelRefPosEqual> {};
// Same entries in key order, each end compared by name and flag.
template <> struct ValueTraits<Retarget::RetargetMap> : CompareWithOperator<Retarget::RetargetMap> {};
template <> struct ValueTraits<SceneObj::VertexInfo> : CompareWith<SceneObj::VertexInfo, VertexInfoEqual> {};
template <> struct ValueTraits<SceneObj::WeightInfo> : CompareWithOperator<SceneObj::WeightInfo> {};
template <> struct ValueTraits<SceneObj::PrimitiveInfo> : CompareWith<SceneObj::PrimitiveInfo, PrimitiveInfoEqual> {};
template <> struct ValueTraits<SceneObj::bindMatrices> : CompareWith<SceneObj::bindMatrices, BindMatricesEqual> {};
template <> struct ValueTraits<SceneObj::TextureInfo> : CompareWith<SceneObj::TextureInfo, TextureInfoEqual> {};
template <> struct ValueTraits<SceneObj::QPixmapByteArray>
    : CompareWith<SceneObj::QPixmapByteArray, PixmapByteArrayEqual> {};
template <> struct ValueTraits<QJsonObject> : CompareWithOperator<QJsonObject> {};
template <> struct ValueTraits<UndoRedoOp> : CompareWith<UndoRedoOp, UndoRedoOpEqual> {};
template <> struct ValueTraits<std::vector<UndoRedoOp>> : CompareWith<std::vector<UndoRedoOp>, UndoRedoOpVectorEqual> {};
// Same keys, and for each key byte arrays of the same bytes.
template <> struct ValueTraits<LastNodeRedoState> : CompareWithOperator<LastNodeRedoState> {};

} // namespace TAVO::SG
