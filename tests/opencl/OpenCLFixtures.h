#pragma once
// The OpenCL solver on this machine's runtime for the tests: one solver, set up once per test
// binary (building the kernels is slow on a CPU runtime), and the layer-vector chores the
// IK handler does around an OpenCL solve.
#include "ik/IKFixtures.h"

#include "ik/opencl/OpenCLIK.h"

#include <gtest/gtest.h>

#include <memory>

namespace TAVO::Testing {

inline IKSolver::OpenCLIK& SharedOpenCLSolver()
{
    static std::unique_ptr<IKSolver::OpenCLIK> solver = [] {
        auto s = std::make_unique<IKSolver::OpenCLIK>();
        s->InitOpenCL();
        return s;
    }();
    return *solver;
}

// Null when the solver could not be set up.
inline IKSolver::OpenCLIK* SharedOpenCL()
{
    return SharedOpenCLSolver().IsInitialised() ? &SharedOpenCLSolver() : nullptr;
}

// Skips when no OpenCL platform or device exists; fails when a device exists but the set-up failed.
#define SKIP_WITHOUT_OPENCL(solver)                                                                              \
    if (!(solver)) {                                                                                             \
        if (!Testing::SharedOpenCLSolver().GetDeviceNames().empty())                                             \
            FAIL() << "an OpenCL device exists but the solver could not be set up (see the log)";                \
        GTEST_SKIP() << "no OpenCL platform or device found (the runtime offers no usable device); test skipped"; \
    }

// The start vectors of every layer from its skeleton's current posture.
inline void SetLayerStartVectors(IKSolver::SolutionLayers& layers)
{
    for (auto& layer : layers) {
        layer->SetSkelDOFVector(layer->GetSkeleton()->GetDOFVector());
        layer->SetChainDOFVector(layer->GetSkeleton()->GetDOFVectorForJointMap(layer->GetJointMap()));
    }
}

// What the handler does after an OpenCL solve: the chain vectors into the skeletons.
inline void WriteChainVectorsToSkeletons(IKSolver::SolutionLayers& layers)
{
    for (auto& layer : layers) {
        layer->GetSkeleton()->SetDOFVectorForJointMap(layer->GetChainDOFVector(), layer->GetJointMap());
        layer->GetSkeleton()->UpdateWorldTransforms();
    }
}

} // namespace TAVO::Testing
