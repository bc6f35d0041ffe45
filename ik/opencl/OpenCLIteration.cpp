// One iteration of the OpenCL solver for all layers: per priority the weighted Jacobians
// and tasks, their projection, the host decomposition, K damped steps and the best one;
// then the reference-posture pulls and the step scale. Every pass stops at the first
// failed OpenCL call (the solve then falls back); no host pass reads memory that a
// failed read left unwritten.
#include "ik/opencl/OpenCLIK.h"

#include "ik/solvers/LayerErrors.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace TAVO::IKSolver {

namespace {

// Gives the size in bytes from the element type, so a std::vector<uint8_t> counts 1 byte per entry
// and a float vector 4. The element type must match what the kernel reads from that buffer.
template <class T>
size_t Bytes(const std::vector<T>& v)
{
    return v.size() * sizeof(T);
}

// Thin decomposition q = U S V^T of an r x c matrix with min(r, c) columns of U and V.
void ThinSVD(const Math::MatMxN& q, Math::MatMxN& u, Math::MatMxN& s, Math::MatMxN& v)
{
    // SVD is called directly for tall or square input; the wide case below ends up with the same
    // shapes, so callers can rely on c columns in u and v and a c x c matrix s whatever the input.
    if (q.rows >= q.cols) {
        q.SVD(u, s, v);
        return;
    }
    // A wide matrix through its transpose: q^T = U' S V'^T, so q = V' S U'^T.
    Math::MatMxN ut, st, vt;
    // For a 6 x 9 matrix the transpose is 9 x 6, which gives ut as 9 x 6 and st and vt as 6 x 6.
    q.Transpose().SVD(ut, st, vt);
    const uint32_t r = q.rows, c = q.cols;
    // The results are widened to c columns. The loops below write the first r of them, so columns
    // r to c - 1 keep what Allocate put there, and the caller copies those too.
    u.Allocate(r, c);
    s.Allocate(c, c);
    v.Allocate(c, c);
    // The roles swap here: the left vectors of q come from vt, and the loop after this one takes
    // the right vectors from ut.
    for (uint32_t i = 0; i < r; ++i) {
        s.Row(i)[i] = st.Row(i)[i];
        for (uint32_t k = 0; k < r; ++k)
            u.Row(i)[k] = vt.Row(i)[k];
    }
    for (uint32_t i = 0; i < c; ++i)
        for (uint32_t k = 0; k < r; ++k)
            v.Row(i)[k] = ut.Row(i)[k];
}

} // namespace

// PastMotions carries the step gathered so far and NullProjectors the freedom that is left. The
// priorities and the reference pulls add to the first, the priorities alone narrow the second, and
// the step-scale search replaces the gathered step with a scaled one before it is read back.
void OpenCLIK::ComputeStep()
{
    const SolveSizes& s = sizes;
    // Layers are stacked along the second dimension, and both global sizes are multiples of 16 to
    // suit the 16 x 16 work-groups. With Blocks(JR) = 3 and N = 2 the launch is 48 x 96 items.
    Launch2D(KernelId::MSetIdentity, {Buf(BufferId::NullProjectors), s.JR, s.JR, static_cast<int>(Blocks(s.JR))},
             16 * Blocks(s.JR), 16 * Blocks(s.JR) * s.N);
    Launch(KernelId::SetZero, {Buf(BufferId::PastMotions)}, static_cast<size_t>(s.N) * s.JR);
    UploadLayerData();
    if (!solutionLayers)
        return;
    // The order inside the loop is fixed: candidates are tested against the step so far, the
    // choice is written to MinIndices, and both the projector update and the addition then read
    // that choice. A later priority therefore works on what the earlier ones left over.
    for (int p = 0; p < s.P && !solveFailed; ++p) {
        ComputeJacobians(p);
        ComputeEffectiveTasks();
        DecomposeProjectedJacobians(p);
        ComputeDampedSolutions();
        ComputeFKAndErrors();
        SelectBestSamples(0);
        UpdateNullProjectors();
        AddBestSample();
    }
    // The projectors are not updated here, so all reference pulls pass through the ones left by
    // the last priority. The pulls still build on one another, because the chosen one is added to
    // PastMotions before the next is computed.
    for (int r = 0; r < s.R && !solveFailed; ++r) {
        ComputeReferenceSamples(r);
        ComputeFKAndErrors();
        SelectBestSamples(1);
        AddBestSample();
    }
    ComputeStepScaleSamples();
    ComputeFKAndErrors();
    SelectBestSamples(2);
    // The chosen candidate is already the complete scaled step, so it is copied into PastMotions
    // instead of being added.
    Launch(KernelId::CopyminJVtoPM, {Buf(BufferId::JVs), Buf(BufferId::MinIndices), Buf(BufferId::PastMotions), s.JR, s.K, s.N},
           static_cast<size_t>(s.N) * s.JR);
    ReadBackStep();
}

