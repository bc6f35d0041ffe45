#include "scenegraph/nodes/SGJoint.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/math/Mat3x3.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/values/ik/IKEnums.h"

#include <spdlog/spdlog.h>

#include <optional>

namespace TAVO::SG {

using namespace NodeInputs;

namespace {
Skeleton::Joint* AsJoint(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<Skeleton::Joint*>(object.get());
}

Math::Mat3x3 IdentityMat3x3()
{
    Math::Mat3x3 m;
    m.SetIdentity();
    return m;
}
} // namespace

SGJoint::SGJoint(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // A node made without a joint object starts from a fresh joint's settings; one is made only then.
    std::optional<Skeleton::Joint> defaults;
    const Skeleton::Joint* joint = AsJoint(Object);
    if (!joint)
        joint = &defaults.emplace("");
    const auto constraint = joint->GetAnatomicalJoint();

    // The inputs and outputs its own steps read and write are made through their handles, which
    // then know them without a search by name (an import makes joints by the dozen).
    RecruitmentLevel.Add(*this, Input, FromInputs, true, static_cast<unsigned>(joint->GetRecruitmentLevel()));
    PinningRecruitmentLevel.Add(*this, Input, FromInputs, true, 0u);
    PinningMode.Add(*this, Input, FromInputs, true, IKSolver::EffectorType::Both);
    IKRotWeight.Add(*this, Input, FromInputs, true, joint->GetIKRotWeight());
    IKTransWeight.Add(*this, Input, FromInputs, true, joint->GetIKTransWeight());
    AnatomicalType.Add(*this, Input, FromInputs, true, static_cast<Skeleton::AnatomicalType>(joint->GetAnatomicalType()));
    StashLocalParams.Add(*this, Input, FromInputs, true, true);
    Visible.Add(*this, Input, FromInputs, true, true);
    const Math::Vec3 translation = joint->GetTranslation();
    Translation.X.Add(*this, Input, FromInputs, true, translation.x);
    Translation.Y.Add(*this, Input, FromInputs, true, translation.y);
    Translation.Z.Add(*this, Input, FromInputs, true, translation.z);
    const Math::Vec3 scale = joint->GetScale();
    Scale.X.Add(*this, Input, FromInputs, true, scale.x);
    Scale.Y.Add(*this, Input, FromInputs, true, scale.y);
    Scale.Z.Add(*this, Input, FromInputs, true, scale.z);
    Rotation.Add(*this, Input, FromInputs, true, joint->GetRotation());
    AddStringAttribute("Skeleton", Input, FromInputs, true, "");
    SelectedIn.Add(*this, Input, FromInputs, true, joint->GetSelected());
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    Effector.Add(*this, Input, NeverDirty, true, "");
    ParentWorldTransform.Add(*this, Input, FromInputs, true, Math::Mat4x4());
    LocalAxisOfRotation.Add(*this, Input, FromInputs, true,
                            constraint ? constraint->GetLocalAxisOfRotation() : IdentityMat3x3());
    OrientMatrix.Add(*this, Input, FromInputs, true, constraint ? constraint->GetOrientMatrix() : Math::Mat4x4());
    Math::Mat4x4 zero;
    zero.SetZero();
    AddMat4x4Attribute("BindPoseMat", Output, NeverDirty, true, zero);
    WorldTransform.Add(*this, Output, FromInputs, true, joint->GetWorldTransform());
    InternalLTMatrix.Add(*this, Output, FromInputs, true, joint->GetLocalTransform());
    AddMat4x4Attribute("WorldPhysicsTransform", Output, NeverDirty, true, Math::Mat4x4());
    SelectedOut.Add(*this, Output, FromInputs, true, joint->GetSelected());
    KeepInputRecord();
    const auto settle = [this](const auto&... handles) { (handles.Settle(*this), ...); };
    settle(RecruitmentLevel, PinningRecruitmentLevel, PinningMode, IKRotWeight, IKTransWeight, AnatomicalType,
           StashLocalParams, Visible, Translation.X, Translation.Y, Translation.Z, Scale.X, Scale.Y, Scale.Z, Rotation,
           SelectedIn, Effector, ParentWorldTransform, LocalAxisOfRotation, OrientMatrix, WorldTransform,
           InternalLTMatrix, SelectedOut);
    SettleBaseAttributes();
}

void SGJoint::StashAttribVal()
{
    if (Skeleton::Joint* joint = JointObject.Find(*this))
        joint->StorePreviousState();
}

int SGJoint::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

// Asked on every update (twice): defined before its callers, so that they read it inline.
inline bool SGJoint::IsAsSet(const Skeleton::Joint& joint) const
{
    return &joint == SetObject && joint.GetLocalRevision() == SetRevision;
}

inline bool SGJoint::ConstraintIsAsSet(const Skeleton::Joint& joint) const
{
    const auto& constraint = joint.GetAnatomicalJointRef();
    return constraint.get() == SetConstraint && (!constraint || constraint->GetFrameRevision() == SetFrameRevision);
}

void SGJoint::ReadInputs()
{
    // Only the inputs that changed since the last update are read (in the order of a full read);
    // the others keep the value that update read, and everything below runs as after a full read.
    Skeleton::Joint* joint = JointObject.Find(*this);
    SGBaseNode* parentNode = nullptr;
    bool localInputsKept = false;
    if (OnlyParentInputsMarked()) {
        // A move above the joint: what a full sequence of reads would read, in its order.
        parentNode = Parent.ReadChanged(*this);
        EvaluateChanged(*this, ParentWorldTransform);
        localInputsKept = true;
    } else {
        ReadChanged(*this, RecruitmentLevel, Last.Recruitment);
        EvaluateChanged(*this, PinningRecruitmentLevel);
        EvaluateChanged(*this, PinningMode);
        ReadChanged(*this, IKRotWeight, Last.RotWeight);
        ReadChanged(*this, IKTransWeight, Last.TransWeight);
        ReadChanged(*this, AnatomicalType, Last.AnatomicalType);
        parentNode = Parent.ReadChanged(*this);
        EvaluateChanged(*this, Effector);
        ReadChanged(*this, Rotation, Last.Rotation);
        ReadChanged(*this, LocalAxisOfRotation, Last.Axis);
        ReadChanged(*this, OrientMatrix, Last.Orient);
        ReadChanged(*this, Translation, Last.Translation);
        ReadChanged(*this, Scale, Last.Scale);
        ReadChanged(*this, SelectedIn, Last.Selected);
        EvaluateChanged(*this, ParentWorldTransform);
    }
    if (!joint)
        return;

    // The kept values went into the object at the last update, and nothing changed its local
    // state or its constraint's frame since (a direct change grows their revisions): setting them
    // again would change nothing. (The values are read only in here: a move above the joint skips
    // them, and their lines are not fetched.)
    if (!localInputsKept || !IsAsSet(*joint) || !ConstraintIsAsSet(*joint)) {
        joint->SetRecruitmentLevel(static_cast<int>(Last.Recruitment));
        if (!(Last.RotWeight == joint->GetIKRotWeight()))
            joint->SetIKRotWeight(Last.RotWeight);
        if (!(Last.TransWeight == joint->GetIKTransWeight()))
            joint->SetIKTransWeight(Last.TransWeight);
        // The type first: a type change replaces the constraint, and the axis and OrientMatrix
        // written in the same edit belong to the new one. A joint of type 0 has no constraint to
        // take them.
        if (static_cast<int>(Last.AnatomicalType) != joint->GetAnatomicalType())
            joint->SetAnatomicalType(static_cast<int>(Last.AnatomicalType));
        if (const auto& constraint = joint->GetAnatomicalJointRef()) {
            if (Last.Axis.NotEquals(constraint->GetLocalAxisOfRotation()))
                constraint->SetLocalAxisOfRotation(Last.Axis);
            if (Last.Orient.NotEquals(constraint->GetOrientMatrix()))
                constraint->SetOrientMatrix(Last.Orient);
        }
        joint->SetSelected(Last.Selected);
        ApplyRotation(*joint, Last.Rotation);
        ApplyTranslation(*joint, Last.Translation);
        ApplyScale(*joint, Last.Scale);
    }
    // A damaged file can name the node as its own parent: a parent link to itself would make every
    // walk up the parents endless, so it is refused as re-parenting refuses cycles.
    if (parentNode == this) {
        spdlog::warn("{}: ignoring a \"Parent\" that names the node itself", GetUUIDText());
        parentNode = nullptr;
    }
    // Setting the parent it already has changes nothing, and skipping it spares the reference counts.
    if (parentNode) {
        if (const auto& parentObject = parentNode->GetObjectRef(); parentObject && !joint->HasParent(parentObject))
            joint->SetParent(parentObject);
    }
    // After a move above the joint the requests are unchanged, and their reads would do nothing.
    if (!localInputsKept || !RequestsHaveOwnSlots) {
        if (StashRequestedChanged(*this, StashLocalParams))
            StashAttribVal();
        EvaluateChanged(*this, Visible);
    }
    if (SGBaseNode* skeletonNode = SkeletonLink.ReadChanged(*this)) {
        const auto& skeletonObject = skeletonNode->GetObjectRef();
        if (skeletonObject && !joint->HasSkel(skeletonObject)) {
            if (auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(skeletonObject))
                joint->SetSkel(skel);
        }
    }
}

bool SGJoint::OnlyParentInputsMarked() const
{
    // The slots change only with the node's body.
    if (ParentSlotsFoundIn != GetBodyVersion()) {
        // Only a slot of its own can be told apart (the last one stands for several inputs).
        const auto ownSlot = [](int slot) { return slot >= 0 && slot < 63; };
        ParentWorldTransform.Find(*this);
        const int parentSlots[] = {Parent.GetMarkSlot(*this), ParentWorldTransform.GetMarkSlot()};
        ParentSlots = 0;
        for (const int slot : parentSlots) {
            if (!ownSlot(slot)) {
                ParentSlots = 0;
                break;
            }
            ParentSlots |= std::uint64_t{1} << slot;
        }
        const bool stashOwnSlot = !StashLocalParams.Find(*this) || ownSlot(StashLocalParams.GetMarkSlot());
        const bool visibleOwnSlot = !Visible.Find(*this) || ownSlot(Visible.GetMarkSlot());
        RequestsHaveOwnSlots = stashOwnSlot && visibleOwnSlot;
        ParentSlotsFoundIn = GetBodyVersion();
    }
    return ParentSlots != 0 && (MarkedInputs() & ~ParentSlots) == 0;
}

void SGJoint::Compute()
{
    Skeleton::Joint* joint = JointObject.Find(*this);
    if (!joint)
        return;
    // Unchanged since the last rebuild, the local matrix is the one a rebuild would make.
    if (!IsAsSet(*joint))
        joint->RebuildLocal();
    // The parent's world matrix as the input holds it, without a copy of its own: ReadInputs brought
    // it up to date if it changed, and an input left unread holds what the last read gave.
    const SGAttribute<Math::Mat4x4>* parentWorld = ParentWorldTransform.Find(*this);
    joint->SetWorld(joint->GetLocalTransform().Multiply(parentWorld ? parentWorld->GetValueUnlocked() : Math::Mat4x4()));
    SetObject = joint;
    SetRevision = joint->GetLocalRevision();
    const auto& constraint = joint->GetAnatomicalJointRef();
    SetConstraint = constraint.get();
    SetFrameRevision = constraint ? constraint->GetFrameRevision() : 0;
}

void SGJoint::WriteOutputs()
{
    const Skeleton::Joint* joint = JointObject.Find(*this);
    // The world matrix that Compute just stored on the joint; a node without one writes the identity.
    Write(*this, WorldTransform, joint ? joint->GetWorldTransform() : Math::Mat4x4());
    if (!joint)
        return;
    const std::uint64_t revision = joint->GetLocalRevision();
    WriteUnlessHeld(*this, InternalLTMatrix, HeldLocal, revision, [&] { return joint->GetLocalTransform(); });
    WriteUnlessHeld(*this, SelectedOut, HeldSelected, revision, [&] { return joint->GetSelected(); });
}

} // namespace TAVO::SG
