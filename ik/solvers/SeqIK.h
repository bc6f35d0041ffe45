#pragma once
// The sequential solver: every solution layer in turn on the calling thread, each step
// the prioritised damped least-squares step with reference-posture pulls of gain 0.09.
// Between solves it keeps the errors it ended with; a solve whose skeletons and goals
// give the same errors again does nothing.
#include "ik/solvers/FactoredProjector.h"
#include "ik/solvers/IKBase.h"

namespace TAVO::IKSolver {

class SeqIK : public IKBase {
public:
    static constexpr double RefPostureGain = 0.09;

    SeqIK() = default;
    ~SeqIK() override;

    void ComputeStep() override;
    void SingleStep(bool reset) override;
    // Prints "Sequential IK Solver Total Time Taken: " and the timing of the solve.
    void Solve() override;
    bool Converged() override;
    // Adds each layer's delta to its joints, recomputes the world transforms and the errors.
    void Apply() override;

    // Whether a solve is needed: applies the layers' current deltas (zero in fresh layers)
    // and answers true when any layer's errors moved by more than 1e-6 since the last solve.
    bool Init();
    // Per-solve set-up: fresh per-layer matrices, errors and tolerances; a layer with a
    // start posture (and useStartPos) has its skeleton put into it first.
    void Reset();

private:
    std::vector<double> savedOrientationErrors;
    std::vector<double> savedPositionErrors;
    // Per layer, the null space of its step (in place of IKBase's nullProjectors).
    std::vector<FactoredProjector> projectors;
};

} // namespace TAVO::IKSolver
