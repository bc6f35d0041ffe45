#include "ik/solvers/FactoredProjector.h"

namespace TAVO::IKSolver {

void FactoredProjector::Reset(uint32_t n)
{
    size = n;
    terms.clear();
}

void FactoredProjector::AddColumnTerm(const Math::MatMxN& columns, uint32_t k)
{
    if (columns.rows != size)
        return;
    Term& term = terms.emplace_back();
    term.a.resize(size);
    for (uint32_t i = 0; i < size; ++i)
        term.a[i] = columns.Row(i)[k];
    term.b = term.a;
}

void FactoredProjector::NarrowByScaledVector(const Math::MatMxN& u, double length)
{
    if (u.rows != size || u.cols != 1 || length <= 0.0)
        return;
    Term& term = terms.emplace_back();
    term.a.resize(size);
    term.b.resize(size);
    for (uint32_t i = 0; i < size; ++i) {
        term.b[i] = u.data[i];
        term.a[i] = u.data[i] / length;
    }
}

void FactoredProjector::Apply(const Math::MatMxN& x, double scale, Math::MatMxN& out) const
{
    if (out.rows != size || out.cols != 1)
        out.Allocate(size, 1);
    if (x.rows != size || x.cols < 1) {
        out.SetZero();
        return;
    }
    std::vector<double> column(size);
    for (uint32_t i = 0; i < size; ++i)
        column[i] = static_cast<float>(scale * x.Row(i)[0]);
    SubtractTerms(column);
    for (uint32_t i = 0; i < size; ++i)
        out.data[i] = static_cast<float>(column[i]);
}

void FactoredProjector::SubtractTerms(std::vector<double>& column) const
{
    // Every term against the column as given (I - Σ a bᵀ), not one after the other: after a
    // reference pull the projector is no longer idempotent and the two differ.
    std::vector<double> dots(terms.size());
    for (size_t t = 0; t < terms.size(); ++t) {
        double dot = 0.0;
        for (uint32_t i = 0; i < size; ++i)
            dot += terms[t].b[i] * column[i];
        dots[t] = dot;
    }
    for (size_t t = 0; t < terms.size(); ++t)
        for (uint32_t i = 0; i < size; ++i)
            column[i] -= terms[t].a[i] * dots[t];
}

void FactoredProjector::ApplyToColumns(const Math::MatMxN& m, Math::MatMxN& out) const
{
    if (out.rows != m.rows || out.cols != m.cols)
        out.Allocate(m.rows, m.cols);
    if (m.rows != size) {
        out.SetZero();
        return;
    }
    std::vector<double> column(size);
    for (uint32_t c = 0; c < m.cols; ++c) {
        for (uint32_t i = 0; i < size; ++i)
            column[i] = m.Row(i)[c];
        SubtractTerms(column);
        for (uint32_t i = 0; i < size; ++i)
            out.Row(i)[c] = static_cast<float>(column[i]);
    }
}

Math::MatMxN FactoredProjector::ToMatrix() const
{
    Math::MatMxN identity(size, size);
    identity.SetIdentity();
    Math::MatMxN p;
    ApplyToColumns(identity, p);
    return p;
}

} // namespace TAVO::IKSolver
