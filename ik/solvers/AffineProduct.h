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
#include <cstring>

namespace TAVO::IKSolver {

// Two doubles operated on together (one SSE2 register on x86-64): each element gets the very
// operation it would get alone, so the bits do not change.
using DoublePair = double __attribute__((vector_size(16)));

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
// Columns 0 and 1 go in pairs, each element with the same operations as alone; rows are read
// as they are written (a pair, then single elements), so that a child reading the world its
// parent has just written gets the stored values forwarded instead of waiting for them.
inline void AffineProduct(const double* a, const double* b, double* out)
{
    using Pair = DoublePair;
    const auto load = [](const double* p) {
        Pair v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const Pair b0 = load(b), b1 = load(b + 4), b2 = load(b + 8), bt = load(b + 12);
    const double c0 = b[2], c1 = b[6], c2 = b[10], ct = b[14];
#pragma GCC unroll 4
    for (int row = 0; row < 4; ++row) {
        const double a0 = a[4 * row], a1 = a[4 * row + 1], a2 = a[4 * row + 2];
        Pair pair = ((Pair{0.0, 0.0} + a0 * b0) + a1 * b1) + a2 * b2;
        double last = ((0.0 + a0 * c0) + a1 * c1) + a2 * c2;
        if (row == 3) {
            // The translation row's fourth product is 1 x b's translation: exact.
            pair += bt;
            last += ct;
        }
        std::memcpy(out + 4 * row, &pair, sizeof pair);
        out[4 * row + 2] = last;
        out[4 * row + 3] = row == 3 ? 1.0 : 0.0;
    }
}

} // namespace TAVO::IKSolver
