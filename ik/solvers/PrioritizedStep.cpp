#include "ik/solvers/PrioritizedStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace TAVO::IKSolver {

double DampingFactor(double smin, double r)
{
    if (smin >= r)
        return 0.0;
    if (smin < r / 2.0)
        return r / 2.0;
    return std::sqrt((r - smin) * smin);
}


double Norm(const Math::MatMxN& m)
{
    double sum = 0.0;
    for (uint64_t i = 0; i < m.ElementCount(); ++i)
        sum += static_cast<double>(m.data[i]) * m.data[i];
    return std::sqrt(sum);
}

bool DecomposeProjectedLayer(PriorityLayer& layer, const Math::MatMxN& p, const Math::MatMxN& dq, ProjectedLayer& out)
{
    const Math::MatMxN& jt = layer.GetJacobian();
    const uint32_t dofs = jt.rows;
    const uint32_t rows = jt.cols;
    if (dofs == 0 || rows == 0 || p.rows != dofs || p.cols != dofs || dq.rows != dofs || dq.cols != 1 || layer.GetTask().rows != rows)
        return false;
    ComputeResidual(layer, dq, out.residual);
    DecomposeProjection(p.Multiply(jt), out);
    return true;
}

void ComputeResidual(PriorityLayer& layer, const Math::MatMxN& dq, Math::MatMxN& r)
{
    const Math::MatMxN& jt = layer.GetJacobian();
    const Math::MatMxN& e = layer.GetTask();
    const uint32_t dofs = jt.rows;
    const uint32_t rows = jt.cols;
    // r = e - J dq
    if (r.rows != rows || r.cols != 1)
        r.Allocate(rows, 1);
    for (uint32_t k = 0; k < rows; ++k) {
        double sum = e.Row(k)[0];
        for (uint32_t d = 0; d < dofs && d < dq.rows; ++d)
            sum -= static_cast<double>(jt.Row(d)[k]) * dq.Row(d)[0];
        r.Row(k)[0] = static_cast<float>(sum);
    }
}

void DecomposeProjection(const Math::MatMxN& c, ProjectedLayer& out)
{
    // The decomposition needs at least as many rows as columns.
    out.swapped = c.rows < c.cols;
    (out.swapped ? c.Transpose() : c).SVD(out.u, out.s, out.v);
    const uint32_t n = out.s.rows;
    double smax = -1000000.0;
    for (uint32_t k = 0; k < n; ++k)
        smax = std::max(smax, static_cast<double>(out.s.Row(k)[k]));
    const double cut = std::max(1e-10, smax / 100000.0);
    out.values.assign(n, 0.0);
    out.smin = 1000000.0;
    for (uint32_t k = 0; k < n; ++k) {
        const double value = out.s.Row(k)[k];
        if (value >= cut) {
            out.values[k] = value;
            out.smin = std::min(out.smin, value);
        }
    }
}

void AddPriorityLayerStep(PriorityLayer& layer, const SolutionLayer& solution, Math::MatMxN& p, Math::MatMxN& dq)
{
    ProjectedLayer projected;
    if (!DecomposeProjectedLayer(layer, p, dq, projected))
        return;
    if (projected.swapped)
        std::fputs("JACOBIAN IS SWAPPED\n", stdout);
    const Math::MatMxN& r = projected.residual;
    const Math::MatMxN& dofSide = projected.DofSide();
    const Math::MatMxN& taskSide = projected.TaskSide();
    const uint32_t dofs = layer.GetJacobian().rows;
    const uint32_t rows = layer.GetJacobian().cols;
    const uint32_t n = projected.s.rows;
    const std::vector<double>& values = projected.values;
    const double smin = projected.smin;
    const double threshold = solution.GetMaxDamping() * std::max(static_cast<double>(Norm(r)), 0.03 * layer.GetChainLength());
    const double lambda = DampingFactor(smin, threshold);
    std::vector<double> damped(n, 0.0);
    for (uint32_t k = 0; k < n; ++k) {
        const double denominator = values[k] * values[k] + lambda * lambda;
        damped[k] = values[k] > 0.0 && denominator > 0.0 ? values[k] / denominator : 0.0;
    }

    // B = dofSide x damped x taskSideᵀ: the damped pseudo-inverse of J P.
    Math::MatMxN b(dofs, rows);
    for (uint32_t d = 0; d < dofs; ++d)
        for (uint32_t t = 0; t < rows; ++t) {
            double sum = 0.0;
            for (uint32_t k = 0; k < n; ++k)
                if (damped[k] != 0.0)
                    sum += dofSide.Row(d)[k] * damped[k] * taskSide.Row(t)[k];
            b.Row(d)[t] = static_cast<float>(sum);
        }
    if (solution.GetUseJointWeights())
        layer.ApplyJointWeights(b);
    for (uint32_t d = 0; d < dofs; ++d) {
        double sum = 0.0;
        for (uint32_t t = 0; t < rows; ++t)
            sum += static_cast<double>(b.Row(d)[t]) * r.Row(t)[0];
        dq.Row(d)[0] += static_cast<float>(sum);
    }

    // P -= K Kᵀ over the kept, unweighted DOF-side singular vectors.
    NarrowProjector(p, dofSide, values);
}

