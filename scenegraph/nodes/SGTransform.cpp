/*
 * Passes local translation, rotation and scale from the node's inputs into a wrapped Transform and
 * combines its local matrix with the parent's world matrix. The three steps depend on their order:
 * ReadInputs updates the object and stores ParentWorld, Compute multiplies local matrix and
 * ParentWorld into World, and WriteOutputs publishes World with the object's local matrix and
 * selection. When the object is not a Transform, the main inputs are still read and World keeps
 * its former value.
 */
#include "scenegraph/nodes/SGTransform.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/base/Transform.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

using namespace NodeInputs;

namespace {
Base::Transform* AsTransform(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<Base::Transform*>(object.get());
}
} // namespace

SGTransform::SGTransform(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    const Base::Transform* transform = AsTransform(Object);
    // Supplies starting values when there is no Transform; it has to live as long as the pointer
    // that may be set to it.
    const Base::Transform defaults("", 2);
    if (!transform)
        transform = &defaults;
    AddTranslationInputs(*this, transform->GetTranslation());
    AddRotationInput(*this, transform->GetRotation());
    AddScaleInputs(*this, transform->GetScale());
    AddBoolAttribute("Visible", Input, FromInputs, true, true);
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, false);
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
    AddMat4x4Attribute("BindPoseMat", Output, NeverDirty, true, Math::Mat4x4());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, transform->GetSelected());
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, transform->GetWorldTransform());
    AddMat4x4Attribute("InternalLTMatrix", Output, FromInputs, true, transform->GetLocalTransform());
    SetIsUndoable(true);
}

void SGTransform::StashAttribVal()
{
    if (Base::Transform* transform = TransformObject.Find(*this))
        transform->StorePreviousState();
}

int SGTransform::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGTransform::ReadInputs()
{
    Base::Transform* transform = TransformObject.Find(*this);
    const Math::Quaternion rotation = Read(*this, Rotation);
    const Math::Vec3 translation = Read(*this, Translation);
    const Math::Vec3 scale = Read(*this, Scale);
    SGBaseNode* parentNode = Parent.Read(*this);
    const bool selected = Read(*this, SelectedIn);
    if (!transform)
        return;
    if (selected != transform->GetSelected())
        transform->SetSelected(selected);
    // A damaged file can name the node as its own parent: a parent link to itself would make every
    // walk up the parents endless, so it is refused as re-parenting refuses cycles.
    if (parentNode == this) {
        spdlog::warn("{}: ignoring a \"Parent\" that names the node itself", GetUUIDText());
        parentNode = nullptr;
    }
    // Setting the parent it already has changes nothing, and skipping it spares the reference counts.
    if (parentNode) {
        // A missing parent node, or one without an object, leaves the present parent as it is.
        if (const auto& parentObject = parentNode->GetObjectRef(); parentObject && !transform->HasParent(parentObject))
            transform->SetParent(parentObject);
    }
    ApplyTranslation(*transform, translation);
    ApplyRotation(*transform, rotation);
    ApplyScale(*transform, scale);
    const Math::Mat4x4 parentWorld = Read(*this, ParentWorldTransform);
    // The stash follows the three Apply calls, so StorePreviousState runs on the new values, not
    // on those of the last evaluation.
    if (StashRequested(*this, StashLocalParams))
        StashAttribVal();
    Evaluate(*this, Visible);
    // Kept for Compute, which reads no attributes itself.
    ParentWorld = parentWorld;
}

void SGTransform::Compute()
{
    // Without rotation or scale, a local shift of (1, 0, 0) under a parent shifted by (0, 5, 0)
    // gives a world shift of (1, 5, 0).
    if (const Base::Transform* transform = TransformObject.Find(*this))
        World = transform->GetLocalTransform().Multiply(ParentWorld);
}

void SGTransform::WriteOutputs()
{
    const Base::Transform* transform = TransformObject.Find(*this);
    // Written even without a Transform; the other two outputs need the object.
    Write(*this, WorldTransform, World);
    if (!transform)
        return;
    Write(*this, InternalLTMatrix, transform->GetLocalTransform());
    Write(*this, SelectedOut, transform->GetSelected());
}

} // namespace TAVO::SG
