#include "ik/solvers/PrioritizedStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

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

namespace {

// The longest short side (task rows, usually) whose loops run over arrays on the stack.
constexpr uint32_t kSmallSide = 12;

using Doubles = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

// What one thread's steps reuse from layer to layer and step to step.
struct StepScratch {
    Math::MatMxN projectedJacobian; // P Jᵀ
    ProjectedLayer projected;
    Math::MatMxN step;              // one priority layer's addition to dq
    std::vector<double> weighted;   // damped value x (task-side vector · r)
    Doubles gram;                   // EᵀE of the decomposed matrix E
    std::vector<double> scaled;     // E's right singular vectors over their values, n x n (0 for cut values)
    std::vector<double> row;        // one row of E or of U
    Eigen::SelfAdjointEigenSolver<Doubles> eigen;
};
StepScratch& ThreadStepScratch()
{
    thread_local StepScratch scratch;
    return scratch;
}

void EnsureSize(Math::MatMxN& m, uint32_t rows, uint32_t cols)
{
    if (m.rows != rows || m.cols != cols)
        m.Allocate(rows, cols);
}

bool IsZeroRow(const float* x, uint32_t n)
{
    bool zero = true;
#pragma GCC unroll 12
    for (uint32_t a = 0; a < n; ++a)
        zero = zero && x[a] == 0.0f;
    return zero;
}

// fn(i, row) for every row i of c (n <= kSmallSide columns) that is not all zeros, its
// elements in double precision.
template <class Fn>
void ForEachNonZeroRow(const Math::MatMxN& c, uint32_t n, Fn&& fn)
{
    double row[kSmallSide];
    for (uint32_t i = 0; i < c.rows; ++i) {
        const float* x = c.Row(i);
        if (IsZeroRow(x, n))
            continue;
#pragma GCC unroll 12
        for (uint32_t a = 0; a < n; ++a)
            row[a] = x[a];
        fn(i, static_cast<const double*>(row));
    }
}

// The lower triangle (a >= b) of EᵀE for an E of rows as c lies in memory (not swapped), into g
// (column-major n x n, zero on entry): each element summed over the rows in order from +0.0.
// Rows of zeros add nothing and are skipped. Count is n when known at compile time (0
// otherwise): the same operations in the same order, with the loops unrolled and the sums
// kept on the stack.
template <uint32_t Count>
void GramOfRows(const Math::MatMxN& c, uint32_t n_, double* g)
{
    const uint32_t n = Count ? Count : n_;
    double sums[kSmallSide * kSmallSide] = {};
    ForEachNonZeroRow(c, n, [&](uint32_t, const double* row) {
#pragma GCC unroll 12
        for (uint32_t b = 0; b < n; ++b) {
            const double y = row[b];
#pragma GCC unroll 12
            for (uint32_t a = b; a < n; ++a)
                sums[a + kSmallSide * b] += row[a] * y;
        }
    });
    for (uint32_t b = 0; b < n; ++b)
        for (uint32_t a = b; a < n; ++a)
            g[a + static_cast<size_t>(n) * b] = sums[a + kSmallSide * b];
}

// u = E w for an E of rows as c lies in memory (not swapped) and w n x n (row-major): each
// element summed over w's rows in order from +0.0; zero rows of E leave u's row as it is (0).
template <uint32_t Count>
void RowsTimes(const Math::MatMxN& c, uint32_t n_, const double* w, Math::MatMxN& u)
{
    const uint32_t n = Count ? Count : n_;
    ForEachNonZeroRow(c, n, [&](uint32_t i, const double* x) {
        double row[kSmallSide];
#pragma GCC unroll 12
        for (uint32_t k = 0; k < n; ++k)
            row[k] = 0.0;
#pragma GCC unroll 12
        for (uint32_t j = 0; j < n; ++j) {
            const double* wj = w + static_cast<size_t>(j) * n;
#pragma GCC unroll 12
            for (uint32_t k = 0; k < n; ++k)
                row[k] += x[j] * wj[k];
        }
        float* out = u.Row(i);
#pragma GCC unroll 12
        for (uint32_t k = 0; k < n; ++k)
            out[k] = static_cast<float>(row[k]);
    });
}

// fn.template operator()<n>() for the side lengths the layers have (3 rows per effector, up to
// four effectors), fn.template operator()<0>() for the others.
template <class Fn>
void WithSideLength(uint32_t n, Fn&& fn)
{
    switch (n) {
    case 3:
        return fn.template operator()<3>();
    case 6:
        return fn.template operator()<6>();
    case 9:
        return fn.template operator()<9>();
    case 12:
        return fn.template operator()<12>();
    default:
        return fn.template operator()<0>();
    }
}

} // namespace

