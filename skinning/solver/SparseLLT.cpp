/*
 * Factors a sparse symmetric positive-definite matrix and solves with the factor. The input rows
 * are checked, renumbered by an ordering that keeps fill low, and turned into L one row at a time:
 * first the row's nonzero pattern, then its values, then its pivot. While L grows it is held by
 * columns, because each new row needs the columns before it. Finished rows go to a packed array,
 * and a transposed copy is made at the end. A solve permutes the right-hand side, sweeps down the
 * rows, sweeps up the transposed copy and permutes back.
 */
#include "skinning/solver/SparseLLT.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <functional>
#include <queue>

namespace TAVO::Skinning {

namespace {

// Every row non-empty, its last pair the diagonal, every other column below it.
bool IsLowerRowsForm(const SparseRows& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (row.empty() || row.back().first != static_cast<int>(i))
            return false;
        // Both bounds matter to the callers: the columns are later used as vector indexes without
        // another check. Writing p + 1 < size keeps the diagonal out of the test.
        for (std::size_t p = 0; p + 1 < row.size(); ++p) {
            if (row[p].first < 0 || row[p].first >= static_cast<int>(i))
                return false;
        }
    }
    return true;
}

} // namespace

// Plays elimination on the graph alone: taking out vertex c joins all its neighbours to each
// other, just as eliminating a variable creates fill. The rows must already have their diagonal
// last, since the last pair is skipped as no edge.
std::vector<int> ComputeMinDegreePermutation(const SparseRows& rows)
{
    const int n = static_cast<int>(rows.size());
    // Neighbour sets as sorted vectors: the clique step is then one merge per neighbour.
    std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        for (std::size_t p = 0; p + 1 < row.size(); ++p) {
            const int j = row[p].first;
            neighbours[static_cast<std::size_t>(i)].push_back(j);
            neighbours[static_cast<std::size_t>(j)].push_back(i);
        }
    }
    for (auto& set : neighbours) {
        std::sort(set.begin(), set.end());
        // The set's size serves as the vertex's degree, so a neighbour listed twice would distort
        // the order.
        set.erase(std::unique(set.begin(), set.end()), set.end());
    }
    // (degree, vertex), smallest first. An entry whose degree is no longer its vertex's, or whose
    // vertex is gone, is passed over: every vertex left has an entry with its present degree.
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> byDegree;
    for (int v = 0; v < n; ++v)
        byDegree.emplace(static_cast<int>(neighbours[static_cast<std::size_t>(v)].size()), v);
    std::vector<char> eliminated(static_cast<std::size_t>(n), 0);

    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n));
    std::vector<int> clique;
    std::vector<int> merged;
    while (!byDegree.empty()) {
        const auto [degree, c] = byDegree.top();
        byDegree.pop();
        if (eliminated[static_cast<std::size_t>(c)] || degree != static_cast<int>(neighbours[static_cast<std::size_t>(c)].size()))
            continue;
        eliminated[static_cast<std::size_t>(c)] = 1;
        order.push_back(c);
        // The swap takes c's neighbour list and leaves c with an empty one, so the sets of c's
        // neighbours can be changed while the clique is read.
        clique.swap(neighbours[static_cast<std::size_t>(c)]);
        for (const int u : clique) {
            auto& set = neighbours[static_cast<std::size_t>(u)];
            // (set without c) ∪ (clique without u), sorted.
            merged.clear();
            merged.reserve(set.size() + clique.size());
            auto a = set.begin();
            auto b = clique.begin();
            while (a != set.end() || b != clique.end()) {
                int next;
                if (b == clique.end() || (a != set.end() && *a < *b))
                    next = *a++;
                else if (a == set.end() || *b < *a)
                    next = *b++;
                else {
                    next = *a++;
                    ++b;
                }
                // With c = 0, clique {1, 2} and u = 1 holding {0, 3}, the merge keeps {2, 3}: c is
                // gone, u is not its own neighbour, and 2 is the new fill edge.
                if (next != c && next != u)
                    merged.push_back(next);
            }
            set.swap(merged);
        }
        for (const int u : clique)
            byDegree.emplace(static_cast<int>(neighbours[static_cast<std::size_t>(u)].size()), u);
        // An eliminated vertex is out of the graph.
        std::vector<int>().swap(clique);
    }
    std::vector<int> perm(static_cast<std::size_t>(n));
    // Inverts the list: order {2, 0, 1} gives perm[2] = 0, perm[0] = 1 and perm[1] = 2.
    for (int k = 0; k < n; ++k)
        perm[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = k;
    return perm;
}

