// Set-up of the OpenCL solver: status names, running without an OpenCL library, the device
// list and device changes, and the fall-back when the device fails in a solve.
#include "OpenCLFixtures.h"

#include "tests/support/LogCapture.h"
#include "ik/opencl/CLErrors.h"
#include "ik/solvers/MultiCoreIK.h"
#include "ik/solvers/SeqIK.h"

#include <cstdlib>

namespace TAVO::IKSolver {
namespace {

// Every solver in these comparisons gets the same reference point, so a difference in pose cannot
// come from it.
const Math::Vec3 kEye(0.0, 1.5, 10.0);

TEST(OpenCLSetup, StatusNamesFollowTheKhronosTable)
{
    // The cases sit on the edges of the named ranges: -19 has a name and -20 has none, -29 has
    // none and -30 has one, and the same change is checked between -68 and -69, -999 and -1000,
    // and -1005 and -1006. A positive status must not be taken for an error code.
    const std::pair<int, const char*> cases[] = {
        {0, "CL_SUCCESS"},
        {-5, "CL_OUT_OF_RESOURCES"},
        {-19, "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"},
        {-30, "CL_INVALID_VALUE"},
        {-54, "CL_INVALID_WORK_GROUP_SIZE"},
        {-68, "CL_INVALID_DEVICE_PARTITION_COUNT"},
        {-1000, "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR"},
        {-1001, "CL_PLATFORM_NOT_FOUND_KHR"},
        {-1005, "CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR"},
        {-20, "Unknown OpenCL error"},
        {-25, "Unknown OpenCL error"},
        {-29, "Unknown OpenCL error"},
        {-69, "Unknown OpenCL error"},
        {-999, "Unknown OpenCL error"},
        {-1006, "Unknown OpenCL error"},
        {1, "Unknown OpenCL error"},
    };
    for (const auto& [status, name] : cases)
        EXPECT_STREQ(GetCLErrorName(status), name) << status;
}

// A one-layer arm problem solved by solver; returns the skeleton's DOF vector afterwards.
Math::MatMxN SolveArm(IKBase& solver, bool viaLayerVectors)
{
    // The arm is built anew on each call, so every solver starts from the same pose and the
    // returned vectors can be compared directly.
    Testing::JointTree arm = Testing::BuildArm(4);
    auto node = Testing::MakeEffectorNode(arm.joints[3]);
    node->SetPositionGoal(Math::Vec3(1.2, 1.6, 0.7));
    SolutionLayers layers = {std::make_shared<SolutionLayer>(arm.skel, Testing::ActiveTasks({node}), -1.0)};
    // The start vectors must be in the layers before the solve, since they are read from the
    // skeleton only here.
    Testing::SetLayerStartVectors(layers);
    solver.SetReferencePoint(kEye);
    solver.SetSolutionLayers(&layers);
    solver.SetMaxIterations(100);
    testing::internal::CaptureStdout();
    solver.Solve();
    testing::internal::GetCapturedStdout();
    // The OpenCL solver leaves its result in the layers' chain vectors, so its callers pass true,
    // also when a fallback did the work. The CPU solvers are read straight from the skeleton and
    // pass false.
    if (viaLayerVectors)
        Testing::WriteChainVectorsToSkeletons(layers);
    return arm.skel->GetDOFVector();
}

TEST(OpenCLSetup, WithoutAnOpenCLLibraryNothingIsCalledAndTheCPUSolversWork)
{
    // The variable must be set before the first query and removed at the end, or later tests in
    // this binary would find no library either. The checks in between are all EXPECT, because an
    // ASSERT would return early and leave it set.
    setenv("POSEWRIGHT_NO_OPENCL", "1", 1);
    EXPECT_FALSE(CL::IsLibraryPresent());
    EXPECT_FALSE(CL::HasCommandQueueWithProperties());
    {
        // No function table exists, so any OpenCL call would crash here.
        TAVO::Testing::LogCapture log;
        OpenCLIK solver;
        EXPECT_FALSE(solver.InitOpenCL());
        EXPECT_FALSE(solver.IsInitialised());
        EXPECT_TRUE(solver.GetDeviceNames().empty());
        EXPECT_NE(log.Text().find("critical|OpenCL Not Initialized."), std::string::npos);
        // A solve asked of it changes nothing and says it failed.
        SeqIK reference;
        // The reference pose is computed first on its own arm; the same solver object then serves
        // as the fallback, so both poses come from the same algorithm.
        const Math::MatMxN expected = SolveArm(reference, false);
        solver.SetFallbackSolver(&reference);
        const Math::MatMxN got = SolveArm(solver, true);
        // The flag tells of the OpenCL attempt, not of the pose: it is true even though the
        // fallback delivered a full solution.
        EXPECT_TRUE(solver.LastSolveFailed());
        EXPECT_FALSE(expected.NotEquals(got)) << "the fallback solver serves the solve";
    }
    unsetenv("POSEWRIGHT_NO_OPENCL");
}

TEST(OpenCLSetup, DeviceListNamesTheDeviceInUseAndAllKernelsExist)
{
    OpenCLIK* cl = Testing::SharedOpenCL();
    SKIP_WITHOUT_OPENCL(cl);
    const auto names = cl->GetDeviceNames();
    ASSERT_FALSE(names.empty());
    // The name is compared as a whole, because ChangeDevice selects a device by this same string.
    EXPECT_NE(std::find(names.begin(), names.end(), cl->GetDeviceName()), names.end());
    EXPECT_EQ(cl->GetKernelCount(), KernelCount);
}

TEST(OpenCLSetup, ChangingDevicesReleasesRebuildsAndRecoversFromAnUnknownName)
{
    SKIP_WITHOUT_OPENCL(Testing::SharedOpenCL());
    // This test closes the device on purpose, so it uses a solver of its own; the shared one would
    // stay closed for the tests after it.
    OpenCLIK solver;
    ASSERT_TRUE(solver.InitOpenCL());
    const std::string device = solver.GetDeviceName();
    {
        TAVO::Testing::LogCapture log;
        solver.ChangeDevice(device);
        // An empty log is the evidence that the call returned without releasing or rebuilding,
        // since a real change writes a message, as checked further down.
        EXPECT_EQ(log.Text(), "") << "the current device: nothing happens";
    }
    {
        TAVO::Testing::LogCapture log;
        solver.ChangeDevice("No Such Device");
        EXPECT_NE(log.Text().find("OPENCL FOR POSEWRIGHT CLOSED!"), std::string::npos);
        // An unknown name does not keep the old device: the solver ends up closed, with no device
        // name and no kernels.
        EXPECT_FALSE(solver.IsInitialised());
        EXPECT_EQ(solver.GetDeviceName(), "");
        EXPECT_EQ(solver.GetKernelCount(), 0);
    }
    {
        TAVO::Testing::LogCapture log;
        // The call starts from a closed solver here, so it has to set everything up again and not
        // merely switch. The name saved at the start is needed because the solver's own is empty
        // by now.
        solver.ChangeDevice(device);
        EXPECT_TRUE(solver.IsInitialised());
        EXPECT_EQ(solver.GetDeviceName(), device);
        EXPECT_EQ(solver.GetKernelCount(), KernelCount);
        EXPECT_NE(log.Text().find("OpenCL Device Successfully changed to: " + device), std::string::npos);
    }
    // And it solves again.
    SolveArm(solver, true);
    EXPECT_FALSE(solver.LastSolveFailed());
}

// A device failure in the middle of a solve: the layers get their start vectors back, the
// multi-core solver solves them, and OpenCL is off from then on.
TEST(OpenCLSetup, DeviceFailureLeavesTheJointsAsTheMultiCoreSolverLeavesThem)
{
    SKIP_WITHOUT_OPENCL(Testing::SharedOpenCL());
    MultiCoreIK reference;
    const Math::MatMxN expected = SolveArm(reference, false);
    // The faults hit three different stages of a solve, and each must end in the same pose as a
    // plain multi-core solve. A fault closes the solver, so every round sets up a new one.
    for (const auto fault : {OpenCLIK::InjectedFault::BufferCreation, OpenCLIK::InjectedFault::KernelLaunch, OpenCLIK::InjectedFault::Read}) {
        OpenCLIK solver;
        ASSERT_TRUE(solver.InitOpenCL());
        MultiCoreIK fallback;
        // The solver is handed only a pointer, so the fallback has to stay alive for as long as
        // solves may reach it.
        solver.SetFallbackSolver(&fallback);
        // The fault is armed after InitOpenCL has succeeded, so it strikes during the solve and
        // not during the set-up.
        solver.InjectFault(fault);
        TAVO::Testing::LogCapture log;
        const Math::MatMxN got = SolveArm(solver, true);
        EXPECT_TRUE(solver.LastSolveFailed());
        EXPECT_FALSE(solver.IsInitialised());
        // If the layers kept half-finished device values, the fallback would start from another
        // pose and this comparison could fail.
        EXPECT_FALSE(expected.NotEquals(got)) << "fault " << static_cast<int>(fault);
        EXPECT_NE(log.Text().find("critical|CL Error: "), std::string::npos);
    }
    // An unknown device: the next solve goes to the fallback at once.
    OpenCLIK solver;
    ASSERT_TRUE(solver.InitOpenCL());
    MultiCoreIK fallback;
    solver.SetFallbackSolver(&fallback);
    solver.ChangeDevice("No Such Device");
    // No fault is injected here; the solver is already closed when the solve begins.
    EXPECT_FALSE(expected.NotEquals(SolveArm(solver, true)));
}

} // namespace
} // namespace TAVO::IKSolver

