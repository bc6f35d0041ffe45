/*
 * Splits the joints above each mapped pair into chains, one per pair, each listed from the mapped
 * joint upward. MakeChains walks both sides by the same stopping rules and sorts by the target
 * side's depth; BuildChains stores the result in the retargeter and then adds the bone lengths.
 */
#include "retarget/mapping/JointChains.h"

#include "core/log/TAVOLogger.h"

#include <algorithm>
#include <set>

namespace TAVO::Retarget {

namespace {

int VisibleJointChildren(const RetargetJoints& joints, const std::string& uuid)
{
    int count = 0;
    for (const std::string& child : joints.Children(uuid))
        count += joints.IsJoint(child) && joints.Visible(child) ? 1 : 0;
    return count;
}

// From the mapped joint upward until a mapped ancestor (included), a branching joint (excluded) or
// the first node that is not a joint (included). The step bound ends a "Parent" loop.
std::vector<std::string> WalkUp(const RetargetJoints& joints, const std::string& start, const std::set<std::string>& mapped)
{
    std::vector<std::string> walk{start};
    std::string current = start;
    for (std::size_t steps = 0; steps <= joints.NodeCount(); ++steps) {
        if (!joints.IsJoint(current))
            break;
        const std::string parent = joints.Parent(current);
        if (parent.empty() || !joints.Exists(parent))
            break;
        // Tested before the parent is added, so a branching joint stays out even when it is
        // mapped.
        if (VisibleJointChildren(joints, parent) > 1)
            break;
        walk.push_back(parent);
        // For a mapped ankle and hip with an unmapped knee between them, the walk is ankle, knee,
        // hip.
        if (mapped.count(parent))
            break;
        current = parent;
    }
    return walk;
}

} // namespace

std::vector<RetargetChain> MakeChains(const RetargetJoints& joints, const RetargetMap& map)
{
    std::set<std::string> sources;
    std::set<std::string> targets;
    for (const auto& [source, target] : map) {
        sources.insert(source.Name);
        targets.insert(target.Name);
    }
    std::vector<RetargetChain> chains;
    for (const auto& [source, target] : map) {
        RetargetChain chain;
        chain.SourceJoints = WalkUp(joints, source.Name, sources);
        chain.TargetJoints = WalkUp(joints, target.Name, targets);
        // Depth is counted at the chain's top: a top joint with two joints above it gives 3, a top
        // that is not a joint gives 0.
        chain.Depth = JointDepth(joints, chain.TargetJoints.back());
        chains.push_back(std::move(chain));
    }
    // Stable, so pairs of equal depth keep the map's order.
    std::stable_sort(chains.begin(), chains.end(), RetargetChain::DepthLess);
    return chains;
}

void BuildChains(Retargeter& retargeter, const RetargetJoints& joints)
{
    retargeter.Chains = MakeChains(joints, retargeter.Mapping);
    for (RetargetChain& chain : retargeter.Chains) {
        // The back is the top of the walk and the front the mapped joint.
        chain.SourceLength = joints.PathLength(chain.SourceJoints.back(), chain.SourceJoints.front());
        chain.TargetLength = joints.PathLength(chain.TargetJoints.back(), chain.TargetJoints.front());
    }
    LogToGUI("<br><span style='color:grey'>Found Mapping from source to target</span>", false);
}

} // namespace TAVO::Retarget
