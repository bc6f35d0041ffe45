#pragma once
// The OpenCL solver: all solution layers at once on one OpenCL device. The host builds
// the padded per-layer data, decomposes the projected Jacobians and picks candidates;
// the device does the products, the candidate forward kinematics and the errors.
//
// It never changes a skeleton: it reads and updates each layer's skelDOFVector and
// chainDOFVector; the caller writes the chain vector into the skeleton afterwards.
// Goals are world values and the device kinematics start from each skeleton's parent
// world transform, so this road meets the same goals as the CPU solvers.
//
// Any OpenCL failure during a solve is logged, the layers' start vectors are put back,
// OpenCL is marked unavailable (everything released) and, when a fallback solver is set,
// the solve is redone on it. No OpenCL failure ends the process or throws.
//
// Set-up (InitOpenCL, ChangeDevice, ReleaseOpenCL) lives in OpenCLSetup.cpp, the solve
// loop in OpenCLIK.cpp, one iteration in OpenCLIteration.cpp, the data upload in
// OpenCLUpload.cpp. The caller holds GlobalSceneMutex for a solve; ChangeDevice takes it.
#include "ik/opencl/CLLibrary.h"
#include "ik/opencl/OpenCLBuffers.h"
#include "core/tasks/TaskPool.h"
#include "ik/solvers/IKBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace TAVO::IKSolver {

// The 21 kernels in creation order.
enum class KernelId : int {
    MAxMB, MSetIdentity, SetZero, MAT, MVASubMVB, ComputeNorms, ModifyDs, MDMAT, MVAPlusEqualsMVB,
    AddFullJPPastMotionsJV, JPsToLTs, LTsToGTs, EffErrors, PrepProjDeltaMats, UpdateNullProj, ComputeGainMIs,
    ComputeTsJVs, CopyminJVtoPM, ComputeJacobianAndTask, ComputeResizeFactors, WeightJacobianAndTask, Count
};
constexpr int KernelCount = static_cast<int>(KernelId::Count);
// "KernelMAxMB", ...
const char* KernelName(KernelId id);

class OpenCLIK : public IKBase {
public:
    OpenCLIK();
    ~OpenCLIK() override;

    // --- IKBase ---
    void ComputeStep() override;
    void SingleStep(bool) override {}
    void Solve() override;
    bool Converged() override { return ConvergedByTolerance(); }
    void Apply() override {}

    // --- Set-up (OpenCLSetup.cpp) ---
    // Walks every platform for GPU devices, else CPU or accelerator devices; the device in
    // use is the last one on which a context could be created. Builds the program from the
    // compiled-in kernel resource and creates the kernels. False, logged, on any failure.
    bool InitOpenCL();
    bool IsInitialised() const { return initialised; }
    std::vector<std::string> GetDeviceNames() const;
    std::string GetDeviceName() const { return deviceName; }
    // How many of the 21 kernels exist.
    int GetKernelCount() const;
    // Switches to the listed device of that name; the current name does nothing. Takes
    // GlobalSceneMutex, so the caller must not hold it. An unknown name or a failure leaves
    // the solver uninitialised with an empty device name.
    void ChangeDevice(const std::string& name);
    // Releases every OpenCL object and empties the device list; logs "OPENCL FOR POSEWRIGHT CLOSED!".
    void ReleaseOpenCL();

    // --- Settings ---
    // The two doubles are accepted and not used.
    void SetPreciseTolerances(bool precise, double = 0.0, double = 0.0) { preciseTolerances = precise; }
    // The three counts are kept equal: the damping count is used for all (at least 1).
    void SetSearchSampleCounts(int damping, int refGain, int stepScale);
    // The minimum damping is ignored: the damping row starts at 0.
    void SetSearchRanges(double dampingMin, double dampingMaxValue, double refGainMinValue, double refGainMaxValue,
                         double stepScaleMinValue, double stepScaleMaxValue);
    int GetDampingSteps() const { return dampingSteps; }
    int GetRefGainSteps() const { return refGainSteps; }
    int GetStepScaleSteps() const { return stepScaleSteps; }
    double GetDampingMax() const { return dampingMax; }
    double GetStepScaleMax() const { return stepScaleMax; }
    bool GetPreciseTolerances() const { return preciseTolerances; }
    // The candidate rows (K values each).
    std::vector<float> DampingRow() const;
    std::vector<float> GainRow() const;
    std::vector<float> StepScaleRow() const;

