// The IK handler's OpenCL choice: the OpenCL solver set up by the handler solves, writes the
// joints back, and after a device failure the multi-core solver takes over for good.
#include "OpenCLFixtures.h"

#include "tests/support/LogCapture.h"
#include "ik/handler/IKHandler.h"

#include <cstdlib>

namespace TAVO::IKSolver {
namespace {

struct HandlerArm {
    Testing::JointTree arm = Testing::BuildArm(5);
    std::shared_ptr<IKEffector> tip = Testing::MakeEffectorNode(arm.joints[4]);

    HandlerArm() { tip->SetPositionGoal(Math::Vec3(1.5, 2.5, 1.0)); }
    double Error() const
    {
        const auto p = tip->GetActivePositionEffector();
        return p->GetGoal().Subtract(p->GetCurrentPosition()).Length();
    }
};

void RunOnce(IKHandler& handler, HandlerArm& problem)
{
    handler.SetCamEye(Math::Vec3(0.0, 1.5, 10.0));
    handler.SetMaxIterations(200);
    handler.AddEffector(problem.tip);
    handler.CreateLayersFromEffectors();
    testing::internal::CaptureStdout();
    handler.Solve();
    testing::internal::GetCapturedStdout();
    handler.ClearSolutionLayers();
    handler.ClearEffectors();
}

TEST(OpenCLHandler, OpenCLChoiceSolvesAndWritesTheJoints)
{
    SKIP_WITHOUT_OPENCL(Testing::SharedOpenCL());
    IKHandler handler("Handler");
    ASSERT_TRUE(handler.IsOpenCLPresent());
    EXPECT_FALSE(handler.GetOpenCLDevices().empty());
    ASSERT_TRUE(handler.SetIKSolverType(3));
    HandlerArm problem;
    RunOnce(handler, problem);
    EXPECT_LT(problem.Error(), 2e-3);
}

TEST(OpenCLHandler, UnknownDeviceSwitchesOpenCLOffAndTheMultiCoreSolverServes)
{
    SKIP_WITHOUT_OPENCL(Testing::SharedOpenCL());
    HandlerArm reference;
    {
        IKHandler multi("Handler");
        multi.SetIKSolverType(2);
        RunOnce(multi, reference);
    }
    IKHandler handler("Handler");
    handler.SetIKSolverType(3);
    TAVO::Testing::LogCapture log;
    handler.SetOpenCLDevice("No Such Device");
    EXPECT_FALSE(handler.IsOpenCLPresent());
    EXPECT_NE(log.Text().find("OPENCL FOR POSEWRIGHT CLOSED!"), std::string::npos);
    HandlerArm problem;
    RunOnce(handler, problem);
    EXPECT_FALSE(reference.arm.skel->GetDOFVector().NotEquals(problem.arm.skel->GetDOFVector()));
}

// Without an OpenCL library the handler makes no OpenCL call, reports OpenCL absent, and its
// sequential and multi-core solvers work; the OpenCL choice is served by the multi-core one.
TEST(OpenCLHandler, WithoutAnOpenCLLibraryTheOtherSolversServe)
{
    setenv("POSEWRIGHT_NO_OPENCL", "1", 1);
    {
        IKHandler handler("Handler");
        EXPECT_FALSE(handler.IsOpenCLPresent());
        EXPECT_TRUE(handler.GetOpenCLDevices().empty());
        for (const int type : {1, 2, 3}) {
            ASSERT_TRUE(handler.SetIKSolverType(type));
            HandlerArm problem;
            RunOnce(handler, problem);
            EXPECT_LT(problem.Error(), 2e-3) << "solver type " << type;
        }
    }
    unsetenv("POSEWRIGHT_NO_OPENCL");
}

} // namespace
} // namespace TAVO::IKSolver
