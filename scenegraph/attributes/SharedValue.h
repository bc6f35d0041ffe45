#pragma once
// How an attribute stores its value. Small values are held in place. Bulk values (vertex, weight
// and primitive lists, curve keys and sampled points) are held as shared immutable snapshots: a
// store makes a new snapshot, a commit, a revert or a pull from a connected source shares the
// existing one, and a reader that only looks holds the snapshot instead of copying the list.
//
// A snapshot handed out is never changed again. The one exception is the curve-key editing in
// place (SGAttribute::GetControlPoints): the attribute then owns a private snapshot that it marks
// as lent, and hands out copies of it until its value is next replaced.
#include "core/values/SharedValue.h"
#include "scenegraph/attributes/ValueTypesFwd.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace TAVO::SG {

// Whether values of type T are held as shared snapshots.
template <class T>
inline constexpr bool IsBulkValue = false;
template <>
inline constexpr bool IsBulkValue<SceneObj::VertexInfo> = true;
template <>
inline constexpr bool IsBulkValue<SceneObj::WeightInfo> = true;
template <>
inline constexpr bool IsBulkValue<SceneObj::PrimitiveInfo> = true;
template <class K>
inline constexpr bool IsBulkValue<Math::CPs<K>> = true;
template <class K>
inline constexpr bool IsBulkValue<std::vector<Math::pts<K>>> = true;

template <class T>
using SharedValue = Values::SharedValue<T>;

// The member type an attribute stores its value in.
template <class T>
using ValueStore = std::conditional_t<IsBulkValue<T>, SharedValue<T>, T>;

} // namespace TAVO::SG
