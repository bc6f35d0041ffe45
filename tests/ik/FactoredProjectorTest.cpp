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
        IKSolver::NarrowProjector(explicitP, u, kept);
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
