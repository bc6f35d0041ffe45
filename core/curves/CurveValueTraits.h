#pragma once
// The arithmetic that curve code needs from a value type, one small trait per type, so that
// evaluation, sampling and the spherical blends are written once for double, Vec3 and Quaternion.
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <type_traits>

namespace TAVO::Math {

template <class T>
struct CurveValue;

template <>
struct CurveValue<double> {
    static double Empty() { return 0.0; } // value of a curve without keys
    static double Add(double a, double b) { return a + b; }
    static double Subtract(double a, double b) { return a - b; }
    static double Scale(double a, double s) { return a * s; }
    static double Divide(double a, double s) { return a / s; }
    static bool Equals(double a, double b) { return a == b; }
};

template <>
struct CurveValue<Vec3> {
    static Vec3 Empty() { return Vec3(); }
    static Vec3 Add(const Vec3& a, const Vec3& b) { return a.Add(b); }
    static Vec3 Subtract(const Vec3& a, const Vec3& b) { return a.Subtract(b); }
    static Vec3 Scale(const Vec3& a, double s) { return a.Scale(s); }
    static Vec3 Divide(const Vec3& a, double s) { return a.Divide(s); } // unchanged for s == 0
    static bool Equals(const Vec3& a, const Vec3& b) { return a.Equals(b); }
};

template <>
struct CurveValue<Quaternion> {
    static Quaternion Empty() { return Quaternion(); } // the identity
    static Quaternion Add(const Quaternion& a, const Quaternion& b) { return a.Add(b); }
    static Quaternion Subtract(const Quaternion& a, const Quaternion& b) { return a.Subtract(b); }
    static Quaternion Scale(const Quaternion& a, double s) { return a.Scale(s); }
    static Quaternion Divide(const Quaternion& a, double s) { return a.Divide(s); }
    static bool Equals(const Quaternion& a, const Quaternion& b) { return a.Equals(b); }
};

// The dot used by the spherical blends: a·b for double, Vec3::Dot, and Quaternion::Dot, which
// sums in double precision and rounds to single precision, widened back to double.
template <class T>
double InterpDot(const T& a, const T& b);
template <>
inline double InterpDot<double>(const double& a, const double& b) { return a * b; }
template <>
inline double InterpDot<Vec3>(const Vec3& a, const Vec3& b) { return a.Dot(b); }
template <>
inline double InterpDot<Quaternion>(const Quaternion& a, const Quaternion& b)
{
    return static_cast<double>(a.Dot(b));
}

// The value with all components negated.
template <class T>
T InterpNegate(const T& a)
{
    if constexpr (std::is_same_v<T, double>) {
        return -a;
    } else {
        T r = a;
        r.Negate();
        return r;
    }
}

} // namespace TAVO::Math
