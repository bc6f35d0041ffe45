#pragma once
// The interface of every IK solver. A solver does not own its problem: the caller hands
// it a vector of solution layers (kept alive for the whole call), the reference point
// (the camera eye) and the iteration limit, then calls Solve. A solve iterates damped
// least-squares steps over all layers until each has converged (within tolerance, or
// stalled: the last step changed its error by at most 1 % of the tolerance) or the
// limit is reached, and leaves the posed joints in the skeletons.
//
// Derived solvers implement the five steps; the shared loop, error bookkeeping,
// tolerances and convergence rule live here. A solve takes no lock: the caller holds
// the global scene mutex.
#include "core/math/MatMxN.h"
#include "core/math/Vec3.h"
#include "ik/layers/SolutionLayer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::IKSolver {

using SolutionLayers = std::vector<std::shared_ptr<SolutionLayer>>;

class IKBase {
public:
    IKBase() = default;
    virtual ~IKBase();

    IKBase(const IKBase&) = delete;
    IKBase& operator=(const IKBase&) = delete;

    // One step for every layer into the solver's per-layer step.
    virtual void ComputeStep() = 0;
    // Reset first when reset is true, then ComputeStep and Apply once.
    virtual void SingleStep(bool reset) = 0;
    virtual void Solve() = 0;
    // Recomputes every layer's errors for its stepped posture.
    virtual bool Converged() = 0;
    virtual void Apply() = 0;

    // Not owned; null means no layers.
    void SetSolutionLayers(SolutionLayers* layers) { solutionLayers = layers; }
    void SetReferencePoint(const Math::Vec3& point) { referencePoint = point; }
    // A negative limit counts as 0: Init and Reset still run, no step is taken.
    void SetMaxIterations(int iterations) { maxIterations = iterations < 0 ? 0 : iterations; }
    int GetMaxIterations() const { return maxIterations; }
    // Releases the per-layer matrices, empties the error and tolerance vectors and
    // restores the iteration limit of 10.
    void Clear();

    const std::vector<double>& GetPositionErrors() const { return positionErrors; }
    const std::vector<double>& GetOrientationErrors() const { return orientationErrors; }
    const std::vector<double>& GetPositionTolerances() const { return positionTolerances; }
    const std::vector<double>& GetOrientationTolerances() const { return orientationTolerances; }
    // Iterations taken by the last Solve (0 when Init found nothing to do).
    unsigned GetLastIterationCount() const { return lastIterations; }

    // The timing line of a solve: prefix, milliseconds, " Ms over ", iterations,
    // " iterations. Avg Time: ", milliseconds per iteration (0 when none ran).
    static std::string TimingLine(const std::string& prefix, double milliseconds, unsigned iterations);

protected:
    size_t LayerCount() const { return solutionLayers ? solutionLayers->size() : 0; }
    SolutionLayer* Layer(size_t i) const { return (*solutionLayers)[i].get(); }

    // The iteration loop of Solve: ComputeStep, Apply, afterApply (when given), Converged,
    // until converged or maxIterations steps; prints the timing line; returns the count.
    unsigned Iterate(const std::string& prefix, const std::function<void()>& afterApply = {});
    // Sizes every per-layer vector for the current layers: errors at UnsetError, the
    // tolerances computed, a zero step of each layer's size. No DOFs x DOFs projector: the
    // CPU solvers keep their null spaces factored (FactoredProjector), so nullProjectors
    // stays empty here.
    void ResetLayerBookkeeping();
    // Moves layer i's errors to the previous ones and stores e as the current ones.
    void RecordErrors(size_t i, double position, double orientation);
    // The convergence rule over every layer: a layer fails when an error exceeds its
    // tolerance and moved by more than stallFactor x the tolerance since the last measure.
    bool ConvergedByTolerance(double stallFactor = 0.01) const;
    // The same rule for layer i alone (the whole rule holds when it holds for every layer).
    bool LayerConverged(size_t i, double stallFactor) const;
    // Releases the projectors and steps and empties the error and tolerance vectors.
    void ClearLayerVectors();
    // The change test of Init: sizes the saved and current error vectors to the layers
    // (UnsetError when the size differs), answers true without layers; otherwise saves the
    // current errors, runs apply (which measures the layers' postures plus their deltas)
    // and answers whether some layer's errors moved by more than 1e-6.
    bool ErrorsChangedSinceLastSolve(std::vector<double>& savedOrientation, std::vector<double>& savedPosition,
                                     const std::function<void()>& apply);
    // Its sizing: the saved and current error vectors sized to the layers (UnsetError when the
    // size differs).
    void SizeErrorsForChangeTest(std::vector<double>& savedOrientation, std::vector<double>& savedPosition);
    // How far an error must move for the change test.
    static constexpr double kChangeLimit = 1e-6;
    // Every layer with useStartPos and a start posture has its skeleton put into that
    // posture ("Starting from the Start Posture" on the standard output).
    void ApplyStartPostures();

    int maxIterations = 10;
    SolutionLayers* solutionLayers = nullptr;
    std::vector<Math::MatMxN> nullProjectors; // explicit projectors: the OpenCL solver's only
    std::vector<Math::MatMxN> deltas;
    std::vector<double> orientationErrors;
    std::vector<double> positionErrors;
    std::vector<double> prevOrientationErrors;
    std::vector<double> prevPositionErrors;
    std::vector<double> positionTolerances;
    std::vector<double> orientationTolerances;
    Math::Vec3 referencePoint;
    unsigned lastIterations = 0;
};

} // namespace TAVO::IKSolver