    // --- Failure road ---
    // Not owned. After a failed solve (or a solve asked of an uninitialised solver) the layers'
    // skeletons are put into the start vectors, this solver solves them, and the layers' vectors
    // are read back from the skeletons. Null: the layers keep their start vectors.
    void SetFallbackSolver(IKBase* solver) { fallbackSolver = solver; }
    IKBase* GetFallbackSolver() const { return fallbackSolver; }
    // Whether the last Solve could not finish on the device.
    bool LastSolveFailed() const { return lastSolveFailed; }
    // Test seam: makes the named step fail as a runtime failure would.
    enum class InjectedFault { None, BufferCreation, KernelLaunch, Read };
    void InjectFault(InjectedFault fault) { injectedFault = fault; }

    // --- Profiling (benchmarks) ---
    // With profiling on, every kernel launch and every transfer is waited for at once, so that
    // the time of each is known; the solve is slower.
    struct Profile {
        double deviceMs = 0.0;        // kernel launches until done
        double transferMs = 0.0;      // reads and writes until done
        double decompositionMs = 0.0; // host singular value decompositions
        unsigned iterations = 0;
    };
    void SetProfiling(bool on) { profiling = on; profile = Profile{}; }
    const Profile& GetProfile() const { return profile; }

    // --- Steps of a solve (public for the tests) ---
    bool NeedsSolve();
    void ComputeTolerances();
    void PrepareLayers();
    bool AllocMemory();
    void UploadSkeletonData();
    void UploadLayerData();
    void ApplyDeltas();
    void DeallocMemory();
    const SolveSizes& GetSizes() const { return sizes; }

    // --- Device access for the kernel tests ---
    // Runs one kernel with the given arguments: a 1-D launch of gx items (local size 1), or a
    // 2-D launch of gx x gy items in 16 x 16 work-groups. Waits for the queue. False, logged, on failure.
    bool RunKernel(KernelId id, const std::vector<KernelArg>& args, size_t gx);
    bool RunKernel2D(KernelId id, const std::vector<KernelArg>& args, size_t gx, size_t gy);
    // A device buffer of bytes bytes filled from data (may be null: left unset); null on failure.
    cl_mem CreateDeviceBuffer(size_t bytes, const void* data);
    bool ReadDeviceBuffer(cl_mem buffer, size_t bytes, void* out);
    void ReleaseDeviceBuffer(cl_mem buffer);

private:
    // Set-up pieces (OpenCLSetup.cpp).
    bool FindDevices();
    bool CreateQueue(cl_device_id device);
    bool BuildProgramAndKernels();
    void ReleaseKernelsProgramQueueContext();
    std::string QueryDeviceName(cl_device_id device) const;
    void LogDeviceLimits(cl_device_id device) const;

    // Checked calls (OpenCLIK.cpp). Each logs "CL Error: <what> : <status name>" on failure
    // and marks the solve failed; calls after a failure do nothing.
    bool Check(cl_int status, const std::string& what);
    bool Launch(KernelId id, const std::vector<KernelArg>& args, size_t gx);
    bool Launch2D(KernelId id, const std::vector<KernelArg>& args, size_t gx, size_t gy);
    bool Enqueue(KernelId id, const std::vector<KernelArg>& args, cl_uint dims, const size_t* global, const size_t* local);
    bool Write(BufferId id, const void* data, size_t bytes, const char* name);
    bool Read(BufferId id, void* out, size_t bytes, const char* name);
    bool Finish(const char* what);
    cl_mem Buf(BufferId id) const { return buffers[static_cast<int>(id)]; }
    template <class T>
    T* Staging(BufferId id) const { return static_cast<T*>(mapped[static_cast<int>(id)]); }

