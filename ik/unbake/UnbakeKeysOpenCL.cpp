/*
 * Computes the segment costs on an OpenCL device and hands them to the same selection the
 * processor variant uses. The frames are flattened to single precision, each pair i ≤ j becomes
 * one work item, and the results are scattered back into an n × n table whose other half stays
 * infinite. A failure travels outward as text in the result, and the chooser at the end answers it
 * by clearing the caller's flag and falling back to the processor. Requests that cannot be met are
 * turned away before OpenCL is touched, so they do not count as its failures.
 */
#include "ik/unbake/UnbakeKeys.h"

#include "ik/opencl/CLErrors.h"
#include "ik/opencl/CLLibrary.h"

#include <spdlog/spdlog.h>

#include <iostream>
#include <limits>
#include <string>

namespace TAVO::Common::Utils {

namespace {

// One work item per candidate segment (i, j): the same sum as HermiteSegmentError, in single
// precision. Built at every call, so it is source text here rather than a kernel resource.
const char* const kComputeCostsSource = R"CLC(
__kernel void compute_costs(__global const float* frames, __global const float* deriv,
                            __global const int* I, __global const int* J, const int n, const int D,
                            __global float* cost_out)
{
    const size_t gid = get_global_id(0);
    const int i = I[gid];
    const int j = J[gid];
    if (i < 0 || j < i || j >= n) {
        cost_out[gid] = INFINITY;
        return;
    }
    if (i == j) {
        cost_out[gid] = 0.0f;
        return;
    }
    const int L = j - i;
    const float l = (float)L;
    float sum = 0.0f;
    for (int t = 0; t <= L; ++t) {
        const float s = (float)t / l;
        const float s2 = s * s;
        const float s3 = s2 * s;
        const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
        const float h10 = s3 - 2.0f * s2 + s;
        const float h01 = -2.0f * s3 + 3.0f * s2;
        const float h11 = s3 - s2;
        for (int d = 0; d < D; ++d) {
            const float p0 = frames[i * D + d];
            const float m0 = deriv[i * D + d] * l;
            const float p1 = frames[j * D + d];
            const float m1 = deriv[j * D + d] * l;
            const float diff = frames[(i + t) * D + d] - (h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1);
            sum += diff * diff;
        }
    }
    cost_out[gid] = sum;
}
)CLC";

// The OpenCL objects of one call, released in reverse order whatever way the call ends.
struct CostRun {
    // Not owned, and needed until the destructor has run, since the release calls go through it.
    const IKSolver::CL::FunctionTable* cl;
    // Handles stay null until created, so the destructor releases just what a run that stopped
    // halfway had made.
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    // Slots 0 to 3 hold the inputs in kernel argument order: frames, derivatives, segment starts,
    // segment ends. Slot 4 holds the costs.
    cl_mem buffers[5] = {};

