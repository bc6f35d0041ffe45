#pragma once
// The solvers an IK handler embeds, one of each kind: sequential, multi-core, the multi-core
// trajectory solver, and OpenCL. The OpenCL solver is set up only where the OpenCL library is
// found; while it is not initialised (no library, no device, or switched off after a failure) the
// OpenCL choice runs the multi-core solver.
#include "ik/opencl/OpenCLIK.h"
#include "ik/solvers/MultiCoreIK.h"
#include "ik/solvers/MultiCorePFIK.h"
#include "ik/solvers/SeqIK.h"

namespace TAVO::IKSolver {

struct HandlerSolvers {
    SeqIK sequential;
    MultiCoreIK multiCore;
    MultiCorePFIK trajectory;
    OpenCLIK openCL;

    IKBase& MultiCoreSolver() { return multiCore; }
    // The OpenCL solver when it is initialised; null otherwise.
    OpenCLIK* OpenCLSolver() { return openCL.IsInitialised() ? &openCL : nullptr; }
};

} // namespace TAVO::IKSolver
