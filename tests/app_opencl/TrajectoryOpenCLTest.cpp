// The trajectory edit's whole road with the motion-editing solver set to OpenCL, on this machine's
// runtime: the edited control point is met through the OpenCL ghost solve as through the multi-core
// one, and a device failure in the middle of it ends on the multi-core road with the settings kept.
#include "app/TrajectoryFixture.h"

#include "core/values/ik/IKEnums.h"
#include "ik/handler/HandlerSolvers.h"
#include "ik/opencl/OpenCLIK.h"

namespace TAVO::Testing {
namespace {

class TrajectoryOpenCLTest : public TrajectoryCommandsTest {
protected:
    void SetUp() override
    {
        TrajectoryCommandsTest::SetUp();
        std::scoped_lock lock(GlobalSceneMutex);
        Handler = Graph().GetDefaultIKHandler();
    }
    // Skips where the runtime offers no device: the handler's solver is the shared one.
    bool OpenCLReady() const { return IKSolver::SharedOpenCL().IsInitialised(); }
    IKSolver::IKSolverType SolverType()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(Handler).ValueOf<IKSolver::IKSolverType>("PFIKSolverType");
    }

    std::string Handler;
};

// Each road solves its own edit: the wrist passes through the moved control point at its time. The
// arm is straight at rest, where no solver can tell which way the elbow should bend, so the places
// lie just within its reach (1.98 from the shoulder), met by turning the arm as a whole.
TEST_F(TrajectoryOpenCLTest, TheWristMeetsTheEditedControlPointOnBothRoads)
{
    if (!OpenCLReady())
        GTEST_SKIP() << "no OpenCL platform or device on this machine; test skipped";
    KeyAt({10, 20});
    const std::pair<const char*, Math::Vec3> edits[] = {{"MultiCore", Math::Vec3(1.5, 2.29, 0)},
                                                        {"OpenCL", Math::Vec3(1.2, 2.5, 0.5)}};
    for (const auto& [road, place] : edits) {
        Central().setPFIKSolverType(road, QString::fromStdString(Handler));
        Central().setCurrentFrame(12);
        std::string trajectory;
        {
            std::scoped_lock lock(GlobalSceneMutex);
            Node(Joints[2]).SetValueOf("RecruitmentLevel", 2u);
            trajectory = TrajectoryOn(Joints[2], {15});
            testing::internal::CaptureStdout();
            EXPECT_GT(ShoulderTurnAfterRelease(trajectory, place), 1.0) << road;
            // The road chosen is the one taken, with no compute of the handler node in between.
            const bool onOpenCL = testing::internal::GetCapturedStdout().find("Calling OpenCLIK Solve") != std::string::npos;
            EXPECT_EQ(onOpenCL, std::string(road) == "OpenCL") << road;
            Graph().DeleteNode(trajectory, false);
        }
        Central().setCurrentFrame(15);
        std::scoped_lock lock(GlobalSceneMutex);
        const Math::Vec3 wrist = Node(Joints[2]).ValueOf<Math::Mat4x4>("WorldTransform").GetTranslation();
        EXPECT_LT(wrist.Subtract(place).Length(), 0.05) << road << ": the wrist at the control point's time " << wrist.x << " " << wrist.y << " " << wrist.z;
    }
    EXPECT_EQ(SolverType(), IKSolver::IKSolverType::OpenCL);
}

TEST_F(TrajectoryOpenCLTest, ADeviceFailureEndsOnTheMultiCoreRoadWithTheSettingsKept)
{
    if (!OpenCLReady())
        GTEST_SKIP() << "no OpenCL platform or device on this machine; test skipped";
    KeyAt({10, 20});
    Central().setCurrentFrame(12);
    Central().setPFIKSolverType("OpenCL", QString::fromStdString(Handler));
    IKSolver::OpenCLIK& solver = IKSolver::SharedOpenCL();
    const int iterations = solver.GetMaxIterations();
    solver.InjectFault(IKSolver::OpenCLIK::InjectedFault::KernelLaunch);
    double turned = 0.0;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(Joints[2]).SetValueOf("RecruitmentLevel", 2u);
        const std::string trajectory = TrajectoryOn(Joints[2], {15});
        turned = ShoulderTurnAfterRelease(trajectory, Math::Vec3(1.5, 2, 0));
    }
    solver.InjectFault(IKSolver::OpenCLIK::InjectedFault::None);
    EXPECT_GT(turned, 5.0) << "the multi-core road solved the edit";
    EXPECT_TRUE(solver.LastSolveFailed());
    // The interactive settings came back, and the choice stays what the user set.
    EXPECT_EQ(solver.GetMaxIterations(), iterations);
    EXPECT_EQ(SolverType(), IKSolver::IKSolverType::OpenCL);
    // The next handler set-up brings OpenCL back for later tests of this binary.
    solver.InitOpenCL();
}

} // namespace
} // namespace TAVO::Testing
