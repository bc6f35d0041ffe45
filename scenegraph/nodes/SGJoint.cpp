#include "scenegraph/nodes/SGJoint.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/math/Mat3x3.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/values/ik/IKEnums.h"

#include <spdlog/spdlog.h>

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
    const Skeleton::Joint defaults("");
    const Skeleton::Joint* joint = AsJoint(Object);
    if (!joint)
        joint = &defaults;
    const auto constraint = joint->GetAnatomicalJoint();

    AddUIntAttribute("RecruitmentLevel", Input, FromInputs, true, static_cast<unsigned>(joint->GetRecruitmentLevel()));
    AddUIntAttribute("PinningRecruitmentLevel", Input, FromInputs, true, 0u);
    AddTypedAttribute("PinningMode", Input, FromInputs, true, IKSolver::EffectorType::Both);
    AddDoubleAttribute("IKRotWeight", Input, FromInputs, true, joint->GetIKRotWeight());
    AddDoubleAttribute("IKTransWeight", Input, FromInputs, true, joint->GetIKTransWeight());
    AddTypedAttribute("AnatomicalType", Input, FromInputs, true,
                      static_cast<Skeleton::AnatomicalType>(joint->GetAnatomicalType()));
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddBoolAttribute("Visible", Input, FromInputs, true, true);
    AddTranslationInputs(*this, joint->GetTranslation());
    AddScaleInputs(*this, joint->GetScale());
    AddRotationInput(*this, joint->GetRotation());
    AddStringAttribute("Skeleton", Input, FromInputs, true, "");
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, joint->GetSelected());
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddStringAttribute("Effector", Input, NeverDirty, true, "");
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
    AddTypedAttribute("LocalAxisOfRotation", Input, FromInputs, true,
                      constraint ? constraint->GetLocalAxisOfRotation() : IdentityMat3x3());
    AddMat4x4Attribute("OrientMatrix", Input, FromInputs, true,
                       constraint ? constraint->GetOrientMatrix() : Math::Mat4x4());
    Math::Mat4x4 zero;
    zero.SetZero();
    AddMat4x4Attribute("BindPoseMat", Output, NeverDirty, true, zero);
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, joint->GetWorldTransform());
    AddMat4x4Attribute("InternalLTMatrix", Output, FromInputs, true, joint->GetLocalTransform());
    AddMat4x4Attribute("WorldPhysicsTransform", Output, NeverDirty, true, Math::Mat4x4());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, joint->GetSelected());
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

void SGJoint::ReadInputs()
{
    Skeleton::Joint* joint = JointObject.Find(*this);
    const unsigned recruitment = Read(*this, RecruitmentLevel);
    Evaluate(*this, PinningRecruitmentLevel);
    Evaluate(*this, PinningMode);
    const double rotWeight = Read(*this, IKRotWeight);
    const double transWeight = Read(*this, IKTransWeight);
    const auto anatomicalType = static_cast<int>(Read(*this, AnatomicalType));
    SGBaseNode* parentNode = Parent.Read(*this);
    Evaluate(*this, Effector);
    const Math::Quaternion rotation = Read(*this, Rotation);
    const Math::Mat3x3 axis = Read(*this, LocalAxisOfRotation);
    const Math::Mat4x4 orient = Read(*this, OrientMatrix);
    const Math::Vec3 translation = Read(*this, Translation);
    const Math::Vec3 scale = Read(*this, Scale);
    const bool selected = Read(*this, SelectedIn);
    const Math::Mat4x4 parentWorld = Read(*this, ParentWorldTransform);
    if (!joint)
        return;

    joint->SetRecruitmentLevel(static_cast<int>(recruitment));
    if (!(rotWeight == joint->GetIKRotWeight()))
        joint->SetIKRotWeight(rotWeight);
    if (!(transWeight == joint->GetIKTransWeight()))
        joint->SetIKTransWeight(transWeight);
    // The type first: a type change replaces the constraint, and the axis and OrientMatrix written
    // in the same edit belong to the new one. A joint of type 0 has no constraint to take them.
    if (anatomicalType != joint->GetAnatomicalType())
        joint->SetAnatomicalType(anatomicalType);
    if (const auto& constraint = joint->GetAnatomicalJointRef()) {
        if (axis.NotEquals(constraint->GetLocalAxisOfRotation()))
            constraint->SetLocalAxisOfRotation(axis);
        if (orient.NotEquals(constraint->GetOrientMatrix()))
            constraint->SetOrientMatrix(orient);
    }
    joint->SetSelected(selected);
    ApplyRotation(*joint, rotation);
    ApplyTranslation(*joint, translation);
    ApplyScale(*joint, scale);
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
    if (StashRequested(*this, StashLocalParams))
        StashAttribVal();
    Evaluate(*this, Visible);
    if (SGBaseNode* skeletonNode = SkeletonLink.Read(*this)) {
        const auto& skeletonObject = skeletonNode->GetObjectRef();
        if (skeletonObject && !joint->HasSkel(skeletonObject)) {
            if (auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(skeletonObject))
                joint->SetSkel(skel);
        }
    }
    ParentWorld = parentWorld;
}

void SGJoint::Compute()
{
    Skeleton::Joint* joint = JointObject.Find(*this);
    if (!joint)
        return;
    joint->RebuildLocal();
    World = joint->GetLocalTransform().Multiply(ParentWorld);
    joint->SetWorld(World);
}

void SGJoint::WriteOutputs()
{
    const Skeleton::Joint* joint = JointObject.Find(*this);
    Write(*this, WorldTransform, World);
    if (!joint)
        return;
    Write(*this, InternalLTMatrix, joint->GetLocalTransform());
    Write(*this, SelectedOut, joint->GetSelected());
}

} // namespace TAVO::SG
