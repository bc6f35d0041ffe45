// The solve loop of the OpenCL solver, its host-side bookkeeping, the device buffers and
// the failure road.
#include "ik/opencl/OpenCLIK.h"

#include "core/Globals.h"
#include "core/objectmodel/skeleton/JointWorldMatrices.h"
#include "core/tasks/TaskPool.h"
#include "core/utils/HighResTimer.h"
#include "ik/opencl/CLErrors.h"
#include "ik/postures/JointChainMatrices.h"
#include "ik/solvers/LayerErrors.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <numbers>

namespace TAVO::IKSolver {

// ---------------------------------------------------------------- settings

void OpenCLIK::SetSearchSampleCounts(int damping, int, int)
{
    const int k = std::max(1, damping);
    dampingSteps = refGainSteps = stepScaleSteps = k;
}

void OpenCLIK::SetSearchRanges(double, double dampingMaxValue, double refGainMinValue, double refGainMaxValue, double stepScaleMinValue,
                               double stepScaleMaxValue)
{
    dampingMax = dampingMaxValue;
    refGainMin = refGainMinValue;
    refGainMax = refGainMaxValue;
    stepScaleMin = stepScaleMinValue;
    stepScaleMax = stepScaleMaxValue;
}

std::vector<float> OpenCLIK::DampingRow() const
{
    std::vector<float> row(dampingSteps);
    for (int k = 0; k < dampingSteps; ++k)
        row[k] = static_cast<float>(k * dampingMax / dampingSteps);
    return row;
}

std::vector<float> OpenCLIK::GainRow() const
{
    const float step = static_cast<float>((refGainMax - refGainMin) / refGainSteps);
    std::vector<float> row(refGainSteps);
    for (int k = 0; k < refGainSteps; ++k)
        row[k] = static_cast<float>(refGainMin + k * static_cast<double>(step));
    return row;
}

std::vector<float> OpenCLIK::StepScaleRow() const
{
    const float step = static_cast<float>((stepScaleMax - stepScaleMin) / stepScaleSteps);
    std::vector<float> row(stepScaleSteps);
    for (int k = 0; k < stepScaleSteps; ++k)
        row[k] = static_cast<float>(stepScaleMin + k * static_cast<double>(step));
    return row;
}

OpenCLGhostSettings::OpenCLGhostSettings(OpenCLIK& s, int interactive)
    : solver(s), interactiveMaxIterations(interactive), fallback(s.GetFallbackSolver())
{
    solver.SetFallbackSolver(nullptr);
    solver.SetMaxIterations(100);
    solver.SetPreciseTolerances(true, 0.001, 0.01);
    solver.SetSearchSampleCounts(5, 5, 5);
    solver.SetSearchRanges(0.0, 20.0, 0.02, 0.1, 1.0, 10.0);
}

OpenCLGhostSettings::~OpenCLGhostSettings()
{
    solver.SetPreciseTolerances(false, 0.001, 0.01);
    solver.SetMaxIterations(interactiveMaxIterations);
    solver.SetSearchSampleCounts(8, 8, 8);
    solver.SetSearchRanges(0.0, 18.0, 0.02, 0.1, 1.0, 1.8);
    solver.SetFallbackSolver(fallback);
}

// ---------------------------------------------------------------- checked calls

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool OpenCLIK::Check(cl_int status, const std::string& what)
{
    if (status == CL_SUCCESS)
        return true;
    spdlog::critical("CL Error: {} : {}", what, GetCLErrorName(status));
    solveFailed = true;
    return false;
}

bool OpenCLIK::Enqueue(KernelId id, const std::vector<KernelArg>& args, cl_uint dims, const size_t* global, const size_t* local)
{
    if (solveFailed || !queue)
        return false;
    if (injectedFault == InjectedFault::KernelLaunch)
        return Check(CL_OUT_OF_RESOURCES, std::string(" Calling ") + KernelName(id));
    cl_kernel kernel = kernels[static_cast<int>(id)];
    for (size_t i = 0; i < args.size(); ++i) {
        const KernelArg& a = args[i];
        const cl_int status = a.isMem ? cl->SetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(cl_mem), &a.mem)
                                      : cl->SetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(cl_uint), &a.scalar);
        if (!Check(status, std::string(" Setting ") + KernelName(id) + " Parameter " + std::to_string(i)))
            return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Check(cl->EnqueueNDRangeKernel(queue, kernel, dims, nullptr, global, local, 0, nullptr, nullptr),
                          std::string(" Calling ") + KernelName(id));
    if (ok && profiling) {
        cl->Finish(queue);
        profile.deviceMs += MillisecondsSince(start);
    }
    return ok;
}

