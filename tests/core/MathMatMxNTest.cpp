/*
 * Exercises a float matrix of run-time size that owns its array: construction, copying and moving,
 * arithmetic, and the singular value decomposition with the pseudo-inverse built on it. Small
 * cases with known results come first, then identities on random matrices, and at the end a long
 * mixed run over a pool of matrices. Results are mostly compared through NotEquals, which checks
 * the shape as well as the elements. An empty matrix, with null data and zero sizes, also serves
 * as the answer to an operation that was refused.
 */
#include "core/math/MatMxN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using TAVO::Math::MatMxN;

namespace {

// The elements are given row by row and must number at least rows * cols, since the list's length
// is not checked.
MatMxN FromRows(uint32_t rows, uint32_t cols, std::vector<float> elements)
{
    MatMxN m(rows, cols);
    for (uint32_t i = 0; i < rows * cols; ++i)
        m.data[i] = elements[i];
    return m;
}

MatMxN Random(std::mt19937& rng, uint32_t rows, uint32_t cols)
{
    std::uniform_real_distribution<float> u(-1, 1);
    MatMxN m(rows, cols);
    for (uint64_t i = 0; i < m.ElementCount(); ++i)
        m.data[i] = u(rng);
    return m;
}

// Largest element difference relative to the largest element of b.
float RelativeError(const MatMxN& a, const MatMxN& b)
{
    // Sizes come from b, so a must have at least as many elements. The floor in the divisor keeps
    // an all-zero b from giving 0 / 0.
    float largest = 0, diff = 0;
    for (uint64_t i = 0; i < b.ElementCount(); ++i) {
        largest = std::max(largest, std::fabs(b.data[i]));
        diff = std::max(diff, std::fabs(a.data[i] - b.data[i]));
    }
    return diff / std::max(largest, 1e-30f);
}

} // namespace

TEST(MathMatMxN, ConstructionIdentityAndEquality)
{
    const MatMxN empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.rows, 0u);
    EXPECT_EQ(empty.cols, 0u);

    MatMxN m(2, 3);
    // Index 4 is row 1, column 1, so the identity has to replace the 9 with a 1 and not merely add
    // ones to what is there.
    m.data[4] = 9;
    m.SetIdentity();
    EXPECT_FALSE(m.NotEquals(FromRows(2, 3, {1, 0, 0, 0, 1, 0})));

    MatMxN a(2, 2), b(2, 2);
    // The two values bracket the tolerance: a difference of 1e-6 counts as equal and one of 2e-5
    // does not.
    b.data[3] = 1e-6f;
    EXPECT_FALSE(a.NotEquals(b));
    b.data[3] = 2e-5f;
    EXPECT_TRUE(a.NotEquals(b));
    // Both hold four zeros, so only the shape tells them apart.
    EXPECT_TRUE(MatMxN(2, 2).NotEquals(MatMxN(4, 1)));
    // NaN has to count as a difference, even when a matrix is compared with itself; otherwise a
    // failed computation would pass the checks here.
    b.data[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(b.NotEquals(b));
}

TEST(MathMatMxN, OwnershipAllocateAssignAndCopies)
{
    MatMxN a = FromRows(2, 2, {1, 2, 3, 4});
    MatMxN copy(a);
    copy.data[0] = 7;
    EXPECT_EQ(a.data[0], 1.0f); // deep

    MatMxN assigned(5, 5);
    assigned = a; // deep, resized
    EXPECT_EQ(assigned.rows, 2u);
    EXPECT_NE(assigned.data, a.data);
    EXPECT_FALSE(assigned.NotEquals(a));
    // Freeing the old array before copying would destroy the source here.
    assigned = assigned;
    EXPECT_FALSE(assigned.NotEquals(a));

    // Assign into an empty or smaller target resizes it.
    MatMxN target;
    target.Assign(FromRows(1, 3, {1, 2, 3}));
    EXPECT_FALSE(target.NotEquals(FromRows(1, 3, {1, 2, 3})));
    // Grows the target from three elements to four, so the old array cannot be reused.
    target.Assign(a);
    EXPECT_FALSE(target.NotEquals(a));

    // Allocate replaces (and frees) what the matrix held, zero-filled.
    a.Allocate(3, 1);
    EXPECT_FALSE(a.NotEquals(MatMxN(3, 1)));
    a.Release();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.rows + a.cols, 0u);

    // The move hands over the array and leaves the source empty, so the two destructors do not
    // free the same memory. The 7 was written into the copy above.
    MatMxN moved(std::move(copy));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(moved.data[0], 7.0f);
}

