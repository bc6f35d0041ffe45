#include "retarget/mapping/AutoMap.h"

#include "retarget/core/RestPose.h"
#include "retarget/mapping/MatchTree.h"

#include "core/log/TAVOLogger.h"

namespace TAVO::Retarget {

namespace {

// Brings the side's joints and its skeleton up to date and returns the skeleton of its first joint;
// false when a joint names no node.
bool PrepareSide(RetargetJoints& joints, const std::vector<std::string>& side, std::string& skeleton)
{
    for (std::size_t i = 0; i < side.size(); ++i) {
        if (!joints.Exists(side[i]))
            return false;
        if (i == 0) {
            skeleton = joints.Skeleton(side[i]);
            if (joints.Exists(skeleton))
                joints.Refresh(skeleton);
        }
        joints.Refresh(side[i]);
    }
    return true;
}

} // namespace

void AutoMap(Retargeter& retargeter, RetargetJoints& joints)
{
    if (retargeter.Sources.empty() || retargeter.Targets.empty()) {
        LogToGUI("<br><span style='color:orange'>Cannot find a map, set source and target skeletons first</span>", true);
        return;
    }
    std::string sourceSkeleton;
    if (!PrepareSide(joints, retargeter.Sources, sourceSkeleton)) {
        LogToGUI("<br><span style='color:orange'>Problem in source, reselect the source skeleton</span>", true);
        return;
    }
    std::string targetSkeleton;
    if (!PrepareSide(joints, retargeter.Targets, targetSkeleton)) {
        LogToGUI("<br><span style='color:orange'>Problem in target, reselect the target skeleton</span>", true);
        return;
    }
    if (sourceSkeleton == targetSkeleton) {
        LogToGUI("<br><span style='color:orange'>Source and Target skeletons cannot be same</span>", true);
        return;
    }
    // Without a rest pose every joint would count as unturned at the origin and the directions
    // would mean nothing.
    const IKSolver::RefPostures rest = joints.RestPostures();
    if (rest.namedPostures.empty()) {
        LogToGUI(NoRestPoseMessage, true);
        return;
    }
    retargeter.Mapping.clear();
    const std::unique_ptr<MatchTreeNode> sourceTree = BuildMatchTree(joints, rest, retargeter.Sources);
    const std::unique_ptr<MatchTreeNode> targetTree = BuildMatchTree(joints, rest, retargeter.Targets);
    retargeter.Mapping = MatchTrees(sourceTree.get(), targetTree.get());
    for (const auto& [source, target] : retargeter.Mapping) {
        (void)joints.World(source.Name);
        (void)joints.World(target.Name);
    }
}

} // namespace TAVO::Retarget
