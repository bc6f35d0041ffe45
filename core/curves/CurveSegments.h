#pragma once
// Interpolation within one span of a curve, between two keys A and B. Curves expose these as
// static members (InterpBezierAC<T>::Slerp, ::Squad, ::BezierSegment); scene-graph nodes and the
// exporters call them too. None of them fails; degenerate input gives a defined value.
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

namespace TAVO::Math::CurveSegments {

// Spherical blend of two values at fraction s. Vec3 and Quaternion: the second value is flipped
// when the dot is negative, and at a dot of 0.99999 or more the blend is the component-wise
// (1 − s)·a + s·b; not normalised. double: always (1 − s)·a + s·b, so a double curve ends
// exactly on its keys and never overshoots between them.
template <class T>
T Slerp(const T& q0, const T& q1, double s);

// Like Slerp without the sign flip; for |dot| > 0.9999 (single precision) it returns q0.
template <class T>
T SlerpNoInvert(const T& q0, const T& q1, double s);

// Slerp(Slerp(q0, q1, s), Slerp(a, b, s), 2s(1 − s)); with noInvert every blend is SlerpNoInvert
// (double curves have a single blend and ignore the flag).
template <class T>
T Squad(const T& q0, const T& q1, const T& a, const T& b, double s, bool noInvert);

// The Bezier value of the span at parameter s.
// double: the Bernstein sum, or the straight line when both handles equal their keys exactly.
// Vec3: the Bernstein sum, or the straight line when both handles equal their keys within 1e-6.
// Quaternion: the product of the rotation matrices of the four Bernstein-scaled quaternions, or
// the Slerp of the keys when both handles equal them within 1e-6; unit length with w >= 0.
double BezierSegment(const ControlPoint<double>& A, const ControlPoint<double>& B, double s);
Vec3 BezierSegment(const ControlPoint<Vec3>& A, const ControlPoint<Vec3>& B, double s);
Quaternion BezierSegment(const ControlPoint<Quaternion>& A, const ControlPoint<Quaternion>& B, double s);

// The four cubic Bernstein weights at s: (1 − s)³, 3s(1 − s)², 3s²(1 − s), s³.
struct Bernstein {
    double w0, w1, w2, w3;
    explicit Bernstein(double s)
    {
        const double u = 1.0 - s;
        w0 = u * u * u;
        w1 = 3.0 * s * u * u;
        w2 = 3.0 * s * s * u;
        w3 = s * s * s;
    }
};

} // namespace TAVO::Math::CurveSegments
