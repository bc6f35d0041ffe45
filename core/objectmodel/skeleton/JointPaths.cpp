/*
 * Measures the bone path between two nodes by walking parent links: it finds where the two
 * branches meet, then adds the bone lengths up to that point on each side. Lengths come from the
 * world transforms, so these must be current before a call.
 */
#include "core/objectmodel/skeleton/JointPaths.h"

#include "core/objectmodel/base/Transform.h"

namespace TAVO::Skeleton {

int GetNodeDepth(const std::shared_ptr<Base::BaseNode>& node)
{
    int depth = 0;
    for (auto p = node ? node->GetParent() : nullptr; p; p = p->GetParent())
        ++depth;
    return depth;
}

std::shared_ptr<Base::BaseNode> FindCommonAncestor(std::shared_ptr<Base::BaseNode> a, std::shared_ptr<Base::BaseNode> b)
{
    int depthA = GetNodeDepth(a);
    int depthB = GetNodeDepth(b);
    // Two siblings at depth 2: b steps to the parent at depth 1, then a, now the deeper one, steps
    // to the same node. In separate trees one pointer runs past its root and ends the loop.
    while (a && b && a != b) {
        // The deeper node steps up; on equal depth b does.
        if (depthB > depthA) {
            b = b->GetParent();
            --depthB;
        } else if (depthA > depthB) {
            a = a->GetParent();
            --depthA;
        } else {
            b = b->GetParent();
            --depthB;
        }
    }
    return (a && b) ? a : nullptr;
}

double SumBoneLengthsToAncestor(const std::shared_ptr<Base::BaseNode>& ancestor, std::shared_ptr<Base::BaseNode> node)
{
    double sum = 0.0;
    while (node && node != ancestor) {
        auto parent = node->GetParent();
        const auto* child = dynamic_cast<const Base::Transform*>(node.get());
        const auto* up = dynamic_cast<const Base::Transform*>(parent.get());
        if (child && up)
            sum += child->GetWorldTransform().GetTranslation().Subtract(up->GetWorldTransform().GetTranslation()).Length();
        node = parent;
    }
    return sum;
}

double GetJointPathLength(const std::shared_ptr<Base::BaseNode>& a, const std::shared_ptr<Base::BaseNode>& b)
{
    const auto common = FindCommonAncestor(a, b);
    // Without this test both sums would run all the way to the roots, since an empty ancestor is
    // not met on the way up.
    if (!common)
        return -1.0;
    return SumBoneLengthsToAncestor(common, b) + SumBoneLengthsToAncestor(common, a);
}

} // namespace TAVO::Skeleton
