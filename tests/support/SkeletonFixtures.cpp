/*
 * Builds joint trees of several shapes, all by the same path: AddJoint creates and links each
 * joint, the builder collects the joints in creation order, and Finish wraps the list in a
 * skeleton. Parents are created before their children, and the root comes first because Finish
 * lays out the skeleton from the front of the list. The builders use fixed offsets and no
 * randomness, so equal arguments give equal trees.
 */
#include "tests/support/SkeletonFixtures.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Testing {

namespace {

// Takes over the list, whose first entry must be the root. An empty list still yields a skeleton,
// just without a root set.
JointTree Finish(std::vector<std::shared_ptr<Skeleton::Joint>> joints, const std::string& name)
{
    JointTree tree{std::make_shared<Skeleton::Skel>(name), std::move(joints)};
    if (!tree.joints.empty())
        tree.skel->SetJointsFromRoot(tree.joints.front());
    tree.skel->UpdateWorldTransforms();
    return tree;
}

} // namespace

// Linear search in creation order, so the first match wins. A humanoid built with a NamePrefix
// needs the prefixed name here.
std::shared_ptr<Skeleton::Joint> JointTree::Find(const std::string& name) const
{
    for (const auto& joint : joints)
        if (joint->GetName() == name)
            return joint;
    return nullptr;
}

// Only links the joint; the caller has to put it in its own list for JointTree to hold it.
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
    // The parent is read from joints.back() before the new joint is pushed, so each joint hangs
    // from the previous one. A count of zero or less gives an empty tree.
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
        // Limbs 0 and 1 anchor at j0, limbs 2 and 3 at j5, limbs 4 and 5 at j10. When a limb
        // starts, all earlier ones are full, so 1 + 5 * limb joints exist and the anchor is
        // already in range.
        const size_t anchor = (limb / 2) * kLimbLength;
        std::shared_ptr<Skeleton::Joint> parent = joints[std::min(anchor, joints.size() - 1)];
        // Taken once per limb, so a limb runs straight. Each full limb adds five joints and turns
        // the next by 3.5 radians: 0.7, 4.2, 7.7.
        const double angle = 0.7 * static_cast<double>(joints.size());
        const Math::Vec3 step(0.3 * std::cos(angle), 0.5, 0.3 * std::sin(angle));
        // The second condition cuts the last limb short to hit jointCount exactly: with 13 joints,
        // limb 2 holds only j11 and j12.
        for (int k = 0; k < kLimbLength && static_cast<int>(joints.size()) < jointCount; ++k) {
            joints.push_back(AddJoint("j" + std::to_string(joints.size()), step, parent));
            parent = joints.back();
        }
    }
    return Finish(std::move(joints), "BranchingSkeleton");
}

JointTree BuildHumanoid(const HumanoidShape& shape)
{
    std::vector<std::shared_ptr<Skeleton::Joint>> joints;
    // Appends to the shared list and returns the joint, so it can serve as parent for the next
    // call.
    const auto add = [&](const std::string& name, const Math::Vec3& offset, const std::shared_ptr<Skeleton::Joint>& parent) {
        joints.push_back(AddJoint(shape.NamePrefix + name, offset, parent));
        return joints.back();
    };
    const double arm = shape.ArmScale;
    const double leg = shape.LegScale;
    // The hip height scales with the legs to keep the feet near the ground. The leg offsets drop
    // 0.05 + 0.45 + 0.42 + 0.05 = 0.97, leaving the toes at 0.03 for scale 1 and 0.06 for scale 2.
    auto hips = add("Hips", Math::Vec3(0.0, 1.0 * leg, 0.0), nullptr);
    auto spine = add("Spine", Math::Vec3(0.0, 0.15, 0.0), hips);
    // Reassigning spine makes the chest hang from the extra joint, which raises it by 0.12 and
    // brings the total to 51 joints.
    if (shape.LongerSpine)
        spine = add("Spine2", Math::Vec3(0.0, 0.12, 0.0), spine);
    auto chest = add("Chest", Math::Vec3(0.0, 0.25, 0.0), spine);
    add("Neck", Math::Vec3(0.0, 0.2, 0.0), chest);
    // The sign mirrors the X offsets: left limbs extend towards +X, right ones towards -X.
    for (const double side : {1.0, -1.0}) {
        const std::string name = side > 0 ? "Left" : "Right";
        auto clavicle = add(name + "Clavicle", Math::Vec3(side * 0.08, 0.15, 0.0).Scale(arm), chest);
        auto upperArm = add(name + "UpperArm", Math::Vec3(side * 0.12, 0.0, 0.0).Scale(arm), clavicle);
        auto forearm = add(name + "Forearm", Math::Vec3(side * 0.28, 0.0, 0.0).Scale(arm), upperArm);
        auto hand = add(name + "Hand", Math::Vec3(side * 0.25, 0.0, 0.0).Scale(arm), forearm);
        for (int f = 1; f <= 5; ++f) {
            auto parent = hand;
            // Only the first joint of a finger is spread in Z, from -0.04 for finger 1 to 0.04 for
            // finger 5; the other two continue straight along X.
            for (int k = 1; k <= 3; ++k)
                parent = add(name + "Finger" + std::to_string(f) + "_" + std::to_string(k),
                             Math::Vec3(side * (k == 1 ? 0.06 : 0.025), 0.0, k == 1 ? 0.02 * (f - 3) : 0.0).Scale(arm),
                             parent);
        }
    }
    for (const double side : {1.0, -1.0}) {
        const std::string name = side > 0 ? "Left" : "Right";
        auto thigh = add(name + "Thigh", Math::Vec3(side * 0.1, -0.05, 0.0).Scale(leg), hips);
        auto shin = add(name + "Shin", Math::Vec3(0.0, -0.45, 0.0).Scale(leg), thigh);
        auto foot = add(name + "Foot", Math::Vec3(0.0, -0.42, 0.0).Scale(leg), shin);
        add(name + "Toe", Math::Vec3(0.0, -0.05, 0.12).Scale(leg), foot);
    }
    return Finish(std::move(joints), "Humanoid");
}

} // namespace TAVO::Testing
