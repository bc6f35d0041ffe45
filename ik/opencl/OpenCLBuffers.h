#pragma once
// The device buffers of one OpenCL solve: their names (for log lines), element sizes and
// element counts for the solve's sizes, and the kernel argument wrapper.
#include "ik/opencl/CLLibrary.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TAVO::IKSolver {

// Sizes of one solve, over all layers (maxima unless said).
struct SolveSizes {
    int N = 0;  // layers
    int K = 0;  // candidates per search
    int JR = 0; // joint values (largest dofCount)
    int JC = 0; // task rows
    int TR = 0, TC = 0;
    int P = 0;  // priority layers
    int J = 0;  // joints
    int L = 0;  // leaf joints
    int E = 0;  // effectors
    int C = 0;  // joint-chain length of an effector
    int F = 0;  // skeleton DOF vector length
    int R = 0;  // reference postures
    int Lp = 0; // total length of all leaf chains (a sum)
};

// Per layer: leaf joint indices, chain starts (within the layer), chain sizes and the
// chains (topmost joint first), as Skel::BuildLeafToRootChains gives them.
struct LeafChains {
    std::vector<std::vector<int>> leaves, starts, sizes, paths;
};

enum class BufferId : int {
    Jacobians, JacobiansTrans, ProjectedJacobians, PinnedProjectedJacobians, Tasks, EffectiveTasks, EffectiveTaskNorms,
    JTPastMotions, NullProjectors, PastMotions, Us, Ds, Vs, PinnedUs, PinnedDs, PinnedVs, MaxDampings, ChainLengths, WMins,
    PinnedMaxDampings, PinnedChainLengths, PinnedWMins, DampedDs, DUTs, DLSIs, JVs, OutUs, OutUTs, JRowSizes, JColSizes,
    OneSizes, Recruited, FullJPs, FullJPPastMotionsJVs, DofFullOffsets, DofRecOffsets, JointTypes, Lars, Orients, Centers,
    Scales, LTs, GTs, LeafIDs, LeafStarts, LeafSizes, LeafPaths, Eff2Node, TEffGoals, OEffGoals, EffWeights, EffType,
    EffNodeId, EffErrors, EffTransErrors, EffRotErrors, MinIndices, SolUseRefPos, OptimVec, Gains, Ts, Residuals,
    EffLocInJacob, EffCtrlNodeIds, PriEffMask, MinResizeFactors, ParentWorlds, Count
};
constexpr int BufferCount = static_cast<int>(BufferId::Count);

struct BufferInfo {
    const char* name;      // as logged ("d_Jacobians", "din_PinnedUs", ...)
    const char* hostName;  // the mapped pointer's name for staging buffers, else null
    size_t elementSize;    // bytes
};
const BufferInfo& GetBufferInfo(BufferId id);
// Element count of the buffer for the sizes.
size_t BufferElementCount(BufferId id, const SolveSizes& s);

// One kernel argument: a buffer or a 32-bit unsigned scalar.
struct KernelArg {
    KernelArg(cl_mem m) : mem(m), isMem(true) {}
    KernelArg(cl_uint u) : scalar(u), isMem(false) {}
    KernelArg(int u) : scalar(static_cast<cl_uint>(u)), isMem(false) {}
    cl_mem mem = nullptr;
    cl_uint scalar = 0;
    bool isMem;
};

// ceil(x / 16): the number of 16-wide tiles over x.
inline size_t Blocks(int x)
{
    return x <= 0 ? 0 : static_cast<size_t>((x + 15) / 16);
}

} // namespace TAVO::IKSolver
