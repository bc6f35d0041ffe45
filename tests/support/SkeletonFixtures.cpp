#include "tests/support/SkeletonFixtures.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Testing {

namespace {

JointTree Finish(std::vector<std::shared_ptr<Skeleton::Joint>> joints, const std::string& name)
{
    JointTree tree{std::make_shared<Skeleton::Skel>(name), std::move(joints)};
    if (!tree.joints.empty())
        tree.skel->SetJointsFromRoot(tree.joints.front());
    tree.skel->UpdateWorldTransforms();
    return tree;
}

} // namespace

std::shared_ptr<Skeleton::Joint> JointTree::Find(const std::string& name) const
{
    for (const auto& joint : joints)
        if (joint->GetName() == name)
            return joint;
    return nullptr;
}

std::shared_ptr<Skeleton::Joint> AddJoint(const std::string& name, const Math::Vec3& translation, const std::shared_ptr<Base::BaseNode>& parent)
{
    auto joint = std::make_shared<Skeleton::Joint>(name);
    joint->SetTranslation(translation);
    if (parent) {
        joint->SetParent(parent);
        parent->AddChild(joint);
    }
    return joint;
}

JointTree BuildFiveJointTree()
{
    auto root = AddJoint("root", Math::Vec3(0.0, 1.0, 0.0), nullptr);
    auto child1 = AddJoint("child1", Math::Vec3(1.0, 0.0, 0.0), root);
    auto grand1 = AddJoint("grand1", Math::Vec3(0.0, 2.0, 0.0), child1);
    auto child2 = AddJoint("child2", Math::Vec3(-1.0, 0.0, 0.0), root);
    auto grand2 = AddJoint("grand2", Math::Vec3(0.0, 0.0, 3.0), child2);
    return Finish({root, child1, grand1, child2, grand2}, "FiveJointSkeleton");
}

JointTree BuildChain(int count, const Math::Vec3& step)
{
    std::vector<std::shared_ptr<Skeleton::Joint>> joints;
    for (int i = 0; i < count; ++i)
        joints.push_back(AddJoint("j" + std::to_string(i), i == 0 ? Math::Vec3() : step, i == 0 ? nullptr : joints.back()));
    return Finish(std::move(joints), "ChainSkeleton");
}

JointTree BuildBranchingSkeleton(int jointCount)
{
    constexpr int kLimbLength = 5;
    std::vector<std::shared_ptr<Skeleton::Joint>> joints;
    if (jointCount > 0)
        joints.push_back(AddJoint("j0", Math::Vec3(), nullptr));
    // Two limbs hang from the root, then two from j5, two from j10 and so on (each such
    // joint is a limb tip), fanning out around the Y axis.
    for (size_t limb = 0; static_cast<int>(joints.size()) < jointCount; ++limb) {
        const size_t anchor = (limb / 2) * kLimbLength;
        std::shared_ptr<Skeleton::Joint> parent = joints[std::min(anchor, joints.size() - 1)];
        const double angle = 0.7 * static_cast<double>(joints.size());
        const Math::Vec3 step(0.3 * std::cos(angle), 0.5, 0.3 * std::sin(angle));
        for (int k = 0; k < kLimbLength && static_cast<int>(joints.size()) < jointCount; ++k) {
            joints.push_back(AddJoint("j" + std::to_string(joints.size()), step, parent));
            parent = joints.back();
        }
    }
    return Finish(std::move(joints), "BranchingSkeleton");
}

} // namespace TAVO::Testing
