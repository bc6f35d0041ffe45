#pragma once
// Joint trees for tests and benchmarks. Every builder links parents and children both
// ways, gives each joint a bone offset, owns the skeleton through a shared pointer and
// lays out its joint list (SetJointsFromRoot); world matrices are brought up to date.
#include "core/math/Vec3.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

struct JointTree {
    std::shared_ptr<Skeleton::Skel> skel;
    std::vector<std::shared_ptr<Skeleton::Joint>> joints; // in creation order

    // The joint of that name, or null.
    std::shared_ptr<Skeleton::Joint> Find(const std::string& name) const;
};

// A joint named name at translation below parent (a root when parent is empty).
std::shared_ptr<Skeleton::Joint> AddJoint(const std::string& name, const Math::Vec3& translation, const std::shared_ptr<Base::BaseNode>& parent);

// "root" with two branches: "child1" -> "grand1" and "child2" -> "grand2".
// Joint list: root, child1, grand1, child2, grand2.
JointTree BuildFiveJointTree();

// "j0" -> "j1" -> ... -> "j<count-1>", each offset by step from its parent.
JointTree BuildChain(int count, const Math::Vec3& step = Math::Vec3(0.0, 1.0, 0.0));

// A character-like tree of exactly jointCount joints: limbs of five joints, two hanging
// from the root and two from the tip of each earlier limb in turn, so the tree both
// branches and runs deep. Joint names are "j<index>" in creation order, which is also
// the depth-first joint list only for the first limb.
JointTree BuildBranchingSkeleton(int jointCount);

// A named humanoid of 50 joints, Y up, standing at the origin (metres): "Hips" (a root) with the
// children "Spine", "LeftThigh" and "RightThigh"; "Spine" -> "Chest"; "Chest" with "Neck",
// "LeftClavicle" and "RightClavicle"; each clavicle -> "<Side>UpperArm" -> "<Side>Forearm" ->
// "<Side>Hand"; each hand with five three-joint fingers "<Side>Finger<f>_<k>" (f 1..5, k 1..3);
// each leg "<Side>Thigh" -> "<Side>Shin" -> "<Side>Foot" -> "<Side>Toe". So the hips and the chest
// branch three ways, each hand five ways; the finger tips lie 9 joints below the hips.
// A shape gives another humanoid of the same build: every name prefixed, a "Spine2" between "Spine"
// and "Chest" (the chest then sits that much higher), and legs and arms (clavicle down to the finger
// tips) scaled.
struct HumanoidShape {
    std::string NamePrefix;
    bool LongerSpine = false;
    double LegScale = 1.0;
    double ArmScale = 1.0;
};
JointTree BuildHumanoid(const HumanoidShape& shape = {});

} // namespace TAVO::Testing
