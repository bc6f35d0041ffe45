/*
 * Runs the sequential solve: a step for each solution layer is computed into its delta, then added
 * to its skeleton, and the errors left are measured and recorded. A full solve first applies the
 * current deltas to see whether the errors moved, and only then sets up afresh and iterates. A
 * single step is one compute and apply pair without that check.
 */
#include "ik/solvers/SeqIK.h"

#include "ik/solvers/LayerErrors.h"
#include "ik/solvers/PrioritizedStep.h"

#include <cmath>
#include <iostream>

namespace TAVO::IKSolver {

SeqIK::~SeqIK() = default;

bool SeqIK::Init()
{
    return ErrorsChangedSinceLastSolve(savedOrientationErrors, savedPositionErrors, [this] { Apply(); });
}

void SeqIK::Reset()
{
    ResetLayerBookkeeping();
    ApplyStartPostures();
}

void SeqIK::ComputeStep()
{
    if (projectors.size() < deltas.size())
        projectors.resize(deltas.size());
    for (size_t i = 0; i < LayerCount() && i < deltas.size(); ++i)
        ComputeLayerStep(*Layer(i), projectors[i], deltas[i], RefPostureGain);
}

void SeqIK::SingleStep(bool reset)
{
    if (reset)
        Reset();
    ComputeStep();
    Apply();
}

void SeqIK::Solve()
{
    if (!Init()) {
        lastIterations = 0;
        return;
    }
    Reset();
    Iterate("Sequential IK Solver Total Time Taken: ");
}

bool SeqIK::Converged()
{
    return ConvergedByTolerance();
}

void SeqIK::Apply()
{
    for (size_t i = 0; i < LayerCount() && i < positionErrors.size(); ++i) {
        SolutionLayer& layer = *Layer(i);
        const auto skeleton = layer.GetSkeleton();
        if (skeleton) {
            const auto& joints = layer.GetJointMap();
            skeleton->AssignChainDOFIndices(joints);
            Math::MatMxN x = skeleton->GetDOFVectorForJointMap(joints);
            // A delta of another size than the joints' DOF vector is not added; the vector is then
            // written back as it was read.
            if (x.rows == layer.GetDelta().rows && x.cols == layer.GetDelta().cols)
                x.AddInPlace(layer.GetDelta());
            skeleton->SetDOFVectorForJointMap(x, joints);
            skeleton->UpdateWorldTransforms();
        }
        const LayerErrors errors = MeasureLayerErrors(layer);
        RecordErrors(i, errors.position, errors.orientation);
    }
}

} // namespace TAVO::IKSolver