// Copies the final step from the device into deltas and into each layer's own delta. If the read
// fails, both keep their former values.
void OpenCLIK::ReadBackStep()
{
    const SolveSizes& s = sizes;
    std::vector<float> step(static_cast<size_t>(s.N) * s.JR, 0.0f);
    Read(BufferId::PastMotions, step.data(), Bytes(step), "d_PastMotions");
    if (!Finish("clFinish() after reading d_PastMotions"))
        return;
    // A layer's entries start at n * JR because of the padding: with JR = 48, entry 5 of layer 2
    // is step[101]. A delta may have at most JR rows, or it would read into the next layer.
    for (size_t n = 0; n < LayerCount(); ++n) {
        Math::MatMxN& delta = deltas[n];
        for (uint32_t i = 0; i < delta.rows; ++i)
            delta.Row(i)[0] = step[n * s.JR + i];
        Layer(n)->GetDelta().Assign(delta);
    }
}

// Rebuilds the weighted Jacobians and tasks for priority p. A layer with fewer priorities keeps
// its zero sizes, zero chain length and empty mask, so it stays in the batch without contributing
// effectors.
void OpenCLIK::ComputeJacobians(int p)
{
    if (solveFailed)
        return;
    const SolveSizes& s = sizes;
    const size_t N = s.N, E = s.E;
    // Bytes rather than std::vector<bool>, because the layer tasks write at the same time and
    // packed bits would share memory. Tasks touch entries of their own layer n and so need no
    // lock.
    std::vector<uint8_t> mask(N * E, 0);
    std::vector<int> rowSizes(N, 0), colSizes(N, 0), oneSizes(N, 1);
    std::vector<float> chainLengths(N, 0.0f);
    ForEachLayerInBatches([&](size_t n) {
        SolutionLayer& layer = *Layer(n);
        auto& priorities = layer.GetPriorityLayers();
        if (p >= static_cast<int>(priorities.size()))
            return;
        PriorityLayer& priority = *priorities[p];
        // Jacobians are stored with degrees of freedom as rows and task entries as columns, the
        // transpose of the usual textbook layout. The products in the following passes depend on
        // this.
        rowSizes[n] = static_cast<int>(priority.GetJacobian().rows);
        colSizes[n] = static_cast<int>(priority.GetJacobian().cols);
        chainLengths[n] = static_cast<float>(priority.GetChainLength());
        const auto& effectors = layer.GetEffectors();
        for (const auto& e : priority.GetEffectors()) {
            // The slot is the effector's position in the layer's whole list, not in the priority's
            // list, since the goals, weights and slot types are indexed that way. With E = 5, slot
            // 2 of layer 3 is mask[17].
            const auto it = std::find(effectors.begin(), effectors.end(), e);
            const size_t i = static_cast<size_t>(it - effectors.begin());
            // An empty slot (effector joint outside the skeleton) takes no part.
            if (it != effectors.end() && i < E && slotTypes[n * E + i] >= 0)
                mask[n * E + i] = 1;
        }
    });
    Write(BufferId::PriEffMask, mask.data(), Bytes(mask), "din_priEffMask");
    Write(BufferId::JRowSizes, rowSizes.data(), Bytes(rowSizes), "din_JRowSizes");
    Write(BufferId::JColSizes, colSizes.data(), Bytes(colSizes), "din_JColSizes");
    Write(BufferId::OneSizes, oneSizes.data(), Bytes(oneSizes), "din_OneSizes");
    float* pinned = Staging<float>(BufferId::PinnedChainLengths);
    std::copy(chainLengths.begin(), chainLengths.end(), pinned);
    Write(BufferId::ChainLengths, pinned, Bytes(chainLengths), "din_ChainLengths");
    // A non-blocking write needs its host memory intact until it completes, so the queue is
    // drained before the local vectors go out of scope and the pinned block is used again.
    Finish("clFinish() after the Jacobian sizes");

    // The kinematics must be redone for each priority, because the candidate test of the previous
    // one overwrote LTs and GTs. FullJPs is not changed within the iteration, so all priorities
    // are linearised at the same starting posture.
    RunForwardKinematics(BufferId::FullJPs, 1);
    // Both buffers still hold the previous priority's values, and masked-out effectors or padding
    // would otherwise show them.
    Launch(KernelId::SetZero, {Buf(BufferId::Jacobians)}, N * s.JR * s.JC);
    Launch(KernelId::SetZero, {Buf(BufferId::Tasks)}, N * s.TR * s.TC);
    Launch(KernelId::ComputeJacobianAndTask,
           {Buf(BufferId::Jacobians), Buf(BufferId::Tasks), Buf(BufferId::Lars), Buf(BufferId::Orients), Buf(BufferId::Eff2Node),
            Buf(BufferId::LTs), Buf(BufferId::GTs), Buf(BufferId::DofRecOffsets), Buf(BufferId::EffLocInJacob), Buf(BufferId::EffNodeId),
            Buf(BufferId::EffCtrlNodeIds), Buf(BufferId::EffType), Buf(BufferId::JointTypes), Buf(BufferId::TEffGoals),
            Buf(BufferId::OEffGoals), Buf(BufferId::PriEffMask), Buf(BufferId::Residuals), s.C, s.E, s.J, s.JR, s.JC, s.TR, s.TC},
           N * E);
    // Needs the residuals of the launch before it and works per layer, not per effector. The
    // weighting launch then uses its factors, so these three cannot be reordered.
    Launch(KernelId::ComputeResizeFactors,
           {Buf(BufferId::Residuals), Buf(BufferId::MinResizeFactors), Buf(BufferId::ChainLengths), s.E}, N);
    Launch(KernelId::WeightJacobianAndTask,
           {Buf(BufferId::Residuals), Buf(BufferId::EffWeights), Buf(BufferId::MinResizeFactors), Buf(BufferId::Jacobians),
            Buf(BufferId::Tasks), Buf(BufferId::PriEffMask), Buf(BufferId::EffLocInJacob), s.E, s.JR, s.JC, s.TR, s.TC},
           N * E);
    Finish("clFinish() after the Jacobians");
}

