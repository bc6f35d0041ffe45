#pragma once
// The OpenCL runtime, bound at run time. The library ("libOpenCL.so.1", then
// "libOpenCL.so") is opened on first use and every OpenCL 1.2 entry point the solver
// calls is looked up into one table, so the program starts and runs where no OpenCL
// exists. Setting the environment variable POSEWRIGHT_NO_OPENCL (to anything but "0")
// makes the probe fail without opening any library.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

namespace TAVO::IKSolver::CL {

struct FunctionTable {
    decltype(&::clGetPlatformIDs) GetPlatformIDs = nullptr;
    decltype(&::clGetDeviceIDs) GetDeviceIDs = nullptr;
    decltype(&::clGetDeviceInfo) GetDeviceInfo = nullptr;
    decltype(&::clCreateContext) CreateContext = nullptr;
    decltype(&::clReleaseContext) ReleaseContext = nullptr;
    decltype(&::clCreateCommandQueue) CreateCommandQueue = nullptr;
    decltype(&::clReleaseCommandQueue) ReleaseCommandQueue = nullptr;
    decltype(&::clCreateProgramWithSource) CreateProgramWithSource = nullptr;
    decltype(&::clBuildProgram) BuildProgram = nullptr;
    decltype(&::clGetProgramBuildInfo) GetProgramBuildInfo = nullptr;
    decltype(&::clReleaseProgram) ReleaseProgram = nullptr;
    decltype(&::clCreateKernel) CreateKernel = nullptr;
    decltype(&::clReleaseKernel) ReleaseKernel = nullptr;
    decltype(&::clSetKernelArg) SetKernelArg = nullptr;
    decltype(&::clEnqueueNDRangeKernel) EnqueueNDRangeKernel = nullptr;
    decltype(&::clCreateBuffer) CreateBuffer = nullptr;
    decltype(&::clReleaseMemObject) ReleaseMemObject = nullptr;
    decltype(&::clEnqueueReadBuffer) EnqueueReadBuffer = nullptr;
    decltype(&::clEnqueueWriteBuffer) EnqueueWriteBuffer = nullptr;
    decltype(&::clEnqueueMapBuffer) EnqueueMapBuffer = nullptr;
    decltype(&::clEnqueueUnmapMemObject) EnqueueUnmapMemObject = nullptr;
    decltype(&::clFinish) Finish = nullptr;
    // OpenCL 2.0; looked up only to tell the start-up whether the runtime offers it.
    void* CreateCommandQueueWithProperties = nullptr;
};

// The table of the loaded runtime, or null when the probe fails (switch set, no library,
// or an entry point of the list above missing). The library stays open for the process.
const FunctionTable* Library();
bool IsLibraryPresent();
// Whether the runtime also has clCreateCommandQueueWithProperties (false without a runtime).
bool HasCommandQueueWithProperties();

} // namespace TAVO::IKSolver::CL
