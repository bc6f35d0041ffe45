// Every IK handler of the process shares one OpenCL solver: a new handler (a new scene, an opened
// file) sets OpenCL up only when no handler has, or when a failure switched it off.
#include "OpenCLFixtures.h"

#include "ik/handler/IKHandler.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <memory>

namespace TAVO::IKSolver {
namespace {

constexpr const char* kSetUpLine = "STARTING TO INITIALIZE OPENCL FOR POSEWRIGHT...";

long SetUps(const Testing::LogCapture& log)
{
    const auto lines = log.Lines();
    return std::count(lines.begin(), lines.end(), std::string(kSetUpLine));
}

TEST(SharedOpenCL, LaterHandlersReuseTheSetUpOfTheFirst)
{
    SKIP_WITHOUT_OPENCL(Testing::SharedOpenCL());
    Testing::LogCapture log;
    auto first = std::make_unique<IKHandler>("Handler");
    ASSERT_TRUE(first->IsOpenCLPresent());
    const long afterFirst = SetUps(log);
    EXPECT_LE(afterFirst, 1);
    first.reset(); // a new scene destroys the old handler before it makes the next one
    for (int scene = 0; scene < 3; ++scene) {
        IKHandler next("Handler");
        EXPECT_TRUE(next.IsOpenCLPresent());
        EXPECT_FALSE(next.GetOpenCLDevices().empty());
    }
    EXPECT_EQ(SetUps(log), afterFirst);
}

TEST(SharedOpenCL, AHandlerMadeAfterAFailureSetsOpenCLUpAgain)
{
    SKIP_WITHOUT_OPENCL(Testing::SharedOpenCL());
    IKHandler broken("Handler");
    broken.SetOpenCLDevice("No Such Device");
    EXPECT_FALSE(broken.IsOpenCLPresent());
    Testing::LogCapture log;
    IKHandler next("Handler");
    EXPECT_TRUE(next.IsOpenCLPresent());
    EXPECT_EQ(SetUps(log), 1);
    // The device is the process's: the first handler has OpenCL again too.
    EXPECT_TRUE(broken.IsOpenCLPresent());
}

} // namespace
} // namespace TAVO::IKSolver