bool OpenCLIK::Launch(KernelId id, const std::vector<KernelArg>& args, size_t gx)
{
    // An empty range has no work (OpenCL refuses it).
    if (gx == 0)
        return !solveFailed;
    const size_t global[1] = {gx};
    const size_t local[1] = {1};
    return Enqueue(id, args, 1, global, local);
}

bool OpenCLIK::Launch2D(KernelId id, const std::vector<KernelArg>& args, size_t gx, size_t gy)
{
    if (gx == 0 || gy == 0)
        return !solveFailed;
    const size_t global[2] = {gx, gy};
    const size_t local[2] = {16, 16};
    return Enqueue(id, args, 2, global, local);
}

bool OpenCLIK::Write(BufferId id, const void* data, size_t bytes, const char* name)
{
    if (solveFailed)
        return false;
    if (bytes == 0)
        return true;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Check(cl->EnqueueWriteBuffer(queue, Buf(id), blocking, 0, bytes, data, 0, nullptr, nullptr),
                          std::string("clEnqueueWriteBuffer() ") + name);
    if (ok && profiling) {
        cl->Finish(queue);
        profile.transferMs += MillisecondsSince(start);
    }
    return ok;
}

bool OpenCLIK::Read(BufferId id, void* out, size_t bytes, const char* name)
{
    if (solveFailed)
        return false;
    if (bytes == 0)
        return true;
    if (injectedFault == InjectedFault::Read)
        return Check(CL_INVALID_MEM_OBJECT, std::string("clEnqueueReadBuffer() ") + name);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Check(cl->EnqueueReadBuffer(queue, Buf(id), blocking, 0, bytes, out, 0, nullptr, nullptr),
                          std::string("clEnqueueReadBuffer() ") + name);
    if (ok && profiling) {
        cl->Finish(queue);
        profile.transferMs += MillisecondsSince(start);
    }
    return ok;
}

bool OpenCLIK::Finish(const char* what)
{
    if (solveFailed)
        return false;
    return Check(cl->Finish(queue), what);
}

bool OpenCLIK::RunKernel(KernelId id, const std::vector<KernelArg>& args, size_t gx)
{
    if (!initialised)
        return false;
    solveFailed = false;
    const bool ok = Launch(id, args, gx) && Finish("clFinish()");
    solveFailed = false;
    return ok;
}

bool OpenCLIK::RunKernel2D(KernelId id, const std::vector<KernelArg>& args, size_t gx, size_t gy)
{
    if (!initialised)
        return false;
    solveFailed = false;
    const bool ok = Launch2D(id, args, gx, gy) && Finish("clFinish()");
    solveFailed = false;
    return ok;
}

cl_mem OpenCLIK::CreateDeviceBuffer(size_t bytes, const void* data)
{
    if (!initialised || bytes == 0)
        return nullptr;
    cl_int status = CL_SUCCESS;
    cl_mem m = cl->CreateBuffer(context, CL_MEM_READ_WRITE | (data ? CL_MEM_COPY_HOST_PTR : 0), bytes, const_cast<void*>(data), &status);
    if (status != CL_SUCCESS) {
        spdlog::critical("CL Error: creating buffer : {}", GetCLErrorName(status));
        return nullptr;
    }
    return m;
}

bool OpenCLIK::ReadDeviceBuffer(cl_mem buffer, size_t bytes, void* out)
{
    if (!initialised || !buffer)
        return false;
    return cl->EnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, out, 0, nullptr, nullptr) == CL_SUCCESS;
}

