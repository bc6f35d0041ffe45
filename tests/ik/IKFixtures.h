#pragma once
// Arms and effectors for the IK tests: a chain skeleton with every joint recruited, effector
// nodes on its joints, and solution layers over them.
#include "core/math/Quaternion.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/layers/SolutionLayer.h"
#include "tests/support/SkeletonFixtures.h"

#include <memory>
#include <random>
#include <vector>

namespace TAVO::Testing {

// A chain of count joints along +Y, one unit apart; every joint recruits all joints above it.
inline JointTree BuildArm(int count)
{
    JointTree arm = BuildChain(count);
    for (int i = 0; i < count; ++i)
        arm.joints[i]->SetRecruitmentLevel(i);
    return arm;
}

// An effector node on joint with both tasks; type picks the active ones.
inline std::shared_ptr<IKSolver::IKEffector> MakeEffectorNode(const std::shared_ptr<Skeleton::Joint>& joint,
                                                              IKSolver::EffectorType type = IKSolver::EffectorType::Translation,
                                                              int priority = 0)
{
    auto position = std::make_shared<IKSolver::PositionEffector>();
    auto orientation = std::make_shared<IKSolver::OrientationEffector>();
    for (IKSolver::Effector* e : {static_cast<IKSolver::Effector*>(position.get()), static_cast<IKSolver::Effector*>(orientation.get())}) {
        e->SetJoint(joint);
        e->SetPriority(priority);
    }
    auto node = std::make_shared<IKSolver::IKEffector>("Effector", type, position, orientation);
    position->SetIKEffector(node);
    orientation->SetIKEffector(node);
    return node;
}

// The active tasks of the nodes, position before orientation per node.
inline std::vector<std::shared_ptr<IKSolver::Effector>> ActiveTasks(const std::vector<std::shared_ptr<IKSolver::IKEffector>>& nodes)
{
    std::vector<std::shared_ptr<IKSolver::Effector>> tasks;
    for (const auto& node : nodes) {
        if (node->GetActivePositionEffector())
            tasks.push_back(node->GetActivePositionEffector());
        if (node->GetActiveOrientationEffector())
            tasks.push_back(node->GetActiveOrientationEffector());
    }
    return tasks;
}

// Every constrained joint of skel gets a random rotation (and six-DOF translation) of
// at most maxAngle radians / maxShift units; world matrices are brought up to date.
inline void RandomPose(Skeleton::Skel& skel, std::mt19937& random, double maxAngle = 1.2, double maxShift = 0.5)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Math::MatMxN dofs = skel.GetDOFVector();
    for (const auto& joint : skel.GetJoints()) {
        const int n = joint->GetDOFCount();
        const int f = joint->GetSkelDOFIndex();
        for (int k = 0; k < n; ++k)
            dofs.Row(f + k)[0] = static_cast<float>(unit(random) * (k < 3 ? maxAngle / std::sqrt(3.0) : maxShift));
    }
    skel.SetPosture(dofs);
    skel.UpdateWorldTransforms();
}

} // namespace TAVO::Testing
