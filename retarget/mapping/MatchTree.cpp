/*
 * Reduces a list of joints to a tree of the joints where it branches or ends, and pairs two such
 * trees into a joint mapping. BuildMatchTree finds the root by counting listed ancestors, grows
 * the tree over listed children, splices out pass-through joints and only then measures the links,
 * because direction and length run from the parent a node has after that splicing. Very short
 * links go last. MatchTrees walks two finished trees down from their roots and pairs children by
 * the lowest cost. Children are owned by their parent's list, while Parent is a plain back pointer
 * that every splice has to update.
 */
#include "retarget/mapping/MatchTree.h"

#include "retarget/core/RestPose.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <numbers>
#include <set>

namespace TAVO::Retarget {

using Math::Mat4x4;
using Math::Vec3;

namespace {

using NodePtr = std::unique_ptr<MatchTreeNode>;
using JointSet = std::set<std::string>;

// Takes the child out of its parent's list and hands it back.
NodePtr Detach(MatchTreeNode& parent, const MatchTreeNode* child)
{
    // Precondition: the child is in the parent's list, since the search result is used directly.
    auto it = std::find_if(parent.Children.begin(), parent.Children.end(),
                           [&](const NodePtr& c) { return c.get() == child; });
    NodePtr out = std::move(*it);
    parent.Children.erase(it);
    return out;
}

// Moves the node's children to the end of its parent's list and deletes the node.
void SpliceOut(MatchTreeNode* node)
{
    MatchTreeNode* parent = node->Parent;
    // Holding the node here keeps its child list alive during the loop. The node is deleted on
    // return, so callers must read what they need from it beforehand. It must have a parent.
    NodePtr owned = Detach(*parent, node);
    for (NodePtr& child : owned->Children) {
        child->Parent = parent;
        parent->Children.push_back(std::move(child));
    }
}

// Fills in the node, then descends through listed children, collecting in leaves the nodes that
// have no listed child. If the root names no node, leaves stays empty, and BuildMatchTree takes
// that as having no tree.
void AddTreeChildren(const RetargetJoints& joints, const IKSolver::RefPostures& rest, const JointSet& listed,
                     MatchTreeNode& node, MatchTreeNode* parent, std::vector<MatchTreeNode*>& leaves, std::size_t depth)
{
    node.Parent = parent;
    const Mat4x4 parentWorld = parent ? parent->World : Mat4x4();
    if (!joints.Exists(node.JointUUID))
        return;
    // A damaged hierarchy that loops would otherwise descend for ever.
    if (depth > listed.size())
        return;
    node.World = GetRestLocalMatrix(joints, rest, node.JointUUID).Multiply(parentWorld);
    if (depth == 0)
        node.Direction = Vec3();
    const std::vector<std::string> children = joints.Children(node.JointUUID);
    if (std::none_of(children.begin(), children.end(), [&](const std::string& c) { return listed.count(c) != 0; }))
        leaves.push_back(&node);
    for (const std::string& child : children) {
        // An unlisted child cuts off its whole branch, even when listed joints lie below it.
        if (!listed.count(child))
            continue;
        node.Children.push_back(std::make_unique<MatchTreeNode>());
        MatchTreeNode& made = *node.Children.back();
        made.JointUUID = child;
        AddTreeChildren(joints, rest, listed, made, &node, leaves, depth + 1);
    }
}

// Climbs from a leaf to the root and removes nodes with exactly one child. With A as root above B
// above the leaf C, B goes and C hangs under A. The root stays because it has no parent to take
// its child.
void CollapseSingleChildLinks(MatchTreeNode* leaf)
{
    for (MatchTreeNode* node = leaf; node;) {
        // Must be read before the splice, which deletes the node.
        MatchTreeNode* above = node->Parent;
        if (node->Children.size() == 1 && above)
            SpliceOut(node);
        node = above;
    }
}

void ComputeLinkLengths(const RetargetJoints& joints, MatchTreeNode& node, const MatchTreeNode* parent,
                        const Mat4x4& parentWorld, int depth, double& maxLength)
{
    if (depth == 0 || !parent) {
        node.Direction = Vec3();
        node.LinkLength = 0.0;
    } else {
        node.Direction = node.World.GetTranslation().Subtract(parentWorld.GetTranslation());
        node.Direction.Normalize();
        // Follows the skeleton through the joints that were spliced out, so their bends add to the
        // length, whereas Direction is the straight line between the two rest positions.
        node.LinkLength = joints.PathLength(parent->JointUUID, node.JointUUID);
        maxLength = std::max(maxLength, node.LinkLength);
    }
    for (const NodePtr& child : node.Children)
        ComputeLinkLengths(joints, *child, &node, node.World, depth + 1, maxLength);
}

// Removes a node whose link is more than ten times shorter than the longest one. With a longest
// link of 50, a link of 4 goes (12.5) and a link of 5 stays (10). A length of 0, as at the root,
// is left alone, which also avoids dividing by it.
void PruneShortLinks(const RetargetJoints& joints, MatchTreeNode* node, double maxLength)
{
    // Copied because a splice deletes this node and changes the child lists while the walk is
    // still going on. The child nodes themselves do not move in memory.
    std::vector<MatchTreeNode*> remembered;
    for (const NodePtr& child : node->Children)
        remembered.push_back(child.get());
    if (node->LinkLength > 0.0 && maxLength / node->LinkLength > 10.0 && node->Parent) {
        std::cout << "Small Bone, Removing : " << joints.Name(node->JointUUID) << std::endl;
        SpliceOut(node);
    }
    for (MatchTreeNode* child : remembered)
        PruneShortLinks(joints, child, maxLength);
}

double MaxLinkLength(const MatchTreeNode& node, double running)
{
    running = std::max(running, node.LinkLength);
    for (const NodePtr& child : node.Children)
        running = MaxLinkLength(*child, running);
    return running;
}

double AngleBetween(Vec3 a, Vec3 b)
{
    a.Normalize();
    b.Normalize();
    const double dot = a.Dot(b);
    // Rounding can push the product of two unit vectors just outside -1 to 1, where acos gives no
    // number.
    if (dot <= -1.0)
        return std::numbers::pi;
    if (dot >= 1.0)
        return 0.0;
    return std::acos(dot);
}

// Pairs the children of two nodes already matched, then recurses into each pair. The side with
// more children is the outer one, so its surplus children stay unpaired. The choice is greedy:
// each outer child in turn takes the cheapest remaining candidate, so the order of the children
// can affect the result.
void MatchSubtrees(const MatchTreeNode* source, const MatchTreeNode* target, double sourceNorm, double targetNorm,
                   RetargetMap& map)
{
    if (!source || !target)
        return;
    const bool targetOuter = target->Children.size() >= source->Children.size();
    const MatchTreeNode* outer = targetOuter ? target : source;
    const MatchTreeNode* other = targetOuter ? source : target;
    const Mat4x4 toOther = outer->World.Multiply(other->World.Inverse());
    std::vector<const MatchTreeNode*> candidates;
    for (const NodePtr& child : other->Children)
        candidates.push_back(child.get());
    for (const NodePtr& o : outer->Children) {
        if (candidates.empty())
            break;
        const Vec3 d1 = toOther.TransformDirection(o->Direction);
        double bestCost = 1000000.0;
        std::size_t best = candidates.size();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const MatchTreeNode* c = candidates[i];
            const MatchTreeNode* s = targetOuter ? c : o.get();
            const MatchTreeNode* t = targetOuter ? o.get() : c;
            // Angle in radians plus the difference of the lengths, each relative to the longest
            // link of its own tree. An angle of 0.2 with lengths 30 of 60 and 20 of 50 costs 0.2 +
            // |0.5 - 0.4| = 0.3.
            const double cost = AngleBetween(d1, c->Direction)
                              + std::abs(s->LinkLength / sourceNorm - t->LinkLength / targetNorm);
            if (cost < bestCost) {
                bestCost = cost;
                best = i;
            }
        }
        // A cost that is not a number never compares as smaller, so a child can end up without a
        // candidate.
        if (best == candidates.size())
            continue;
        const MatchTreeNode* s = targetOuter ? candidates[best] : o.get();
        const MatchTreeNode* t = targetOuter ? o.get() : candidates[best];
        // s and t were put back in source and target order above, so the key is the source joint
        // whichever side was the outer one.
        map.emplace(RetargetJointEntry{s->JointUUID, false}, RetargetJointEntry{t->JointUUID, false});
        MatchSubtrees(s, t, sourceNorm, targetNorm, map);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    }
}

} // namespace

