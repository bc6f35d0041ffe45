#pragma once
// The solvers an IK handler embeds, one of each kind. The multi-core pair lives in ik/solvers/;
// a build without it lets the sequential solver serve the multi-core choice and skips the
// trajectory solve (IKHandler::HasTrajectorySolver answers false).
//
// OpenCL: the OpenCL solver is the third member. It is set up only where the OpenCL library is
// found; while it is not initialised (no library, no device, or switched off after a failure) the
// OpenCL choice runs the multi-core solver.
#include "ik/opencl/OpenCLIK.h"
#include "ik/solvers/SeqIK.h"

#if __has_include("ik/solvers/MultiCoreIK.h") && __has_include("ik/solvers/MultiCorePFIK.h")
#include "ik/solvers/MultiCoreIK.h"
#include "ik/solvers/MultiCorePFIK.h"
#define POSEWRIGHT_HAS_MULTICORE_IK 1
#else
#define POSEWRIGHT_HAS_MULTICORE_IK 0
#endif

namespace TAVO::IKSolver {

struct HandlerSolvers {
    SeqIK sequential;
#if POSEWRIGHT_HAS_MULTICORE_IK
    MultiCoreIK multiCore;
    MultiCorePFIK trajectory;
    IKBase& MultiCoreSolver() { return multiCore; }
#else
    IKBase& MultiCoreSolver() { return sequential; }
#endif
    OpenCLIK openCL;
    // The OpenCL solver when it is initialised; null otherwise.
    OpenCLIK* OpenCLSolver() { return openCL.IsInitialised() ? &openCL : nullptr; }
};

} // namespace TAVO::IKSolver
