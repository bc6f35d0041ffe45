/*
 * Holds the iteration loop and the per-layer error records that the solvers share. A pass computes
 * a step, applies it and tests for convergence, with the step, the apply and the test supplied
 * through other methods. The error, previous-error and tolerance vectors run parallel, one entry
 * per layer, and ResetLayerBookkeeping has to size them before RecordErrors indexes into them. A
 * layer counts as done when its errors are within tolerance or have stopped moving.
 */
#include "ik/solvers/IKBase.h"

#include "core/utils/HighResTimer.h"
#include "ik/solvers/LayerErrors.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace TAVO::IKSolver {

IKBase::~IKBase()
{
    Clear();
}

void IKBase::ClearLayerVectors()
{
    nullProjectors.clear();
    deltas.clear();
    orientationErrors.clear();
    positionErrors.clear();
    prevOrientationErrors.clear();
    prevPositionErrors.clear();
    positionTolerances.clear();
    orientationTolerances.clear();
}

// Also puts the iteration limit back to 10. ResetLayerBookkeeping calls ClearLayerVectors instead,
// so a limit set by the caller survives it.
void IKBase::Clear()
{
    ClearLayerVectors();
    maxIterations = 10;
}

std::string IKBase::TimingLine(const std::string& prefix, double milliseconds, unsigned iterations)
{
    std::ostringstream line;
    // Zero iterations print an average of 0 instead of dividing by zero.
    line << prefix << milliseconds << " Ms over " << iterations << " iterations. Avg Time: "
         << (iterations > 0 ? milliseconds / iterations : 0.0) << "\n";
    return line.str();
}

unsigned IKBase::Iterate(const std::string& prefix, const std::function<void()>& afterApply)
{
    Common::HighResTimer timer;
    timer.Start();
    unsigned i = 0;
    while (i < static_cast<unsigned>(maxIterations)) {
        ComputeStep();
        Apply();
        if (afterApply)
            afterApply();
        // Tested after the step and the callback, so at least one step is taken when the limit
        // allows any, and the callback also runs for the pass that converges.
        const bool converged = Converged();
        // Counted before leaving the loop, so the converging pass is included: convergence on the
        // third pass returns 3.
        ++i;
        if (converged)
            break;
    }
    const double ms = timer.Elapsed(3);
    std::cout << TimingLine(prefix, ms, i) << std::flush;
    lastIterations = i;
    return i;
}

void IKBase::ResetLayerBookkeeping()
{
    ClearLayerVectors();
    for (size_t i = 0; i < LayerCount(); ++i) {
        SolutionLayer& layer = *Layer(i);
        deltas.emplace_back(layer.GetDofCount(), 1);
        orientationErrors.push_back(UnsetError);
        positionErrors.push_back(UnsetError);
        // Starting the previous errors at UnsetError makes the first recorded change huge for
        // ordinary errors, so the stall test cannot end a solve on its first pass.
        prevOrientationErrors.push_back(UnsetError);
        prevPositionErrors.push_back(UnsetError);
        orientationTolerances.push_back(OrientationTolerance);
        // The position tolerance depends on the layer and the reference point, so both must be in
        // place before this runs.
        positionTolerances.push_back(PositionTolerance(layer, referencePoint));
        layer.GetDelta().SetZero();
    }
}

void IKBase::RecordErrors(size_t i, double position, double orientation)
{
    // The old values must move to the previous slots before being overwritten; in the other order
    // every change would be zero and each layer would look stalled.
    prevPositionErrors[i] = positionErrors[i];
    prevOrientationErrors[i] = orientationErrors[i];
    positionErrors[i] = position;
    orientationErrors[i] = orientation;
}

bool IKBase::ConvergedByTolerance(double stallFactor) const
{
    // The shortest vector sets the range, so vectors of unequal length are not read past their
    // end. With no layers the result is true.
    const size_t n = std::min({positionErrors.size(), orientationErrors.size(), positionTolerances.size(),
                               orientationTolerances.size(), prevPositionErrors.size(), prevOrientationErrors.size()});
    for (size_t i = 0; i < n; ++i)
        if (!LayerConverged(i, stallFactor))
            return false;
    return true;
}

bool IKBase::LayerConverged(size_t i, double stallFactor) const
{
    const size_t n = std::min({positionErrors.size(), orientationErrors.size(), positionTolerances.size(),
                               orientationTolerances.size(), prevPositionErrors.size(), prevOrientationErrors.size()});
    // A layer without complete records does not hold the solve back.
    if (i >= n)
        return true;
    // Position blocks convergence only while it is both too large and still moving. With tolerance
    // 0.01 and factor 0.1, going from 0.503 to 0.5 is a change of 0.003 > 0.001, so the layer goes
    // on; from 0.5005 to 0.5 it counts as stalled.
    if (positionErrors[i] > positionTolerances[i] && std::abs(positionErrors[i] - prevPositionErrors[i]) > stallFactor * positionTolerances[i])
        return false;
    return !(orientationErrors[i] > orientationTolerances[i]
             && std::abs(orientationErrors[i] - prevOrientationErrors[i]) > stallFactor * orientationTolerances[i]);
}

namespace {

// One entry per layer: a vector of another length starts again at UnsetError.
void SizeFor(std::vector<double>& errors, size_t count)
{
    // A vector of the right length keeps its values, so errors from the last solve remain
    // available for comparison.
    if (errors.size() != count)
        errors.assign(count, UnsetError);
}

} // namespace

void IKBase::SizeErrorsForChangeTest(std::vector<double>& savedOrientation, std::vector<double>& savedPosition)
{
    for (auto* errors : {&savedOrientation, &savedPosition, &orientationErrors, &positionErrors, &prevOrientationErrors,
                         &prevPositionErrors})
        SizeFor(*errors, LayerCount());
}

bool IKBase::ErrorsChangedSinceLastSolve(std::vector<double>& savedOrientation, std::vector<double>& savedPosition,
                                         const std::function<void()>& apply)
{
    const size_t count = LayerCount();
    SizeErrorsForChangeTest(savedOrientation, savedPosition);
    // Reached with no layers: the answer is "changed" and apply is not called.
    if (orientationErrors.empty() || positionErrors.empty())
        return true;
    // The copies must be taken before apply, which is expected to refresh the error vectors; the
    // loop then compares old with new. The saved vectors keep the older values afterwards.
    savedOrientation = orientationErrors;
    savedPosition = positionErrors;
    apply();
    for (size_t i = 0; i < count; ++i)
        if (std::abs(orientationErrors[i] - savedOrientation[i]) > kChangeLimit || std::abs(positionErrors[i] - savedPosition[i]) > kChangeLimit)
            return true;
    return false;
}

void IKBase::ApplyStartPostures()
{
    for (size_t i = 0; i < LayerCount(); ++i) {
        SolutionLayer& layer = *Layer(i);
        const auto skeleton = layer.GetSkeleton();
        if (!skeleton || !layer.GetUseStartPos() || !layer.GetStartPosture())
            continue;
        std::cout << "Starting from the Start Posture\n";
        const Math::MatMxN start = *layer.GetStartPosture();
        skeleton->SetPosture(start);
        // World transforms depend on the joint values, so they are refreshed after the posture is
        // set. If layers share a skeleton, the last start posture is the one written last.
        skeleton->UpdateWorldTransforms();
    }
}

} // namespace TAVO::IKSolver