std::string FindListRoot(const RetargetJoints& joints, const std::vector<std::string>& list)
{
    const JointSet listed(list.begin(), list.end());
    // Counts, for each listed joint, how often it is met while climbing from the others. For a
    // chain A, B, C from the top, C counts B and A, and B counts A, so A wins with 2.
    std::map<std::string, int> counts;
    for (const std::string& joint : list) {
        std::string current = joint;
        // Bounded by the list: a "Parent" loop in a damaged scene ends here.
        for (std::size_t steps = 0; steps <= list.size(); ++steps) {
            const std::string parent = joints.Parent(current);
            if (!listed.count(parent))
                break;
            ++counts[parent];
            // A listed parent that is not a joint is still counted, so it can become the root, but
            // nothing above it can.
            if (!joints.IsJoint(parent))
                break;
            current = parent;
        }
    }
    std::string best;
    int bestCount = -1000000;
    for (const auto& [joint, count] : counts) {
        if (count > bestCount) {
            bestCount = count;
            best = joint;
        }
    }
    return best;
}

std::unique_ptr<MatchTreeNode> BuildMatchTree(const RetargetJoints& joints, const IKSolver::RefPostures& rest,
                                              const std::vector<std::string>& list)
{
    if (list.empty())
        return nullptr;
    const JointSet listed(list.begin(), list.end());
    auto root = std::make_unique<MatchTreeNode>();
    root->JointUUID = FindListRoot(joints, list);
    std::vector<MatchTreeNode*> leaves;
    AddTreeChildren(joints, rest, listed, *root, nullptr, leaves, 0);
    if (leaves.empty())
        return nullptr;
    for (MatchTreeNode* leaf : leaves)
        CollapseSingleChildLinks(leaf);
    // A root with a single branching child adds no choice to the matching, so that child takes its
    // place. If the only child is a leaf, the root stays, or the tree would have no link left.
    if (root->Children.size() == 1 && !root->Children.front()->Children.empty()) {
        std::cout << "Deleting Root as its child has : " << root->Children.front()->Children.size() << " children.\n";
        // The child is taken out first, because assigning to root destroys the old root and
        // whatever it still owns.
        NodePtr child = std::move(root->Children.front());
        child->Parent = nullptr;
        root = std::move(child);
    }
    double maxLength = 0.0;
    ComputeLinkLengths(joints, *root, nullptr, Mat4x4(), 0, maxLength);
    PruneShortLinks(joints, root.get(), maxLength);
    return root;
}

RetargetMap MatchTrees(const MatchTreeNode* source, const MatchTreeNode* target)
{
    RetargetMap result;
    if (!source || !target)
        return result;
    const double sourceNorm = MaxLinkLength(*source, -1000000.0);
    const double targetNorm = MaxLinkLength(*target, -1000000.0);
    MatchSubtrees(source, target, sourceNorm, targetNorm, result);
    result[RetargetJointEntry{source->JointUUID, false}] = RetargetJointEntry{target->JointUUID, false};
    return result;
}

} // namespace TAVO::Retarget