void OpenCLIK::ReleaseDeviceBuffer(cl_mem buffer)
{
    if (cl && buffer)
        cl->ReleaseMemObject(buffer);
}

// ---------------------------------------------------------------- solve

void OpenCLIK::Solve()
{
    lastSolveFailed = false;
    if (!initialised) {
        // Nothing on the device may run; the fallback (when set) solves instead.
        SaveStartVectors();
        lastSolveFailed = true;
        SolveOnFallback();
        return;
    }
    if (!NeedsSolve())
        return;
    Common::HighResTimer timer;
    timer.Start();
    PrepareLayers();
    if (sizes.JR == 0)
        return;
    SaveStartVectors();
    solveFailed = false;
    if (!AllocMemory()) {
        FailAndFallBack();
        return;
    }
    UploadSkeletonData();
    ComputeTolerances();
    unsigned i = 0;
    while (!solveFailed && i < static_cast<unsigned>(maxIterations)) {
        ComputeStep();
        if (solveFailed)
            break;
        ApplyDeltas();
        const bool converged = Converged();
        ++i;
        if (converged)
            break;
    }
    if (solveFailed) {
        FailAndFallBack();
        return;
    }
    const double ms = timer.Elapsed(3);
    std::cout << TimingLine("Total Time Taken by OpenCL IK: ", ms, i) << std::flush;
    lastIterations = i;
    profile.iterations += i;
    DeallocMemory();
}

void OpenCLIK::SaveStartVectors()
{
    startSkelVectors.clear();
    startChainVectors.clear();
    for (size_t n = 0; n < LayerCount(); ++n) {
        startSkelVectors.push_back(Layer(n)->GetSkelDOFVector());
        startChainVectors.push_back(Layer(n)->GetChainDOFVector());
    }
}

void OpenCLIK::RestoreStartVectors()
{
    for (size_t n = 0; n < LayerCount() && n < startSkelVectors.size(); ++n) {
        Layer(n)->SetSkelDOFVector(startSkelVectors[n]);
        Layer(n)->SetChainDOFVector(startChainVectors[n]);
        Layer(n)->GetDelta().SetZero();
    }
}

void OpenCLIK::FailAndFallBack()
{
    spdlog::critical("OpenCL IK failed; OpenCL is switched off and the multi-core solver takes over.");
    // Mapped memory and buffers go first, while the queue still exists.
    const bool keep = solveFailed;
    solveFailed = false;
    DeallocMemory();
    solveFailed = keep;
    RestoreStartVectors();
    ReleaseOpenCL();
    initialised = false;
    deviceName.clear();
    lastSolveFailed = true;
    SolveOnFallback();
}

void OpenCLIK::SolveOnFallback()
{
    if (!fallbackSolver || !solutionLayers)
        return;
    for (size_t n = 0; n < LayerCount(); ++n) {
        SolutionLayer& layer = *Layer(n);
        const auto skel = layer.GetSkeleton();
        if (!skel || n >= startSkelVectors.size() || startSkelVectors[n].rows == 0)
            continue;
        skel->SetPosture(startSkelVectors[n]);
        skel->UpdateWorldTransforms();
    }
    fallbackSolver->SetSolutionLayers(solutionLayers);
    fallbackSolver->SetReferencePoint(referencePoint);
    fallbackSolver->SetMaxIterations(maxIterations);
    fallbackSolver->Solve();
    for (size_t n = 0; n < LayerCount(); ++n) {
        SolutionLayer& layer = *Layer(n);
        if (const auto skel = layer.GetSkeleton()) {
            layer.SetSkelDOFVector(skel->GetDOFVector());
            layer.SetChainDOFVector(skel->GetDOFVectorForJointMap(layer.GetJointMap()));
        }
    }
}

// ---------------------------------------------------------------- host measures

