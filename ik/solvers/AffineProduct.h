#pragma once
// world = local x parent for row-vector transforms whose last column is (0, 0, 0, 1), with
// the same bits as Mat4x4::Multiply but without its 28 products by the known zeros and ones.
//
// Why the bits agree: Multiply sums the four products of an element starting from +0.0, so
// no partial sum is ever -0.0; a skipped product has a zero factor and a finite other one, so
// it is +0.0 or -0.0, and adding either to a partial sum that is not -0.0 leaves it as it is.
// The products kept are added in Multiply's order, from +0.0 as well. The conditions: a's
// last column is (0, 0, 0, 1) (zeros of either sign) and its other elements are finite, b's
// last column is (0, 0, 0, 1) and its translation row finite. A NaN or infinity there would
// turn a skipped product into NaN; callers check and fall back to Multiply.
#include "core/math/Mat4x4.h"

#include <cmath>

namespace TAVO::IKSolver {

// The last column is (0, 0, 0, 1) and the twelve other elements are finite.
inline bool IsFiniteAffine(const Math::Mat4x4& m)
{
    const double* e = m.m;
    if (e[3] != 0.0 || e[7] != 0.0 || e[11] != 0.0 || e[15] != 1.0)
        return false;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            if (!std::isfinite(e[4 * row + col]))
                return false;
    return true;
}

// out = a x b (row-major 4 x 4 elements; out may be a, not b), under the conditions above.
inline void AffineProduct(const double* a, const double* b, double* out)
{
    // b read first, and each row of a before its row of out is written: out may be a.
    double block[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            block[3 * row + col] = b[4 * row + col];
    const double translation[3] = {b[12], b[13], b[14]};
    for (int row = 0; row < 4; ++row) {
        const double a0 = a[4 * row], a1 = a[4 * row + 1], a2 = a[4 * row + 2];
        for (int col = 0; col < 3; ++col) {
            const double sum = ((0.0 + a0 * block[col]) + a1 * block[3 + col]) + a2 * block[6 + col];
            // The translation row's fourth product is 1 x b's translation: exact.
            out[4 * row + col] = row == 3 ? sum + translation[col] : sum;
        }
    }
    out[3] = 0.0;
    out[7] = 0.0;
    out[11] = 0.0;
    out[15] = 1.0;
}

} // namespace TAVO::IKSolver
