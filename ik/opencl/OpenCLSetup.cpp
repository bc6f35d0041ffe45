// Finding the device, building the program and kernels, switching devices, releasing.
#include "core/Globals.h"
#include "ik/opencl/CLErrors.h"
#include "ik/opencl/OpenCLIK.h"

#include <QFile>
#include <QString>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

// The kernel resource sits in a static library: its registration must be pulled in by name.
static void InitKernelResource()
{
    // Q_INIT_RESOURCE expands to a declaration of a global function, so it has to be used outside
    // a namespace. That is why this helper stands above TAVO::IKSolver instead of in the anonymous
    // namespace below.
    Q_INIT_RESOURCE(kernels);
}

namespace TAVO::IKSolver {

namespace {

// Indexed by the integer value of KernelId, so the order here must follow the enum. These strings
// are also the entry points passed to CreateKernel, so a rename has to be made in kernels.cl as
// well. A list shorter than KernelCount would still compile and leave null pointers at its end.
constexpr const char* kKernelNames[KernelCount] = {
    "KernelMAxMB", "KernelMSetIdentity", "KernelSetZero", "KernelMAT", "KernelMVASubMVB", "KernelComputeNorms",
    "KernelModifyDs", "KernelMDMAT", "KernelMVAPlusEqualsMVB", "KernelAddFullJPPastMotionsJV", "KernelJPsToLTs",
    "KernelLTsToGTs", "KernelEffErrors", "KernelPrepProjDeltaMats", "KernelUpdateNullProj", "KernelComputeGainMIs",
    "KernelComputeTsJVs", "KernelCopyminJVtoPM", "KernelComputeJacobianAndTask", "KernelComputeResizeFactors",
    "KernelWeightJacobianAndTask",
};

// "kernelMAxMB" for "KernelMAxMB"; the damping kernel keeps its full name in the message.
std::string KernelMessageName(KernelId id)
{
    const std::string name = kKernelNames[static_cast<int>(id)];
    if (id == KernelId::ModifyDs)
        return name;
    // Drops the six letters of "Kernel" and puts the lower-case form in front: "KernelMAT" becomes
    // "kernelMAT". A table name shorter than six characters would make substr throw.
    return "kernel" + name.substr(6);
}

} // namespace

const char* KernelName(KernelId id)
{
    return kKernelNames[static_cast<int>(id)];
}

OpenCLIK::OpenCLIK() = default;

OpenCLIK::~OpenCLIK()
{
    ReleaseOpenCL();
}

// Asks twice, first for the length and then for the text. A failure in either call gives an empty
// string. ChangeDevice compares this result with the requested name, so both sides have to come
// from the same trimming.
std::string OpenCLIK::QueryDeviceName(cl_device_id id) const
{
    size_t size = 0;
    if (cl->GetDeviceInfo(id, CL_DEVICE_NAME, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string name(size, '\0');
    if (cl->GetDeviceInfo(id, CL_DEVICE_NAME, size, name.data(), nullptr) != CL_SUCCESS)
        return {};
    // The reported size counts the terminating NUL, which std::string would keep as a real
    // character. Left in place, it would make comparisons with a plain device name fail.
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

// The values go to the log and nowhere else. The query results are not checked because a failed
// query just leaves the zeros set here.
void OpenCLIK::LogDeviceLimits(cl_device_id id) const
{
    size_t items[3] = {0, 0, 0};
    cl_ulong global = 0;
    cl_ulong alloc = 0;
    cl->GetDeviceInfo(id, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(items), items, nullptr);
    cl->GetDeviceInfo(id, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(global), &global, nullptr);
    cl->GetDeviceInfo(id, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof(alloc), &alloc, nullptr);
    spdlog::info("Maximum Kernel Work Item Size: ({0},{1},{2})", items[0], items[1], items[2]);
    // Bytes to MB with 1048576 = 1024 * 1024, so 8589934592 bytes are logged as 8192.
    spdlog::info("Maximum Global Memory available: {0} MB", static_cast<double>(global) / 1048576.0);
    spdlog::info("Maximum Memory ALLOC available: {0} MB", static_cast<double>(alloc) / 1048576.0);
}

// Tries a context on each device found and keeps the last one that succeeds, together with its
// device. The successful devices are appended to platformDevices and deviceIds, so the caller has
// to empty both lists first, as InitOpenCL does.
bool OpenCLIK::FindDevices()
{
    cl_uint platformCount = 0;
    if (cl->GetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) {
        spdlog::info("Total Number of Platforms: {0}", 0);
        spdlog::critical("Error: clGetPlatformIDs Failed!");
        spdlog::critical("OpenCL Not Initialized.");
        return false;
    }
    spdlog::info("Total Number of Platforms: {0}", platformCount);
    std::vector<cl_platform_id> platforms(platformCount);
    if (cl->GetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) {
        spdlog::critical("Error: clGetPlatformIDs Failed!");
        spdlog::critical("OpenCL Not Initialized.");
        return false;
    }

    // Stays -1 until a context has been created, which is how the code below tells whether a pass
    // over the platforms found something.
    deviceIndex = -1;
    // GPU devices on every platform first; only when none serves, CPU and accelerator devices.
    for (const cl_device_type type : {cl_device_type(CL_DEVICE_TYPE_GPU), cl_device_type(CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_ACCELERATOR)}) {
        for (cl_uint p = 0; p < platformCount; ++p) {
            cl_uint count = 0;
            // OpenCL reports an error when a platform has no device of the requested type. That is
            // an ordinary case here, so the search moves on to the next platform instead of giving
            // up.
            const cl_int status = cl->GetDeviceIDs(platforms[p], type, 0, nullptr, &count);
            spdlog::info("Platform: {0}", p);
            if (status != CL_SUCCESS || count == 0) {
                spdlog::warn("No device group for platform: {0}", p);
                continue;
            }
            std::vector<cl_device_id> ids(count);
            if (cl->GetDeviceIDs(platforms[p], type, count, ids.data(), nullptr) != CL_SUCCESS) {
                spdlog::warn("No device group for platform: {0}", p);
                continue;
            }
            PlatformDevices usable{platforms[p], {}};
            for (cl_uint j = 0; j < count; ++j) {
                spdlog::info("TRYING clContext on platform: {0} device: {1}", p, j);
                // Creating the context is the test of whether the device can be used. A device
                // that fails is left out of the lists, so ChangeDevice cannot offer it later.
                cl_context made = cl->CreateContext(nullptr, 1, &ids[j], nullptr, nullptr, nullptr);
                if (!made) {
                    spdlog::warn("Warning: clContext Creation Failed on platform: {0}  device: {1}", p, j);
                    continue;
                }
                spdlog::info("clContext found on platform: {0} device: {1}", p, j);
                // The context of the previous candidate is released before the new one takes its
                // place, so one context at most is held. With one usable device on the first
                // platform and two on the second, deviceIndex goes 0, 1, 2 and the third device
                // stays selected.
                if (context)
                    cl->ReleaseContext(context);
                context = made;
                device = ids[j];
                deviceIds.push_back(ids[j]);
                deviceIndex = static_cast<int>(deviceIds.size()) - 1;
                usable.devices.push_back(ids[j]);
            }
            if (!usable.devices.empty())
                platformDevices.push_back(usable);
        }
        // Ends the search after the GPU pass if it gave a context. CPU and accelerator devices
        // therefore enter the lists only on machines where no GPU context could be made.
        if (deviceIndex >= 0)
            break;
    }
    if (deviceIndex < 0) {
        spdlog::critical("No OpenCL GPU device found on any platform.");
        return false;
    }
    return true;
}

// Needs the context to have been created for this device. A null context is treated like a failed
// queue, so ChangeDevice can call this without checking its own CreateContext result.
bool OpenCLIK::CreateQueue(cl_device_id id)
{
    cl_int status = CL_SUCCESS;
    // The properties are 0, which gives an in-order queue: commands run in the order they are
    // enqueued.
    queue = context ? cl->CreateCommandQueue(context, id, 0, &status) : nullptr;
    if (!queue || status != CL_SUCCESS) {
        if (queue)
            cl->ReleaseCommandQueue(queue);
        queue = nullptr;
        spdlog::critical("Error: Command Queue cannot be created!");
        spdlog::critical("OpenCL Not Initialized.");
        return false;
    }
    return true;
}

// Needs context and device to be set. On failure it clears initialised but leaves the program and
// the kernels made so far in their members; both callers then release them through
// ReleaseKernelsProgramQueueContext.
bool OpenCLIK::BuildProgramAndKernels()
{
    // The source is kept in the member after the first read, so a device change compiles the same
    // text again without opening the resource.
    if (programSource.empty()) {
        InitKernelResource();
        QFile file(":/Kernels/kernels.cl");
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            initialised = false;
            spdlog::critical("Cannot find OpenCL kernels!!! OpenCL Cannot be Initialized.");
            return false;
        }
        programSource = QString::fromUtf8(file.readAll()).toStdString();
    }
    const char* text = programSource.c_str();
    const size_t length = programSource.size();
    cl_int status = CL_SUCCESS;
    program = cl->CreateProgramWithSource(context, 1, &text, &length, &status);
    if (!program || status != CL_SUCCESS) {
        spdlog::critical("Error: Failed to create compute program!");
        initialised = false;
        return false;
    }
    // No device list is given, so the program is built for the devices of the context, which is
    // the single device it was created with.
    if (cl->BuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr) != CL_SUCCESS) {
        spdlog::critical("Error: Failed to build program executable!\n");
        std::string log(12000, '\0');
        size_t used = 0;
        cl->GetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, log.size(), log.data(), &used);
        // A log longer than the 12000 bytes offered does not fit, and the text is then cut to
        // nothing rather than printed as blank padding.
        log.resize(used > 0 && used <= log.size() ? used : 0);
        // The log is passed as an argument, not as the format string, because compiler messages
        // may contain braces.
        spdlog::critical("{}", log);
        initialised = false;
        return false;
    }
    for (int k = 0; k < KernelCount; ++k) {
        kernels[k] = cl->CreateKernel(program, kKernelNames[k], &status);
        if (!kernels[k] || status != CL_SUCCESS) {
            kernels[k] = nullptr;
            spdlog::critical("Error: Failed to create compute {}!", KernelMessageName(static_cast<KernelId>(k)));
            initialised = false;
            return false;
        }
    }
    return true;
}

// Order matters: load the library, release the old objects, clear the lists, find a device, create
// the queue, then build. A false return leaves initialised false, and it can be called again for a
// fresh start.
bool OpenCLIK::InitOpenCL()
{
    initialised = false;
    blocking = CL_FALSE;
    spdlog::info("STARTING TO INITIALIZE OPENCL FOR POSEWRIGHT...");
    cl = CL::Library();
    if (!cl) {
        spdlog::critical("Error: clGetPlatformIDs Failed!");
        spdlog::critical("OpenCL Not Initialized.");
        return false;
    }
    // A second set-up starts from nothing.
    ReleaseKernelsProgramQueueContext();
    platformDevices.clear();
    deviceIds.clear();
    deviceName.clear();
    if (!FindDevices())
        return false;
    deviceName = QueryDeviceName(device);
    spdlog::info("================ OpenCL Device Found: {0}  ================", deviceName);
    LogDeviceLimits(device);
    if (!CreateQueue(device))
        return false;
    // Set before the build because BuildProgramAndKernels reports failure by clearing it again.
    initialised = true;
    spdlog::info("INITIALIZATION OPENCL FOR POSEWRIGHT...DONE!");
    if (!BuildProgramAndKernels()) {
        // Nothing half-built stays usable: the multi-core solver serves instead.
        ReleaseKernelsProgramQueueContext();
        return false;
    }
    return initialised;
}

// Equals KernelCount after a successful build and 0 after a release, since released entries are
// set to null.
int OpenCLIK::GetKernelCount() const
{
    return static_cast<int>(std::count_if(kernels.begin(), kernels.end(), [](cl_kernel k) { return k != nullptr; }));
}

// Follows the order in which FindDevices recorded the devices. Two identical cards give two equal
// names, and ChangeDevice takes the first match.
std::vector<std::string> OpenCLIK::GetDeviceNames() const
{
    std::vector<std::string> names;
    if (!cl)
        return names;
    for (const auto& record : platformDevices)
        for (cl_device_id id : record.devices)
            names.push_back(QueryDeviceName(id));
    return names;
}

// Each handle is set to null once released, so repeated calls do nothing more. The destructor
// relies on this when ReleaseOpenCL has already been called.
void OpenCLIK::ReleaseKernelsProgramQueueContext()
{
    if (!cl)
        return;
    // Waits for commands still running, since they may be using the kernels released next.
    if (queue)
        cl->Finish(queue);
    for (auto& kernel : kernels) {
        if (kernel)
            cl->ReleaseKernel(kernel);
        kernel = nullptr;
    }
    if (program)
        cl->ReleaseProgram(program);
    program = nullptr;
    if (queue)
        cl->ReleaseCommandQueue(queue);
    queue = nullptr;
    if (context)
        cl->ReleaseContext(context);
    context = nullptr;
}

// Also forgets the device lists, so ChangeDevice finds no match until InitOpenCL has filled them
// again.
void OpenCLIK::ReleaseOpenCL()
{
    ReleaseKernelsProgramQueueContext();
    platformDevices.clear();
    deviceIds.clear();
    spdlog::info("OPENCL FOR POSEWRIGHT CLOSED!");
}

void OpenCLIK::ChangeDevice(const std::string& name)
{
    // Held for the whole switch, so code that takes the same mutex cannot run while the queue and
    // kernels are being replaced. The mutex is not recursive: the caller must not hold it already.
    std::lock_guard<std::mutex> lock(GlobalSceneMutex);
    if (name == deviceName)
        return;
    spdlog::info("================ Changing OpenCL Device to: {0} ================ ", name);
    ReleaseKernelsProgramQueueContext();
    spdlog::info("OPENCL FOR POSEWRIGHT CLOSED!");
    // Nothing is usable until the new device is set up; an unknown name stays this way.
    initialised = false;
    deviceName.clear();
    device = nullptr;
    if (!cl)
        return;
    for (const auto& record : platformDevices) {
        for (cl_device_id id : record.devices) {
            if (QueryDeviceName(id) != name)
                continue;
            // No status is requested. A failed call gives a null context, which CreateQueue turns
            // into an error and a false return.
            context = cl->CreateContext(nullptr, 1, &id, nullptr, nullptr, nullptr);
            device = id;
            if (!CreateQueue(id)) {
                ReleaseKernelsProgramQueueContext();
                device = nullptr;
                return;
            }
            initialised = true;
            spdlog::info("OpenCL Device Successfully changed to: {0}", name);
            spdlog::info("INITIALIZATION OPENCL FOR POSEWRIGHT...DONE!");
            deviceName = name;
            if (!BuildProgramAndKernels()) {
                ReleaseKernelsProgramQueueContext();
                // With the name cleared, asking for the same device again passes the equality test
                // at the top and makes a new attempt.
                deviceName.clear();
            }
            return;
        }
    }
    spdlog::critical("OpenCL device not found: {0}", name);
}

} // namespace TAVO::IKSolver
