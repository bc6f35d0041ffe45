#pragma once
// The element-wise and product operations that Mat3x3 and Mat4x4 share: one template
// over the size, with the concrete type as Derived so results keep their type.
// Elements are row-major doubles: element (r, c) is m[N*r + c].
#include "core/math/Tolerance.h"

namespace TAVO::Math {

template <int N, typename Derived>
class SquareMatrix {
public:
    static constexpr int Size = N;
    static constexpr int ElementCount = N * N;

    double m[N * N];

    double* Row(int i) { return m + N * i; }
    const double* Row(int i) const { return m + N * i; }

    // Every element within 1e-5; a NaN element is never equal.
    bool Equals(const Derived& o) const { return AllWithin(m, o.m, ElementCount, MatrixEqualityTolerance); }
    bool NotEquals(const Derived& o) const { return !Equals(o); }

    Derived Add(const Derived& o) const
    {
        Derived r;
        for (int i = 0; i < ElementCount; ++i)
            r.m[i] = m[i] + o.m[i];
        return r;
    }
    Derived Subtract(const Derived& o) const
    {
        Derived r;
        for (int i = 0; i < ElementCount; ++i)
            r.m[i] = m[i] - o.m[i];
        return r;
    }
    Derived Scale(double s) const
    {
        Derived r;
        for (int i = 0; i < ElementCount; ++i)
            r.m[i] = m[i] * s;
        return r;
    }
    Derived& ScaleInPlace(double s)
    {
        for (double& e : m)
            e *= s;
        return self();
    }
    // this × b.
    Derived Multiply(const Derived& b) const
    {
        Derived r;
        for (int row = 0; row < N; ++row) {
            for (int col = 0; col < N; ++col) {
                double sum = 0.0;
                for (int k = 0; k < N; ++k)
                    sum += m[N * row + k] * b.m[N * k + col];
                r.m[N * row + col] = sum;
            }
        }
        return r;
    }
    Derived Transpose() const
    {
        Derived r;
        for (int row = 0; row < N; ++row)
            for (int col = 0; col < N; ++col)
                r.m[N * col + row] = m[N * row + col];
        return r;
    }
    void SetZero()
    {
        for (double& e : m)
            e = 0.0;
    }
    void SetIdentity()
    {
        SetZero();
        for (int i = 0; i < N; ++i)
            m[N * i + i] = 1.0;
    }

protected:
    SquareMatrix() = default;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// Copies the upper-left 3×3 block between row-major matrices of row strides From and To.
template <int From, int To>
void CopyUpperLeft3x3(const double* src, double* dst)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            dst[To * row + col] = src[From * row + col];
}

} // namespace TAVO::Math
