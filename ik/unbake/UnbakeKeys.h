#pragma once
// Choosing which of n sampled poses become keys when baked motion is un-baked: the m frames
// (always the first and the last) whose cubic Hermite segments, with finite-difference
// tangents, miss all frames by the least summed squared error, by dynamic programming over a
// table of segment costs. Computes from the frame table alone; no scene access.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace TAVO::IKSolver::CL {
struct FunctionTable;
}

namespace TAVO::Common::Utils {

using FrameTable = std::vector<std::vector<double>>;

// V[f][d]: half the central difference; the end frames take half the one-sided difference.
// Needs at least 2 frames.
FrameTable ComputeFrameDerivatives(const FrameTable& frames);

// Squared error of the Hermite segment from frame i to frame j (i ≤ j) against the frames
// between them; 0 when i = j.
double HermiteSegmentError(const FrameTable& frames, const FrameTable& derivatives, int i, int j);

// Whether frames (n rows of one length D ≥ 1, n ≥ 2) and m > 3 can be selected from at all:
// false for m > n or tables beyond UnbakeTablesFit, after writing "No valid selection (maybe
// m > n or numerical issue)" to standard error.
bool UnbakeSelectionPossible(const FrameTable& frames, int m);

// Whether the tables of a selection of m keys among n frames stay within the memory the
// un-bake allows itself (sizes computed in size_t, so no n overflows them).
bool UnbakeTablesFit(std::size_t n, std::size_t m);

// Either empty or m strictly ascending frame indices, the first 0 and the last n − 1, with the
// least total segment cost (ties: the smallest predecessor). Empty for m ≤ 3; for m > n, a
// non-finite total or tables beyond UnbakeTablesFit it also writes "No valid selection (maybe
// m > n or numerical issue)" to standard error. Costs are filled by tasks on the task pool;
// the selection runs on the calling thread with its per-frame steps on the pool.
std::vector<int> FindUnbakeKeys(std::vector<std::vector<double>>& frames, int m);

// The same contract with the segment costs computed in single precision by the OpenCL kernel
// "compute_costs".
std::vector<int> FindUnbakeKeysOpenCL(std::vector<std::vector<double>>& frames, int m);

// What an OpenCL selection gave: the keys, or, when OpenCL itself failed (set-up, build,
// enqueue or read), openclFailed with the reason; an empty selection for m ≤ 3, m > n or
// non-finite costs is not an OpenCL failure.
struct UnbakeKeysOpenCLResult {
    std::vector<int> keys;
    bool openclFailed = false;
    std::string failure;
};

// FindUnbakeKeysOpenCL through the given OpenCL table (null: no runtime, a failure).
UnbakeKeysOpenCLResult FindUnbakeKeysWithOpenCL(const IKSolver::CL::FunctionTable* cl,
                                                std::vector<std::vector<double>>& frames, int m);

// The selection of the pose un-bake: through OpenCL while cl is given and openclUsable holds,
// else FindUnbakeKeys. An OpenCL failure is logged, clears openclUsable (later runs go straight
// to the processor) and is answered by FindUnbakeKeys.
std::vector<int> ChooseUnbakeKeys(const IKSolver::CL::FunctionTable* cl, std::atomic<bool>& openclUsable,
                                  std::vector<std::vector<double>>& frames, int m);

// The selection itself over a full cost table (n × n, row-major, +∞ below the diagonal):
// used by both variants.
std::vector<int> SelectUnbakeKeys(const std::vector<double>& costs, int n, int m);

} // namespace TAVO::Common::Utils
