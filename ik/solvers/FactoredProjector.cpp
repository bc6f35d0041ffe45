/*
 * Stores a projector as pairs of vectors and applies it by subtracting their products from the
 * input. Reset starts a solve at the identity, each narrowing call appends a term, and the apply
 * methods use the terms gathered so far. Terms are held and combined in double precision, while
 * matrices come in and go out as float.
 */
#include "ik/solvers/FactoredProjector.h"

#include <algorithm>

#include <Eigen/Core>

namespace TAVO::IKSolver {

namespace {

using Columns = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
using Terms = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;

// Each column -= Σ a (b · column): every term against the columns as given (I - Σ a bᵀ), not
// one after the other, since after a reference pull the projector is no longer idempotent
// and the two differ.
void SubtractTerms(const Terms& a, const Terms& b, Columns& columns)
{
    // One row per term and one column per input column, all computed before columns changes. With
    // a = b = (1, 0) and the column (3, 4) the dot is 3 and the result is (0, 4).
    const Columns dots = b * columns;
    columns.noalias() -= a.transpose() * dots;
}

} // namespace

void FactoredProjector::Reset(uint32_t n)
{
    size = n;
    termCount = 0;
}

std::pair<double*, double*> FactoredProjector::AddTerm()
{
    const size_t end = (termCount + 1) * size;
    // The arrays only grow. For size 3 and two terms present, 9 entries are needed and the new
    // term starts at 6. Growing can move the storage, so the returned pointers hold only until the
    // next AddTerm.
    if (as.size() < end) {
        as.resize(end);
        bs.resize(end);
    }
    const size_t first = termCount++ * size;
    return {as.data() + first, bs.data() + first};
}

void FactoredProjector::AddColumnTerm(const Math::MatMxN& columns, uint32_t k)
{
    // Columns of the wrong length add no term and leave the projector as it was.
    if (columns.rows != size)
        return;
    const auto [a, b] = AddTerm();
    for (uint32_t i = 0; i < size; ++i)
        a[i] = b[i] = columns.Row(i)[k];
}

void FactoredProjector::NarrowByScaledVector(const Math::MatMxN& u, double length)
{
    // A zero length is refused here, before the division below.
    if (u.rows != size || u.cols != 1 || length <= 0.0)
        return;
    const auto [a, b] = AddTerm();
    for (uint32_t i = 0; i < size; ++i) {
        b[i] = u.data[i];
        // Only a is divided, so the product a bᵀ carries 1 / |u| once: u = (3, 4) with length 5
        // gives a = (0.6, 0.8) and b = (3, 4).
        a[i] = u.data[i] / length;
    }
}

void FactoredProjector::Apply(const Math::MatMxN& x, double scale, Math::MatMxN& out) const
{
    if (out.rows != size || out.cols != 1)
        out.Allocate(size, 1);
    // An input that does not fit yields a zero vector, not the unprojected input.
    if (x.rows != size || x.cols < 1) {
        out.SetZero();
        return;
    }
    Columns columns(size, 1);
    // The scaled value is rounded to float before projecting, as if it had been stored in a matrix
    // first; dropping the cast would change the low bits of the result.
    for (uint32_t i = 0; i < size; ++i)
        columns(i, 0) = static_cast<float>(scale * x.Row(i)[0]);
    SubtractTerms(Terms(as.data(), static_cast<Eigen::Index>(termCount), size), Terms(bs.data(), static_cast<Eigen::Index>(termCount), size), columns);
    for (uint32_t i = 0; i < size; ++i)
        out.data[i] = static_cast<float>(columns(i, 0));
}

void FactoredProjector::ApplyToColumns(const Math::MatMxN& m, Math::MatMxN& out) const
{
    if (out.rows != m.rows || out.cols != m.cols)
        out.Allocate(m.rows, m.cols);
    if (m.rows != size) {
        out.SetZero();
        return;
    }
    // Without terms P is the identity, so the floats are copied unchanged.
    if (termCount == 0) {
        std::copy_n(m.data, m.ElementCount(), out.data);
        return;
    }
    using Floats = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    Columns columns = Eigen::Map<const Floats>(m.data, m.rows, m.cols).cast<double>();
    SubtractTerms(Terms(as.data(), static_cast<Eigen::Index>(termCount), size), Terms(bs.data(), static_cast<Eigen::Index>(termCount), size), columns);
    Eigen::Map<Floats>(out.data, out.rows, out.cols) = columns.cast<float>();
}

Math::MatMxN FactoredProjector::ToMatrix() const
{
    // Projecting the identity's columns gives the columns of P itself.
    Math::MatMxN identity(size, size);
    identity.SetIdentity();
    Math::MatMxN p;
    ApplyToColumns(identity, p);
    return p;
}

} // namespace TAVO::IKSolver