bool DecomposeProjectedLayer(PriorityLayer& layer, const FactoredProjector& p, const Math::MatMxN& dq, ProjectedLayer& out)
{
    const Math::MatMxN& jt = layer.GetJacobian();
    const uint32_t dofs = jt.rows;
    const uint32_t rows = jt.cols;
    if (dofs == 0 || rows == 0 || p.Size() != dofs || dq.rows != dofs || dq.cols != 1 || layer.GetTask().rows != rows)
        return false;
    ComputeResidual(layer, dq, out.residual);
    Math::MatMxN& c = ThreadStepScratch().projectedJacobian;
    p.ApplyToColumns(jt, c);
    DecomposeProjection(c, out);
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
    const uint32_t used = std::min(dofs, dq.rows);
    if (rows <= kSmallSide) {
        // Every row's sum in the same order (DOF after DOF), Jᵀ read along its rows.
        double sums[kSmallSide];
        for (uint32_t k = 0; k < rows; ++k)
            sums[k] = e.Row(k)[0];
        for (uint32_t d = 0; d < used; ++d) {
            const float* column = jt.Row(d);
            const double step = dq.Row(d)[0];
            for (uint32_t k = 0; k < rows; ++k)
                sums[k] -= static_cast<double>(column[k]) * step;
        }
        for (uint32_t k = 0; k < rows; ++k)
            r.Row(k)[0] = static_cast<float>(sums[k]);
        return;
    }
    for (uint32_t k = 0; k < rows; ++k) {
        double sum = e.Row(k)[0];
        for (uint32_t d = 0; d < used; ++d)
            sum -= static_cast<double>(jt.Row(d)[k]) * dq.Row(d)[0];
        r.Row(k)[0] = static_cast<float>(sum);
    }
}

void DecomposeProjection(const Math::MatMxN& c, ProjectedLayer& out)
{
    // E = c, or cᵀ when c is wide, so that E (m x n) has at least as many rows as columns.
    out.swapped = c.rows < c.cols;
    const uint32_t m = out.swapped ? c.cols : c.rows;
    const uint32_t n = out.swapped ? c.rows : c.cols;
    EnsureSize(out.u, m, n);
    EnsureSize(out.s, n, n);
    EnsureSize(out.v, n, n);
    out.s.SetZero();
    out.u.SetZero();
    out.values.assign(n, 0.0);
    out.smin = 1000000.0;
    if (n == 0)
        return;
    for (uint64_t k = 0; k < c.ElementCount(); ++k)
        if (!std::isfinite(c.data[k])) {
            out.v.SetZero();
            return;
        }

    // EᵀE = V S² Vᵀ, accumulated in double over c's rows as they lie in memory.
    StepScratch& scratch = ThreadStepScratch();
    Doubles& gram = scratch.gram;
    gram.setZero(n, n);
    if (out.swapped) {
        for (uint32_t a = 0; a < n; ++a)
            for (uint32_t b = 0; b <= a; ++b) {
                const float* x = c.Row(a);
                const float* y = c.Row(b);
                double sum = 0.0;
                for (uint32_t i = 0; i < m; ++i)
                    sum += static_cast<double>(x[i]) * y[i];
                gram(a, b) = sum;
            }
    } else if (n <= kSmallSide) {
        // The DOFs that neither this layer's chains nor the directions taken before it touch
        // give zero rows: they add nothing here, and their rows of U stay 0. Only the lower
        // triangle: the solver reads nothing else.
        WithSideLength(n, [&]<uint32_t Count>() { GramOfRows<Count>(c, n, gram.data()); });
    } else {
        std::vector<double>& row = scratch.row;
        row.resize(n);
        double* g = gram.data(); // column-major: g[a + n b]
        for (uint32_t i = 0; i < m; ++i) {
            const float* x = c.Row(i);
            if (IsZeroRow(x, n))
                continue;
            for (uint32_t a = 0; a < n; ++a)
                row[a] = x[a];
            for (uint32_t b = 0; b < n; ++b) {
                const double y = row[b];
                for (uint32_t a = b; a < n; ++a)
                    g[a + static_cast<size_t>(n) * b] += row[a] * y;
            }
        }
    }
    scratch.eigen.compute(gram, Eigen::ComputeEigenvectors); // reads the lower triangle
    if (scratch.eigen.info() != Eigen::Success) {
        out.v.SetZero();
        return;
    }
    // The eigenvalues come in ascending order, the values go out descending.
    const auto& squares = scratch.eigen.eigenvalues();
    const auto& vectors = scratch.eigen.eigenvectors();
    const auto from = [n](uint32_t k) { return static_cast<Eigen::Index>(n - 1 - k); };
    for (uint32_t k = 0; k < n; ++k) {
        out.s.Row(k)[k] = static_cast<float>(std::sqrt(std::max(squares(from(k)), 0.0)));
        for (uint32_t j = 0; j < n; ++j)
            out.v.Row(j)[k] = static_cast<float>(vectors(j, from(k)));
    }
    const double smax = out.s.Row(0)[0];
    const double cut = std::max(1e-10, smax / 100000.0);
    // u = E v / s for the kept values, from the double-precision vectors.
    std::vector<double>& scaled = scratch.scaled;
    scaled.assign(static_cast<size_t>(n) * n, 0.0);
    for (uint32_t k = 0; k < n; ++k) {
        const double value = out.s.Row(k)[k];
        if (value < cut)
            continue;
        out.values[k] = value;
        out.smin = std::min(out.smin, value);
        const double inverse = 1.0 / std::sqrt(squares(from(k)));
        for (uint32_t j = 0; j < n; ++j)
            scaled[static_cast<size_t>(j) * n + k] = vectors(j, from(k)) * inverse;
    }
    if (!out.swapped && n <= kSmallSide) {
        WithSideLength(n, [&]<uint32_t Count>() { RowsTimes<Count>(c, n, scaled.data(), out.u); });
        return;
    }
    std::vector<double>& row = scratch.row;
    row.resize(n);
    for (uint32_t i = 0; i < m; ++i) {
        if (!out.swapped && IsZeroRow(c.Row(i), n))
            continue;
        std::fill(row.begin(), row.end(), 0.0);
        for (uint32_t j = 0; j < n; ++j) {
            const double x = out.swapped ? c.Row(j)[i] : c.Row(i)[j];
            const double* w = scaled.data() + static_cast<size_t>(j) * n;
            for (uint32_t k = 0; k < n; ++k)
                row[k] += x * w[k];
        }
        float* u = out.u.Row(i);
        for (uint32_t k = 0; k < n; ++k)
            u[k] = static_cast<float>(row[k]);
    }
}