// Removes from the task what the step so far already achieves: effective task = task - J^T *
// PastMotions. It also forms NullProjectors * J. For the first priority PastMotions is zero and
// the projector is the identity, so task and Jacobian pass through unchanged.
void OpenCLIK::ComputeEffectiveTasks()
{
    const SolveSizes& s = sizes;
    const size_t N = s.N;
    const int bJR = static_cast<int>(Blocks(s.JR)), bJC = static_cast<int>(Blocks(s.JC));
    Launch2D(KernelId::MAT,
             {Buf(BufferId::Jacobians), Buf(BufferId::JacobiansTrans), Buf(BufferId::JRowSizes), Buf(BufferId::JColSizes), s.JC, s.JR, bJC},
             16 * bJR, 16 * bJC * N);
    // J^T is JC x JR and the step is a single column, hence the one-column sizes from OneSizes.
    Launch2D(KernelId::MAxMB,
             {Buf(BufferId::JacobiansTrans), Buf(BufferId::PastMotions), Buf(BufferId::JTPastMotions), Buf(BufferId::JColSizes),
              Buf(BufferId::OneSizes), s.JC, s.JR, s.JR, 1, s.JC, 1, bJC, bJR, 1, 0, 0, 0},
             16, 16 * bJC * N);
    Launch(KernelId::MVASubMVB, {Buf(BufferId::Tasks), Buf(BufferId::JTPastMotions), Buf(BufferId::EffectiveTasks), s.TR * s.TC},
           N * s.TR * s.TC);
    // One norm per layer, which ModifyDs later takes as an input to the damping.
    Launch(KernelId::ComputeNorms, {Buf(BufferId::EffectiveTasks), Buf(BufferId::EffectiveTaskNorms), s.TR * s.TC}, N);
    Launch2D(KernelId::MAxMB,
             {Buf(BufferId::NullProjectors), Buf(BufferId::Jacobians), Buf(BufferId::ProjectedJacobians), Buf(BufferId::JRowSizes),
              Buf(BufferId::JColSizes), s.JR, s.JR, s.JR, s.JC, s.JR, s.JC, bJR, bJR, 1, 0, 0, 0},
             16 * bJC, 16 * bJR * N);
}

