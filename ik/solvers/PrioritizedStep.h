#pragma once
// The prioritised damped least-squares step that every solver takes for one solution
// layer: each priority layer through a damped pseudo-inverse of its Jacobian projected
// into the null space of the layers before it, then optional pulls toward reference
// postures in the null space that remains. The null space is kept factored
// (FactoredProjector): no step forms or narrows a DOFs x DOFs matrix.
#include "core/math/MatMxN.h"
#include "ik/layers/SolutionLayer.h"
#include "ik/solvers/FactoredProjector.h"

#include <vector>

namespace TAVO::IKSolver {

// The damping factor for the smallest kept singular value smin and the threshold r:
// 0 when smin >= r, r / 2 when smin < r / 2, else sqrt((r - smin) x smin).
double DampingFactor(double smin, double r);

// The Frobenius norm of m, accumulated in double precision.
double Norm(const Math::MatMxN& m);

// A priority layer's residual after the step so far and the truncated SVD of its
// transposed Jacobian projected into the null space P: where every solver's step for one
// priority layer starts.
struct ProjectedLayer {
    Math::MatMxN residual;      // r = t - J dq (rows x 1)
    Math::MatMxN u, s, v;       // of P Jᵀ, or of its transpose when swapped; u's columns of cut values are 0
    bool swapped = false;       // more task rows than DOFs
    std::vector<double> values; // the singular values, those below max(1e-10, smax / 100000) set to 0
    double smin = 1000000.0;    // the smallest kept value
    const Math::MatMxN& DofSide() const { return swapped ? v : u; }
    const Math::MatMxN& TaskSide() const { return swapped ? u : v; }
};
// False, and out untouched, when the sizes of the layer's matrices, p and dq do not fit.
bool DecomposeProjectedLayer(PriorityLayer& layer, const FactoredProjector& p, const Math::MatMxN& dq, ProjectedLayer& out);
// Its two halves. The residual r = t - J dq of the layer's task after the step so far:
void ComputeResidual(PriorityLayer& layer, const Math::MatMxN& dq, Math::MatMxN& r);
// and the truncated SVD of c (all of out but the residual), which depends only on the
// Jacobian and the projector, not on the step. The decomposition is as small as the layer:
// the eigen-decomposition, in double precision, of the k x k Gram matrix of c's shorter side
// k (its task rows, usually), whose eigenvalues are the squared singular values; the long
// side's vectors follow as c v / s. The cut at smax / 100000 keeps the squaring harmless:
// double precision resolves eigenvalues 10^10 below the largest to about 10^-6.
// Values come in descending order. A c holding a NaN or an infinity gives all values 0.
void DecomposeProjection(const Math::MatMxN& c, ProjectedLayer& out);

// Adds layer's step to dq (dofCount x 1) inside the null space p (of dofCount) and
// narrows p by the directions the layer used. The layer's jacobian and task must be
// computed and weighted. Prints "JACOBIAN IS SWAPPED" when the layer has more rows than
// DOFs. A layer of another size than p leaves both untouched.
void AddPriorityLayerStep(PriorityLayer& layer, const SolutionLayer& solution, FactoredProjector& p, Math::MatMxN& dq);

// gain x the wrapped difference between reference's rotation vectors (a whole-skeleton
// DOF vector) and the current ones, for every chain joint of the layer's effectors, laid
// out over the layer's DOFs; six-DOF translation rows stay 0.
Math::MatMxN ComputeRefPostureError(const SolutionLayer& layer, const Math::MatMxN& reference, double gain);

// Adds the pull toward each reference posture of the layer, in order, projected into p;
// each but the last narrows p for the next. Nothing when the layer has none.
void AddReferencePosturePulls(const SolutionLayer& layer, FactoredProjector& p, Math::MatMxN& dq, double gain);

// The whole step of one layer into dq (P and dq are reset first): every priority layer's
// Jacobian and task from the live skeleton, weighted, then the steps above.
void ComputeLayerStep(SolutionLayer& layer, FactoredProjector& p, Math::MatMxN& dq, double refPostureGain);

} // namespace TAVO::IKSolver
