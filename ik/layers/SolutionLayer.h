#pragma once
// One skeleton to be posed for one frame: its effectors grouped into priority layers
// (highest priority first), the joints they move (jointMap) with their DOF layout, the
// goals they aim at, the options of the solve and the solver's resulting step (delta).
#include "core/math/Mat4x4.h"
#include "core/math/MatMxN.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "ik/layers/PriorityLayer.h"

#include <memory>
#include <vector>

namespace TAVO::IKSolver {

class SolutionLayer {
public:
    // A null skeleton is logged ("ERROR: Skeleton is nullptr"); such a layer builds no
    // joint map and no priority layers, so the solvers leave it alone.
    SolutionLayer(std::shared_ptr<Skeleton::Skel> skeleton, std::vector<std::shared_ptr<Effector>> effectors, double frame);
    // The same skeleton and effectors as like at another frame: what the constructor above
    // gives (like's options, goals, tables and postures are not taken), with like's joint map,
    // DOF layout and chain length copied instead of walked again; the frames of a trajectory
    // share them.
    SolutionLayer(const SolutionLayer& like, double frame);
    // The priority layers point into this layer.
    SolutionLayer(const SolutionLayer&) = delete;
    SolutionLayer& operator=(const SolutionLayer&) = delete;

    void SetProblem(std::shared_ptr<Skeleton::Skel> skeleton, std::vector<std::shared_ptr<Effector>> effectors, double frame);
    // The caller's per-frame posture tables (not owned); the trajectory solver reads them and
    // writes its results back into them at the layer's frame.
    void SetPostureTables(FrameWorldTransforms* worlds, FrameRotations* rotations, FrameTranslations* translations,
                          FrameScales* scales, const Math::Mat4x4& parentWorld);

    // The goals of the problem record for this layer, one per effector, as read from the graph;
    // every solver takes them from here. An effector without one aims at its own goal.
    void SetGoals(EffectorGoalTable goals_) { goals = std::move(goals_); }
    const EffectorGoalTable& GetGoals() const { return goals; }
    // The effector's goal here; without an entry its own goal, at the layer's frame when
    // atFrame, else its static goal.
    EffectorGoal GoalOf(const Effector& effector, bool atFrame) const { return GoalIn(&goals, effector, atFrame, frame); }

    std::shared_ptr<Skeleton::Skel> GetSkeleton() const { return skeleton; }
    double GetFrame() const { return frame; }
    double GetMaxDamping() const { return maxDamping; }
    void SetMaxDamping(double d) { maxDamping = d; }
    int GetDofCount() const { return dofCount; }
    bool GetUseJointWeights() const { return useJointWeights; }
    void SetUseJointWeights(bool u) { useJointWeights = u; }
    bool GetUseStartPos() const { return useStartPos; }
    void SetUseStartPos(bool u) { useStartPos = u; }
    bool GetUseRefPos() const { return useRefPos; }
    void SetUseRefPos(bool u) { useRefPos = u; }
    std::shared_ptr<Math::MatMxN> GetStartPosture() const { return startPosture; }
    void SetStartPosture(std::shared_ptr<Math::MatMxN> p) { startPosture = std::move(p); }
    // Caller-owned whole-skeleton DOF vectors; may be null.
    const std::vector<Math::MatMxN>* GetRefPostures() const { return refPostures; }
    void SetRefPostures(const std::vector<Math::MatMxN>* p) { refPostures = p; }
    Math::MatMxN GetSkelDOFVector() const { return skelDOFVector; }
    void SetSkelDOFVector(const Math::MatMxN& v) { skelDOFVector.Assign(v); }
    Math::MatMxN GetChainDOFVector() const { return chainDOFVector; }
    void SetChainDOFVector(const Math::MatMxN& v) { chainDOFVector.Assign(v); }
    Math::Mat4x4 GetParentWorld() const { return parentWorld; }
    FrameWorldTransforms* GetFrameWorldTransforms() const { return frameWorldTransforms; }
    FrameRotations* GetFrameRotations() const { return frameRotations; }
    FrameTranslations* GetFrameTranslations() const { return frameTranslations; }
    FrameScales* GetFrameScales() const { return frameScales; }

    Math::MatMxN& GetDelta() { return delta; }
    std::vector<std::shared_ptr<PriorityLayer>>& GetPriorityLayers() { return priorityLayers; }
    const std::vector<std::shared_ptr<PriorityLayer>>& GetPriorityLayers() const { return priorityLayers; }
    std::vector<std::shared_ptr<Effector>>& GetEffectors() { return effectors; }
    const std::vector<std::shared_ptr<Effector>>& GetEffectors() const { return effectors; }
    Skeleton::JointSet& GetJointMap() { return jointMap; }
    const Skeleton::JointSet& GetJointMap() const { return jointMap; }

private:
    void BuildJointMap();
    // Groups the effectors by priority, highest first; chainLength_ < 0: measured here.
    void BuildPriorityLayers(double chainLength_ = -1.0);

    bool useJointWeights = false;
    bool useStartPos = false;
    bool useRefPos = false;
    double maxDamping = 18.0;
    int dofCount = 0;
    double chainLength = 0.0; // the longest path from the root to a position effector's joint
    std::vector<std::shared_ptr<PriorityLayer>> priorityLayers;
    std::vector<std::shared_ptr<Effector>> effectors;
    EffectorGoalTable goals; // the priority layers point at it
    std::shared_ptr<Math::MatMxN> startPosture;
    const std::vector<Math::MatMxN>* refPostures = nullptr;
    Math::MatMxN delta;
    std::shared_ptr<Skeleton::Skel> skeleton;
    Skeleton::JointSet jointMap;
    double frame = 0.0;
    FrameWorldTransforms* frameWorldTransforms = nullptr;
    FrameRotations* frameRotations = nullptr;
    FrameTranslations* frameTranslations = nullptr;
    FrameScales* frameScales = nullptr;
    Math::Mat4x4 parentWorld;
    Math::MatMxN skelDOFVector;
    Math::MatMxN chainDOFVector;
};

} // namespace TAVO::IKSolver