TEST(MathMatMxN, ElementWiseAndSizeMismatch)
{
    const MatMxN a = FromRows(1, 2, {3, 4});
    EXPECT_FALSE(a.Add(a).NotEquals(FromRows(1, 2, {6, 8})));
    EXPECT_FALSE(a.Subtract(a).NotEquals(MatMxN(1, 2)));
    EXPECT_FALSE(a.Scale(2).NotEquals(FromRows(1, 2, {6, 8})));
    EXPECT_FALSE(a.Divide(2).NotEquals(FromRows(1, 2, {1.5f, 2})));
    EXPECT_FLOAT_EQ(a.FrobeniusNorm(), 5.0f);
    EXPECT_FALSE(a.Transpose().NotEquals(FromRows(2, 1, {3, 4})));

    // Mismatched sizes are refused without touching memory they do not own.
    MatMxN b = a;
    b.AddInPlace(MatMxN(3, 3));
    EXPECT_FALSE(b.NotEquals(a));
    // Functions that return a matrix report a mismatch with an empty one, while the in-place forms
    // leave their target unchanged. Callers have to test for this, as nothing is thrown.
    EXPECT_EQ(a.Add(MatMxN(2, 1)).data, nullptr);
    b.MultiplyInPlace(MatMxN(5, 1));
    EXPECT_FALSE(b.NotEquals(a));
}