namespace {

// World matrices of the layer's skeleton posed by its skelDOFVector, below its parent world transform.
JointMatrixMap PosedWorlds(const SolutionLayer& layer)
{
    JointMatrixMap locals, worlds;
    const auto skel = layer.GetSkeleton();
    if (!skel || !skel->GetRoot())
        return worlds;
    BuildLocalTransformsFromSkelDOFVector(locals, skel, layer.GetSkelDOFVector());
    Common::ComputeJointWorldMatrices(worlds, skel->GetRoot(), locals, skel->GetParentWorldTransform());
    return worlds;
}

Math::Mat4x4 WorldOf(const JointMatrixMap& worlds, const JointPtr& joint)
{
    const auto it = worlds.find(joint);
    return it == worlds.end() ? Math::Mat4x4() : it->second;
}

LayerErrors MeasureAtSkelDOFVector(const SolutionLayer& layer)
{
    const JointMatrixMap worlds = PosedWorlds(layer);
    double position = 0.0;
    double orientation = 0.0;
    for (const auto& e : layer.GetEffectors()) {
        if (const auto* p = dynamic_cast<const PositionEffector*>(e.get())) {
            const Math::Vec3 current = p->GetOffset().MultiplyMat4x4(WorldOf(worlds, p->GetJoint()));
            position += p->GetWeight() * layer.GoalOf(*p, layer.GetFrame() >= 0.0).position.Subtract(current).LengthSquared();
        } else if (const auto* o = dynamic_cast<const OrientationEffector*>(e.get())) {
            const Math::Vec3 v = OrientationEffector::RotationError(WorldOf(worlds, o->GetJoint()).ToMat3x3(),
                                                                    layer.GoalOf(*o, layer.GetFrame() >= 0.0).rotation);
            orientation += o->GetWeight() * v.LengthSquared();
        }
    }
    return {std::sqrt(position), std::sqrt(orientation)};
}

} // namespace

bool OpenCLIK::NeedsSolve()
{
    const size_t n = LayerCount();
    for (auto* v : {&savedOrientationErrors, &savedPositionErrors, &orientationErrors, &positionErrors, &prevOrientationErrors,
                    &prevPositionErrors})
        if (v->size() != n)
            v->assign(n, UnsetError);
    if (orientationErrors.empty() || positionErrors.empty())
        return true;
    savedOrientationErrors = orientationErrors;
    savedPositionErrors = positionErrors;
    ComputeTolerances();
    ForEachLayerInBatches([&](size_t i) {
        prevOrientationErrors[i] = orientationErrors[i];
        prevPositionErrors[i] = positionErrors[i];
        const LayerErrors e = MeasureAtSkelDOFVector(*Layer(i));
        positionErrors[i] = e.position;
        orientationErrors[i] = e.orientation;
    });
    for (size_t i = 0; i < n; ++i)
        if (std::abs(orientationErrors[i] - savedOrientationErrors[i]) > 1e-6 || std::abs(positionErrors[i] - savedPositionErrors[i]) > 1e-6)
            return true;
    return false;
}

void OpenCLIK::ComputeTolerances()
{
    positionTolerances.clear();
    orientationTolerances.clear();
    for (size_t n = 0; n < LayerCount(); ++n) {
        double d = UnsetError;
        for (const auto& e : Layer(n)->GetEffectors())
            if (const auto* p = dynamic_cast<const PositionEffector*>(e.get()))
                d = std::min(d, p->GetCurrentPosition().Subtract(referencePoint).Length());
        if (preciseTolerances) {
            orientationTolerances.push_back(0.001);
            positionTolerances.push_back(std::tan(0.001 * std::numbers::pi / 180.0));
        } else {
            orientationTolerances.push_back(OrientationTolerance);
            positionTolerances.push_back(std::tan(0.01 * std::numbers::pi / 180.0) * d);
        }
    }
}

