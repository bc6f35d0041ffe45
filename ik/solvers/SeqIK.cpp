#include "ik/solvers/SeqIK.h"

#include "ik/solvers/LayerErrors.h"
#include "ik/solvers/PrioritizedStep.h"

#include <cmath>
#include <iostream>

namespace TAVO::IKSolver {

SeqIK::~SeqIK() = default;

namespace {

// One entry per layer: a vector of another length starts again at UnsetError.
void SizeFor(std::vector<double>& errors, size_t count)
{
    if (errors.size() != count)
        errors.assign(count, UnsetError);
}

} // namespace

bool SeqIK::Init()
{
    const size_t count = LayerCount();
    for (auto* errors : {&savedOrientationErrors, &savedPositionErrors, &orientationErrors, &positionErrors,
                         &prevOrientationErrors, &prevPositionErrors})
        SizeFor(*errors, count);
    if (orientationErrors.empty() || positionErrors.empty())
        return true;
    savedOrientationErrors = orientationErrors;
    savedPositionErrors = positionErrors;
    Apply();
    for (size_t i = 0; i < count; ++i)
        if (std::abs(orientationErrors[i] - savedOrientationErrors[i]) > 1e-6
            || std::abs(positionErrors[i] - savedPositionErrors[i]) > 1e-6)
            return true;
    return false;
}

void SeqIK::Reset()
{
    ResetLayerBookkeeping();
    for (size_t i = 0; i < LayerCount(); ++i) {
        SolutionLayer& layer = *Layer(i);
        const auto skeleton = layer.GetSkeleton();
        if (!skeleton || !layer.GetUseStartPos() || !layer.GetStartPosture())
            continue;
        std::cout << "Starting from the Start Posture\n";
        const Math::MatMxN start = *layer.GetStartPosture();
        skeleton->SetPosture(start);
        skeleton->UpdateWorldTransforms();
    }
}

void SeqIK::ComputeStep()
{
    for (size_t i = 0; i < LayerCount() && i < deltas.size(); ++i)
        ComputeLayerStep(*Layer(i), nullProjectors[i], deltas[i], RefPostureGain);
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
