#include "ik/solvers/FactoredProjector.h"
#include "ik/solvers/PrioritizedStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TAVO;
using IKSolver::FactoredProjector;

namespace {

Math::MatMxN RandomMatrix(uint32_t rows, uint32_t cols, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Math::MatMxN m(rows, cols);
    for (uint64_t k = 0; k < m.ElementCount(); ++k)
        m.data[k] = value(random);
    return m;
}

// The explicit projector's narrowing: P -= K Kᵀ over the columns whose entry of kept is not 0.
void NarrowProjector(Math::MatMxN& p, const Math::MatMxN& dofSide, const std::vector<double>& kept)
{
    for (uint32_t k = 0; k < kept.size() && k < dofSide.cols; ++k) {
        if (kept[k] == 0)
            continue;
        for (uint32_t i = 0; i < p.rows; ++i)
            for (uint32_t j = 0; j < p.cols; ++j)
                p.Row(i)[j] -= dofSide.Row(i)[k] * dofSide.Row(j)[k];
    }
}

void ExpectNear(const Math::MatMxN& a, const Math::MatMxN& b, double tolerance)
{
    ASSERT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.cols, b.cols);
    for (uint64_t k = 0; k < a.ElementCount(); ++k)
        EXPECT_NEAR(a.data[k], b.data[k], tolerance) << "element " << k;
}

} // namespace

// The factored projector is the explicit one the sequential step keeps: narrowed by two
// priority layers' kept singular vectors and by a reference pull, applied to a Jacobian and
// to a scaled vector.
TEST(FactoredProjector, MatchesTheExplicitProjector)
{
    std::mt19937 random(7);
    const uint32_t n = 30;
    Math::MatMxN explicitP(n, n);
    explicitP.SetIdentity();
    FactoredProjector factored;
    factored.Reset(n);

    for (uint32_t rows : {6u, 9u}) {
        const Math::MatMxN jt = RandomMatrix(n, rows, random);
        Math::MatMxN projected;
        factored.ApplyToColumns(jt, projected);
        ExpectNear(projected, explicitP.Multiply(jt), 1e-5);

        Math::MatMxN u, s, v;
        projected.SVD(u, s, v);
        std::vector<double> kept(s.rows, 0.0);
        for (uint32_t k = 0; k + 1 < s.rows; ++k) // one direction dropped, as a cut value would be
            kept[k] = s.Row(k)[k];
        NarrowProjector(explicitP, u, kept);
        factored.NarrowByColumns(u, kept);
        ExpectNear(factored.ToMatrix(), explicitP, 1e-5);
    }
    EXPECT_EQ(factored.TermCount(), 5u + 8u);

    // A reference pull: u = P e / |e|, P -= u uᵀ / |u|; afterwards P is no longer idempotent.
    const Math::MatMxN e = RandomMatrix(n, 1, random);
    const double eLength = IKSolver::Norm(e);
    Math::MatMxN pulled;
    factored.Apply(e, 1.0 / eLength, pulled);
    ExpectNear(pulled, explicitP.Multiply(e.Scale(static_cast<float>(1.0 / eLength))), 1e-5);
    const double uLength = IKSolver::Norm(pulled);
    for (uint32_t a = 0; a < n; ++a)
        for (uint32_t c = 0; c < n; ++c)
            explicitP.Row(a)[c] -= static_cast<float>(pulled.data[a] * pulled.data[c] / uLength);
    factored.NarrowByScaledVector(pulled, uLength);
    ExpectNear(factored.ToMatrix(), explicitP, 1e-5);

    const Math::MatMxN x = RandomMatrix(n, 1, random);
    Math::MatMxN scaled;
    factored.Apply(x, 0.25, scaled);
    ExpectNear(scaled, explicitP.Multiply(x.Scale(0.25f)), 1e-5);
}

TEST(FactoredProjector, MismatchedSizesChangeNothing)
{
    FactoredProjector factored;
    factored.Reset(4);
    Math::MatMxN wrong(3, 2);
    factored.NarrowByColumns(wrong, std::vector<double>{1.0, 1.0});
    factored.NarrowByScaledVector(Math::MatMxN(3, 1), 1.0);
    factored.NarrowByScaledVector(Math::MatMxN(4, 1), 0.0);
    EXPECT_EQ(factored.TermCount(), 0u);
    Math::MatMxN identity(4, 4);
    identity.SetIdentity();
    ExpectNear(factored.ToMatrix(), identity, 0.0);
    Math::MatMxN out;
    factored.Apply(Math::MatMxN(3, 1), 1.0, out);
    EXPECT_EQ(out.rows, 4u);
    EXPECT_EQ(IKSolver::Norm(out), 0.0);
}

