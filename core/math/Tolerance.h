#pragma once
// Absolute per-component tolerance comparison shared by every math value type.
#include <cmath>
#include <cstddef>

namespace TAVO::Math {

// Component tolerances of the value types.
inline constexpr double VectorEqualityTolerance = 1e-6;  // Vec3, Quaternion
inline constexpr double MatrixEqualityTolerance = 1e-5;  // Mat3x3, Mat4x4, MatMxN

// True when |a - b| is within tol. Written as "not beyond" so that a NaN on either
// side makes the values unequal: a stored NaN never blocks a later write.
inline bool Within(double a, double b, double tol)
{
    return std::fabs(a - b) <= tol;
}

// Within() over every element pair of two arrays of equal length.
template <typename T>
bool AllWithin(const T* a, const T* b, std::size_t count, double tol)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (!Within(static_cast<double>(a[i]), static_cast<double>(b[i]), tol))
            return false;
    }
    return true;
}

} // namespace TAVO::Math
