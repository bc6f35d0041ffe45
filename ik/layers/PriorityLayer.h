#pragma once
// The effectors of one priority inside a solution layer, with their stacked transposed
// Jacobian (dofCount x rows) and task vector (rows x 1). The matrices are allocated once
// and overwritten in place every iteration.
#include "core/math/MatMxN.h"
#include "core/objectmodel/ik/Effector.h"
#include "core/objectmodel/ik/PostureTables.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace TAVO::IKSolver {

// The goals of one solution layer's effectors as the problem record gives them (read from the
// graph by the node that built the layer).
using EffectorGoalTable = std::unordered_map<const Effector*, EffectorGoal>;

// The effector's goal in goals; an effector without one aims at its own goal, at frame when
// atFrame, else its static goal.
EffectorGoal GoalIn(const EffectorGoalTable* goals, const Effector& effector, bool atFrame, double frame);

class PriorityLayer {
public:
    PriorityLayer(int dofCount, int rows, int priority, double chainLength, std::vector<std::shared_ptr<Effector>> effectors, double frame);

    // From the live skeleton, toward the goals (each effector also keeps its error norm).
    void ComputeJacobianAndTask();
    // The same from another source of the posture: write(effector, jacobian, task, goal) writes
    // the effector's columns and task rows and returns its error norm. With atFrame, toward
    // the goals at the layer's frame and, as ComputeJacobianAndTaskForFrame, without touching
    // the effectors.
    template <class Write>
    void ComputeJacobianAndTaskWith(Write&& write, bool atFrame = false)
    {
        for (size_t k = 0; k < effectors.size(); ++k) {
            Effector& e = *effectors[k];
            errorNorms[k] = write(e, jacobian, task, GoalIn(goals, e, atFrame, frame));
            if (!atFrame)
                e.ErrorNorm = errorNorms[k];
        }
    }
    // From the posture tables at the layer's frame, toward the goals at that frame. Writes
    // nothing but this layer's matrices: frame layers may share effectors.
    void ComputeJacobianAndTaskForFrame();
    // Scales the task rows so that the largest effector error is brought down to
    // 0.14 x chainLength (at most 0.7 of every error), and weighs each effector's rows
    // and columns by the square root of its weight.
    void WeightJacobianAndTask();
    // Every effector scales the rows of m that belong to its chain joints by their IK weights.
    void ApplyJointWeights(Math::MatMxN& m) const;
    void Resize(int dofCount);
    void SetPostureTables(const FrameWorldTransforms* worlds, const FrameRotations* rotations,
                          const FrameTranslations* translations, const FrameScales* scales);
    // The solution layer's goal table (not owned; may be null).
    void SetGoals(const EffectorGoalTable* goals_) { goals = goals_; }

    int GetPriority() const { return priority; }
    double GetChainLength() const { return chainLength; }
    int GetDofCount() const { return dofCount; }
    int GetRows() const { return rows; }
    double GetFrame() const { return frame; }
    double GetSumSqrtWeights() const { return sumSqrtWeights; }
    Math::MatMxN& GetJacobian() { return jacobian; }
    Math::MatMxN& GetTask() { return task; }
    Math::MatMxN& GetJacobianCopy() { return jacobianCopy; }
    Math::MatMxN& GetTaskCopy() { return taskCopy; }
    std::vector<std::shared_ptr<Effector>>& GetEffectors() { return effectors; }
    const std::vector<std::shared_ptr<Effector>>& GetEffectors() const { return effectors; }

    // The task-row factor of WeightJacobianAndTask for the given error norms (exposed for the
    // multi-core solver, which weighs its candidate buffers the same way).
    static double ResizeFactor(const std::vector<double>& errorNorms, double chainLength);

private:
    int dofCount;
    int rows;
    double chainLength;
    int priority;
    std::vector<std::shared_ptr<Effector>> effectors;
    Math::MatMxN jacobian;
    Math::MatMxN task;
    std::vector<double> errorNorms; // per effector, from the last task pass
    double frame;
    double sumSqrtWeights = 0.0;
    const FrameWorldTransforms* frameWorldTransforms = nullptr;
    const FrameRotations* frameRotations = nullptr;
    const FrameTranslations* frameTranslations = nullptr;
    const FrameScales* frameScales = nullptr;
    const EffectorGoalTable* goals = nullptr;
    Math::MatMxN jacobianCopy;
    Math::MatMxN taskCopy;
};

} // namespace TAVO::IKSolver
