#pragma once
// Comparison helpers shared by the math tests.
#include "core/math/MathTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace TAVO::Testing {

// Every element of two Mat3x3 or two Mat4x4 within tol.
template <typename Matrix>
::testing::AssertionResult MatricesNear(const Matrix& a, const Matrix& b, double tol)
{
    for (int i = 0; i < Matrix::ElementCount; ++i) {
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    }
    return ::testing::AssertionSuccess();
}

// Every component (through At) of two Vec3 or two Quaternion within tol.
template <typename Value>
::testing::AssertionResult ComponentsNear(const Value& a, const Value& b, int count, double tol)
{
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(a.At(i) - b.At(i)) <= tol)) {
            std::ostringstream text;
            a.Print(text << "(") << ") vs (";
            b.Print(text) << ")";
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult VectorsNear(const Math::Vec3& a, const Math::Vec3& b, double tol)
{
    return ComponentsNear(a, b, 3, tol);
}

inline ::testing::AssertionResult QuaternionsNear(const Math::Quaternion& a, const Math::Quaternion& b, double tol)
{
    return ComponentsNear(a, b, 4, tol);
}

// A Mat3x3 or Mat4x4 from its row-major elements.
template <typename Matrix>
Matrix MatrixFromElements(std::initializer_list<double> elements)
{
    Matrix r;
    int i = 0;
    for (double e : elements)
        r.m[i++] = e;
    return r;
}

inline Math::Mat4x4 Mat4x4FromElements(std::initializer_list<double> elements)
{
    return MatrixFromElements<Math::Mat4x4>(elements);
}

inline Math::Mat3x3 Mat3x3FromElements(std::initializer_list<double> elements)
{
    return MatrixFromElements<Math::Mat3x3>(elements);
}

} // namespace TAVO::Testing
