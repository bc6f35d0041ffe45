#pragma once
// Sparse Cholesky factorisation A = Pᵀ L Lᵀ P of a symmetric positive-definite matrix, with a greedy
// minimum-degree ordering P, and solves with the factor by two triangular sweeps. One factor serves
// many right-hand sides (the bone-heat solve factors once and solves once per bone).
//
// Input form (SparseRows): row i lists the lower triangle of row i of A, each off-diagonal nonzero
// (j, a_ij) with j < i once, in any order, and the diagonal (i, a_ii) as the row's last pair.
// FactorSparseLLT refuses a matrix that is not in that form or not positive definite (a pivot ≤ 0):
// it then answers the empty factor (Size() 0). Progress and the failure line go to standard output.
// No lock, no scene access: a pure computation on its arguments.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace TAVO::Skinning {

using SparseRows = std::vector<std::vector<std::pair<int, double>>>;

class LLTMatrix {
public:
    virtual ~LLTMatrix() = default;
    // When b has Size() elements, overwrites it with x of A x = b and answers true; otherwise answers
    // false and leaves b as it was.
    virtual bool Solve(std::vector<double>& b) const = 0;
    // The number of variables, 0 for the empty factor.
    virtual int Size() const = 0;
};

// Row i of L and column k of L, each packed into one array: an entry (index, value) list with the
// start of every row (column) and one past the last. The sweeps then read memory in order.
struct PackedRows {
    std::vector<std::size_t> start{0};
    std::vector<std::pair<int, double>> entries;

    std::size_t Count() const { return start.size() - 1; }
    const std::pair<int, double>* begin(std::size_t i) const { return entries.data() + start[i]; }
    const std::pair<int, double>* end(std::size_t i) const { return entries.data() + start[i + 1]; }
};

class MyLLTMatrix final : public LLTMatrix {
public:
    bool Solve(std::vector<double>& b) const override;
    int Size() const override { return static_cast<int>(Diagonal.size()); }

    // Column k of L as (i, L_ik), i > k ascending, from the rows of L.
    void BuildTransposedRows();

    // Row i of L: the strictly lower nonzeros (k, L_ik), k ascending.
    PackedRows Rows;
    PackedRows TransposedRows;
    std::vector<double> Diagonal;
    // Perm[v]: the position of variable v in the elimination order.
    std::vector<int> Perm;

    // Stored nonzeros of L below the diagonal, and the bytes the factor keeps.
    std::size_t NonZeros() const { return Rows.entries.size(); }
    std::size_t Bytes() const;
};

// The greedy minimum-degree order of the matrix's graph (smallest degree first, ties by smaller
// index), as perm[v] = position of v.
std::vector<int> ComputeMinDegreePermutation(const SparseRows& rows);

// Factors the matrix; never null. The caller owns the result.
std::unique_ptr<LLTMatrix> FactorSparseLLT(SparseRows rows);

} // namespace TAVO::Skinning
