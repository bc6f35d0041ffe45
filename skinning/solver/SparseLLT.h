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

class MyLLTMatrix final : public LLTMatrix {
public:
    bool Solve(std::vector<double>& b) const override;
    int Size() const override { return static_cast<int>(Diagonal.size()); }

    // Column k of L as (i, L_ik), i > k ascending, from the rows of L.
    void BuildTransposedRows();

    // Row i of L: the strictly lower nonzeros (k, L_ik), k ascending.
    SparseRows Rows;
    SparseRows TransposedRows;
    std::vector<double> Diagonal;
    // Perm[v]: the position of variable v in the elimination order.
    std::vector<int> Perm;

    // Stored nonzeros of L below the diagonal, and the bytes the factor keeps.
    std::size_t NonZeros() const;
    std::size_t Bytes() const;
};

// The greedy minimum-degree order of the matrix's graph (smallest degree first, ties by smaller
// index), as perm[v] = position of v.
std::vector<int> ComputeMinDegreePermutation(const SparseRows& rows);

// Factors the matrix; never null. The caller owns the result.
std::unique_ptr<LLTMatrix> FactorSparseLLT(SparseRows rows);

} // namespace TAVO::Skinning
