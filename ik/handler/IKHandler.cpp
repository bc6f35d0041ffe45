#include "ik/handler/IKHandler.h"

#include "core/tasks/TaskPool.h"
#include "ik/handler/HandlerSolvers.h"

// The registration below must see the binary archives before it binds the class to them.
#include <cereal/archives/binary.hpp>

#include "core/archive/ObjectArchive.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"

#include <spdlog/spdlog.h>

#include <set>

namespace TAVO::IKSolver {

namespace {

// The skeleton of an effector part's joint, or null.
SkelPtr SkeletonOf(const std::shared_ptr<Effector>& part)
{
    const JointPtr joint = part ? part->GetJoint() : nullptr;
    return joint ? joint->GetSkel() : nullptr;
}
} // namespace

// No OpenCL call at all where the library is missing; a failed set-up leaves OpenCL off.
IKHandler::IKHandler(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::IKHandler))
    , OwnedSolvers(std::make_unique<HandlerSolvers>(CL::IsLibraryPresent()))
    , Solvers(*OwnedSolvers)
    , CurrentSolver(&Solvers.MultiCoreSolver())
{
}

IKHandler::IKHandler()
    : OwnedSolvers(std::make_unique<HandlerSolvers>(false))
    , Solvers(*OwnedSolvers)
    , CurrentSolver(&Solvers.MultiCoreSolver())
{
}

OpenCLIK& SharedOpenCL()
{
    static OpenCLIK* solver = new OpenCLIK;
    return *solver;
}

void ReleaseSharedOpenCL()
{
    SharedOpenCL().ReleaseOpenCL();
}

HandlerSolvers::HandlerSolvers(bool useOpenCL)
{
    if (!useOpenCL)
        return;
    openCL = &SharedOpenCL();
    if (!openCL->IsInitialised())
        openCL->InitOpenCL();
}

OpenCLIK* HandlerSolvers::OpenCLSolver()
{
    if (!openCL || !openCL->IsInitialised())
        return nullptr;
    // A device failure in a solve redoes it on this handler's multi-core solver.
    openCL->SetFallbackSolver(&multiCore);
    return openCL;
}

IKHandler::~IKHandler()
{
    Effectors.clear();
    Layers.clear();
    StartPostures.clear();
    ReferencePostures.clear();
}

void IKHandler::AddEffector(const std::shared_ptr<IKEffector>& effector)
{
    Effectors.push_back(effector);
}

void IKHandler::ClearEffectors()
{
    Effectors.clear();
}

void IKHandler::ClearSolutionLayers()
{
    Layers.clear();
}

void IKHandler::SetMaxIterations(int iterations)
{
    MaxIterations = iterations < 0 ? 0u : static_cast<uint32_t>(iterations);
}

void IKHandler::SetUseJointWeights(bool use)
{
    for (const auto& layer : Layers)
        layer->SetUseJointWeights(use);
}

bool IKHandler::SetIKSolverType(int type)
{
    if (Solving)
        return false;
    switch (static_cast<IKSolverType>(type)) {
    case IKSolverType::Sequential:
        CurrentSolver = &Solvers.sequential;
        break;
    case IKSolverType::MultiCore:
        CurrentSolver = &Solvers.MultiCoreSolver();
        break;
    case IKSolverType::OpenCL:
        // Without an initialised OpenCL solver the multi-core solver serves the choice.
        CurrentSolver = Solvers.OpenCLSolver() ? Solvers.OpenCLSolver() : &Solvers.MultiCoreSolver();
        break;
    default:
        return false;
    }
    CurrentSolverType = static_cast<IKSolverType>(type);
    return true;
}

void IKHandler::SetReferencePostures(std::map<SkelPtr, std::vector<Math::MatMxN>> postures)
{
    ReferencePostures = std::move(postures);
    ReferencePostures.erase(nullptr);
}

void IKHandler::CreateLayersFromEffectors()
{
    ClearSolutionLayers();
    std::set<SkelPtr> skeletons;
    for (const auto& effector : Effectors) {
        std::shared_ptr<Effector> part = effector->GetActivePositionEffector();
        if (!part)
            part = effector->GetActiveOrientationEffector();
        if (SkelPtr skel = SkeletonOf(part))
            skeletons.insert(skel);
    }
    for (const SkelPtr& skel : skeletons)
        Layers.push_back(std::make_shared<SolutionLayer>(skel, PartsOfSkeleton(skel, false), -1.0));
    ApplyReferencePostures();
    ApplyStartPostures();
    for (const auto& layer : Layers) {
        layer->SetUseRefPos(UseRefPos);
        layer->SetUseStartPos(UseStartPos);
    }
}

