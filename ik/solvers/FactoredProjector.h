#pragma once
// A null-space projector kept as P = I - Σ a_i b_iᵀ instead of an N x N matrix. The
// priority layers narrow it by their kept singular vectors (a = b = the vector) and the
// reference pulls by u uᵀ / |u|; applying it to a vector or to a layer's N x m Jacobian then
// costs N x (number of terms) per column instead of N x N, and narrowing costs nothing.
// For the few terms of one solve step (at most one per Jacobian row and reference
// posture) this is what keeps the multi-core step's serial part small.
#include "core/math/MatMxN.h"


#include <cstddef>
#include <utility>
#include <vector>

namespace TAVO::IKSolver {

class FactoredProjector {
public:
    // The identity of size n.
    void Reset(uint32_t n);
    uint32_t Size() const { return size; }
    size_t TermCount() const { return termCount; }

    // P -= k kᵀ for every column k of dofSide (n rows) whose entry of kept is not 0.
    template <class Value>
    void NarrowByColumns(const Math::MatMxN& dofSide, const std::vector<Value>& kept)
    {
        for (uint32_t k = 0; k < kept.size() && k < dofSide.cols; ++k)
            if (kept[k] != 0)
                AddColumnTerm(dofSide, k);
    }
    // P -= u uᵀ / |u| (u of n entries, |u| > 0).
    void NarrowByScaledVector(const Math::MatMxN& u, double length);

    // out = P x (scale x x), x and out n x 1 (out is sized here).
    void Apply(const Math::MatMxN& x, double scale, Math::MatMxN& out) const;
    // out = P x m, m n x c (out is sized here).
    void ApplyToColumns(const Math::MatMxN& m, Math::MatMxN& out) const;
    // The explicit n x n matrix, for checks.
    Math::MatMxN ToMatrix() const;

private:
    // Room for one more term; returns its a and b (size entries each).
    std::pair<double*, double*> AddTerm();
    void AddColumnTerm(const Math::MatMxN& columns, uint32_t k);

    uint32_t size = 0;
    // Term t's vectors at t x size in each; the storage is kept across Reset, since a solve
    // narrows the same number of times step after step.
    size_t termCount = 0;
    std::vector<double> as;
    std::vector<double> bs;
};

} // namespace TAVO::IKSolver
