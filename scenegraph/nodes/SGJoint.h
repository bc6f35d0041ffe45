#pragma once
// SGJoint: the node of one skeleton joint. Its inputs are the joint's local transform, its IK
// settings, its constraint kind and axes, and its links (parent, skeleton, temporary effector);
// its outputs are the world matrix (rebuilt local x parent world, also stored on the joint), the
// local matrix and the selection state.
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/values/ik/IKEnums.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"

namespace TAVO::Skeleton {
class AnatomicalJoint;
class Joint;
}

namespace TAVO::SG {

class SGJoint : public SGBaseNode {
public:
    explicit SGJoint(std::shared_ptr<Base::BaseNode> object);

    void StashAttribVal() override; // Transform::StorePreviousState
    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

private:
    // Whether no input other than "Parent" and "ParentWorldTransform" is marked as changed (a move
    // of something above the joint), so that ReadInputs may pass the others by without looking.
    bool OnlyParentInputsMarked() const;
    // Whether the joint object is the one the last update set and its local state is as that
    // update left it (nothing changed it since; see Transform::GetLocalRevision).
    bool IsAsSet(const Skeleton::Joint& joint) const;
    // Whether the joint's constraint is the one the last update left, with the same frame.
    bool ConstraintIsAsSet(const Skeleton::Joint& joint) const;

    // Laid out by use: what an update after a move above the joint reads and writes (the object,
    // the two parent links, the skeleton link, the outputs, the state the last update left) comes
    // first and together, so that it spans few cache lines; the inputs that only a change of the
    // joint's own settings reads follow. Every world-matrix update reads those of these that
    // changed (the node keeps the record of changed inputs), so they are found once (see
    // AttributeHandle).
    ObjectHandle<Skeleton::Joint> JointObject;
    // The slots of "Parent" and "ParentWorldTransform" in the record of changed inputs as bits, as
    // of the body version given (0: one of them has no slot of its own; see OnlyParentInputsMarked).
    mutable std::uint64_t ParentSlots = 0;
    mutable std::uint64_t ParentSlotsFoundIn = 0;
    // As of the same body version: whether "StashLocalParams" and "Visible" are each absent or
    // marked in a slot of their own, so that while only the parent inputs are marked, reading
    // them would find them unchanged and do nothing.
    mutable bool RequestsHaveOwnSlots = false;
    NodeInputs::LinkedNode Parent{"Parent"};
    AttributeHandle<Math::Mat4x4> ParentWorldTransform{"ParentWorldTransform"};
    NodeInputs::LinkedNode SkeletonLink{"Skeleton"};
    AttributeHandle<Math::Mat4x4> WorldTransform{"WorldTransform"};
    AttributeHandle<Math::Mat4x4> InternalLTMatrix{"InternalLTMatrix"};
    AttributeHandle<bool> SelectedOut{"SelectedOut"};
    // The object the last update set and rebuilt, and its local revision right after (see IsAsSet).
    const Skeleton::Joint* SetObject = nullptr;
    std::uint64_t SetRevision = 0;
    const Skeleton::AnatomicalJoint* SetConstraint = nullptr;
    std::uint64_t SetFrameRevision = 0;
    // The outputs that copy the object's local state, as the last writes left them.
    NodeInputs::HeldOutput HeldLocal;
    NodeInputs::HeldOutput HeldSelected;

    AttributeHandle<bool> StashLocalParams{"StashLocalParams"};
    AttributeHandle<bool> Visible{"Visible"};
    AttributeHandle<unsigned> RecruitmentLevel{"RecruitmentLevel"};
    AttributeHandle<unsigned> PinningRecruitmentLevel{"PinningRecruitmentLevel"};
    AttributeHandle<IKSolver::EffectorType> PinningMode{"PinningMode"};
    AttributeHandle<double> IKRotWeight{"IKRotWeight"};
    AttributeHandle<double> IKTransWeight{"IKTransWeight"};
    AttributeHandle<Skeleton::AnatomicalType> AnatomicalType{"AnatomicalType"};
    AttributeHandle<std::string> Effector{"Effector"};
    AttributeHandle<Math::Quaternion> Rotation{"Rotation"};
    AttributeHandle<Math::Mat3x3> LocalAxisOfRotation{"LocalAxisOfRotation"};
    AttributeHandle<Math::Mat4x4> OrientMatrix{"OrientMatrix"};
    NodeInputs::TripleHandles Translation = NodeInputs::TranslationHandles();
    NodeInputs::TripleHandles Scale = NodeInputs::ScaleHandles();
    AttributeHandle<bool> SelectedIn{"SelectedIn"};

    // What the joint's own inputs held when they were last read: an input that did not change
    // since is not read again, and its value is taken from here.
    struct InputValues {
        unsigned Recruitment = 0;
        double RotWeight = 0.0;
        double TransWeight = 0.0;
        Skeleton::AnatomicalType AnatomicalType{};
        Math::Quaternion Rotation;
        Math::Mat3x3 Axis;
        Math::Mat4x4 Orient;
        Math::Vec3 Translation;
        Math::Vec3 Scale;
        bool Selected = false;
    };
    InputValues Last;
};

} // namespace TAVO::SG