std::vector<std::shared_ptr<Effector>> IKHandler::PartsOfSkeleton(const SkelPtr& skeleton, bool requireJoint) const
{
    std::vector<std::shared_ptr<Effector>> parts;
    auto take = [&](const std::shared_ptr<Effector>& part) {
        if (!part || (requireJoint && !part->GetJoint()))
            return;
        if (SkeletonOf(part) == skeleton)
            parts.push_back(part);
    };
    for (const auto& effector : Effectors) {
        take(effector->GetActivePositionEffector());
        take(effector->GetActiveOrientationEffector());
    }
    return parts;
}

void IKHandler::ApplyReferencePostures()
{
    for (const auto& layer : Layers) {
        const auto it = ReferencePostures.find(layer->GetSkeleton());
        if (it != ReferencePostures.end())
            layer->SetRefPostures(&it->second);
    }
}

void IKHandler::ApplyStartPostures()
{
    for (const auto& layer : Layers) {
        const SkelPtr& skel = layer->GetSkeleton();
        if (!skel)
            continue;
        const auto it = StartPostures.find(skel);
        if (it != StartPostures.end() && it->second) {
            const Math::MatMxN current = skel->GetDOFVector();
            if (it->second->rows != current.rows || it->second->cols != current.cols)
                StartPostures.clear();
        }
        auto& slot = StartPostures[skel];
        layer->SetStartPosture(slot);
    }
}

Math::MatMxN IKHandler::BuildLayerStartVector(const std::shared_ptr<SolutionLayer>& layer, const Math::MatMxN& skelDOFs) const
{
    Math::MatMxN chain;
    chain.Allocate(layer->GetDofCount(), 1);
    for (const JointPtr& joint : layer->GetJointMap()) {
        const int count = joint->GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF) ? 6 : 3;
        const int from = joint->GetSkelDOFIndex();
        const int to = joint->GetChainDOFIndex();
        for (int k = 0; k < count; ++k) {
            if (from < 0 || to < 0 || from + k >= static_cast<int>(skelDOFs.rows) || to + k >= static_cast<int>(chain.rows))
                break;
            chain.Row(to + k)[0] = skelDOFs.Row(from + k)[0];
        }
    }
    return chain;
}

void IKHandler::Solve()
{
    Solving = true;
    // OpenCL may have been switched off (a failed solve, a failed device change) since it was chosen.
    if (CurrentSolverType == IKSolverType::OpenCL)
        CurrentSolver = Solvers.OpenCLSolver() ? static_cast<IKBase*>(Solvers.OpenCLSolver()) : &Solvers.MultiCoreSolver();
    IKBase* solver = CurrentSolver;
    for (const auto& layer : Layers) {
        if (!layer->GetSkeleton())
            continue;
        const Math::MatMxN skelDOFs = layer->GetSkeleton()->GetDOFVector();
        layer->SetSkelDOFVector(skelDOFs);
        layer->SetChainDOFVector(BuildLayerStartVector(layer, skelDOFs));
    }
    solver->SetReferencePoint(CamEye);
    solver->SetSolutionLayers(&Layers);
    solver->SetMaxIterations(static_cast<int>(MaxIterations));
    solver->Solve();
    // Only the OpenCL solver leaves its result in the layers instead of the skeletons; after a
    // fallback the multi-core solver has already posed the skeletons.
    if (solver == Solvers.openCL && !Solvers.openCL->LastSolveFailed()) {
        for (const auto& layer : Layers) {
            const SkelPtr& skel = layer->GetSkeleton();
            if (!skel)
                continue;
            skel->SetDOFVectorForJointMap(layer->GetChainDOFVector(), layer->GetJointMap());
            skel->UpdateWorldTransforms();
        }
    }
    Solving = false;
}

void IKHandler::SetOpenCLDevice(const std::string& device)
{
    // Takes GlobalSceneMutex itself, so it never runs under a solve. The device is the process's.
    if (Solvers.openCL)
        Solvers.openCL->ChangeDevice(device);
}

std::vector<std::string> IKHandler::GetOpenCLDevices() const
{
    return Solvers.openCL ? Solvers.openCL->GetDeviceNames() : std::vector<std::string>();
}

bool IKHandler::IsOpenCLPresent() const
{
    return Solvers.openCL && Solvers.openCL->IsInitialised();
}

// The archive carries the node members only: everything else is rebuilt at the next run.
template <class A>
void serialize(A& ar, IKHandler& handler)
{
    ::TAVO::Persist::Access::Body(ar, static_cast<Base::BaseNode&>(handler));
}

} // namespace TAVO::IKSolver

// Registered here, beside the class, under the name older archives carry. The class's constructors
// live in this file, so every program that can make a handler links the registration too.
CEREAL_REGISTER_TYPE_WITH_NAME(TAVO::IKSolver::IKHandler, "TAVO::IKSolver::IKHandler")
CEREAL_REGISTER_POLYMORPHIC_RELATION(TAVO::Base::BaseNode, TAVO::IKSolver::IKHandler)