void AddPriorityLayerStep(PriorityLayer& layer, const SolutionLayer& solution, FactoredProjector& p, Math::MatMxN& dq)
{
    StepScratch& scratch = ThreadStepScratch();
    ProjectedLayer& projected = scratch.projected;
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
    const double threshold = solution.GetMaxDamping() * std::max(static_cast<double>(Norm(r)), 0.03 * layer.GetChainLength());
    const double lambda = DampingFactor(projected.smin, threshold);

    // B r with B = dofSide x damped x taskSideᵀ, the damped pseudo-inverse of J P, taken as
    // dofSide x (damped x (taskSideᵀ r)): DOFs x n instead of DOFs x rows x n.
    std::vector<double>& weighted = scratch.weighted;
    weighted.assign(n, 0.0);
    for (uint32_t k = 0; k < n; ++k) {
        const double denominator = values[k] * values[k] + lambda * lambda;
        if (!(values[k] > 0.0 && denominator > 0.0))
            continue;
        double projection = 0.0;
        for (uint32_t t = 0; t < rows; ++t)
            projection += static_cast<double>(taskSide.Row(t)[k]) * r.Row(t)[0];
        weighted[k] = values[k] / denominator * projection;
    }
    Math::MatMxN& step = scratch.step;
    EnsureSize(step, dofs, 1);
    for (uint32_t d = 0; d < dofs; ++d) {
        double sum = 0.0;
        const float* row = dofSide.Row(d);
        for (uint32_t k = 0; k < n; ++k)
            sum += row[k] * weighted[k];
        step.data[d] = static_cast<float>(sum);
    }
    // The joint weights scale rows of B, which is scaling the rows of B r.
    if (solution.GetUseJointWeights())
        layer.ApplyJointWeights(step);
    dq.AddInPlace(step);

    // P -= K Kᵀ over the kept, unweighted DOF-side singular vectors.
    p.NarrowByColumns(dofSide, values);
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

void AddReferencePosturePulls(const SolutionLayer& layer, FactoredProjector& p, Math::MatMxN& dq, double gain)
{
    const auto* references = layer.GetRefPostures();
    if (!layer.GetUseRefPos() || !references)
        return;
    const uint32_t dofs = dq.rows;
    Math::MatMxN m;
    for (size_t j = 0; j < references->size(); ++j) {
        const Math::MatMxN t = ComputeRefPostureError(layer, (*references)[j], gain);
        const double length = Norm(t);
        if (length == 0.0 || t.rows != dofs || p.Size() != dofs)
            continue;
        const Math::MatMxN o = t.Scale(static_cast<float>(1.0 / length));
        p.Apply(o, 1.0, m);
        const Math::MatMxN h = m.Scale(static_cast<float>(length));
        if (Norm(h) > 1e-5)
            dq.AddInPlace(h);
        const double mLength = Norm(m);
        // P -= m mᵀ / |m|
        if (j + 1 < references->size() && mLength > 0.0)
            p.NarrowByScaledVector(m, mLength);
    }
}

void ComputeLayerStep(SolutionLayer& layer, FactoredProjector& p, Math::MatMxN& dq, double refPostureGain)
{
    const auto skeleton = layer.GetSkeleton();
    if (!skeleton)
        return;
    // Joint maps of other layers may share these joints: lay out this layer's DOFs again.
    skeleton->AssignChainDOFIndices(layer.GetJointMap());
    p.Reset(dq.rows);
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
