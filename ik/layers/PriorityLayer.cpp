/*
 * Builds and weighs the linear system of the effectors that share one priority. A compute pass
 * lets each effector write its part of the Jacobian and task and records its error norm;
 * WeightJacobianAndTask then scales those matrices in place, using the recorded norms. A compute
 * pass therefore has to come before each weighting, or the factors pile up on values already
 * scaled.
 */
#include "ik/layers/PriorityLayer.h"

#include <algorithm>
#include <cmath>

namespace TAVO::IKSolver {

EffectorGoal GoalIn(const EffectorGoalTable* goals, const Effector& effector, bool atFrame, double frame)
{
    if (goals)
        if (const auto it = goals->find(&effector); it != goals->end())
            return it->second;
    return atFrame ? effector.GoalAtFrame(frame) : effector.StaticGoal();
}

PriorityLayer::PriorityLayer(int dofCount_, int rows_, int priority_, double chainLength_,
                             std::vector<std::shared_ptr<Effector>> effectors_, double frame_)
    : dofCount(std::max(dofCount_, 0))
    , rows(std::max(rows_, 0))
    , chainLength(chainLength_)
    , priority(priority_)
    , effectors(std::move(effectors_))
    , jacobian(dofCount, rows)
    , task(rows, 1)
    , frame(frame_)
    , jacobianCopy(dofCount, rows)
    , taskCopy(rows, 1)
{
    errorNorms.assign(effectors.size(), 0.0);
    for (const auto& e : effectors)
        sumSqrtWeights += std::sqrt(e->GetWeight());
}

void PriorityLayer::ComputeJacobianAndTask()
{
    for (size_t k = 0; k < effectors.size(); ++k) {
        Effector& e = *effectors[k];
        e.ComputeJacobian(jacobian);
        errorNorms[k] = e.ErrorNorm = e.ComputeTaskErrorToward(task, GoalIn(goals, e, false, frame));
    }
}

void PriorityLayer::ComputeJacobianAndTaskForFrame()
{
    for (size_t k = 0; k < effectors.size(); ++k) {
        Effector& e = *effectors[k];
        e.ComputeJacobianForFrame(jacobian, frameWorldTransforms, frameRotations, frameTranslations, frame);
        errorNorms[k] = e.ComputeTaskErrorForFrameToward(task, frameWorldTransforms, frame, GoalIn(goals, e, true, frame));
    }
}

// The lowest factor any effector asks for wins. With chainLength 100 the limit a is 14: norms of
// 28 and 5 ask for 0.5 and 0.7, so 0.5 is returned.
double PriorityLayer::ResizeFactor(const std::vector<double>& errorNorms, double chainLength)
{
    const double a = 0.14 * chainLength;
    double b = 1.0;
    for (const double norm : errorNorms)
        b = std::min(b, norm > a ? a / norm : 0.7);
    // A chainLength of 0 makes a zero, so a positive norm asks for a factor of 0; returning 1
    // instead keeps the task from being wiped out.
    return b == 0.0 ? 1.0 : b;
}

void PriorityLayer::WeightJacobianAndTask()
{
    const double b = ResizeFactor(errorNorms, chainLength);
    for (const auto& e : effectors) {
        // Scaling both sides of an equation by the root of the weight makes its squared residual
        // count by the full weight: weight 4 gives s = 2. If the roots summed to 0 at
        // construction, s is 1.
        const double s = sumSqrtWeights > 0.0 ? std::sqrt(e->GetWeight()) : 1.0;
        const int first = e->GetRowOffset();
        if (first < 0 || first + e->GetRows() > rows)
            continue;
        // Only the task takes b, which shortens the step asked for; in the Jacobian as well it
        // would cancel out.
        const float taskScale = static_cast<float>(s * b);
        for (int r = first; r < first + e->GetRows(); ++r) {
            task.Row(r)[0] *= taskScale;
            taskCopy.Row(r)[0] *= taskScale;
        }
        if (s == 1.0)
            continue;
        for (int d = 0; d < dofCount; ++d)
            for (int c = first; c < first + e->GetRows(); ++c) {
                jacobian.Row(d)[c] *= static_cast<float>(s);
                jacobianCopy.Row(d)[c] *= static_cast<float>(s);
            }
    }
}

void PriorityLayer::ApplyJointWeights(Math::MatMxN& m) const
{
    for (const auto& e : effectors)
        e->ApplyJointWeights(m);
}

void PriorityLayer::Resize(int dofCount_)
{
    dofCount = std::max(dofCount_, 0);
    // Only the Jacobians have a DOF dimension, so the task matrices stay as constructed.
    jacobian.Allocate(dofCount, rows);
    jacobianCopy.Allocate(dofCount, rows);
}

void PriorityLayer::SetPostureTables(const FrameWorldTransforms* worlds, const FrameRotations* rotations,
                                     const FrameTranslations* translations, const FrameScales* scales)
{
    frameWorldTransforms = worlds;
    frameRotations = rotations;
    frameTranslations = translations;
    frameScales = scales;
}

} // namespace TAVO::IKSolver