// An empty matrix passes the form check and yields a factor of Size() 0, which a caller cannot
// tell from a refusal by size. A refusal midway drops the partly filled factor and returns a new
// empty one.
std::unique_ptr<LLTMatrix> FactorSparseLLT(SparseRows rows)
{
    const int n = static_cast<int>(rows.size());
    std::cout << "Factoring size = " << n << '\n';
    auto failed = [] {
        std::cout << "Not positive definite matrix (or ill-conditioned)" << '\n';
        return std::make_unique<MyLLTMatrix>();
    };
    if (!IsLowerRowsForm(rows))
        return failed();

    auto factor = std::make_unique<MyLLTMatrix>();
    factor->Rows.start.reserve(static_cast<std::size_t>(n) + 1);
    factor->Diagonal.assign(static_cast<std::size_t>(n), 0.0);
    factor->Perm = ComputeMinDegreePermutation(rows);
    std::cout << "Perm computed" << '\n';
    const std::vector<int>& perm = factor->Perm;

    SparseRows permuted(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (const auto& [j, v] : rows[static_cast<std::size_t>(i)]) {
            const int r = perm[static_cast<std::size_t>(i)];
            const int c = perm[static_cast<std::size_t>(j)];
            // Renumbering can move an entry above the diagonal; by symmetry it is stored mirrored.
            // Entry (5, 2) with perm[5] = 1 and perm[2] = 4 lands in row 4, column 1.
            permuted[static_cast<std::size_t>(std::max(r, c))].emplace_back(std::min(r, c), v);
        }
    }
    // The input is no longer needed, so its memory is released before the columns of L start to
    // grow.
    SparseRows().swap(rows);
    for (auto& row : permuted)
        std::sort(row.begin(), row.end());

    // Column k of L as it grows: (row, value), rows ascending; the last entry is the row in work.
    SparseRows colL(static_cast<std::size_t>(n));
    std::vector<double> invDiag(static_cast<std::size_t>(n), 0.0);
    std::vector<bool> marks(static_cast<std::size_t>(n), false);
    std::vector<int> pattern;
    for (int i = 0; i < n; ++i) {
        const auto& row = permuted[static_cast<std::size_t>(i)];
        pattern.clear();
        for (std::size_t p = 0; p + 1 < row.size(); ++p) {
            const int c = row[p].first;
            if (!marks[static_cast<std::size_t>(c)]) {
                marks[static_cast<std::size_t>(c)] = true;
                pattern.push_back(c);
            }
        }
        // Fill: L_ic and L_rc nonzero (c < r < i) make L_ir nonzero.
        for (std::size_t q = 0; q < pattern.size(); ++q) {
            for (const auto& entry : colL[static_cast<std::size_t>(pattern[q])]) {
                const int r = entry.first;
                if (!marks[static_cast<std::size_t>(r)]) {
                    marks[static_cast<std::size_t>(r)] = true;
                    pattern.push_back(r);
                }
            }
        }
        std::sort(pattern.begin(), pattern.end());
        for (const int k : pattern) {
            marks[static_cast<std::size_t>(k)] = false;
            // Every column of the pattern gets its slot for row i before any value is computed.
            // From here back() means L_ik for each k in the pattern, and the marks are clear for
            // the next row.
            colL[static_cast<std::size_t>(k)].emplace_back(i, 0.0);
        }
        for (std::size_t p = 0; p + 1 < row.size(); ++p) {
            const auto [k, a] = row[p];
            colL[static_cast<std::size_t>(k)].back().second += invDiag[static_cast<std::size_t>(k)] * a;
        }
        // Ascending k is essential: when column k is reached, all smaller columns have made their
        // subtractions and its last entry is the final L_ik. Each r in column k belongs to the
        // pattern through the fill step, so the back() written to is row i's slot.
        for (const int k : pattern) {
            const auto& column = colL[static_cast<std::size_t>(k)];
            const double f = column.back().second;
            for (std::size_t e = 0; e + 1 < column.size(); ++e) {
                const auto [r, lrk] = column[e];
                colL[static_cast<std::size_t>(r)].back().second -= lrk * f * invDiag[static_cast<std::size_t>(r)];
            }
        }
        double d = row.back().second;
        auto& lRows = factor->Rows;
        for (const int k : pattern) {
            const double v = colL[static_cast<std::size_t>(k)].back().second;
            // For the rows {4} and {2, 5}: L_00 = 2, L_10 = 2 / 2 = 1, d = 5 - 1 = 4, so L_11 = 2.
            d -= v * v;
            lRows.entries.emplace_back(k, v);
        }
        lRows.start.push_back(lRows.entries.size());
        // Written as !(d > 0.0) so that a NaN pivot is refused as well.
        if (!(d > 0.0) || !std::isfinite(d))
            return failed();
        factor->Diagonal[static_cast<std::size_t>(i)] = std::sqrt(d);
        invDiag[static_cast<std::size_t>(i)] = 1.0 / factor->Diagonal[static_cast<std::size_t>(i)];
    }
    factor->BuildTransposedRows();
    return factor;
}