// The decomposition runs on the host, one task per layer, between a read and five writes. Results
// are gathered in zero-filled vectors padded to JR and JC, so entries beyond a layer's own size
// reach the device as 0.
void OpenCLIK::DecomposeProjectedJacobians(int p)
{
    if (solveFailed)
        return;
    const SolveSizes& s = sizes;
    const size_t N = s.N, JR = s.JR, JC = s.JC;
    float* projected = Staging<float>(BufferId::PinnedProjectedJacobians);
    Read(BufferId::ProjectedJacobians, projected, N * JR * JC * sizeof(float), "d_ProjectedJacobians");
    if (!Finish("clFinish() after reading d_ProjectedJacobians"))
        return;
    std::vector<float> us(N * JR * JC, 0.0f), ds(N * JC * JC, 0.0f), vs(N * JC * JC, 0.0f), maxDampings(N, 0.0f), wmins(N, 0.0f);
    const auto start = std::chrono::steady_clock::now();
    ForEachLayerInBatches([&](size_t n) {
        SolutionLayer& layer = *Layer(n);
        maxDampings[n] = static_cast<float>(layer.GetMaxDamping());
        auto& priorities = layer.GetPriorityLayers();
        const uint32_t r = p < static_cast<int>(priorities.size()) ? priorities[p]->GetJacobian().rows : 0;
        const uint32_t c = p < static_cast<int>(priorities.size()) ? priorities[p]->GetJacobian().cols : 0;
        // This value is uploaded unchanged when the layer has no priority p or when all its
        // singular values are cut.
        double wmin = UnsetError;
        if (r > 0 && c > 0) {
            Math::MatMxN q(r, c), u, sv, v;
            // Rows on the device are JC entries apart, but just the first c belong to this layer,
            // so the padding is dropped row by row.
            for (uint32_t i = 0; i < r; ++i)
                std::copy(projected + n * JR * JC + i * JC, projected + n * JR * JC + i * JC + c, q.Row(i));
            ThinSVD(q, u, sv, v);
            double smax = -UnsetError;
            for (uint32_t i = 0; i < c; ++i)
                smax = std::max(smax, static_cast<double>(sv.Row(i)[i]));
            // Singular values below this limit count as zero, so near-dependent directions do not
            // blow up the inverse. With smax = 2 the limit is 0.00002: 0.00001 becomes 0, while
            // 0.00003 stays and can become wmin. The floor of 1e-10 covers a matrix that is all
            // zero.
            const double cut = std::max(1e-10, smax / 100000.0);
            for (uint32_t i = 0; i < c; ++i) {
                float& w = sv.Row(i)[i];
                if (w < cut)
                    w = 0.0f;
                else
                    wmin = std::min(wmin, static_cast<double>(w));
            }
            for (uint32_t i = 0; i < u.rows && i < r; ++i)
                for (uint32_t k = 0; k < u.cols && k < c; ++k)
                    us[n * JR * JC + i * JC + k] = u.Row(i)[k];
            for (uint32_t i = 0; i < c; ++i)
                for (uint32_t k = 0; k < c; ++k) {
                    ds[n * JC * JC + i * JC + k] = sv.Row(i)[k];
                    vs[n * JC * JC + i * JC + k] = v.Row(i)[k];
                }
        }
        wmins[n] = static_cast<float>(wmin);
    });
    // Wall time of the whole parallel pass, not the sum over its tasks. It is added whether or not
    // profiling is on.
    profile.decompositionMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::copy(us.begin(), us.end(), Staging<float>(BufferId::PinnedUs));
    std::copy(ds.begin(), ds.end(), Staging<float>(BufferId::PinnedDs));
    std::copy(vs.begin(), vs.end(), Staging<float>(BufferId::PinnedVs));
    std::copy(maxDampings.begin(), maxDampings.end(), Staging<float>(BufferId::PinnedMaxDampings));
    std::copy(wmins.begin(), wmins.end(), Staging<float>(BufferId::PinnedWMins));
    Write(BufferId::Us, Staging<float>(BufferId::PinnedUs), Bytes(us), "din_Us");
    Write(BufferId::Ds, Staging<float>(BufferId::PinnedDs), Bytes(ds), "din_Ds");
    Write(BufferId::Vs, Staging<float>(BufferId::PinnedVs), Bytes(vs), "din_Vs");
    Write(BufferId::MaxDampings, Staging<float>(BufferId::PinnedMaxDampings), Bytes(maxDampings), "din_MaxDampings");
    Write(BufferId::WMins, Staging<float>(BufferId::PinnedWMins), Bytes(wmins), "din_WMins");
    // The pinned blocks are filled again for the next priority, so the transfers must be complete
    // before this returns.
    Finish("clFinish() after the decompositions");
}

