// The sparse Cholesky factor against Eigen's dense solve, its ordering and its refusals.
#include "skinning/solver/SparseLLT.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace TAVO::Skinning {
namespace {

// Captures standard output while alive.
class StdoutCapture {
public:
    StdoutCapture() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
    // Runs before text_ is destroyed, so std::cout never points at a dead buffer. Captures that
    // nest must end in reverse order, which scopes ensure.
    ~StdoutCapture() { std::cout.rdbuf(saved_); }
    std::string Text() const { return text_.str(); }

private:
    // Must stay declared before saved_: members are initialised in this order, and saved_'s
    // initialiser already uses text_'s buffer.
    std::ostringstream text_;
    std::streambuf* saved_;
};

// The lower rows of a dense symmetric matrix, off-diagonals shuffled, diagonal last.
SparseRows LowerRows(const Eigen::MatrixXd& a, std::mt19937& random)
{
    SparseRows rows(static_cast<std::size_t>(a.rows()));
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (a(i, j) != 0.0)
                rows[static_cast<std::size_t>(i)].emplace_back(j, a(i, j));
        }
        // Shuffling shows that the solver does not depend on the order of the off-diagonal
        // columns. The diagonal is added afterwards because rows that do not end with it are
        // refused.
        std::shuffle(rows[static_cast<std::size_t>(i)].begin(), rows[static_cast<std::size_t>(i)].end(), random);
        rows[static_cast<std::size_t>(i)].emplace_back(i, a(i, i));
    }
    return rows;
}

// A random sparse symmetric matrix made positive definite by a dominant diagonal, like a Laplacian
// plus a heat term.
Eigen::MatrixXd RandomSparseSPD(int n, double density, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            if (unit(random) < density)
                a(i, j) = a(j, i) = -unit(random);
        }
    }
    // The diagonal is still zero when its row is summed, so the sum covers the off-diagonals
    // alone. Entries -0.3 and -0.5 give at least 0.81, and a symmetric matrix whose positive
    // diagonal exceeds that sum in each row is positive definite.
    for (int i = 0; i < n; ++i)
        a(i, i) = a.row(i).cwiseAbs().sum() + 0.01 + unit(random);
    return a;
}

TEST(SparseLLT, SolvesRandomSparseSPDSystemsAsEigensDenseSolve)
{
    // The fixed seed gives the same matrices on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The pairs range from about 4 off-diagonals a row (200 at 0.02) to about 90 (300 at 0.3), so
    // both light and heavy fill-in are met.
    for (const auto& [n, density] : std::vector<std::pair<int, double>>{{5, 0.5}, {40, 0.1}, {200, 0.02}, {300, 0.3}}) {
        const Eigen::MatrixXd a = RandomSparseSPD(n, density, random);
        StdoutCapture quiet;
        const std::unique_ptr<LLTMatrix> factor = FactorSparseLLT(LowerRows(a, random));
        // A refused matrix yields a factor of size 0, so this stops the test before any solve.
        ASSERT_EQ(factor->Size(), n);
        for (int rhs = 0; rhs < 3; ++rhs) {
            const Eigen::VectorXd b = Eigen::VectorXd::Random(n);
            // Solve works in place: x goes in as the right-hand side and comes out as the
            // solution, while b is kept for the residual.
            std::vector<double> x(b.data(), b.data() + n);
            ASSERT_TRUE(factor->Solve(x));
            const Eigen::VectorXd ours = Eigen::Map<Eigen::VectorXd>(x.data(), n);
            const Eigen::VectorXd reference = a.llt().solve(b);
            // The residual checks the answer against the system itself, the next line against the
            // dense solution; both are relative, so the scale of b does not matter.
            EXPECT_LT((a * ours - b).norm() / b.norm(), 1e-10) << n;
            EXPECT_LT((ours - reference).norm() / reference.norm(), 1e-10) << n;
        }
    }
}

TEST(SparseLLT, DiagonalMatrixKeepsItsOrderAndDividesByTheDiagonal)
{
    const SparseRows rows{{{0, 2.0}}, {{1, 4.0}}, {{2, 5.0}}, {{3, 8.0}}};
    // No vertex has a neighbour, so all degrees tie at 0 and the smallest index wins each time.
    EXPECT_EQ(ComputeMinDegreePermutation(rows), (std::vector<int>{0, 1, 2, 3}));
    // Starts after the direct call for the order, so the text compared below comes from the
    // factoring alone.
    StdoutCapture out;
    const auto factor = FactorSparseLLT(rows);
    const auto& ours = dynamic_cast<const MyLLTMatrix&>(*factor);
    // The count leaves out the diagonal, so a diagonal matrix has none.
    EXPECT_EQ(ours.NonZeros(), 0u);
    std::vector<double> b{2.0, 8.0, 10.0, 4.0};
    ASSERT_TRUE(factor->Solve(b));
    const std::vector<double> expected{1.0, 2.0, 2.0, 0.5};
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-15);
    EXPECT_EQ(out.Text(), "Factoring size = 4\nPerm computed\n");
}

