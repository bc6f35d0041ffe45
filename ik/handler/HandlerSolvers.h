#pragma once
// The solvers an IK handler embeds, one of each kind: sequential, multi-core, the multi-core
// trajectory solver; and the OpenCL solver, which every handler of the process shares (SharedOpenCL),
// because setting it up (context, program, 21 kernels) takes about a second and a new scene or an
// opened file makes a new handler. It is set up by the first handler made where the OpenCL library
// is found, and again by a later one after a failure switched it off. While it is not initialised
// (no library, no device, or switched off) the OpenCL choice runs the multi-core solver.
#include "ik/opencl/OpenCLIK.h"
#include "ik/solvers/MultiCoreIK.h"
#include "ik/solvers/MultiCorePFIK.h"
#include "ik/solvers/SeqIK.h"

namespace TAVO::IKSolver {

// The process's one OpenCL solver: made on first use, never destroyed (ReleaseSharedOpenCL frees
// its OpenCL objects at shut-down).
OpenCLIK& SharedOpenCL();

struct HandlerSolvers {
    // With useOpenCL (a handler made where the library is present) the handler uses the shared
    // OpenCL solver, setting it up when it is not initialised; without, it makes no OpenCL call.
    explicit HandlerSolvers(bool useOpenCL);

    SeqIK sequential;
    MultiCoreIK multiCore;
    MultiCorePFIK trajectory;
    OpenCLIK* openCL = nullptr; // the shared solver, or null

    IKBase& MultiCoreSolver() { return multiCore; }
    // The OpenCL solver when it is initialised, its failure road set to this handler's multi-core
    // solver (the solver is shared; solves never overlap, they run under GlobalSceneMutex); null
    // otherwise.
    OpenCLIK* OpenCLSolver();
};

} // namespace TAVO::IKSolver
