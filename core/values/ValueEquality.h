#pragma once
// Content equality of the value types that attributes hold. One rule per element type
// (ValueEq), and the containers compare element by element with it: the math types
// within their own tolerances, everything else with operator==.
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <array>
#include <map>
#include <vector>

namespace TAVO::Values {

template <class T>
struct ValueEq {
    static bool Equal(const T& a, const T& b) { return a == b; }
};

// Vec3 and Quaternion within 1e-6 per component, the matrices within 1e-5 per element.
template <class T>
struct ToleranceEq {
    static bool Equal(const T& a, const T& b) { return a.Equals(b); }
};
template <> struct ValueEq<Math::Vec3> : ToleranceEq<Math::Vec3> {};
template <> struct ValueEq<Math::Quaternion> : ToleranceEq<Math::Quaternion> {};
template <> struct ValueEq<Math::Mat3x3> : ToleranceEq<Math::Mat3x3> {};
template <> struct ValueEq<Math::Mat4x4> : ToleranceEq<Math::Mat4x4> {};
template <> struct ValueEq<Math::MatMxN> {
    static bool Equal(const Math::MatMxN& a, const Math::MatMxN& b) { return !a.NotEquals(b); }
};

template <class T>
bool Equal(const T& a, const T& b) { return ValueEq<T>::Equal(a, b); }

template <class T, class A>
struct ValueEq<std::vector<T, A>> {
    static bool Equal(const std::vector<T, A>& a, const std::vector<T, A>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!ValueEq<T>::Equal(a[i], b[i]))
                return false;
        return true;
    }
};

template <class T, size_t N>
struct ValueEq<std::array<T, N>> {
    static bool Equal(const std::array<T, N>& a, const std::array<T, N>& b)
    {
        for (size_t i = 0; i < N; ++i)
            if (!ValueEq<T>::Equal(a[i], b[i]))
                return false;
        return true;
    }
};

// Same number of entries and, in key order, equal keys and equal values.
template <class K, class V, class C, class A>
struct ValueEq<std::map<K, V, C, A>> {
    static bool Equal(const std::map<K, V, C, A>& a, const std::map<K, V, C, A>& b)
    {
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (!ValueEq<K>::Equal(i->first, j->first) || !ValueEq<V>::Equal(i->second, j->second))
                return false;
        return true;
    }
};

} // namespace TAVO::Values