// Builds K damped solutions per layer from the factors: first D * U^T, then V * D * U^T, and last
// the product with the effective task. DampedDs must survive this pass, because
// UpdateNullProjectors reads the chosen candidate's diagonal from it.
void OpenCLIK::ComputeDampedSolutions()
{
    const SolveSizes& s = sizes;
    const size_t N = s.N, K = s.K;
    const int bJR = static_cast<int>(Blocks(s.JR)), bJC = static_cast<int>(Blocks(s.JC));
    // The whole buffer: diagonal entries beyond a layer's size must read 0, never stale values.
    Launch(KernelId::SetZero, {Buf(BufferId::DampedDs)}, N * K * s.JC * s.JC);
    // One item per layer, candidate and diagonal entry: 4 layers with K = 8 and JC = 16 make 512
    // items.
    Launch(KernelId::ModifyDs,
           {Buf(BufferId::Ds), Buf(BufferId::DampedDs), Buf(BufferId::EffectiveTaskNorms), Buf(BufferId::MaxDampings),
            Buf(BufferId::ChainLengths), Buf(BufferId::WMins), Buf(BufferId::JColSizes), s.JC, s.K, s.N},
           N * K * s.JC);
    Launch2D(KernelId::MDMAT,
             {Buf(BufferId::DampedDs), Buf(BufferId::Us), Buf(BufferId::DUTs), Buf(BufferId::JRowSizes), Buf(BufferId::JColSizes), s.JC,
              s.JC, s.JR, s.JC, s.JC, s.JR, bJC, s.K},
             16 * bJR, 16 * bJC * N * K);
    Launch2D(KernelId::MAxMB,
             {Buf(BufferId::Vs), Buf(BufferId::DUTs), Buf(BufferId::DLSIs), Buf(BufferId::JColSizes), Buf(BufferId::JRowSizes), s.JC, s.JC,
              s.JC, s.JR, s.JC, s.JR, bJC, bJC, s.K, 1, 1, 0},
             16 * bJR, 16 * bJC * N * K);
    Launch(KernelId::SetZero, {Buf(BufferId::JVs)}, N * s.JR * K);
    // The launch before wrote DLSIs as JC x JR, while this one declares it as JR x JC: the
    // transpose is multiplied, giving U * D * V^T * task with one value per degree of freedom.
    Launch2D(KernelId::MAxMB,
             {Buf(BufferId::DLSIs), Buf(BufferId::EffectiveTasks), Buf(BufferId::JVs), Buf(BufferId::JRowSizes), Buf(BufferId::OneSizes),
              s.JR, s.JC, s.JC, 1, s.JR, 1, bJR, bJC, s.K, 0, 0, 1},
             16, 16 * bJR * N * K);
}