Math::MatMxN ComputeRefPostureError(const SolutionLayer& layer, const Math::MatMxN& reference, double gain)
{
    const int dofs = layer.GetDofCount();
    Math::MatMxN t(dofs, 1);
    for (const auto& e : layer.GetEffectors())
        for (const auto& joint : e->GetJointChain()) {
            if (!joint || !joint->GetAnatomicalJoint())
                continue;
            const int d = joint->GetChainDOFIndex();
            const int f = joint->GetSkelDOFIndex();
            if (d < 0 || d + 3 > dofs || f < 0 || f + 3 > static_cast<int>(reference.rows) || reference.cols < 1)
                continue;
            const Math::Vec3 target(reference.Row(f)[0], reference.Row(f + 1)[0], reference.Row(f + 2)[0]);
            const Math::Vec3 diff = target.Subtract(joint->GetConstraintRotationVector()).WrapRotationVector();
            for (int k = 0; k < 3; ++k)
                t.Row(d + k)[0] = static_cast<float>(diff.At(k));
        }
    t.ScaleInPlace(static_cast<float>(gain));
    return t;
}

void AddReferencePosturePulls(const SolutionLayer& layer, Math::MatMxN& p, Math::MatMxN& dq, double gain)
{
    const auto* references = layer.GetRefPostures();
    if (!layer.GetUseRefPos() || !references)
        return;
    const uint32_t dofs = dq.rows;
    for (size_t j = 0; j < references->size(); ++j) {
        const Math::MatMxN t = ComputeRefPostureError(layer, (*references)[j], gain);
        const double length = Norm(t);
        if (length == 0.0 || t.rows != dofs)
            continue;
        const Math::MatMxN o = t.Scale(static_cast<float>(1.0 / length));
        const Math::MatMxN m = p.Multiply(o);
        const Math::MatMxN h = m.Scale(static_cast<float>(length));
        if (Norm(h) > 1e-5)
            dq.AddInPlace(h);
        const double mLength = Norm(m);
        if (j + 1 < references->size() && mLength > 0.0)
            for (uint32_t a = 0; a < dofs; ++a)
                for (uint32_t c = 0; c < dofs; ++c)
                    p.Row(a)[c] -= static_cast<float>(m.Row(a)[0] * m.Row(c)[0] / mLength);
    }
}

void ComputeLayerStep(SolutionLayer& layer, Math::MatMxN& p, Math::MatMxN& dq, double refPostureGain)
{
    const auto skeleton = layer.GetSkeleton();
    if (!skeleton)
        return;
    // Joint maps of other layers may share these joints: lay out this layer's DOFs again.
    skeleton->AssignChainDOFIndices(layer.GetJointMap());
    p.SetIdentity();
    dq.SetZero();
    for (const auto& priority : layer.GetPriorityLayers()) {
        priority->ComputeJacobianAndTask();
        priority->WeightJacobianAndTask();
    }
    for (const auto& priority : layer.GetPriorityLayers())
        AddPriorityLayerStep(*priority, layer, p, dq);
    AddReferencePosturePulls(layer, p, dq, refPostureGain);
    layer.GetDelta().Assign(dq);
}

} // namespace TAVO::IKSolver