    explicit CostRun(const IKSolver::CL::FunctionTable* table) : cl(table) {}
    // A copy would release the same handles a second time.
    CostRun(const CostRun&) = delete;
    CostRun& operator=(const CostRun&) = delete;
    ~CostRun()
    {
        for (cl_mem buffer : buffers)
            if (buffer)
                cl->ReleaseMemObject(buffer);
        if (kernel)
            cl->ReleaseKernel(kernel);
        if (program)
            cl->ReleaseProgram(program);
        if (queue)
            cl->ReleaseCommandQueue(queue);
        if (context)
            cl->ReleaseContext(context);
    }
};

// GPU devices on every platform first, then CPU and accelerator devices.
bool PickDevice(const IKSolver::CL::FunctionTable* cl, cl_device_id& device, std::string& failure)
{
    cl_uint platformCount = 0;
    // Asked twice, first for the count alone and then for the ids, because the array has to be
    // sized in between.
    if (cl->GetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) {
        failure = "No OpenCL platforms found";
        return false;
    }
    std::vector<cl_platform_id> platforms(platformCount);
    if (cl->GetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) {
        failure = "No OpenCL platforms found";
        return false;
    }
    for (const cl_device_type type :
         {cl_device_type(CL_DEVICE_TYPE_GPU), cl_device_type(CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_ACCELERATOR)}) {
        for (cl_platform_id platform : platforms) {
            // A platform without a device of this kind returns an error, which just moves the
            // search on to the next platform.
            if (cl->GetDeviceIDs(platform, type, 1, &device, nullptr) == CL_SUCCESS && device)
                return true;
        }
    }
    failure = "No OpenCL device available";
    return false;
}

// Fills the upper triangle of costs (n × n, row-major) on the device; false with the reason
// when OpenCL fails.
bool ComputeCostsOnDevice(const IKSolver::CL::FunctionTable* cl, const FrameTable& frames,
                          const FrameTable& derivatives, std::vector<double>& costs, std::string& failure)
{
    const std::size_t n = frames.size();
    const std::size_t d = frames[0].size();
    std::vector<float> frameValues(n * d);
    std::vector<float> derivValues(n * d);
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t k = 0; k < d; ++k) {
            frameValues[f * d + k] = static_cast<float>(frames[f][k]);
            derivValues[f * d + k] = static_cast<float>(derivatives[f][k]);
        }
    // Pairs run row by row: three frames give (0,0), (0,1), (0,2), (1,1), (1,2), (2,2), which is 3
    // * 4 / 2 = 6. The caller's memory check keeps n small enough for the int casts.
    const std::size_t pairs = n * (n + 1) / 2;
    std::vector<int> first(pairs);
    std::vector<int> last(pairs);
    std::size_t p = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j, ++p) {
            first[p] = static_cast<int>(i);
            last[p] = static_cast<int>(j);
        }

    // Stands before the first OpenCL object is made, so each early return below releases what
    // exists by then.
    CostRun run(cl);
    cl_device_id device = nullptr;
    if (!PickDevice(cl, device, failure))
        return false;
    cl_int status = CL_SUCCESS;
    run.context = cl->CreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (!run.context || status != CL_SUCCESS) {
        failure = "Failed to create OpenCL context";
        return false;
    }
    run.queue = cl->CreateCommandQueue(run.context, device, 0, &status);
    if (!run.queue || status != CL_SUCCESS) {
        failure = "Failed to create command queue";
        return false;
    }
    const char* source = kComputeCostsSource;
    run.program = cl->CreateProgramWithSource(run.context, 1, &source, nullptr, &status);
    if (!run.program || status != CL_SUCCESS) {
        failure = "Failed to create OpenCL program";
        return false;
    }
    // With no callback given, the build has ended when the call returns, so its log can be read at
    // once.
    if (cl->BuildProgram(run.program, 1, &device, nullptr, nullptr, nullptr) != CL_SUCCESS) {
        std::size_t logSize = 0;
        cl->GetProgramBuildInfo(run.program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize);
        // The reported size includes the terminating zero, so 1 means an empty log.
        if (logSize > 1) {
            std::string log(logSize, '\0');
            cl->GetProgramBuildInfo(run.program, device, CL_PROGRAM_BUILD_LOG, logSize, log.data(), nullptr);
            std::cerr << "OpenCL build log:" << std::endl << log.c_str() << std::endl;
        }
        failure = "OpenCL program build failed";
        return false;
    }
    run.kernel = cl->CreateKernel(run.program, "compute_costs", &status);
    if (!run.kernel || status != CL_SUCCESS) {
        failure = "Failed to create kernel";
        return false;
    }
    // Shares status with the enclosing function: the chain of tests below stops at the first
    // buffer that fails, so status still holds that buffer's error when the message is put
    // together.
    const auto input = [&](int slot, void* data, std::size_t bytes) {
        run.buffers[slot] = cl->CreateBuffer(run.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes, data, &status);
        return run.buffers[slot] && status == CL_SUCCESS;
    };
    if (!input(0, frameValues.data(), frameValues.size() * sizeof(float))
        || !input(1, derivValues.data(), derivValues.size() * sizeof(float))
        || !input(2, first.data(), pairs * sizeof(int)) || !input(3, last.data(), pairs * sizeof(int))) {
        failure = std::string("Failed to create OpenCL buffers: ") + IKSolver::GetCLErrorName(status);
        return false;
    }
    run.buffers[4] = cl->CreateBuffer(run.context, CL_MEM_WRITE_ONLY, pairs * sizeof(float), nullptr, &status);
    if (!run.buffers[4] || status != CL_SUCCESS) {
        failure = std::string("Failed to create OpenCL buffers: ") + IKSolver::GetCLErrorName(status);
        return false;
    }
    const cl_int frameCount = static_cast<cl_int>(n);
    const cl_int valueCount = static_cast<cl_int>(d);
    // CL_SUCCESS is 0 and error codes are not, so the combined value stays 0 only when all seven
    // calls succeed. A mix of several codes names no single error, and the message leaves it out.
    cl_int argStatus = CL_SUCCESS;
    for (int slot = 0; slot < 4; ++slot)
        argStatus |= cl->SetKernelArg(run.kernel, slot, sizeof(cl_mem), &run.buffers[slot]);
    argStatus |= cl->SetKernelArg(run.kernel, 4, sizeof(cl_int), &frameCount);
    argStatus |= cl->SetKernelArg(run.kernel, 5, sizeof(cl_int), &valueCount);
    // The output buffer sits in slot 4 but is the kernel's argument 6, after the two counts.
    argStatus |= cl->SetKernelArg(run.kernel, 6, sizeof(cl_mem), &run.buffers[4]);
    if (argStatus != CL_SUCCESS) {
        failure = "Failed to set kernel arguments";
        return false;
    }
    const std::size_t global = pairs;
    status = cl->EnqueueNDRangeKernel(run.queue, run.kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        failure = "Failed to enqueue kernel: " + std::to_string(status);
        return false;
    }
    std::vector<float> pairCosts(pairs);
    status = cl->Finish(run.queue);
    // The read is blocking, so pairCosts is filled on return. It is skipped when waiting for the
    // kernel has already failed, and that error is the one reported.
    if (status == CL_SUCCESS)
        status = cl->EnqueueReadBuffer(run.queue, run.buffers[4], CL_TRUE, 0, pairs * sizeof(float), pairCosts.data(), 0,
                                       nullptr, nullptr);
    if (status != CL_SUCCESS) {
        failure = std::string("Failed to read the segment costs: ") + IKSolver::GetCLErrorName(status);
        return false;
    }
    // Widening to double keeps an infinity or NaN that arose in single precision, and the
    // selection then passes that segment over.
    for (std::size_t q = 0; q < pairs; ++q)
        costs[static_cast<std::size_t>(first[q]) * n + static_cast<std::size_t>(last[q])] = pairCosts[q];
    return true;
}

} // namespace