// Overwrites LTs and GTs, so the transforms of an earlier call are gone afterwards. The local
// transforms must be ready first, since the second launch chains them along the leaf paths.
void OpenCLIK::RunForwardKinematics(BufferId postures, int candidates)
{
    const SolveSizes& s = sizes;
    // Widened before multiplying, so that large batches do not overflow int. 4 layers with 8
    // candidates make 32 postures, and the launches multiply that by the joints or the leaf
    // chains.
    const size_t items = static_cast<size_t>(s.N) * candidates;
    Launch(KernelId::JPsToLTs,
           {Buf(postures), Buf(BufferId::DofFullOffsets), Buf(BufferId::JointTypes), Buf(BufferId::Lars), Buf(BufferId::Orients),
            Buf(BufferId::Centers), Buf(BufferId::Scales), Buf(BufferId::LTs), s.F, candidates, s.J},
           items * s.J);
    Launch(KernelId::LTsToGTs,
           {Buf(BufferId::LeafIDs), Buf(BufferId::LeafStarts), Buf(BufferId::LeafSizes), Buf(BufferId::LeafPaths), Buf(BufferId::LTs),
            Buf(BufferId::GTs), s.L, candidates, s.J, Buf(BufferId::ParentWorlds)},
           items * s.L);
}

// Tests the postures FullJPs + PastMotions + candidate k. JVs must therefore hold just the new
// part of the step; anything already in PastMotions would count twice.
void OpenCLIK::ComputeFKAndErrors()
{
    const SolveSizes& s = sizes;
    const size_t N = s.N, K = s.K;
    // The step has JR entries for recruited degrees of freedom, the posture F entries for all of
    // them. The two offset tables connect the layouts joint by joint.
    Launch(KernelId::AddFullJPPastMotionsJV,
           {Buf(BufferId::FullJPs), Buf(BufferId::PastMotions), Buf(BufferId::JVs), Buf(BufferId::DofFullOffsets),
            Buf(BufferId::DofRecOffsets), Buf(BufferId::JointTypes), Buf(BufferId::Recruited), Buf(BufferId::FullJPPastMotionsJVs), s.K,
            s.J, s.F, s.JR},
           N * K * s.J);
    RunForwardKinematics(BufferId::FullJPPastMotionsJVs, s.K);
    Launch(KernelId::EffErrors,
           {Buf(BufferId::GTs), Buf(BufferId::Eff2Node), Buf(BufferId::TEffGoals), Buf(BufferId::OEffGoals), Buf(BufferId::EffWeights),
            Buf(BufferId::EffType), Buf(BufferId::EffNodeId), Buf(BufferId::EffErrors), Buf(BufferId::EffTransErrors),
            Buf(BufferId::EffRotErrors), s.E, s.K, s.J},
           N * K * s.E);
}

// Reduces the errors to one chosen candidate per layer. Mode 0 serves the priorities, mode 1 the
// reference pulls and mode 2 the step scale. A layer for which no candidate qualifies keeps index
// 0.
void OpenCLIK::SelectBestSamples(int mode)
{
    if (solveFailed)
        return;
    const SolveSizes& s = sizes;
    const size_t N = s.N, K = s.K, E = s.E;
    std::vector<float> total(N * K * E, 0.0f), pos(N * K * E, 0.0f), ori(N * K * E, 0.0f);
    Read(BufferId::EffErrors, total.data(), Bytes(total), "d_effError");
    Read(BufferId::EffTransErrors, pos.data(), Bytes(pos), "d_effError");
    Read(BufferId::EffRotErrors, ori.data(), Bytes(ori), "d_effError");
    if (!Finish("clFinish() after reading d_effError"))
        return;
    std::vector<int> chosen(N, 0);
    ForEachLayerInBatches([&](size_t n) {
        double best = UnsetError;
        double bestPos = UnsetError, bestOri = UnsetError;
        for (size_t k = 0; k < K; ++k) {
            double t = 0.0, ps = 0.0, os = 0.0;
            for (size_t e = 0; e < E; ++e) {
                // Errors are ordered by layer, candidate and slot: with K = 8 and E = 5, slot 3 of
                // candidate 2 in layer 1 is entry (8 + 2) * 5 + 3 = 53.
                const size_t i = (n * K + k) * E + e;
                t += total[i];
                ps += pos[i];
                os += ori[i];
            }
            t = std::sqrt(t);
            if (mode == 0) {
                // A candidate must win by more than 1e-6, so near ties go to the lower index. A
                // NaN error fails the comparison and is never taken.
                if (best - t > 1e-6) {
                    best = t;
                    // Takes the neighbour after the best candidate, except at the end of the row:
                    // with K = 8, best 3 gives 4 and best 7 stays 7. The projector update uses
                    // this same index.
                    chosen[n] = static_cast<int>(k + 1 < K ? k + 1 : k);
                }
            } else if (mode == 1) {
                // The first candidate within the tolerance wins, even if a later one has a smaller
                // error. The combined error t is compared here, orientation included.
                if (t < positionTolerances[n]) {
                    chosen[n] = static_cast<int>(k);
                    break;
                }
            } else if (best - t > 1e-6) {
                best = t;
                chosen[n] = static_cast<int>(k);
                bestPos = std::sqrt(ps);
                bestOri = std::sqrt(os);
            }
        }
        // Errors are stored for the step-scale pass alone, so the current and previous values move
        // on once per iteration and describe the final step, not an intermediate candidate.
        if (mode == 2) {
            prevPositionErrors[n] = positionErrors[n];
            prevOrientationErrors[n] = orientationErrors[n];
            positionErrors[n] = bestPos;
            orientationErrors[n] = bestOri;
        }
    });
    Write(BufferId::MinIndices, chosen.data(), Bytes(chosen), "d_minindices");
    Finish("clFinish() after writing d_minindices");
}