    // The failure road (OpenCLIK.cpp).
    void SaveStartVectors();
    void RestoreStartVectors();
    void SolveOnFallback();
    void FailAndFallBack();

    // One iteration's passes (OpenCLIteration.cpp).
    void ComputeJacobians(int p);
    void ComputeEffectiveTasks();
    void DecomposeProjectedJacobians(int p);
    void ComputeDampedSolutions();
    // Local, then world transforms of the postures (one per layer and candidate) into d_LTs and d_GTs.
    void RunForwardKinematics(BufferId postures, int candidates);
    void ComputeFKAndErrors();
    void SelectBestSamples(int mode);
    void UpdateNullProjectors();
    void AddBestSample();
    void ComputeReferenceSamples(int r);
    void ComputeStepScaleSamples();
    void ReadBackStep();

    // fn(layer index) for every layer, in batches of HardwareThreadCount tasks.
    template <class Fn>
    void ForEachLayerInBatches(Fn&& fn)
    {
        Tasks::TaskPool::Instance().RunInBatches(static_cast<int>(LayerCount()), [&](int n) {
            fn(static_cast<size_t>(n));
            return true;
        });
    }

    // --- OpenCL state ---
    const CL::FunctionTable* cl = nullptr;
    bool initialised = false;
    cl_bool blocking = CL_FALSE;
    struct PlatformDevices {
        cl_platform_id platform = nullptr;
        std::vector<cl_device_id> devices;
    };
    std::vector<PlatformDevices> platformDevices;
    std::vector<cl_device_id> deviceIds;
    int deviceIndex = -1;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    std::string deviceName;
    cl_program program = nullptr;
    std::string programSource;
    std::array<cl_kernel, KernelCount> kernels{};

    // --- Settings ---
    int dampingSteps = 8;
    int refGainSteps = 8;
    int stepScaleSteps = 8;
    double dampingMax = 18.0;
    double refGainMin = 0.02;
    double refGainMax = 0.1;
    double stepScaleMin = 1.0;
    double stepScaleMax = 1.8;
    bool preciseTolerances = false;
    std::vector<double> savedOrientationErrors;
    std::vector<double> savedPositionErrors;

    // --- Per solve ---
    LeafChains leafChains;
    SolveSizes sizes;
    std::array<cl_mem, BufferCount> buffers{};
    std::array<void*, BufferCount> mapped{};
    std::vector<int> slotTypes; // per layer and effector slot: 0 position, 1 orientation, -1 empty
    std::vector<Math::MatMxN> startSkelVectors;
    std::vector<Math::MatMxN> startChainVectors;
    bool solveFailed = false;
    bool lastSolveFailed = false;
    IKBase* fallbackSolver = nullptr;
    InjectedFault injectedFault = InjectedFault::None;
    bool profiling = false;
    Profile profile;
};

// The ghost-solve settings of an OpenCL solver for the life of the guard: 100 iterations,
// precise tolerances, 5 candidates per search, damping up to 20, step scales 1 to 10, and no
// fallback solver (the ghost layers share one skeleton, so after a failure the caller redoes
// the whole solve on the multi-core trajectory road). The interactive settings (the given
// iteration limit, 8 candidates, damping up to 18, step scales 1 to 1.8, normal tolerances,
// the fallback solver) come back however the scope is left.
class OpenCLGhostSettings {
public:
    OpenCLGhostSettings(OpenCLIK& solver, int interactiveMaxIterations);
    ~OpenCLGhostSettings();
    OpenCLGhostSettings(const OpenCLGhostSettings&) = delete;
    OpenCLGhostSettings& operator=(const OpenCLGhostSettings&) = delete;

private:
    OpenCLIK& solver;
    int interactiveMaxIterations;
    IKBase* fallback;
};

} // namespace TAVO::IKSolver