TEST(MathMatMxN, MultiplyInPlaceShapes)
{
    MatMxN a = FromRows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const float* array = a.data;
    // The right-hand matrix exchanges the second and third columns.
    a.MultiplyInPlace(FromRows(3, 3, {1, 0, 0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(a.data, array); // same shape keeps the array
    EXPECT_FALSE(a.NotEquals(FromRows(3, 3, {1, 3, 2, 4, 6, 5, 7, 9, 8})));
    // Multiplying by a column of ones gives the row sums 6, 15 and 24 and shrinks the matrix to 3
    // x 1.
    a.MultiplyInPlace(FromRows(3, 1, {1, 1, 1}));
    EXPECT_EQ(a.rows, 3u);
    EXPECT_EQ(a.cols, 1u);
    EXPECT_FALSE(a.NotEquals(FromRows(3, 1, {6, 15, 24})));
    // The product of a matrix with itself.
    MatMxN s = FromRows(2, 2, {1, 2, 3, 4});
    // Target and operand are the same object, so an element written too early would be read again
    // as input. The first element is 1 * 1 + 2 * 3 = 7.
    s.MultiplyInPlace(s);
    EXPECT_FALSE(s.NotEquals(FromRows(2, 2, {7, 10, 15, 22})));
}

TEST(MathMatMxN, SvdAndPseudoInverseEdgeCases)
{
    // For a single column the pseudo-inverse is its transpose over its squared length: 3 / 25 =
    // 0.12 and 4 / 25 = 0.16.
    const MatMxN pinv = FromRows(2, 1, {3, 4}).PseudoInverse();
    EXPECT_FALSE(pinv.NotEquals(FromRows(1, 2, {0.12f, 0.16f})));
    // Zero singular values stay zero instead of being inverted, so a zero matrix gives zeros and
    // not infinities.
    EXPECT_FALSE(MatMxN(2, 2).PseudoInverse().NotEquals(MatMxN(2, 2)));
    // A wide matrix goes through its transpose.
    EXPECT_FALSE(FromRows(1, 2, {3, 4}).PseudoInverse().NotEquals(FromRows(2, 1, {0.12f, 0.16f})));
    EXPECT_EQ(MatMxN().PseudoInverse().data, nullptr);

    MatMxN U(3, 2), S(2, 2), V(2, 2);
    // The second column is twice the first, so the rank is 1.
    EXPECT_EQ(FromRows(3, 2, {1, 2, 2, 4, 3, 6}).SVD(U, S, V), 1);
    EXPECT_EQ(FromRows(3, 2, {1, 0, 0, 1, 1, 1}).SVD(U, S, V), 2);
    MatMxN wrongSize;
    // SVD takes matrices with at least as many rows as columns. A wide one returns 0 and leaves
    // the output unsized.
    EXPECT_EQ(FromRows(2, 3, {1, 2, 3, 4, 5, 6}).SVD(wrongSize, S, V), 0);
    EXPECT_EQ(wrongSize.data, nullptr);
}

// The decomposition on random tall matrices of full and deficient rank; the Moore-Penrose
// identities on the full-rank ones (a deficient float matrix keeps a rounding-sized
// singular value above the 1e-7 cut, whose inverse is huge by design).
TEST(MathMatMxN, SvdAndPseudoInverseIdentities)
{
    std::mt19937 rng(17);
    // Every shape has at least as many rows as columns, as SVD requires.
    const std::pair<uint32_t, uint32_t> shapes[] = {{1, 1}, {3, 3}, {6, 2}, {12, 6}, {60, 12}, {150, 24}};
    for (const auto& [m, n] : shapes) {
        for (bool deficient : {false, true}) {
            MatMxN a = Random(rng, m, n);
            // A single column has no other to copy, so the 1 x 1 shape keeps full rank in both
            // passes.
            if (deficient && n > 1) // last column a copy of the first
                for (uint32_t r = 0; r < m; ++r)
                    a.Row(r)[n - 1] = a.Row(r)[0];
            MatMxN U, S, V; // sized by SVD itself
            const int rank = a.SVD(U, S, V);
            EXPECT_EQ(rank, static_cast<int>(deficient && n > 1 ? n - 1 : n)) << m << "x" << n;
            // SVD hands back V itself, so it has to be transposed to rebuild the matrix.
            EXPECT_LT(RelativeError(U.Multiply(S).Multiply(V.Transpose()), a), 1e-5f) << m << "x" << n;
            // The singular values must come in descending order along the diagonal of S.
            for (uint32_t i = 1; i < n; ++i)
                EXPECT_GE(S.Row(i - 1)[i - 1], S.Row(i)[i]);

            if (deficient)
                continue;
            const MatMxN p = a.PseudoInverse();
            ASSERT_EQ(p.rows, n);
            ASSERT_EQ(p.cols, m);
            // The limit is looser than for the decomposition, because inverting small singular
            // values magnifies rounding errors.
            EXPECT_LT(RelativeError(a.Multiply(p).Multiply(a), a), 1e-4f) << m << "x" << n;
            EXPECT_LT(RelativeError(p.Multiply(a).Multiply(p), p), 1e-4f) << m << "x" << n;
        }
    }
}

// Run under the address and undefined-behaviour sanitizers: every path that allocates,
// frees or reuses an array, in random order.
TEST(MathMatMxN, AllocateAssignMultiplyStress)
{
    std::mt19937 rng(23);
    // Zero is included on purpose, so that empty matrices pass through the operations too.
    std::uniform_int_distribution<uint32_t> size(0, 9);
    std::vector<MatMxN> pool(8);
    for (int step = 0; step < 20000; ++step) {
        MatMxN& a = pool[step % pool.size()];
        // Never the same slot as a: the indices differ by 6 * step + 3, which is odd, and the pool
        // size is even. Step 5, for example, uses slots 5 and 6.
        MatMxN& b = pool[(step * 7 + 3) % pool.size()];
        switch (step % 7) {
        case 0: a.Allocate(size(rng), size(rng)); break;
        case 1: a.Assign(b); break;
        case 2: a = b; break;
        // When the shapes do not fit, the slot is refilled instead. Adding 1 keeps the new matrix
        // non-empty, which makes up for the slots that other cases empty.
        case 3:
            if (a.cols == b.rows)
                a.MultiplyInPlace(b);
            else
                a = Random(rng, size(rng) + 1, size(rng) + 1);
            break;
        case 4: a = a.Transpose(); break;
        case 5: a.Release(); break;
        case 6:
            // The shape test keeps wide and empty matrices away from SVD. The pseudo-inverse goes
            // to the other slot, replacing an array of unrelated size.
            if (a.rows >= a.cols && a.cols > 0) {
                MatMxN U, S, V;
                a.SVD(U, S, V);
                b = a.PseudoInverse();
            } else {
                a = Random(rng, size(rng) + 1, size(rng) + 1);
            }
            break;
        }
        // The invariant of the class: the pointer is null exactly when there are no elements. The
        // whole pool is checked after each step, so damage to a neighbouring matrix shows at once.
        for (const MatMxN& m : pool)
            ASSERT_EQ(m.data == nullptr, m.ElementCount() == 0);
    }
}
