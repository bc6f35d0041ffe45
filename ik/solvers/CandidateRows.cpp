/*
 * Spaces search candidates evenly over a range and picks one from the errors measured for them, by
 * index into the same row.
 */
#include "ik/solvers/CandidateRows.h"

#include "ik/solvers/LayerErrors.h"

namespace TAVO::IKSolver {

double OpenRowValue(double min, double max, int k, int n)
{
    // For 0 to 1 with n = 4 this gives 0, 0.25, 0.5, 0.75.
    return n > 0 ? min + (max - min) * k / n : min;
}

double ClosedRowValue(double min, double max, int k, int n)
{
    return n > 1 ? min + (max - min) * k / (n - 1) : min;
}

int BestCandidate(const std::vector<double>& errors)
{
    int best = 0;
    double bestError = UnsetError;
    // With errors 0.5, 0.4999995, 0.4 the second gains too little and the third wins.
    for (size_t k = 0; k < errors.size(); ++k)
        if (errors[k] < bestError - 1e-6) {
            best = static_cast<int>(k);
            bestError = errors[k];
        }
    return best;
}

int DampingCandidateUsed(const std::vector<double>& errors)
{
    const int best = BestCandidate(errors);
    return best + 1 < static_cast<int>(errors.size()) ? best + 1 : best;
}

int LastCandidateBelow(const std::vector<double>& errors, double tolerance)
{
    for (int k = static_cast<int>(errors.size()) - 1; k >= 0; --k)
        if (errors[k] < tolerance)
            return k;
    return 0;
}

} // namespace TAVO::IKSolver