// Takes the directions used by the chosen candidate out of NullProjectors, so that lower
// priorities and reference pulls work in what remains. It needs MinIndices and DampedDs from the
// same priority.
void OpenCLIK::UpdateNullProjectors()
{
    const SolveSizes& s = sizes;
    const size_t N = s.N;
    const int bJR = static_cast<int>(Blocks(s.JR)), bJC = static_cast<int>(Blocks(s.JC));
    Launch2D(KernelId::PrepProjDeltaMats,
             {Buf(BufferId::DampedDs), Buf(BufferId::Us), Buf(BufferId::MinIndices), Buf(BufferId::OutUs), Buf(BufferId::OutUTs), bJR, s.K,
              s.JC, s.JR, s.JC},
             16 * bJC, 16 * bJR * N);
    // The inner dimension runs over every column of U.
    Launch2D(KernelId::UpdateNullProj,
             {Buf(BufferId::OutUs), Buf(BufferId::OutUTs), Buf(BufferId::NullProjectors), Buf(BufferId::JRowSizes), Buf(BufferId::JRowSizes),
              s.JR, s.JC, bJR, bJC},
             16 * bJR, 16 * bJR * N);
}

// MinIndices must belong to the candidates now in JVs, so this runs after the selection and before
// the next pass overwrites JVs.
void OpenCLIK::AddBestSample()
{
    const SolveSizes& s = sizes;
    Launch(KernelId::MVAPlusEqualsMVB, {Buf(BufferId::PastMotions), Buf(BufferId::JVs), Buf(BufferId::MinIndices), s.JR, s.K},
           static_cast<size_t>(s.N) * s.JR);
}

