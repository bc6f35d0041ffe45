/*
 * Carries one frame from source to target in a fixed order: checks, chain rebuild if the mapping
 * changed, scale, root, chains, then the optional sliding reduction. The root goes before the
 * chains because their posing reads world positions that depend on it, and the IK solve goes last
 * because it corrects the posed result. What has to last between frames is kept in the retargeter:
 * scale, captured root place, rest rotations and sliding chains. In a chain, the front joint is
 * the lower end and the back joint the upper end.
 */
#include "retarget/transfer/MotionTransfer.h"

#include "retarget/core/RestPose.h"
#include "retarget/mapping/JointChains.h"
#include "retarget/transfer/ChainPosing.h"
#include "retarget/transfer/SlidingReduction.h"

#include "core/log/TAVOLogger.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"

#include <spdlog/spdlog.h>

#include <iostream>

namespace TAVO::Retarget {

using Math::Quaternion;
using Math::Vec3;

namespace {

constexpr const char* MissingJointMessage =
    "<br><span style='color:orange'>Source/target does not exist, recompute the mapping</span>";
constexpr int SixDegreesOfFreedom = 2;

// Steps from the joint up to (not counting) the top joint or the first node that is not a joint.
int LevelBelow(const RetargetJoints& joints, std::string current, const std::string& top)
{
    int level = 0;
    // The node count bounds the climb, so a loop among parents cannot hang it. For foot, knee and
    // hip with the hip as top, the foot gets 1 and the knee 0.
    for (std::size_t steps = 0; steps <= joints.NodeCount(); ++steps) {
        const std::string parent = joints.Parent(current);
        if (parent == top || !joints.IsJoint(parent))
            break;
        ++level;
        current = parent;
    }
    return level;
}

// Bone lengths from the joint up to the top joint, the bone into the top joint left out.
double LengthBelow(const RetargetJoints& joints, std::string current, const std::string& top)
{
    double length = 0.0;
    for (std::size_t steps = 0; steps <= joints.NodeCount(); ++steps) {
        const std::string parent = joints.Parent(current);
        if (parent == top || !joints.IsJoint(parent))
            break;
        // Measured in the current posture. With a shin of 40 and a thigh of 45, the foot gives 40,
        // because the loop ends at the knee before the thigh is added.
        length += joints.World(current).GetTranslation().Subtract(joints.World(parent).GetTranslation()).Length();
        current = parent;
    }
    return length;
}

// Both lengths have to be positive, since posing scales the source curve to the target's length; a
// NaN fails as well.
bool Poseable(const RetargetChain& chain)
{
    return chain.SourceLength > 0.0 && chain.TargetLength > 0.0;
}

} // namespace

// The top on each side is the front joint of smallest depth. Chains count when their upper end
// lies as many levels below the source top as the first chain's does. Each chain must hold a joint
// on both sides, since front() and back() are read directly.
double ComputeTransferScale(Retargeter& retargeter, const RetargetJoints& joints)
{
    std::string sourceTop;
    std::string targetTop;
    int sourceBest = 1000000;
    int targetBest = 1000000;
    for (const RetargetChain& chain : retargeter.Chains) {
        if (!joints.IsJoint(chain.SourceJoints.front()))
            continue;
        if (const int depth = JointDepth(joints, chain.SourceJoints.front()); depth < sourceBest) {
            sourceBest = depth;
            sourceTop = chain.SourceJoints.front();
        }
        if (!joints.IsJoint(chain.TargetJoints.front()))
            continue;
        if (const int depth = JointDepth(joints, chain.TargetJoints.front()); depth < targetBest) {
            targetBest = depth;
            targetTop = chain.TargetJoints.front();
        }
    }
    retargeter.SlidingChains.clear();
    double sum = 0.0;
    int counted = 0;
    if (!retargeter.Chains.empty()) {
        const int firstLevel = LevelBelow(joints, retargeter.Chains.front().SourceJoints.back(), sourceTop);
        for (const RetargetChain& chain : retargeter.Chains) {
            if (LevelBelow(joints, chain.SourceJoints.back(), sourceTop) != firstLevel)
                continue;
            if (chain.SourceJoints.size() < 3 || chain.TargetJoints.size() < 3)
                continue;
            // This is a copy, and the sliding reduction remembers its goals in the copies, so
            // refilling the list drops the goals of earlier frames.
            retargeter.SlidingChains.push_back(chain);
            const double sourceLength = LengthBelow(joints, chain.SourceJoints.front(), sourceTop);
            const double targetLength = LengthBelow(joints, chain.TargetJoints.front(), targetTop);
            // A chain of zero source length has no ratio, so it stays a sliding chain but leaves
            // the mean alone. Target lengths 100 and 92 over source lengths of 80 give 1.25 and
            // 1.15, so the scale is 1.2.
            if (sourceLength != 0.0) {
                sum += targetLength / sourceLength;
                ++counted;
            }
        }
    }
    double scale = counted == 0 ? 1.0 : sum / counted;
    // A zero scale would pin the root at one place whatever the source does.
    if (scale == 0.0)
        scale = 1.0;
    std::cout << scale << std::endl;
    return scale;
}

bool TransferMotion(Retargeter& retargeter, RetargetJoints& joints, bool recomputeScale, bool captureTargetRoot)
{
    const IKSolver::RefPostures rest = joints.RestPostures();
    if (rest.namedPostures.empty()) {
        LogToGUI(NoRestPoseMessage, true);
        return false;
    }
    for (const auto& [source, target] : retargeter.Mapping) {
        if (!joints.Exists(source.Name) || !joints.Exists(target.Name)) {
            LogToGUI(MissingJointMessage, true);
            return false;
        }
    }
    // BuiltMapping is set only at the successful end, so a call refused after this rebuild builds
    // the chains again next time.
    if (retargeter.Mapping != retargeter.BuiltMapping) {
        BuildChains(retargeter, joints);
        retargeter.ChainsRebuilt = true;
        for (const RetargetChain& chain : retargeter.Chains)
            if (!Poseable(chain) && chain.SourceJoints.size() > 1)
                spdlog::warn("Retarget chain from {} has no length on one side ({} / {}); it is not posed",
                             joints.Name(chain.SourceJoints.front()), chain.SourceLength, chain.TargetLength);
    }
    if (retargeter.Chains.empty()) {
        LogToGUI("<br><span style='color:orange'>Cannot Transfer motion, make sure a mapping exists</span>", true);
        return false;
    }
    // The roots, checked before anything is written.
    const RetargetChain& first = retargeter.Chains.front();
    const std::string sourceSkeleton = joints.Skeleton(first.SourceJoints.front());
    const std::string targetSkeleton = joints.Skeleton(first.TargetJoints.front());
    const std::string sourceRoot = joints.Root(sourceSkeleton);
    std::string targetRoot = joints.Root(targetSkeleton);
    // A pair that maps the source root replaces the target skeleton's own root; of several such
    // pairs the last one counts.
    for (const auto& [source, target] : retargeter.Mapping)
        if (source.Name == sourceRoot)
            targetRoot = target.Name;
    if (!joints.Exists(sourceSkeleton) || !joints.Exists(targetSkeleton) || !joints.Exists(sourceRoot)
        || !joints.Exists(targetRoot)) {
        LogToGUI(MissingJointMessage, true);
        return false;
    }

    if (recomputeScale)
        retargeter.TransferScale = ComputeTransferScale(retargeter, joints);
    if (joints.AnatomicalType(targetRoot) != SixDegreesOfFreedom) {
        joints.SetAnatomicalType(targetRoot, SixDegreesOfFreedom);
        joints.Refresh(targetRoot);
    }
    joints.SetRecruitmentLevel(targetRoot, 0);
    // Captured only on request, because the root is moved below and a new capture each frame would
    // add up the offsets.
    if (captureTargetRoot)
        retargeter.TargetRootWorld = joints.World(targetRoot);
    if (retargeter.ChainsRebuilt) {
        // Has to come before the posing, which turns the same joints whose twists are measured
        // here.
        for (RetargetChain& chain : retargeter.Chains)
            (void)CaptureTargetTwists(chain, joints);
        retargeter.SourceRootRestRotation = GetRestLocalMatrix(joints, rest, sourceRoot).ToQuaternion();
        retargeter.TargetRootRestRotation = GetRestLocalMatrix(joints, rest, targetRoot).ToQuaternion();
        retargeter.ChainsRebuilt = false;
    }

    // Height follows the source; only X and Z keep the target's captured place.
    Vec3 translation = joints.World(sourceRoot).GetTranslation().Scale(retargeter.TransferScale);
    // With source x 10, scale 1.2 and captured x 50 the root goes to 62; capturing that 62 for the
    // next frame would give 74 with the source standing still.
    translation.x += retargeter.TargetRootWorld.m[12];
    translation.z += retargeter.TargetRootWorld.m[14];
    joints.SetTranslation(targetRoot, translation);
    // When the source root is at its rest rotation the first two factors cancel, and the target
    // root gets its own rest rotation.
    const Quaternion rootRotation = retargeter.SourceRootRestRotation.Inverse()
                                        .Multiply(joints.Rotation(sourceRoot))
                                        .Multiply(retargeter.TargetRootRestRotation);
    joints.SetRotation(targetRoot, rootRotation);
    // The curves and the posing below read joint positions under both roots, so both need current
    // world matrices first.
    joints.Refresh(sourceRoot);
    joints.Refresh(targetRoot);

    for (RetargetChain& chain : retargeter.Chains) {
        if (chain.TargetJoints.front() == targetRoot || !Poseable(chain))
            continue;
        BuildSourceCurves(chain, joints);
        (void)PoseTarget(chain, joints, rest, retargeter.PreserveTwists);
    }
    if (retargeter.MinimizeSlidingUsingIK) {
        // The root is placed by the transfer itself: no effector holds it.
        std::erase_if(retargeter.SlidingChains,
                      [&targetRoot](const RetargetChain& chain) { return chain.TargetJoints.front() == targetRoot; });
        // The scale flag doubles as the reset: when it is set, the sliding chains were refilled
        // above and their goals must start from the posed joints.
        ReduceSlidingWithIK(retargeter, joints, recomputeScale);
    }
    retargeter.BuiltMapping = retargeter.Mapping;
    return true;
}

} // namespace TAVO::Retarget