UnbakeKeysOpenCLResult FindUnbakeKeysWithOpenCL(const IKSolver::CL::FunctionTable* cl,
                                                std::vector<std::vector<double>>& frames, int m)
{
    UnbakeKeysOpenCLResult result;
    if (m <= 3)
        return result;
    if (!UnbakeSelectionPossible(frames, m))
        return result;
    const std::size_t n = frames.size();
    // Tested after the request itself, so an m above the frame count gives a plain empty result
    // even without a runtime.
    if (!cl) {
        result.openclFailed = true;
        result.failure = "No OpenCL runtime";
        std::cerr << result.failure << std::endl;
        return result;
    }
    const FrameTable derivatives = ComputeFrameDerivatives(frames);
    std::vector<double> costs(n * n, std::numeric_limits<double>::infinity());
    if (!ComputeCostsOnDevice(cl, frames, derivatives, costs, result.failure)) {
        result.openclFailed = true;
        std::cerr << result.failure << std::endl;
        return result;
    }
    result.keys = SelectUnbakeKeys(costs, static_cast<int>(n), m);
    return result;
}

std::vector<int> FindUnbakeKeysOpenCL(std::vector<std::vector<double>>& frames, int m)
{
    // The failure text is dropped here, so an empty vector can mean an OpenCL failure as well as a
    // request with no selection.
    return FindUnbakeKeysWithOpenCL(IKSolver::CL::Library(), frames, m).keys;
}

std::vector<int> ChooseUnbakeKeys(const IKSolver::CL::FunctionTable* cl, std::atomic<bool>& openclUsable,
                                  std::vector<std::vector<double>>& frames, int m)
{
    if (cl && openclUsable.load()) {
        UnbakeKeysOpenCLResult result = FindUnbakeKeysWithOpenCL(cl, frames, m);
        // An empty selection that is no OpenCL failure is final and is not tried again on the
        // processor. The explicit move matters because a member of a local would otherwise be
        // copied on return.
        if (!result.openclFailed)
            return std::move(result.keys);
        spdlog::error("OpenCL key selection failed ({}); unbaking on the processor from now on", result.failure);
        // Runs on other threads that have already read the flag still try OpenCL; later ones skip
        // it.
        openclUsable.store(false);
    }
    return FindUnbakeKeys(frames, m);
}

} // namespace TAVO::Common::Utils
