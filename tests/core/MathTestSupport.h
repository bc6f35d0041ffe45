#pragma once
// Comparison helpers shared by the math tests.
#include "core/math/MathTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace TAVO::Math::Testing {

inline ::testing::AssertionResult MatricesNear(const Mat3x3& a, const Mat3x3& b, double tol)
{
    for (int i = 0; i < 9; ++i) {
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatricesNear(const Mat4x4& a, const Mat4x4& b, double tol)
{
    for (int i = 0; i < 16; ++i) {
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult VectorsNear(const Vec3& a, const Vec3& b, double tol)
{
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(a.At(i) - b.At(i)) <= tol)) {
            std::ostringstream text;
            a.Print(text << "(") << ") vs (";
            b.Print(text) << ")";
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QuaternionsNear(const Quaternion& a, const Quaternion& b, double tol)
{
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a.At(i) - b.At(i)) <= tol)) {
            std::ostringstream text;
            a.Print(text << "(") << ") vs (";
            b.Print(text) << ")";
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

// Row-major 4×4 from sixteen elements.
inline Mat4x4 Mat4x4FromElements(std::initializer_list<double> elements)
{
    Mat4x4 r;
    int i = 0;
    for (double e : elements)
        r.m[i++] = e;
    return r;
}

inline Mat3x3 Mat3x3FromElements(std::initializer_list<double> elements)
{
    Mat3x3 r;
    int i = 0;
    for (double e : elements)
        r.m[i++] = e;
    return r;
}

} // namespace TAVO::Math::Testing
