#pragma once
// The default interactive solver: the prioritised damped least-squares step of SeqIK,
// with the damping of every priority layer, the reference-posture gain and the step
// length each chosen by a parallel search over candidates (MultiCoreSearch). Apply only
// measures the stepped postures; CommitSteps writes the steps into the skeletons, so
// every solution layer must have a skeleton of its own.
//
// Within a solve, when every layer has a skeleton of its own and its posture model serves all
// its effectors, the steps advance the models instead of the skeletons: the Jacobians and
// tasks come from the model's base posture (the same matrices the skeleton would hold), and
// each skeleton is written once, after the last iteration.
//
// Errors are measured in world space: the trial postures' world matrices start from the
// skeleton's parent world transform, as the live joints' do, so the searches, the
// Jacobians, the task errors and the effectors' goals all speak of the same frame.
#include "ik/solvers/MultiCoreSearch.h"

namespace TAVO::IKSolver {

class MultiCoreIK : public MultiCoreSearch {
public:
    explicit MultiCoreIK(Tasks::TaskPool& pool = Tasks::TaskPool::Instance());
    ~MultiCoreIK() override;

    void ComputeStep() override;
    // Reset when reset is true, then ComputeStep and Apply; the steps stay in the layers' deltas.
    void SingleStep(bool reset) override;
    // Prints "Total Time Taken by Multi Core IK: " and the timing of the solve.
    void Solve() override;
    // Measures every layer's posture plus its delta; the skeletons are not changed.
    void Apply() override;
    bool Converged() override;

    // Whether a solve is needed: the layers' postures plus their deltas (zero in fresh
    // layers) give errors that moved by more than 1e-6 since the last solve.
    bool Init();
    // Per-solve set-up: fresh projectors, steps and errors; start postures applied.
    void Reset();
    // Writes every layer's delta into its skeleton and brings its world matrices up to date.
    void CommitSteps();

    // The complete error of a posture over layer's joint map, and its two parts.
    static double PostureError(const SolutionLayer& layer, const Math::MatMxN& posture, double& positionError, double& orientationError);

protected:
    void RefreshLayer(size_t i) override;
    bool GoalsAtFrame() const override { return false; }

private:
    // Reset for posture models that are up to date for the layers.
    void ResetKeepingModels();
    // Whether the steps of this solve may advance the models instead of the skeletons: every
    // layer has its own skeleton and a model that serves all its effectors.
    bool ModelsServeSteps();
    // Takes every layer's base + delta as its model's new base (the skeletons stay behind).
    void AdvanceModels();
    // Writes every skeleton left behind its model's base and brings its world matrices up to date.
    void WriteBehindSkeletons();
};

} // namespace TAVO::IKSolver
