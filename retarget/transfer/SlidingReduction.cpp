/*
 * Holds the posed end joints with temporary effectors for a single IK solve, each sliding chain
 * keeping its goal and source position for the next call.
 */
#include "retarget/transfer/SlidingReduction.h"

#include <vector>

namespace TAVO::Retarget {

using Math::Vec3;

std::string CreateSlidingEffector(RetargetChain& chain, RetargetJoints& joints, bool reset, double scale)
{
    if (chain.SourceJoints.empty() || chain.TargetJoints.empty())
        return {};
    const std::string& sourceEnd = chain.SourceJoints.front();
    const std::string& targetEnd = chain.TargetJoints.front();
    const Vec3 s = WorldPosition(joints, sourceEnd);
    joints.SetRecruitmentLevel(targetEnd, static_cast<int>(chain.TargetJoints.size()) - 1);
    // Builds on the last goal, not on the posed joint: goal x 10, source x from 5 to 7 and scale
    // 1.5 give 13.
    const Vec3 goal =
        reset ? WorldPosition(joints, targetEnd)
              : chain.TargetGoalPosition.Add(s.Subtract(chain.SourcePreviousPosition).Scale(scale));
    if (chain.TargetJoints.size() < 3 || chain.SourceJoints.size() < 3)
        return {};
    const std::string effector = joints.CreateTemporaryEffector(targetEnd, goal);
    if (effector.empty())
        return {};
    // Stored together and only once the effector exists, so the next step starts from the source
    // position that belongs to this goal.
    chain.TargetGoalPosition = goal;
    chain.SourcePreviousPosition = s;
    return effector;
}

void ReduceSlidingWithIK(Retargeter& retargeter, RetargetJoints& joints, bool recomputeScale)
{
    std::vector<std::string> effectors;
    for (RetargetChain& chain : retargeter.SlidingChains)
        if (std::string effector = CreateSlidingEffector(chain, joints, recomputeScale, retargeter.TransferScale);
            !effector.empty())
            effectors.push_back(std::move(effector));
    // Solved once with all effectors in place, so the chains are balanced together.
    joints.SolveIKOnce();
    for (const std::string& effector : effectors)
        joints.DeleteTemporaryEffector(effector);
}

} // namespace TAVO::Retarget
