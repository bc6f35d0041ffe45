// IKHandler: ghost and trajectory solves. The node side reads the problem (GhostProblem) from the
// scene graph; the trajectory effectors and the ghost skeleton's effectors are solved at every
// ghost frame at once, and the postures are rewritten with the solved ones. The caller holds
// GlobalSceneMutex for the whole solve (SGSkel's ghost update takes it).
#include "ik/handler/IKHandler.h"
#include "ik/handler/HandlerSolvers.h"

#include "core/tasks/TaskPool.h"
#include "ik/postures/JointChainMatrices.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>

namespace TAVO::IKSolver {

namespace {
// Multi-core trajectory search: 100 iterations, five candidates per search, wide ranges.
constexpr int TrajectoryIterations = 100;
constexpr int TrajectoryCandidates = 5;

// A solved posture holds matrices, rotations and translations only. Its scale map is kept in
// emptied (when given) for the next sampling to refill.
void ClearUnsolvedParts(posture& pose, std::map<std::string, Math::Vec3>* emptied)
{
    if (emptied)
        emptied->swap(pose.scales);
    pose.scales.clear();
    pose.dofVector = Math::MatMxN();
    pose.name.clear();
    pose.transform = Math::Mat4x4();
}

bool HasEntries(const std::vector<ghosts*>& records)
{
    return !records.empty() && records.front() && !records.front()->postures.empty();
}
} // namespace

void IKHandler::SolveTrajectories(const GhostProblem& problem, const std::vector<ghosts*>& records, Tasks::TaskPool* pool)
{
    // The OpenCL road needs an initialised OpenCL solver; without one the multi-core road serves.
    if (PFIKSolverType == static_cast<int>(IKSolverType::OpenCL) && Solvers.OpenCLSolver())
        CreateSolutionsFromGhosts(problem, records);
    else
        SolveTrajectoriesMultiCore(problem, records, pool);
}

SkelPtr IKHandler::GhostSkeleton(const GhostProblem& problem, const std::vector<ghosts*>& records) const
{
    return HasEntries(records) ? problem.skeleton : nullptr;
}

void IKHandler::CreateTrajectoryLayers(const GhostProblem& problem, const std::vector<ghosts*>& records, Tasks::TaskPool* pool)
{
    ClearSolutionLayers();
    const SkelPtr skel = GhostSkeleton(problem, records);
    if (!skel) {
        Trajectory.Clear();
        return;
    }
    const auto& entries = records.front()->postures;
    // Per frame the last entry at that frame counts.
    std::map<double, size_t> lastEntryAt;
    for (size_t k = 0; k < entries.size(); ++k)
        lastEntryAt[entries[k].first] = k;
    std::vector<std::pair<double, const posture*>> frames;
    frames.reserve(lastEntryAt.size());
    for (const auto& [frame, k] : lastEntryAt)
        frames.emplace_back(frame, &entries[k].second);
    Trajectory.Fill(problem, frames, pool);
    const auto parts = PartsOfSkeleton(skel, true);
    const Math::Mat4x4 parentWorld = entries.front().second.transform;
    for (const auto& [frame, worlds] : Trajectory.worlds) {
        // Every frame has the first one's skeleton and parts: its joint map and chain length too.
        auto layer = Layers.empty() ? std::make_shared<SolutionLayer>(skel, parts, frame) : std::make_shared<SolutionLayer>(*Layers.front(), frame);
        layer->SetPostureTables(&Trajectory.worlds, &Trajectory.rotations, &Trajectory.translations, &Trajectory.scales, parentWorld);
        layer->SetGoals(problem.GoalsAt(frame));
        layer->SetUseRefPos(true);
        layer->SetUseStartPos(UseStartPos);
        Layers.push_back(std::move(layer));
    }
}

bool IKHandler::WriteSolvedPostureInPlace(const GhostProblem& problem, size_t filledAt, double frame, const JointMatrixMap& worlds,
                                          posture& pose, std::map<std::string, Math::Vec3>* emptiedScales) const
{
    // The sampled posture's maps are reused when all three hold exactly the solved joints: then
    // they share one key order, and are walked side by side.
    if (pose.matrices.size() != worlds.size() || pose.rotations.size() != worlds.size() || pose.translations.size() != worlds.size())
        return false;
    auto rotation = pose.rotations.begin();
    auto translation = pose.translations.begin();
    // The solved entries in the posture's key order, as the tables' fill resolved them.
    if (const TrajectoryTables::SolvedEntries* solved = Trajectory.SolvedInKeyOrder(filledAt, pose)) {
        size_t k = 0;
        for (auto& [uuid, world] : pose.matrices) {
            world = *solved->worlds[k];
            rotation++->second = *solved->rotations[k];
            translation++->second = *solved->translations[k];
            ++k;
        }
        ClearUnsolvedParts(pose, emptiedScales);
        return true;
    }
    const auto rotationsAt = Trajectory.rotations.find(frame);
    const auto translationsAt = Trajectory.translations.find(frame);
    const JointRotationMap* rotations = rotationsAt == Trajectory.rotations.end() ? nullptr : &rotationsAt->second;
    const JointVectorMap* translations = translationsAt == Trajectory.translations.end() ? nullptr : &translationsAt->second;
    thread_local std::vector<JointMatrixMap::const_iterator> solved;
    solved.clear();
    rotation = pose.rotations.begin();
    translation = pose.translations.begin();
    for (const auto& [uuid, world] : pose.matrices) {
        if (rotation->first != uuid || translation->first != uuid)
            return false;
        const JointPtr joint = problem.JointOf(uuid);
        const auto found = joint ? worlds.find(joint) : worlds.end();
        if (found == worlds.end() || problem.UUIDOf(joint) != uuid)
            return false;
        solved.push_back(found);
        ++rotation;
        ++translation;
    }
    auto next = solved.begin();
    rotation = pose.rotations.begin();
    translation = pose.translations.begin();
    for (auto& [uuid, world] : pose.matrices) {
        const auto& [joint, solvedWorld] = **next++;
        world = solvedWorld;
        rotation++->second = LookupOr(rotations, joint, Math::Quaternion());
        // The sampled translation is kept where the solve left none.
        Math::Vec3& kept = translation++->second;
        kept = LookupOr(translations, joint, kept);
    }
    ClearUnsolvedParts(pose, emptiedScales);
    return true;
}

posture IKHandler::SolvedPosture(const GhostProblem& problem, double frame, const JointMatrixMap& worlds, const posture* before) const
{
    posture pose;
    for (const auto& [joint, world] : worlds) {
        const std::string& uuid = problem.UUIDOf(joint);
        pose.matrices[uuid] = world;
        pose.rotations[uuid] = LookupAtFrame(&Trajectory.rotations, frame, joint, Math::Quaternion());
        const Math::Vec3 kept = before ? LookupOr(&before->translations, uuid, joint->GetTranslation()) : joint->GetTranslation();
        pose.translations[uuid] = LookupAtFrame(&Trajectory.translations, frame, joint, kept);
    }
    return pose;
}

void IKHandler::SolveTrajectoriesMultiCore(const GhostProblem& problem, const std::vector<ghosts*>& records, Tasks::TaskPool* pool)
{
    const SkelPtr skel = GhostSkeleton(problem, records);
    if (!skel)
        return;
    ghosts& record = *records.front();
    std::cout << "Done CreateTrajEffectors\n";
    for (const auto& effector : problem.effectors)
        AddEffector(effector);
    // The tables' fill is a pass over the frames for every pool thread: they are woken at once
    // now rather than one by another once it starts.
    Tasks::TaskPool& tasks = pool ? *pool : Tasks::TaskPool::Instance();
    if (tasks.ThreadCount() > 1)
        tasks.WakeAhead(tasks.ThreadCount());
    CreateTrajectoryLayers(problem, records, pool);
    // The handler's own solver runs on the process-wide pool; another pool gets a solver of its
    // own for this solve.
    std::unique_ptr<MultiCorePFIK> onPool = pool && pool != &Tasks::TaskPool::Instance() ? std::make_unique<MultiCorePFIK>(*pool) : nullptr;
    MultiCorePFIK& solver = onPool ? *onPool : Solvers.trajectory;
    solver.SetReferencePoint(CamEye);
    solver.SetSolutionLayers(&Layers);
    solver.SetMaxIterations(TrajectoryIterations);
    solver.SetSearchSampleCounts(TrajectoryCandidates, TrajectoryCandidates, TrajectoryCandidates);
    solver.SetSearchRanges(0.0, 20.0, 0.02, 0.1, 1.0, 10.0);
    // The solved postures, one per frame, in place of the sampled ones; a joint the solve left
    // without a translation keeps the one it had at that frame. When the record holds each
    // frame once, in order (the layers' order), every frame's posture is rewritten, and its layer
    // released, by the thread that finishes the frame's solve.
    std::vector<const JointMatrixMap*> solvedWorlds;
    std::vector<double> solvedFrames;
    for (const auto& [frame, worlds] : Trajectory.worlds) {
        solvedFrames.push_back(frame);
        solvedWorlds.push_back(&worlds);
    }
    const bool framesMatch = record.postures.size() == solvedFrames.size() && Layers.size() == solvedFrames.size()
                             && std::equal(solvedFrames.begin(), solvedFrames.end(), record.postures.begin(),
                                           [](double frame, const auto& entry) { return entry.first == frame; })
                             && std::equal(solvedFrames.begin(), solvedFrames.end(), Layers.begin(),
                                           [](double frame, const auto& layer) { return layer->GetFrame() == frame; });
    std::function<void(size_t)> writeFrame;
    if (framesMatch) {
        record.emptiedScales.resize(solvedFrames.size());
        writeFrame = [&](size_t f) {
            const double frame = solvedFrames[f];
            posture& pose = record.postures[f].second;
            if (!WriteSolvedPostureInPlace(problem, f, frame, *solvedWorlds[f], pose, &record.emptiedScales[f]))
                pose = SolvedPosture(problem, frame, *solvedWorlds[f], &pose);
            Layers[f].reset();
        };
    }
    solver.SolveFrames(writeFrame);
    if (!framesMatch) {
        std::map<double, const posture*> sampled;
        for (const auto& [frame, pose] : record.postures)
            sampled[frame] = &pose;
        std::vector<std::pair<double, posture>> solved;
        for (size_t f = 0; f < solvedFrames.size(); ++f)
            solved.emplace_back(solvedFrames[f], SolvedPosture(problem, solvedFrames[f], *solvedWorlds[f], sampled[solvedFrames[f]]));
        record.postures = std::move(solved);
    }
    ClearSolutionLayers();
    ClearEffectors();
}

void IKHandler::CreateGhostSolutionLayers(const GhostProblem& problem, const std::vector<ghosts*>& records)
{
    ClearSolutionLayers();
    const SkelPtr skel = GhostSkeleton(problem, records);
    if (!skel)
        return;
    const auto parts = PartsOfSkeleton(skel, false);
    auto& entries = records.front()->postures;
    std::cout << "Creating Solution Layers\n";
    for (const auto& entry : entries) {
        Layers.push_back(std::make_shared<SolutionLayer>(skel, parts, entry.first));
        Layers.back()->SetGoals(problem.GoalsAt(entry.first));
    }
    std::cout << "Done Creating Solution Layers\n";
    ApplyReferencePostures();
    ApplyStartPostures();
    // Each layer starts from the skeleton's posture at its own frame.
    Tasks::RunInBatches(static_cast<int>(Layers.size()), [&](int i) {
        const auto& layer = Layers[static_cast<size_t>(i)];
        layer->SetUseRefPos(UseRefPos);
        layer->SetUseStartPos(UseStartPos);
        const Math::MatMxN dofs = entries[static_cast<size_t>(i)].second.dofVector;
        layer->SetSkelDOFVector(dofs);
        layer->SetChainDOFVector(BuildLayerStartVector(layer, dofs));
        return true;
    });
}

void IKHandler::CreateSolutionsFromGhosts(const GhostProblem& problem, const std::vector<ghosts*>& records)
{
    const SkelPtr skel = GhostSkeleton(problem, records);
    if (!skel)
        return;
    const auto started = std::chrono::steady_clock::now();
    std::cout << "Starting CreateTrajEffectors\n";
    for (const auto& effector : problem.effectors)
        AddEffector(effector);
    CreateGhostSolutionLayers(problem, records);
    std::cout << "CreateSolutionsFromGhosts() time "
              << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() << "\n";

    {
        // Ghost settings for this solve only; the interactive ones come back however it ends.
        OpenCLIK& solver = *Solvers.OpenCLSolver(); // initialised: SolveTrajectories chose this road
        OpenCLGhostSettings ghostSettings(solver, static_cast<int>(MaxIterations));
        solver.SetReferencePoint(CamEye);
        solver.SetSolutionLayers(&Layers);
        std::cout << "Calling OpenCLIK Solve\n";
        solver.Solve();
        std::cout << "Done Calling OpenCLIK Solve\n";
    }
    // A device failure put the layers back and switched OpenCL off: the multi-core trajectory
    // road redoes the whole ghost solve (the postures are still the ones handed in).
    if (Solvers.openCL->LastSolveFailed()) {
        ClearSolutionLayers();
        ClearEffectors();
        SolveTrajectoriesMultiCore(problem, records);
        return;
    }

    const auto rebuilt = std::chrono::steady_clock::now();
    auto& entries = records.front()->postures;
    entries.resize(Layers.size());
    // Each task writes only its own entry.
    Tasks::RunInBatches(static_cast<int>(Layers.size()), [&](int i) {
        const auto& layer = Layers[static_cast<size_t>(i)];
        JointMatrixMap locals;
        JointMatrixMap worlds;
        BuildLocalTransformsFromSkelDOFVector(locals, layer->GetSkeleton(), layer->GetSkelDOFVector());
        BuildWorldTransformsFromLocals(worlds, layer->GetSkeleton(), locals);
        posture pose;
        for (const auto& [joint, local] : locals) {
            const std::string& uuid = problem.UUIDOf(joint);
            if (const auto world = worlds.find(joint); world != worlds.end())
                pose.matrices[uuid] = world->second;
            pose.rotations[uuid] = local.ToQuaternion();
            pose.translations[uuid] = local.GetTranslation();
        }
        entries[static_cast<size_t>(i)] = {layer->GetFrame(), std::move(pose)};
        return true;
    });
    std::cout << "UpdatePosvecTF time "
              << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - rebuilt).count() << "\n";
    ClearSolutionLayers();
    ClearEffectors();
}

} // namespace TAVO::IKSolver
