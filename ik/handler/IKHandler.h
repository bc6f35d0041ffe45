#pragma once
// IKHandler: the object of the IK handler node. It owns the solvers and runs one solve over the
// problem its node read from the scene graph: one SolutionLayer per skeleton, the kept reference
// and start postures handed to the layers, the layers' start vectors taken from the skeletons, the
// chosen solver run. It also solves ghost postures over many frames (IKHandlerTrajectories.cpp)
// from a GhostProblem. It never reads the scene graph itself.
//
// Calling order of one interactive run (the node drives it): AddEffector for each taking part;
// SetUseRefPos, SetUseStartPos, SetMaxIterations; SetReferencePostures; CreateLayersFromEffectors;
// SetUseJointWeights; (the node reads the layer skeletons and the layers' goals); Solve; (the node
// writes the joints back); ClearSolutionLayers; ClearEffectors.
//
// Locking: none of its own. Every entry point runs with GlobalSceneMutex held by its caller (the
// node's update, or the ghost update). Archives carry the node members only; the class registers
// itself with the object archive (IKHandler.cpp) under "TAVO::IKSolver::IKHandler".
#include "core/math/MatMxN.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "core/objectmodel/ik/PostureTables.h"
#include "core/values/ik/Ghosts.h"
#include "core/values/ik/IKEnums.h"
#include "ik/handler/GhostProblem.h"
#include "ik/handler/TrajectoryTables.h"
#include "ik/layers/SolutionLayer.h"
#include "ik/solvers/IKBase.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Tasks {
class TaskPool;
}

namespace TAVO::IKSolver {

// The embedded solvers (HandlerSolvers.h), kept out of this header: their headers are heavy.
struct HandlerSolvers;

using SkelPtr = std::shared_ptr<Skeleton::Skel>;

class IKHandler : public Base::BaseNode {
public:
    explicit IKHandler(std::string name);
    IKHandler(); // archive loading only
    ~IKHandler() override;

    // --- One interactive run ---
    void AddEffector(const std::shared_ptr<IKEffector>& effector);
    void ClearEffectors();
    // Empties the layers. The trajectory tables stay for the next trajectory solve, which
    // overwrites their entries in place (ReleaseTrajectoryTables frees them).
    void ClearSolutionLayers();
    void ReleaseTrajectoryTables() { Trajectory.Clear(); }
    void SetMaxIterations(int iterations);
    void SetCamEye(const Math::Vec3& eye) { CamEye = eye; }
    void SetUseRefPos(bool use) { UseRefPos = use; }
    void SetUseStartPos(bool use) { UseStartPos = use; }
    // Reaches the layers that exist now; the handler keeps no copy.
    void SetUseJointWeights(bool use);
    // 1 sequential, 2 multi-core, 3 OpenCL; other values keep the current solver. Refused (false)
    // while a solve runs.
    bool SetIKSolverType(int type);
    void SetPFIKSolverType(int type) { PFIKSolverType = type; }
    // Replaces the kept reference postures: each skeleton's DOF columns (a null key is dropped).
    void SetReferencePostures(std::map<SkelPtr, std::vector<Math::MatMxN>> postures);
    void CreateLayersFromEffectors();
    void Solve();
    // The layer's chain DOF column taken from a whole-skeleton DOF column.
    Math::MatMxN BuildLayerStartVector(const std::shared_ptr<SolutionLayer>& layer, const Math::MatMxN& skelDOFs) const;
    void ApplyReferencePostures();
    void ApplyStartPostures();

    // --- OpenCL (one solver shared by every handler of the process, HandlerSolvers.h) ---
    // Called without GlobalSceneMutex: the device change takes it, so it never overlaps a solve.
    void SetOpenCLDevice(const std::string& device);
    std::vector<std::string> GetOpenCLDevices() const;
    bool IsOpenCLPresent() const;