// Makes K candidates that pull each layer towards its reference posture r, with one gain per
// candidate. Layers without such a posture keep a zero pull and so do not move.
void OpenCLIK::ComputeReferenceSamples(int r)
{
    if (solveFailed)
        return;
    const SolveSizes& s = sizes;
    const size_t N = s.N, JR = s.JR;
    std::vector<float> step(N * JR, 0.0f);
    // The pull is measured from the posture already reached, so the step gathered on the device is
    // needed on the host first.
    Read(BufferId::PastMotions, step.data(), Bytes(step), "d_PastMotions");
    if (!Finish("clFinish() after reading d_PastMotions"))
        return;
    std::vector<float> pull(N * JR, 0.0f);
    for (size_t n = 0; n < N; ++n) {
        SolutionLayer& layer = *Layer(n);
        const auto* postures = layer.GetRefPostures();
        if (!postures || static_cast<int>(postures->size()) <= r)
            continue;
        const Math::MatMxN& ref = (*postures)[r];
        Math::MatMxN cur = layer.GetChainDOFVector();
        for (uint32_t i = 0; i < cur.rows && i < JR; ++i)
            cur.Row(i)[0] += step[n * JR + i];
        // Chains can share joints, so a joint may be visited more than once. That does no harm:
        // the pull is assigned, not summed, and its inputs do not change in the loop.
        for (const auto& e : layer.GetEffectors())
            for (const auto& joint : e->GetJointChain()) {
                if (!joint || !layer.GetJointMap().count(joint) || !joint->GetAnatomicalJoint())
                    continue;
                // Two layouts meet here: c indexes the chain vector and the pull, h the reference
                // posture, which follows the whole skeleton. Joints without a place in either, or
                // without room for three entries, are skipped.
                const int c = joint->GetChainDOFIndex();
                const int h = joint->GetSkelDOFIndex();
                if (c < 0 || h < 0 || c + 3 > static_cast<int>(cur.rows) || h + 3 > static_cast<int>(ref.rows) || c + 3 > static_cast<int>(JR))
                    continue;
                // Reference minus current, so a positive gain moves towards the reference. A plain
                // difference of rotation vectors can exceed half a turn, hence the wrapping.
                const Math::Vec3 v = Math::Vec3(ref.Row(h)[0] - cur.Row(c)[0], ref.Row(h + 1)[0] - cur.Row(c + 1)[0],
                                                ref.Row(h + 2)[0] - cur.Row(c + 2)[0])
                                         .WrapRotationVector();
                for (int k = 0; k < 3; ++k)
                    pull[n * JR + c + k] = static_cast<float>(v.At(k));
                // A type 2 joint with room for six entries is pulled in its first three alone; the
                // other three get no pull.
                if (joint->GetAnatomicalType() == 2 && c + 6 <= static_cast<int>(JR))
                    for (int k = 3; k < 6; ++k)
                        pull[n * JR + c + k] = 0.0f;
            }
    }
    const std::vector<float> gains = GainRow();
    // Every layer's own size bounds its pull, also a layer with fewer priority layers than
    // the last level solved (whose sizes would be 0 there).
    std::vector<int> rowSizes(N, 0), ones(N, 1);
    for (size_t n = 0; n < N; ++n)
        rowSizes[n] = Layer(n)->GetDofCount();
    Write(BufferId::OptimVec, pull.data(), Bytes(pull), "d_optimVec");
    Write(BufferId::Gains, gains.data(), Bytes(gains), "din_gains");
    // Replaces the sizes of the last priority. ComputeJacobians uploads its own again before the
    // next iteration's products need them.
    Write(BufferId::JRowSizes, rowSizes.data(), Bytes(rowSizes), "din_JRowSizes");
    Write(BufferId::JColSizes, ones.data(), Bytes(ones), "din_JColSizes");
    Finish("clFinish() after the reference pulls");
    const int bJR = static_cast<int>(Blocks(s.JR));
    Launch(KernelId::SetZero, {Buf(BufferId::JVs)}, N * JR * s.K);
    // The pull goes through NullProjectors, so it uses the freedom the priorities left open, and
    // is scaled by a gain per candidate.
    Launch2D(KernelId::ComputeGainMIs,
             {Buf(BufferId::NullProjectors), Buf(BufferId::OptimVec), Buf(BufferId::JVs), Buf(BufferId::SolUseRefPos),
              Buf(BufferId::JRowSizes), Buf(BufferId::JColSizes), Buf(BufferId::Gains), s.JR, s.JR, s.JR, 1, s.JR, 1, bJR, bJR, s.K},
             16, 16 * bJR * N * s.K);
}

// Turns the whole gathered step into K scaled copies, one per value of StepScaleRow, so the search
// lengthens or shortens the step without changing its direction.
void OpenCLIK::ComputeStepScaleSamples()
{
    if (solveFailed)
        return;
    const SolveSizes& s = sizes;
    const std::vector<float> ts = StepScaleRow();
    Write(BufferId::Ts, ts.data(), Bytes(ts), "din_ts");
    Finish("clFinish() after writing din_ts");
    Launch(KernelId::ComputeTsJVs, {Buf(BufferId::PastMotions), Buf(BufferId::Ts), Buf(BufferId::JVs), s.JR, s.K, s.N},
           static_cast<size_t>(s.N) * s.K * s.JR);
    // Must come after the scaling, which reads PastMotions, and before the error test, which adds
    // it. For an entry of 0.2 and a scale of 1.5 the test should see 0.3; without the clearing it
    // would see 0.5.
    Launch(KernelId::SetZero, {Buf(BufferId::PastMotions)}, static_cast<size_t>(s.N) * s.JR);
}

} // namespace TAVO::IKSolver