namespace {

// c with its columns (or, for a wide c, its rows) past keep replaced by combinations of the
// first ones: rank keep, so the decomposition must cut the rest.
Math::MatMxN RankDeficient(uint32_t rows, uint32_t cols, uint32_t keep, std::mt19937& random)
{
    Math::MatMxN c = RandomMatrix(rows, cols, random);
    const bool wide = rows < cols;
    const uint32_t lines = wide ? rows : cols;
    const uint32_t length = wide ? cols : rows;
    auto at = [&](uint32_t line, uint32_t i) -> float& { return wide ? c.Row(line)[i] : c.Row(i)[line]; };
    for (uint32_t line = keep; line < lines; ++line)
        for (uint32_t i = 0; i < length; ++i)
            at(line, i) = 0.5f * at(0, i) - 0.25f * at(line % keep, i);
    return c;
}

} // namespace

// The layer-sized decomposition gives the values of a Jacobi SVD of the same matrix, the same
// cut, and vectors that rebuild the matrix from the kept values: tall, wide (swapped), rank
// deficient, with a zero row block as a projected Jacobian has, for short sides of every size
// class (3, 6, 9, 12 rows and longer ones).
TEST(DecomposeProjection, AgreesWithTheJacobiSVD)
{
    std::mt19937 random(11);
    struct Case {
        const char* name;
        Math::MatMxN c;
    };
    std::vector<Case> cases;
    cases.push_back({"tall 84x6", RandomMatrix(84, 6, random)});
    cases.push_back({"wide 3x6", RandomMatrix(3, 6, random)});
    cases.push_back({"tall rank 4 of 9", RankDeficient(40, 9, 4, random)});
    cases.push_back({"wide rank 2 of 5", RankDeficient(5, 12, 2, random)});
    Math::MatMxN sparse = RandomMatrix(30, 6, random);
    for (uint32_t i = 10; i < 30; ++i)
        std::fill_n(sparse.Row(i), 6, 0.0f);
    cases.push_back({"zero rows", sparse});
    Math::MatMxN scaled = RandomMatrix(20, 4, random);
    for (uint32_t i = 0; i < 20; ++i)
        scaled.Row(i)[3] *= 1e-4f; // a small value that stays above the cut
    cases.push_back({"spread values", scaled});
    // The side lengths of one to four effectors, and one past the small sides.
    cases.push_back({"tall 50x3", RandomMatrix(50, 3, random)});
    cases.push_back({"tall 60x12", RandomMatrix(60, 12, random)});
    cases.push_back({"tall rank 9 of 14", RankDeficient(45, 14, 9, random)});

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        IKSolver::ProjectedLayer out;
        IKSolver::DecomposeProjection(test.c, out);
        const bool wide = test.c.rows < test.c.cols;
        EXPECT_EQ(out.swapped, wide);
        const Math::MatMxN e = wide ? test.c.Transpose() : test.c;
        Math::MatMxN u, s, v;
        e.SVD(u, s, v);
        ASSERT_EQ(out.values.size(), s.rows);
        const double smax = s.Row(0)[0];
        for (uint32_t k = 0; k < s.rows; ++k) {
            const double expected = s.Row(k)[k] >= smax / 100000.0 ? s.Row(k)[k] : 0.0;
            EXPECT_NEAR(out.values[k], expected, 1e-5 * smax) << "value " << k;
        }
        // E = Σ over kept values of u s vᵀ.
        Math::MatMxN rebuilt(e.rows, e.cols);
        for (uint32_t k = 0; k < out.values.size(); ++k)
            for (uint32_t i = 0; i < e.rows; ++i)
                for (uint32_t j = 0; j < e.cols; ++j)
                    rebuilt.Row(i)[j] += static_cast<float>(out.u.Row(i)[k] * out.values[k] * out.v.Row(j)[k]);
        ExpectNear(rebuilt, e, 2e-5 * smax);
        // The kept vectors are orthonormal on both sides (the projector is narrowed by them).
        for (const Math::MatMxN* side : {&out.u, &out.v})
            for (uint32_t a = 0; a < out.values.size(); ++a)
                for (uint32_t b = 0; b < out.values.size(); ++b) {
                    if (out.values[a] == 0.0 || out.values[b] == 0.0)
                        continue;
                    double dot = 0.0;
                    for (uint32_t i = 0; i < side->rows; ++i)
                        dot += side->Row(i)[a] * side->Row(i)[b];
                    EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-4) << a << "," << b;
                }
    }
}

TEST(DecomposeProjection, NonFiniteInputKeepsNothing)
{
    for (const float bad : {std::nanf(""), INFINITY}) {
        Math::MatMxN c(12, 3);
        c.SetIdentity();
        c.Row(5)[1] = bad;
        IKSolver::ProjectedLayer out;
        IKSolver::DecomposeProjection(c, out);
        ASSERT_EQ(out.values.size(), 3u);
        for (const double value : out.values)
            EXPECT_EQ(value, 0.0);
        EXPECT_EQ(out.smin, 1000000.0);
        EXPECT_EQ(IKSolver::Norm(out.u), 0.0);
    }
}
