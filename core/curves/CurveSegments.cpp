/*
 * Evaluates one span between two keys, either as a spherical blend or as a cubic Bezier. Squad
 * nests three blends, and the quaternion BezierSegment falls back on Slerp when both handles rest
 * on their keys. The double and Vec3 overloads use a straight line in that case and the Bernstein
 * sum otherwise. The template bodies live here, so the instantiations at the end decide which
 * types can link.
 */
#include "core/curves/CurveSegments.h"

#include "core/math/Mat3x3.h"

#include <cmath>
#include <type_traits>

namespace TAVO::Math::CurveSegments {

namespace {

// 0.9999 as the single-precision constant the no-invert blend compares against.
constexpr double NoInvertLimit = static_cast<double>(0.9999f);
// A dot this high means an angle under about 0.26 degrees, where dividing by its sine loses
// precision.
constexpr double SlerpLinearLimit = 0.99999;

template <class T>
T Lerp(const T& a, const T& b, double s)
{
    using V = CurveValue<T>;
    return V::Add(V::Scale(a, 1.0 - s), V::Scale(b, s));
}

} // namespace

template <class T>
T Slerp(const T& q0, const T& q1In, double s)
{
    if constexpr (std::is_same_v<T, double>) {
        return Lerp(q0, q1In, s);
    } else {
        using V = CurveValue<T>;
        T q1 = q1In;
        double d = InterpDot<T>(q0, q1);
        // q and −q are the same rotation, so flipping one takes the shorter arc. At s = 1 the
        // result is then −q1.
        if (d < 0.0) {
            q1 = InterpNegate<T>(q1);
            d = -d;
        }
        // The negated test also sends NaN and dots above 1 to the linear blend, keeping acos
        // within its domain.
        if (!(d < SlerpLinearLimit))
            return Lerp(q0, q1, s);
        const double theta = std::acos(d);
        // For a dot of 0 and s = 0.5 both factors are sin 45° / sin 90°, about 0.707.
        return V::Divide(V::Add(V::Scale(q0, std::sin((1.0 - s) * theta)), V::Scale(q1, std::sin(s * theta))),
                         std::sin(theta));
    }
}

template <class T>
T SlerpNoInvert(const T& q0, const T& q1, double s)
{
    using V = CurveValue<T>;
    const double d = InterpDot<T>(q0, q1);
    // Near both 1 and −1 the sine approaches zero, so q0 is returned whatever s is. Other negative
    // dots take the long way round: −0.5 gives a 120° arc.
    if (std::fabs(d) > NoInvertLimit)
        return q0;
    const double theta = std::acos(d);
    const double inv = 1.0 / std::sin(theta);
    return V::Add(V::Scale(q0, std::sin((1.0 - s) * theta) * inv), V::Scale(q1, std::sin(s * theta) * inv));
}

template <class T>
T Squad(const T& q0, const T& q1, const T& a, const T& b, double s, bool noInvert)
{
    // Zero at both ends and 0.5 at the middle, so a and b pull on the inside of the span but not
    // on its ends; s = 0.25 gives 0.375.
    const double h = 2.0 * s * (1.0 - s);
    // SlerpNoInvert is not instantiated for double, so this branch must be dropped at compile
    // time.
    if constexpr (!std::is_same_v<T, double>) {
        if (noInvert)
            return SlerpNoInvert(SlerpNoInvert(q0, q1, s), SlerpNoInvert(a, b, s), h);
    }
    return Slerp(Slerp(q0, q1, s), Slerp(a, b, s), h);
}

double BezierSegment(const ControlPoint<double>& A, const ControlPoint<double>& B, double s)
{
    if (A.value == A.tanOut && B.value == B.tanIn)
        return A.value + (B.value - A.value) * s;
    const Bernstein w(s);
    return w.w0 * A.value + w.w1 * A.tanOut + w.w2 * B.tanIn + w.w3 * B.value;
}

Vec3 BezierSegment(const ControlPoint<Vec3>& A, const ControlPoint<Vec3>& B, double s)
{
    if (A.value.Equals(A.tanOut) && B.value.Equals(B.tanIn))
        return A.value.Add(B.value.Subtract(A.value).Scale(s));
    const Bernstein w(s);
    return A.value.Scale(w.w0).Add(A.tanOut.Scale(w.w1)).Add(B.tanIn.Scale(w.w2)).Add(B.value.Scale(w.w3));
}

Quaternion BezierSegment(const ControlPoint<Quaternion>& A, const ControlPoint<Quaternion>& B, double s)
{
    Quaternion result;
    if (A.value.Equals(A.tanOut) && B.value.Equals(B.tanIn)) {
        result = Slerp(A.value, B.value, s);
    } else {
        // A scaled unit quaternion w·q turns into I + w²(R − I): each factor blends the identity
        // toward its rotation, and the product chains the four blends.
        const Bernstein w(s);
        const Mat3x3 m1 = A.value.Scale(w.w0).ToMat3x3();
        const Mat3x3 m2 = A.tanOut.Scale(w.w1).ToMat3x3();
        const Mat3x3 m3 = B.tanIn.Scale(w.w2).ToMat3x3();
        const Mat3x3 m4 = B.value.Scale(w.w3).ToMat3x3();
        // Rotations do not commute, so the factors must stay in key, handle, handle, key order;
        // the grouping does not matter. At s = 0 only the first factor differs from the identity,
        // giving A's rotation.
        result = m1.Multiply(m2).Multiply(m3.Multiply(m4)).ToQuaternion();
    }
    // Both branches end here, since Slerp can return a negative w or, from its linear blend, a
    // length below 1.
    if (result.w < 0.0)
        result.Negate();
    result.Normalize();
    return result;
}

// A new value type needs its own lines here, or callers elsewhere fail to link.
template double Slerp<double>(const double&, const double&, double);
template Vec3 Slerp<Vec3>(const Vec3&, const Vec3&, double);
template Quaternion Slerp<Quaternion>(const Quaternion&, const Quaternion&, double);
template Vec3 SlerpNoInvert<Vec3>(const Vec3&, const Vec3&, double);
template Quaternion SlerpNoInvert<Quaternion>(const Quaternion&, const Quaternion&, double);
template double Squad<double>(const double&, const double&, const double&, const double&, double, bool);
template Vec3 Squad<Vec3>(const Vec3&, const Vec3&, const Vec3&, const Vec3&, double, bool);
template Quaternion Squad<Quaternion>(const Quaternion&, const Quaternion&, const Quaternion&,
                                      const Quaternion&, double, bool);

} // namespace TAVO::Math::CurveSegments
