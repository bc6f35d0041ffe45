/*
 * Copies joint values both ways between joint objects and graph nodes, with the joint's constraint
 * as the middle step. A read feeds the node's values into the constraint and rebuilds the local
 * matrix from it; a write rebuilds that matrix first, then compares it with the node. Neither
 * direction updates world transforms here, so a caller that needs them does so after the refresh,
 * as SGIKHandler does.
 */
#include "ik/nodes/JointSync.h"

#include "core/objectmodel/skeleton/AnatomicalJoint.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/tasks/TaskPool.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"

#include <atomic>
#include <cmath>

namespace TAVO::IKSolver {

using namespace SG::NodeInputs;

namespace {
constexpr const char* TranslationNames[3] = {"TransX", "TransY", "TransZ"};

bool Differs(double a, double b)
{
    // Comparisons with NaN are false, so without the two tests a NaN would count as equal and stay
    // in the node. Otherwise 1.0 against 1.0000005 is equal, and 1.0 against 1.00001 differs.
    return std::isnan(a) || std::isnan(b) || std::abs(a - b) > 1e-6;
}

// Atomic because batches may read joints on several threads at once; relaxed order is enough for a
// plain tally that guards no other data.
std::atomic<uint64_t> jointReads{0};
} // namespace

uint64_t JointReadsSoFar()
{
    return jointReads.load(std::memory_order_relaxed);
}

bool UpdateJointFromSGTF(const std::shared_ptr<Skeleton::Joint>& joint)
{
    const SG::SGBaseNode* node = joint ? SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(joint) : nullptr;
    const auto constraint = joint ? joint->GetAnatomicalJoint() : nullptr;
    if (!node || !constraint)
        return false;
    const Math::Quaternion rotation = Read<Math::Quaternion>(*node, "Rotation");
    const Math::Vec3 translation = ReadTranslation(*node);
    const Math::Vec3 scale = ReadScale(*node);
    constraint->SetFromLocalRotation(rotation, scale, translation);
    // The joint holds a translation besides the one given to the constraint; both are set before
    // the local matrix is rebuilt.
    joint->SetTranslation(translation);
    joint->UpdateLocalTransformFromConstraint();
    jointReads.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void RefreshSkeletonJointsInBatches(const Skeleton::Skel& skel)
{
    const auto& joints = skel.GetJoints();
    // A joint's read costs about a microsecond: during a drag, handing such batches to pool
    // threads cost more CPU time than the whole read.
    Tasks::RunInBatches(
        static_cast<int>(joints.size()), [&joints](int i) { return UpdateJointFromSGTF(joints[i]); }, Tasks::BatchItems::Independent);
}

void WriteJointToNode(const std::shared_ptr<Skeleton::Joint>& joint)
{
    SG::SGBaseNode* node = joint ? SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(joint) : nullptr;
    if (!node)
        return;
    // Must come before GetRotation and GetTranslation below, which would otherwise return values
    // from before the constraint last changed.
    joint->UpdateLocalTransformFromConstraint();
    if (auto* rotation = node->GetAttributeAs<Math::Quaternion>("Rotation")) {
        const Math::Quaternion solved = joint->GetRotation();
        if (solved.NotEquals(rotation->GetValue()))
            rotation->SetValue(solved);
    }
    // For the other joint types the node's translation stays as it is, even if the joint's own
    // differs.
    if (joint->GetAnatomicalType() != static_cast<int>(Skeleton::AnatomicalType::SixDOF))
        return;
    const Math::Vec3 translation = joint->GetTranslation();
    const double solved[3] = {translation.x, translation.y, translation.z};
    for (int k = 0; k < 3; ++k) {
        auto* attribute = node->GetAttributeAs<double>(TranslationNames[k]);
        if (attribute && Differs(solved[k], attribute->GetValue()))
            attribute->SetValue(solved[k]);
    }
}

} // namespace TAVO::IKSolver
