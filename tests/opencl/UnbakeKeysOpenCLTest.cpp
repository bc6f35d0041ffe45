// The OpenCL segment costs of the pose un-bake against the processor's, on this machine's
// runtime, and the fall-back to the processor when OpenCL fails.
#include "ik/unbake/UnbakeKeys.h"

#include "ik/opencl/CLLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

using namespace TAVO;
using namespace TAVO::Common::Utils;

namespace {

// Distinct bumps in each channel, so no two selections come near a tie in single precision.
FrameTable BumpyFrames(int n, int d)
{
    // Each row is a frame and each column a channel. Channel k gets a sine whose frequency and
    // amplitude grow with k, plus a bump centred on frame 11 * (k + 1): frame 11 for channel 0,
    // frame 22 for channel 1.
    FrameTable frames(n, std::vector<double>(d));
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < d; ++k)
            frames[f][k] = std::sin(0.21 * f * (k + 1)) * (2 + k) + std::exp(-0.05 * (f - 11 * (k + 1)) * (f - 11 * (k + 1)));
    return frames;
}

// Skips when this machine offers no OpenCL runtime or device.
#define SKIP_WITHOUT_UNBAKE_OPENCL(result)                                                                       \
    if ((result).openclFailed                                                                                    \
        && ((result).failure == "No OpenCL platforms found" || (result).failure == "No OpenCL device available")) \
        GTEST_SKIP() << "no OpenCL platform or device on this machine; test skipped";

// At namespace scope because the function table holds plain function pointers, so the replacement
// below cannot capture a counter.
std::atomic<int> enqueueCalls{0};
cl_int FailingEnqueue(cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*, const size_t*, cl_uint,
                      const cl_event*, cl_event*)
{
    ++enqueueCalls;
    return CL_OUT_OF_RESOURCES;
}

} // namespace

TEST(UnbakeKeysOpenCLTest, DeviceCostsChooseTheProcessorsKeys)
{
    const IKSolver::CL::FunctionTable* cl = IKSolver::CL::Library();
    if (!cl)
        GTEST_SKIP() << "no OpenCL runtime on this machine; test skipped";
    // Each case is frames, channels and keys wanted: {60, 3, 12} picks 12 keys from 60 frames of 3
    // channels.
    for (const auto& [n, d, m] : std::vector<std::tuple<int, int, int>>{{12, 1, 5}, {60, 3, 12}, {90, 4, 30}}) {
        FrameTable frames = BumpyFrames(n, d);
        const UnbakeKeysOpenCLResult device = FindUnbakeKeysWithOpenCL(cl, frames, m);
        // The skip has to come before the assertion, since a machine without a platform or device
        // reports openclFailed as well.
        SKIP_WITHOUT_UNBAKE_OPENCL(device);
        ASSERT_FALSE(device.openclFailed) << device.failure;
        EXPECT_EQ(device.keys, FindUnbakeKeys(frames, m)) << "n " << n << " m " << m;
        EXPECT_EQ(FindUnbakeKeysOpenCL(frames, m), device.keys);
    }
    // The same empty answers as the processor, and none of them is an OpenCL failure.
    FrameTable frames = BumpyFrames(10, 2);
    EXPECT_TRUE(FindUnbakeKeysWithOpenCL(cl, frames, 3).keys.empty());
    testing::internal::CaptureStderr();
    const UnbakeKeysOpenCLResult tooMany = FindUnbakeKeysWithOpenCL(cl, frames, 11);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No valid selection (maybe m > n or numerical issue)\n");
    EXPECT_TRUE(tooMany.keys.empty());
    EXPECT_FALSE(tooMany.openclFailed);
    // One NaN is enough to leave no valid selection. The result must be empty without counting as
    // an OpenCL failure; what is printed is captured but not compared.
    frames[5][0] = std::nan("");
    testing::internal::CaptureStderr();
    const UnbakeKeysOpenCLResult poisoned = FindUnbakeKeysWithOpenCL(cl, frames, 5);
    testing::internal::GetCapturedStderr();
    SKIP_WITHOUT_UNBAKE_OPENCL(poisoned);
    EXPECT_TRUE(poisoned.keys.empty());
    EXPECT_FALSE(poisoned.openclFailed);
}

TEST(UnbakeKeysOpenCLTest, AFailingDeviceStillUnbakesOnTheProcessor)
{
    FrameTable frames = BumpyFrames(40, 2);
    const std::vector<int> processor = FindUnbakeKeys(frames, 10);
    // Guards the comparisons below, which two empty selections would also pass.
    ASSERT_EQ(processor.size(), 10u);

    // The same flag goes on to the failing calls below, so the single enqueue counted there also
    // needs the call with a null table to leave it true.
    std::atomic<bool> usable{true};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ChooseUnbakeKeys(nullptr, usable, frames, 10), processor);
    testing::internal::GetCapturedStderr();

    const IKSolver::CL::FunctionTable* cl = IKSolver::CL::Library();
    if (!cl)
        GTEST_SKIP() << "no OpenCL runtime on this machine; test skipped";
    // A copy, so the shared table stays intact. Only the enqueue is replaced; every other call
    // still reaches the real runtime.
    IKSolver::CL::FunctionTable failing = *cl;
    failing.EnqueueNDRangeKernel = &FailingEnqueue;
    testing::internal::CaptureStderr();
    const UnbakeKeysOpenCLResult direct = FindUnbakeKeysWithOpenCL(&failing, frames, 10);
    const std::string said = testing::internal::GetCapturedStderr();
    SKIP_WITHOUT_UNBAKE_OPENCL(direct);
    EXPECT_TRUE(direct.openclFailed);
    EXPECT_EQ(direct.failure, "Failed to enqueue kernel: " + std::to_string(CL_OUT_OF_RESOURCES));
    EXPECT_NE(said.find(direct.failure), std::string::npos);

    // The direct call above has already counted its own enqueue.
    enqueueCalls = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ChooseUnbakeKeys(&failing, usable, frames, 10), processor);
    EXPECT_FALSE(usable.load());
    EXPECT_EQ(ChooseUnbakeKeys(&failing, usable, frames, 10), processor);
    testing::internal::GetCapturedStderr();
    // Two calls but one enqueue: the first clears usable, and the second goes to the processor
    // without trying the device.
    EXPECT_EQ(enqueueCalls.load(), 1) << "OpenCL is remembered as unavailable after its failure";
}