    // --- Ghost and trajectory solves (IKHandlerTrajectories.cpp) ---
    // PFIKSolverType 3 takes the OpenCL road, any other value the multi-core road; both rewrite
    // the first record's postures with the solved ones. problem was read for these records. The
    // multi-core road's tasks run on pool (the process-wide pool when null); the results are the
    // same for any pool.
    void SolveTrajectories(const GhostProblem& problem, const std::vector<ghosts*>& records, Tasks::TaskPool* pool = nullptr);
    void CreateSolutionsFromGhosts(const GhostProblem& problem, const std::vector<ghosts*>& records);
    void SolveTrajectoriesMultiCore(const GhostProblem& problem, const std::vector<ghosts*>& records, Tasks::TaskPool* pool = nullptr);
    void CreateGhostSolutionLayers(const GhostProblem& problem, const std::vector<ghosts*>& records);
    void CreateTrajectoryLayers(const GhostProblem& problem, const std::vector<ghosts*>& records, Tasks::TaskPool* pool = nullptr);

    // --- State, for the node and for tests ---
    const std::vector<std::shared_ptr<IKEffector>>& GetEffectors() const { return Effectors; }
    SolutionLayers& GetSolutionLayers() { return Layers; }
    const std::map<SkelPtr, std::shared_ptr<Math::MatMxN>>& GetStartPostures() const { return StartPostures; }
    std::map<SkelPtr, std::shared_ptr<Math::MatMxN>>& GetStartPostures() { return StartPostures; }
    const std::map<SkelPtr, std::vector<Math::MatMxN>>& GetReferencePostures() const { return ReferencePostures; }
    IKSolverType GetIKSolverType() const { return CurrentSolverType; }
    IKBase* GetCurrentSolver() const { return CurrentSolver; }
    int GetPFIKSolverType() const { return PFIKSolverType; }
    int GetMaxIterations() const { return static_cast<int>(MaxIterations); }
    Math::Vec3 GetCamEye() const { return CamEye; }
    bool GetUseRefPos() const { return UseRefPos; }
    bool GetUseStartPos() const { return UseStartPos; }
    bool IsSolving() const { return Solving; }
    const FrameWorldTransforms& GetTrajWorldMatrices() const { return Trajectory.worlds; }

private:
    // The problem's ghost skeleton when the first record has postures, else null.
    SkelPtr GhostSkeleton(const GhostProblem& problem, const std::vector<ghosts*>& records) const;
    // The active parts of Effectors whose joints belong to skeleton (position before orientation).
    std::vector<std::shared_ptr<Effector>> PartsOfSkeleton(const SkelPtr& skeleton, bool requireJoint) const;
    // The solved posture of the trajectory tables at frame over the joints of worlds (that
    // frame's world table): matrices, rotations and translations by node UUID, a translation the
    // solve left out taken from before (else the joint's own); nothing else is set.
    posture SolvedPosture(const GhostProblem& problem, double frame, const JointMatrixMap& worlds, const posture* before) const;
    // The same written over pose (the frame's sampled posture, its translations the "before",
    // filled into the tables at position filledAt), reusing its maps; false, pose untouched,
    // when a map does not hold exactly those joints. pose's scale map is swapped into
    // emptiedScales (when given) and what that held is freed.
    bool WriteSolvedPostureInPlace(const GhostProblem& problem, size_t filledAt, double frame, const JointMatrixMap& worlds,
                                   posture& pose, std::map<std::string, Math::Vec3>* emptiedScales = nullptr) const;

    uint32_t MaxIterations = 10;
    std::vector<std::shared_ptr<IKEffector>> Effectors;
    SolutionLayers Layers;
    std::map<SkelPtr, std::shared_ptr<Math::MatMxN>> StartPostures;
    std::map<SkelPtr, std::vector<Math::MatMxN>> ReferencePostures;
    Math::Vec3 CamEye;
    std::unique_ptr<HandlerSolvers> OwnedSolvers;
    HandlerSolvers& Solvers;
    IKBase* CurrentSolver = nullptr;
    IKSolverType CurrentSolverType = IKSolverType::MultiCore;
    bool Solving = false;
    bool UseRefPos = false;
    bool UseStartPos = false;
    TrajectoryTables Trajectory;
    int PFIKSolverType = static_cast<int>(IKSolverType::OpenCL);
};

// Frees the shared OpenCL solver's OpenCL objects; at shut-down, after the last solve.
void ReleaseSharedOpenCL();

} // namespace TAVO::IKSolver
