/*
 * Turns literal knots and values into keys, key lists and curve nodes, and compares results within
 * a tolerance. A test usually builds its keys first, adjusts handles or handle times on them, then
 * passes them through the list builder to the curve builder. The comparisons return an assertion
 * result, so a failing EXPECT_TRUE prints both operands rather than just "false".
 */
#pragma once
// Builders and comparisons shared by the curve tests.
#include "core/curves/InterpBezierAC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

namespace TAVO::Testing {

using namespace TAVO::Math;
using TAVO::Animation::InterpBezierAC;

// A key whose handles sit on its value and whose handle times sit on its knot.
template <class T>
ControlPoint<T> Key(double knot, const T& value)
{
    ControlPoint<T> k;
    k.knot = k.knotTanIn = k.knotTanOut = knot;
    k.value = k.tanIn = k.tanOut = value;
    return k;
}

// The keys stay in the order given, so a test can pass an unsorted list on purpose.
template <class T>
CPs<T> Keys(std::initializer_list<ControlPoint<T>> keys)
{
    CPs<T> list;
    list.cps.assign(keys.begin(), keys.end());
    return list;
}

template <class T>
std::shared_ptr<InterpBezierAC<T>> Curve(const CPs<T>& keys)
{
    auto curve = std::make_shared<InterpBezierAC<T>>("curve");
    curve->SetCPs(keys);
    return curve;
}

inline Quaternion AboutZ(double degrees)
{
    // Half the angle in radians, as a unit quaternion needs: 90 degrees gives h = pi/4 and z = w =
    // 0.7071. Beyond 180 degrees w turns negative.
    const double h = degrees * M_PI / 360.0;
    return Quaternion(0.0, 0.0, std::sin(h), std::cos(h));
}

inline Quaternion AboutX(double degrees)
{
    const double h = degrees * M_PI / 360.0;
    return Quaternion(std::sin(h), 0.0, 0.0, std::cos(h));
}

inline ::testing::AssertionResult Near(double a, double b, double tol)
{
    // The bound is inclusive, so a tolerance of 0.0 demands equality; a NaN fails at any
    // tolerance.
    if (std::fabs(a - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}

inline ::testing::AssertionResult Near(const Vec3& a, const Vec3& b, double tol)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// Compares signed components, so q and its negation differ here although they describe the same
// rotation. Tests that care about the sign rely on this.
inline ::testing::AssertionResult Near(const Quaternion& a, const Quaternion& b, double tol)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol
        && std::fabs(a.w - b.w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

} // namespace TAVO::Testing
