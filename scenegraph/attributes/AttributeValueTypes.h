#pragma once
// The one list of attribute value types. SGAttribute<T> is instantiated for exactly these types
// (SGAttribute.cpp), and the typed tests run over them. Adding a value type: one line here plus its
// ValueTraits specialization. This header pulls in every value type: keep it out of other headers.
#include "scenegraph/attributes/ValueTraits.h"

#include <type_traits>

// X(T) for every value type.
#define POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(X) \
    X(bool)                                 \
    X(int)                                  \
    X(unsigned int)                         \
    X(float)                                \
    X(double)                               \
    X(TAVO::Animation::AnimationLayerType)  \
    X(TAVO::IKSolver::EffectorType)         \
    X(TAVO::IKSolver::IKSolverType)         \
    X(TAVO::IKSolver::RefPosType)           \
    X(TAVO::IKSolver::TrajectoryType)       \
    X(TAVO::Renderer::ShadingType)          \
    X(TAVO::SceneObj::LightType)            \
    X(TAVO::Skeleton::AnatomicalType)       \
    X(TAVO::Math::E2QInterpolationType)     \
    X(TAVO::Math::InterpolationType)        \
    X(std::string)                          \
    X(std::vector<std::string>)             \
    X(TAVO::Math::Vec3)                     \
    X(TAVO::Math::Quaternion)               \
    X(TAVO::Math::Mat3x3)                   \
    X(TAVO::Math::Mat4x4)                   \
    X(TAVO::Color)                          \
    X(std::vector<TAVO::Color>)                              \
    X(TAVO::Math::CPs<double>)                               \
    X(TAVO::Math::CPs<TAVO::Math::Vec3>)                     \
    X(TAVO::Math::CPs<TAVO::Math::Quaternion>)               \
    X(std::vector<TAVO::Math::pts<TAVO::Math::Vec3>>)        \
    X(std::vector<TAVO::Math::pts<TAVO::Math::Quaternion>>)  \
    X(TAVO::Skeleton::Postures)             \
    X(TAVO::IKSolver::RefPostures)          \
    X(TAVO::IKSolver::SkelRefPos)           \
    X(TAVO::Retarget::RetargetMap)          \
    X(TAVO::SceneObj::VertexInfo)           \
    X(TAVO::SceneObj::WeightInfo)           \
    X(TAVO::SceneObj::PrimitiveInfo)        \
    X(TAVO::SceneObj::bindMatrices)         \
    X(TAVO::SceneObj::TextureInfo)          \
    X(TAVO::SceneObj::QPixmapByteArray)     \
    X(QJsonObject)                          \
    X(TAVO::SG::UndoRedoOp)                 \
    X(std::vector<TAVO::SG::UndoRedoOp>)    \
    X(TAVO::SG::LastNodeRedoState)

namespace TAVO::SG {

template <class... Ts>
struct TypeList {
    static constexpr std::size_t Size = sizeof...(Ts);
};

namespace detail {
template <class List>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<TypeList<First, Rest...>> {
    using type = TypeList<Rest...>;
};
} // namespace detail

#define POSEWRIGHT_ATTRIBUTE_TYPE_LIST_ENTRY(T) , T
// The list as a type, for typed tests and benchmarks.
using AttributeValueTypeList =
    detail::DropFirst<TypeList<void POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_ATTRIBUTE_TYPE_LIST_ENTRY)>>::type;
#undef POSEWRIGHT_ATTRIBUTE_TYPE_LIST_ENTRY

} // namespace TAVO::SG
