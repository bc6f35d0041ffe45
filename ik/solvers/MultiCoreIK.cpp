/*
 * Runs an iterative inverse-kinematics solve over several layers, each tied to a skeleton. Solve
 * measures first and stops if the errors have not changed; otherwise it resets and iterates, each
 * step leaving a delta per layer. That delta goes either straight into the skeleton or into the
 * layer's posture model, in which case the skeletons are written once at the end. The per-layer
 * flags in work record which copy of the posture is current, so RefreshLayer must honour them
 * before anything is read back.
 */
#include "ik/solvers/MultiCoreIK.h"

#include <algorithm>

namespace TAVO::IKSolver {

MultiCoreIK::MultiCoreIK(Tasks::TaskPool& pool_) : MultiCoreSearch(pool_) {}

MultiCoreIK::~MultiCoreIK() = default;

bool MultiCoreIK::Init()
{
    PrepareLayers(true);
    return ErrorsChangedSinceLastSolve(savedOrientationErrors, savedPositionErrors, [this] { Apply(); });
}

void MultiCoreIK::Reset()
{
    ResetKeepingModels();
    PrepareLayers(true);
}

void MultiCoreIK::ResetKeepingModels()
{
    ForgetStepState();
    ResetLayerBookkeeping();
    // The start postures go in after the old step state is dropped, so that no flag from an
    // earlier step vouches for a posture they replace.
    ApplyStartPostures();
    PrepareLayers(false);
}

void MultiCoreIK::ComputeStep()
{
    ComputeAllSteps(false);
}

void MultiCoreIK::SingleStep(bool reset)
{
    if (reset)
        Reset();
    ComputeStep();
    Apply();
    // The caller may pose the skeletons before the next call.
    ForgetStepState();
}

void MultiCoreIK::Solve()
{
    if (!Init()) {
        lastIterations = 0;
        return;
    }
    // Init has just built the posture models for these layers.
    ResetKeepingModels();
    // Cleared on the way out, also when a step throws: calls outside a solve read the skeletons.
    struct ModelSteps {
        MultiCoreIK& solver;
        ~ModelSteps()
        {
            solver.stepsFromModels = false;
            solver.ForgetStepState();
        }
    } modelSteps{*this};
    // Decided once per solve, so every iteration advances the same copy of the posture.
    stepsFromModels = ModelsServeSteps();
    Iterate("Total Time Taken by Multi Core IK: ", [this] {
        if (stepsFromModels)
            AdvanceModels();
        else
            CommitSteps();
    });
    // Has work only after AdvanceModels; CommitSteps marks no layer as behind.
    WriteBehindSkeletons();
}

bool MultiCoreIK::ModelsServeSteps()
{
    if (work.size() < LayerCount())
        return false;
    std::vector<const Skeleton::Skel*> skeletons;
    for (size_t i = 0; i < LayerCount(); ++i) {
        const auto skeleton = Layer(i)->GetSkeleton();
        // Two layers on one skeleton would each advance a base of their own, and the later write
        // could overwrite the earlier one's joints.
        if (!skeleton || std::find(skeletons.begin(), skeletons.end(), skeleton.get()) != skeletons.end())
            return false;
        skeletons.push_back(skeleton.get());
        if (!work[i].model.AdvancesLikeTheSkeleton() || !work[i].model.PrepareEffectorRows())
            return false;
    }
    return true;
}

void MultiCoreIK::AdvanceModels()
{
    ForEachLayerTask([this](size_t i) {
        LayerWork& w = work[i];
        const Math::MatMxN& delta = Layer(i)->GetDelta();
        w.stepMeasured = false;
        // The base read at the step's refresh, plus the step: what a commit would write.
        if (w.base.rows == delta.rows && w.base.cols == delta.cols) {
            w.base.AddInPlace(delta);
            w.model.AdvanceTo(w.base);
        }
        // Steps add up in the base: 0.30 with deltas 0.05 and then 0.02 becomes 0.37, and the
        // skeleton receives only that last value.
        w.skeletonBehind = true;
        w.baseCurrent = true;
    });
}

void MultiCoreIK::WriteBehindSkeletons()
{
    ForEachLayerTask([this](size_t i) {
        LayerWork& w = work[i];
        if (!w.skeletonBehind)
            return;
        w.skeletonBehind = false;
        w.baseCurrent = false;
        const auto skeleton = Layer(i)->GetSkeleton();
        if (!skeleton)
            return;
        skeleton->SetDOFVectorForJointMap(w.base, Layer(i)->GetJointMap());
        skeleton->UpdateWorldTransforms();
        w.onlyJointMapCommitted = true;
    });
}

void MultiCoreIK::Apply()
{
    MeasureSteppedErrors();
}

bool MultiCoreIK::Converged()
{
    return ConvergedByTolerance();
}

void MultiCoreIK::CommitSteps()
{
    ForEachLayerTask([this](size_t i) {
        SolutionLayer& layer = *Layer(i);
        LayerWork& w = work[i];
        // The base read at this step's refresh is still the skeleton's vector when nothing
        // wrote the skeleton since.
        const bool baseCurrent = w.baseCurrent;
        // The flags are cleared before the skeleton check, so a layer without one keeps no claim
        // from an earlier step.
        w.stepMeasured = false;
        w.baseCurrent = false;
        w.onlyJointMapCommitted = false;
        const auto skeleton = layer.GetSkeleton();
        if (!skeleton)
            return;
        Math::MatMxN x = baseCurrent ? w.base : skeleton->GetDOFVectorForJointMap(layer.GetJointMap());
        if (x.rows == layer.GetDelta().rows && x.cols == layer.GetDelta().cols)
            x.AddInPlace(layer.GetDelta());
        // If the delta's shape differs from the posture's, x is written back without a step.
        skeleton->SetDOFVectorForJointMap(x, layer.GetJointMap());
        skeleton->UpdateWorldTransforms();
        w.onlyJointMapCommitted = true;
    });
}

void MultiCoreIK::RefreshLayer(size_t i)
{
    const SolutionLayer& layer = *Layer(i);
    LayerWork& w = work[i];
    // The model and base already hold what the skeleton would show after a commit.
    if (w.skeletonBehind) {
        w.baseCurrent = true;
        return;
    }
    // After a commit only the mapped joints have new values, so a partial refresh is enough. The
    // flag serves one refresh; later ones read the whole skeleton unless another commit sets it.
    if (w.onlyJointMapCommitted)
        w.model.RefreshMappedFromSkeleton();
    else
        w.model.RefreshFromSkeleton();
    w.onlyJointMapCommitted = false;
    if (const auto skeleton = layer.GetSkeleton())
        w.base = skeleton->GetDOFVectorForJointMap(layer.GetJointMap());
    w.baseCurrent = true;
}

double MultiCoreIK::PostureError(const SolutionLayer& layer, const Math::MatMxN& posture, double& positionError, double& orientationError)
{
    // A temporary model keeps this independent of any solver's state, at the cost of a full build
    // per call. It reads the skeleton as it stands now.
    LayerPostureModel model;
    model.Build(layer, false);
    model.RefreshFromSkeleton();
    std::vector<Math::Mat4x4> worlds;
    LayerErrors parts;
    const double error = model.Error(posture, worlds, &parts);
    positionError = parts.position;
    orientationError = parts.orientation;
    return error;
}

} // namespace TAVO::IKSolver
