#pragma once
// The candidate rows of the multi-core solvers' searches and their choice rules.
#include <vector>

namespace TAVO::IKSolver {

// min + (max - min) x k / n: the damping and step-scale rows stop short of max.
double OpenRowValue(double min, double max, int k, int n);
// min + (max - min) x k / (n - 1): the gain row ends at max (a row of one holds min).
double ClosedRowValue(double min, double max, int k, int n);

// The first candidate whose error lies below the best so far by more than 1e-6, starting
// from 1000000.0: near-ties go to the earlier candidate; 0 when none beats the start.
int BestCandidate(const std::vector<double>& errors);
// The damping search uses the candidate after the best, or the best when it is the last.
int DampingCandidateUsed(const std::vector<double>& errors);
// The last candidate whose error is below tolerance, or 0.
int LastCandidateBelow(const std::vector<double>& errors, double tolerance);

} // namespace TAVO::IKSolver