// The greedy minimum-degree order on a dense adjacency matrix, one vertex at a time.
std::vector<int> ReferenceMinDegreeOrder(const Eigen::MatrixXd& a)
{
    const int n = static_cast<int>(a.rows());
    std::vector<std::vector<bool>> linked(n, std::vector<bool>(n, false));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            linked[i][j] = i != j && a(i, j) != 0.0;
    std::vector<bool> gone(n, false);
    // perm maps a vertex to the step at which it is eliminated, not a step to its vertex.
    std::vector<int> perm(n);
    for (int k = 0; k < n; ++k) {
        int best = -1;
        // Higher than any possible degree, so the first remaining vertex is always taken as a
        // candidate.
        int bestDegree = n + 1;
        for (int v = 0; v < n; ++v) {
            if (gone[v])
                continue;
            int degree = 0;
            for (int u = 0; u < n; ++u)
                degree += !gone[u] && linked[v][u] ? 1 : 0;
            // The strict comparison keeps the smallest index among equal degrees; with <= the
            // largest would win and the orders would differ.
            if (degree < bestDegree) {
                best = v;
                bestDegree = degree;
            }
        }
        gone[best] = true;
        perm[best] = k;
        // Eliminating a vertex links its remaining neighbours to one another, which is the fill-in
        // that later degrees must count. In the ring 0-1-2-3, removing 0 links 1 and 3.
        for (int u = 0; u < n; ++u)
            for (int w = 0; w < n; ++w)
                if (u != w && !gone[u] && !gone[w] && linked[best][u] && linked[best][w])
                    linked[u][w] = true;
    }
    return perm;
}

TEST(SparseLLT, OrderIsTheGreedyMinimumDegreeWithSmallestIndexFirst)
{
    std::mt19937 random(11);
    for (const double density : {0.05, 0.15, 0.4}) {
        const Eigen::MatrixXd a = RandomSparseSPD(70, density, random);
        EXPECT_EQ(ComputeMinDegreePermutation(LowerRows(a, random)), ReferenceMinDegreeOrder(a)) << density;
    }
}

TEST(SparseLLT, OneByOne)
{
    StdoutCapture quiet;
    const auto factor = FactorSparseLLT({{{0, 4.0}}});
    ASSERT_EQ(factor->Size(), 1);
    // The factor stores the square root of 4, and solving divides by it twice: 8 / 2 / 2 = 2.
    EXPECT_EQ(dynamic_cast<const MyLLTMatrix&>(*factor).Diagonal, std::vector<double>{2.0});
    std::vector<double> b{8.0};
    ASSERT_TRUE(factor->Solve(b));
    EXPECT_DOUBLE_EQ(b[0], 2.0);
}

TEST(SparseLLT, TridiagonalStartsAtAnEndAndHasNoFillIn)
{
    const int n = 8;
    SparseRows rows(n);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            rows[static_cast<std::size_t>(i)].emplace_back(i - 1, -1.0);
        rows[static_cast<std::size_t>(i)].emplace_back(i, 3.0);
    }
    const std::vector<int> perm = ComputeMinDegreePermutation(rows);
    // Both ends have one neighbour and the inner vertices two; ends 0 and 7 tie, so 0 goes first.
    EXPECT_EQ(perm[0], 0);
    StdoutCapture quiet;
    const auto factor = FactorSparseLLT(rows);
    // Removing an end never links two other vertices, so the factor keeps just the 7 off-diagonals
    // of the matrix.
    EXPECT_EQ(dynamic_cast<const MyLLTMatrix&>(*factor).NonZeros(), static_cast<std::size_t>(n - 1));
}

TEST(SparseLLT, RefusesAMatrixThatIsNotPositiveDefiniteOrNotInRowForm)
{
    const std::vector<SparseRows> refused{
        {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}}, // eigenvalues 1 ± 2
        {{{0, -1.0}}},
        {{{0, 1.0}}, {{1, 1.0}, {0, 0.5}}}, // diagonal not last
        {{{0, 1.0}}, {}},                   // an empty row
        {{{0, 1.0}}, {{5, 0.1}, {1, 1.0}}}, // a column outside the lower triangle
    };
    for (const SparseRows& rows : refused) {
        StdoutCapture out;
        const auto factor = FactorSparseLLT(rows);
        // A refusal still returns an object, not null: its size is 0 and its Solve returns false
        // without touching b.
        EXPECT_EQ(factor->Size(), 0);
        // Searched for rather than compared whole, since progress lines may come before it.
        EXPECT_NE(out.Text().find("Not positive definite matrix (or ill-conditioned)\n"), std::string::npos);
        std::vector<double> b{1.0, 2.0};
        EXPECT_FALSE(factor->Solve(b));
        EXPECT_EQ(b, (std::vector<double>{1.0, 2.0}));
    }
}

TEST(SparseLLT, WrongLengthRightHandSideIsRefusedUnchanged)
{
    StdoutCapture quiet;
    // This matrix has eigenvalues 3 and 5 and is accepted, so only the length of b can cause the
    // refusals below.
    const auto factor = FactorSparseLLT({{{0, 4.0}}, {{0, 1.0}, {1, 4.0}}});
    ASSERT_EQ(factor->Size(), 2);
    for (std::vector<double> b : {std::vector<double>{1.0}, std::vector<double>{1.0, 2.0, 3.0}}) {
        const std::vector<double> before = b;
        EXPECT_FALSE(factor->Solve(b));
        EXPECT_EQ(b, before);
    }
}

} // namespace
} // namespace TAVO::Skinning