void OpenCLIK::PrepareLayers()
{
    ClearLayerVectors();
    sizes = SolveSizes{};
    sizes.N = static_cast<int>(LayerCount());
    sizes.K = dampingSteps;
    sizes.TC = 0;
    for (size_t n = 0; n < LayerCount(); ++n) {
        SolutionLayer& layer = *Layer(n);
        layer.SetMaxDamping(dampingMax);
        const auto skel = layer.GetSkeleton();
        if (skel) {
            sizes.J = std::max(sizes.J, static_cast<int>(skel->GetJoints().size()));
            sizes.L = std::max(sizes.L, skel->GetLeafJointCount());
            sizes.F = std::max(sizes.F, skel->GetDOFCount());
        }
        if (layer.GetRefPostures())
            sizes.R = std::max(sizes.R, static_cast<int>(layer.GetRefPostures()->size()));
        sizes.E = std::max(sizes.E, static_cast<int>(layer.GetEffectors().size()));
        for (const auto& e : layer.GetEffectors())
            sizes.C = std::max(sizes.C, static_cast<int>(e->GetJointChain().size()));
        sizes.P = std::max(sizes.P, static_cast<int>(layer.GetPriorityLayers().size()));
        for (const auto& p : layer.GetPriorityLayers()) {
            sizes.JR = std::max(sizes.JR, static_cast<int>(p->GetJacobian().rows));
            sizes.JC = std::max(sizes.JC, static_cast<int>(p->GetJacobian().cols));
            sizes.TR = std::max(sizes.TR, static_cast<int>(p->GetTask().rows));
            sizes.TC = std::max(sizes.TC, static_cast<int>(p->GetTask().cols));
        }
        const int d = layer.GetDofCount();
        Math::MatMxN identity(d, d);
        identity.SetIdentity();
        nullProjectors.push_back(std::move(identity));
        deltas.emplace_back(d, 1);
        orientationErrors.push_back(UnsetError);
        positionErrors.push_back(UnsetError);
        prevOrientationErrors.push_back(UnsetError);
        prevPositionErrors.push_back(UnsetError);
    }
    const size_t N = LayerCount();
    leafChains = LeafChains{};
    for (auto* v : {&leafChains.leaves, &leafChains.starts, &leafChains.sizes, &leafChains.paths})
        v->assign(N, {});
    ForEachLayerInBatches([&](size_t n) {
        if (const auto skel = Layer(n)->GetSkeleton())
            skel->BuildLeafToRootChains(leafChains.leaves[n], leafChains.starts[n], leafChains.sizes[n], leafChains.paths[n]);
    });
    for (size_t n = 0; n < N; ++n)
        sizes.Lp += static_cast<int>(leafChains.paths[n].size());
}

// ---------------------------------------------------------------- buffers

bool OpenCLIK::AllocMemory()
{
    if (!Check(cl->Finish(queue), "AllocMemory clFinish() Before Mapping"))
        return false;
    for (int b = 0; b < BufferCount; ++b) {
        const auto id = static_cast<BufferId>(b);
        const BufferInfo& info = GetBufferInfo(id);
        // An empty buffer is not allowed by OpenCL; one element stands in for it.
        const size_t bytes = std::max<size_t>(1, BufferElementCount(id, sizes)) * info.elementSize;
        cl_int status = CL_SUCCESS;
        const cl_mem_flags flags = CL_MEM_READ_WRITE | (info.hostName ? CL_MEM_ALLOC_HOST_PTR : 0);
        buffers[b] = injectedFault == InjectedFault::BufferCreation && b == 0 ? nullptr
                                                                                 : cl->CreateBuffer(context, flags, bytes, nullptr, &status);
        if (injectedFault == InjectedFault::BufferCreation && b == 0)
            status = CL_MEM_OBJECT_ALLOCATION_FAILURE;
        if (status != CL_SUCCESS || !buffers[b]) {
            if (id == BufferId::Jacobians)
                spdlog::critical("CL Error: creating d_Jacobians : {}, {} x {} x {}", GetCLErrorName(status), sizes.JR, sizes.JC, sizes.N);
            else
                spdlog::critical("CL Error: creating {} : {}", info.name, GetCLErrorName(status));
            solveFailed = true;
            return false;
        }
    }
    for (int b = 0; b < BufferCount; ++b) {
        const BufferInfo& info = GetBufferInfo(static_cast<BufferId>(b));
        if (!info.hostName)
            continue;
        const size_t bytes = std::max<size_t>(1, BufferElementCount(static_cast<BufferId>(b), sizes)) * info.elementSize;
        cl_int status = CL_SUCCESS;
        mapped[b] = cl->EnqueueMapBuffer(queue, buffers[b], blocking, CL_MAP_READ | CL_MAP_WRITE, 0, bytes, 0, nullptr, nullptr, &status);
        if (status != CL_SUCCESS || !mapped[b]) {
            mapped[b] = nullptr;
            spdlog::critical("CL Error: MapBuffer {} : {}", info.hostName, GetCLErrorName(status));
            solveFailed = true;
            return false;
        }
    }
    const cl_int last = cl->Finish(queue);
    if (last != CL_SUCCESS) {
        spdlog::warn("CL Error: AllocMemory Last clFinish() : {}", GetCLErrorName(last));
        solveFailed = true;
        return false;
    }
    return true;
}