// A counting sort by column. The counts are stored one place up so that the running sum turns them
// into starts: columns 0, 0, 2 with n = 3 give {0, 2, 0, 1}, then {0, 2, 2, 3}.
void MyLLTMatrix::BuildTransposedRows()
{
    const std::size_t n = Rows.Count();
    TransposedRows.start.assign(n + 1, 0);
    for (const auto& entry : Rows.entries)
        ++TransposedRows.start[static_cast<std::size_t>(entry.first) + 1];
    for (std::size_t k = 0; k < n; ++k)
        TransposedRows.start[k + 1] += TransposedRows.start[k];
    TransposedRows.entries.resize(Rows.entries.size());
    std::vector<std::size_t> next(TransposedRows.start.begin(), TransposedRows.start.end() - 1);
    // Visiting the rows in ascending order leaves each column's entries ascending, with next[k] as
    // the write position of column k.
    for (std::size_t i = 0; i < n; ++i) {
        for (auto e = Rows.begin(i); e != Rows.end(i); ++e)
            TransposedRows.entries[next[static_cast<std::size_t>(e->first)]++] = {static_cast<int>(i), e->second};
    }
}

bool MyLLTMatrix::Solve(std::vector<double>& b) const
{
    const std::size_t n = Diagonal.size();
    if (b.size() != n || n == 0)
        return false;
    std::vector<double> s(n);
    // The factor is in elimination order, so b is renumbered on the way in and the result is
    // renumbered back with the same Perm at the end.
    for (std::size_t i = 0; i < n; ++i)
        s[static_cast<std::size_t>(Perm[i])] = b[i];
    for (std::size_t i = 0; i < n; ++i) {
        double sum = s[i];
        for (auto e = Rows.begin(i); e != Rows.end(i); ++e)
            sum -= e->second * s[static_cast<std::size_t>(e->first)];
        s[i] = sum / Diagonal[i];
    }
    // Solves with the transpose of L from the last variable up; column i of L names only later
    // variables, already solved. The test i-- > 0 lets the unsigned index reach 0 and stop.
    for (std::size_t i = n; i-- > 0;) {
        double sum = s[i];
        for (auto e = TransposedRows.begin(i); e != TransposedRows.end(i); ++e)
            sum -= e->second * s[static_cast<std::size_t>(e->first)];
        s[i] = sum / Diagonal[i];
    }
    for (std::size_t i = 0; i < n; ++i)
        b[i] = s[static_cast<std::size_t>(Perm[i])];
    return true;
}

std::size_t MyLLTMatrix::Bytes() const
{
    std::size_t bytes = (Rows.entries.size() + TransposedRows.entries.size()) * sizeof(std::pair<int, double>);
    bytes += (Rows.start.size() + TransposedRows.start.size()) * sizeof(std::size_t);
    bytes += Diagonal.size() * sizeof(double) + Perm.size() * sizeof(int);
    return bytes;
}

} // namespace TAVO::Skinning
