#include "ik/opencl/CLLibrary.h"

#include <spdlog/spdlog.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace TAVO::IKSolver::CL {

namespace {

bool ProbeSwitchedOff()
{
    const char* value = std::getenv("POSEWRIGHT_NO_OPENCL");
    return value && *value && std::strcmp(value, "0") != 0;
}

template <class Fn>
bool Bind(void* handle, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!slot)
        spdlog::warn("OpenCL library lacks {}", name);
    return slot != nullptr;
}

bool BindAll(void* handle, FunctionTable& t)
{
    bool ok = true;
    ok &= Bind(handle, "clGetPlatformIDs", t.GetPlatformIDs);
    ok &= Bind(handle, "clGetDeviceIDs", t.GetDeviceIDs);
    ok &= Bind(handle, "clGetDeviceInfo", t.GetDeviceInfo);
    ok &= Bind(handle, "clCreateContext", t.CreateContext);
    ok &= Bind(handle, "clReleaseContext", t.ReleaseContext);
    ok &= Bind(handle, "clCreateCommandQueue", t.CreateCommandQueue);
    ok &= Bind(handle, "clReleaseCommandQueue", t.ReleaseCommandQueue);
    ok &= Bind(handle, "clCreateProgramWithSource", t.CreateProgramWithSource);
    ok &= Bind(handle, "clBuildProgram", t.BuildProgram);
    ok &= Bind(handle, "clGetProgramBuildInfo", t.GetProgramBuildInfo);
    ok &= Bind(handle, "clReleaseProgram", t.ReleaseProgram);
    ok &= Bind(handle, "clCreateKernel", t.CreateKernel);
    ok &= Bind(handle, "clReleaseKernel", t.ReleaseKernel);
    ok &= Bind(handle, "clSetKernelArg", t.SetKernelArg);
    ok &= Bind(handle, "clEnqueueNDRangeKernel", t.EnqueueNDRangeKernel);
    ok &= Bind(handle, "clCreateBuffer", t.CreateBuffer);
    ok &= Bind(handle, "clReleaseMemObject", t.ReleaseMemObject);
    ok &= Bind(handle, "clEnqueueReadBuffer", t.EnqueueReadBuffer);
    ok &= Bind(handle, "clEnqueueWriteBuffer", t.EnqueueWriteBuffer);
    ok &= Bind(handle, "clEnqueueMapBuffer", t.EnqueueMapBuffer);
    ok &= Bind(handle, "clEnqueueUnmapMemObject", t.EnqueueUnmapMemObject);
    ok &= Bind(handle, "clFinish", t.Finish);
    t.CreateCommandQueueWithProperties = dlsym(handle, "clCreateCommandQueueWithProperties");
    return ok;
}

// Opened once; a failed probe is not retried (the runtime does not appear while running).
const FunctionTable* LoadOnce()
{
    static FunctionTable table;
    static const FunctionTable* loaded = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = nullptr;
        for (const char* name : {"libOpenCL.so.1", "libOpenCL.so"}) {
            handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle)
                break;
        }
        if (!handle) {
            spdlog::info("OpenCL library not found");
            return;
        }
        if (BindAll(handle, table))
            loaded = &table;
        else
            dlclose(handle);
    });
    return loaded;
}

} // namespace

const FunctionTable* Library()
{
    // The switch is read on every call so that a process can run with and without it.
    if (ProbeSwitchedOff())
        return nullptr;
    return LoadOnce();
}

bool IsLibraryPresent()
{
    return Library() != nullptr;
}

bool HasCommandQueueWithProperties()
{
    const FunctionTable* t = Library();
    return t && t->CreateCommandQueueWithProperties;
}

} // namespace TAVO::IKSolver::CL