void OpenCLIK::DeallocMemory()
{
    if (!cl || !queue) {
        buffers.fill(nullptr);
        mapped.fill(nullptr);
        return;
    }
    cl_int status = cl->Finish(queue);
    if (status != CL_SUCCESS)
        spdlog::warn("CL Error: DeallocMemory First clFinish() : {}", GetCLErrorName(status));
    for (int b = 0; b < BufferCount; ++b) {
        if (!mapped[b])
            continue;
        status = cl->EnqueueUnmapMemObject(queue, buffers[b], mapped[b], 0, nullptr, nullptr);
        if (status != CL_SUCCESS)
            spdlog::critical("CL Error: clEnqueueUnmapMemObject {} : {}", GetBufferInfo(static_cast<BufferId>(b)).name, GetCLErrorName(status));
        mapped[b] = nullptr;
    }
    status = cl->Finish(queue);
    for (auto& b : buffers) {
        if (b)
            cl->ReleaseMemObject(b);
        b = nullptr;
    }
    if (status != CL_SUCCESS)
        spdlog::warn("CL Error: DeallocMemory Last clFinish() : {}", GetCLErrorName(status));
}

// ---------------------------------------------------------------- applying the step

void OpenCLIK::ApplyDeltas()
{
    for (size_t i = 0; i < LayerCount(); ++i) {
        SolutionLayer& layer = *Layer(i);
        layer.GetDelta().Assign(deltas[i]);
        const Math::MatMxN& delta = deltas[i];
        Math::MatMxN s = layer.GetSkelDOFVector();
        Math::MatMxN chain = layer.GetChainDOFVector();
        Math::MatMxN c(chain.rows, chain.cols);
        const auto skel = layer.GetSkeleton();
        if (!skel)
            continue;
        for (const auto& joint : skel->GetJoints()) {
            if (!layer.GetJointMap().count(joint) || !joint->GetAnatomicalJoint())
                continue;
            const int g = joint->GetChainDOFIndex();
            const int h = joint->GetSkelDOFIndex();
            const int count = joint->GetDOFCount();
            if (g < 0 || h < 0 || g + count > static_cast<int>(delta.rows) || h + count > static_cast<int>(s.rows)
                || g + count > static_cast<int>(c.rows))
                continue;
            Math::Vec3 t(s.Row(h)[0] + static_cast<double>(delta.Row(g)[0]), s.Row(h + 1)[0] + static_cast<double>(delta.Row(g + 1)[0]),
                         s.Row(h + 2)[0] + static_cast<double>(delta.Row(g + 2)[0]));
            Math::Quaternion q = t.ToQuaternion();
            if (q.w < 0.0)
                q.Negate();
            t = q.ToRotationVector();
            for (int k = 0; k < 3; ++k) {
                s.Row(h + k)[0] = static_cast<float>(t.At(k));
                c.Row(g + k)[0] = static_cast<float>(t.At(k));
            }
            if (joint->GetAnatomicalType() == 2)
                for (int k = 3; k < 6; ++k) {
                    s.Row(h + k)[0] += delta.Row(g + k)[0];
                    c.Row(g + k)[0] = s.Row(h + k)[0];
                }
        }
        layer.SetSkelDOFVector(s);
        layer.SetChainDOFVector(c);
    }
}

} // namespace TAVO::IKSolver