namespace TAVO::IKSolver {
namespace {

TEST(OpenCLSettings, CandidateRowsAndTheGhostSettingsComeBackOnEveryWayOut)
{
    OpenCLIK solver; // never set up: settings only
    // The ASSERT leaves only this lambda, which is enough to keep the loop from reading past the
    // shorter vector.
    auto near = [](const std::vector<float>& got, const std::vector<float>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
    };
    // A row divides its range by the number of steps and stops one step short of the maximum.
    // Damping goes from 0 to 18 in 8 steps of 2.25 and ends at 15.75; the step scale goes from 1
    // to 1.8 in steps of 0.1 and ends at 1.7.
    near(solver.DampingRow(), {0.0f, 2.25f, 4.5f, 6.75f, 9.0f, 11.25f, 13.5f, 15.75f});
    near(solver.GainRow(), {0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f});
    near(solver.StepScaleRow(), {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f});
    // 37 differs from the 100 iterations the guard sets, so the check after the scope can tell the
    // two apart.
    solver.SetMaxIterations(37);
    SeqIK fallback;
    solver.SetFallbackSolver(&fallback);
    {
        OpenCLGhostSettings ghost(solver, 37);
        // With no fallback inside the scope, a failed solve is not handed to another solver; it
        // just reports the failure.
        EXPECT_EQ(solver.GetFallbackSolver(), nullptr);
        EXPECT_EQ(solver.GetMaxIterations(), 100);
        EXPECT_TRUE(solver.GetPreciseTolerances());
        EXPECT_EQ(solver.GetDampingSteps(), 5);
        // Five steps of 1.8 from 1 end at 8.2, which by the same rule means a maximum of 10 inside
        // the scope.
        near(solver.StepScaleRow(), {1.0f, 2.8f, 4.6f, 6.4f, 8.2f});
        // A solve that cannot run (not set up) still leaves through the guard.
        SolutionLayers none;
        solver.SetSolutionLayers(&none);
        solver.Solve();
        EXPECT_TRUE(solver.LastSolveFailed());
    }
    // The guard's destructor has run by now, after a solve that failed, and the settings from
    // before the scope must be back, including the fallback pointer.
    EXPECT_EQ(solver.GetMaxIterations(), 37);
    EXPECT_EQ(solver.GetFallbackSolver(), &fallback);
    EXPECT_FALSE(solver.GetPreciseTolerances());
    EXPECT_EQ(solver.GetDampingSteps(), 8);
    EXPECT_EQ(solver.GetRefGainSteps(), 8);
    EXPECT_EQ(solver.GetStepScaleSteps(), 8);
    EXPECT_DOUBLE_EQ(solver.GetDampingMax(), 18.0);
    EXPECT_DOUBLE_EQ(solver.GetStepScaleMax(), 1.8);
}

} // namespace
} // namespace TAVO::IKSolver
