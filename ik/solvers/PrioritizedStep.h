#pragma once
// The prioritised damped least-squares step that every solver takes for one solution
// layer: each priority layer through a damped pseudo-inverse of its Jacobian projected
// into the null space of the layers before it, then optional pulls toward reference
// postures in the null space that remains.
#include "core/math/MatMxN.h"
#include "ik/layers/SolutionLayer.h"

namespace TAVO::IKSolver {

// The damping factor for the smallest kept singular value smin and the threshold r:
// 0 when smin >= r, r / 2 when smin < r / 2, else sqrt((r - smin) x smin).
double DampingFactor(double smin, double r);

// Adds layer's step to dq (dofCount x 1) inside the null space p (dofCount x dofCount)
// and narrows p by the directions the layer used. The layer's jacobian and task must be
// computed and weighted. Prints "JACOBIAN IS SWAPPED" when the layer has more rows than
// DOFs. A layer of another size than p leaves both untouched.
void AddPriorityLayerStep(PriorityLayer& layer, const SolutionLayer& solution, Math::MatMxN& p, Math::MatMxN& dq);

// gain x the wrapped difference between reference's rotation vectors (a whole-skeleton
// DOF vector) and the current ones, for every chain joint of the layer's effectors, laid
// out over the layer's DOFs; six-DOF translation rows stay 0.
Math::MatMxN ComputeRefPostureError(const SolutionLayer& layer, const Math::MatMxN& reference, double gain);

// Adds the pull toward each reference posture of the layer, in order, projected into p;
// each but the last narrows p for the next. Nothing when the layer has none.
void AddReferencePosturePulls(const SolutionLayer& layer, Math::MatMxN& p, Math::MatMxN& dq, double gain);

// The whole step of one layer into dq (P and dq are reset first): every priority layer's
// Jacobian and task from the live skeleton, weighted, then the steps above.
void ComputeLayerStep(SolutionLayer& layer, Math::MatMxN& p, Math::MatMxN& dq, double refPostureGain);

} // namespace TAVO::IKSolver
