/*
 * Places a mirror plane in the world and reports which axis-aligned plane its rotation matches.
 * ReadInputs applies translation, rotation and scale to the wrapped plane and keeps the parent's
 * world matrix; Compute combines that with the plane's local matrix; WriteOutputs publishes the
 * result, so they must run in this order. PlaneRotation serves both the start rotation and the
 * classification, which keeps the two in agreement.
 */
#include "scenegraph/nodes/SGMirroring.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/scene/Mirroring.h"

#include <array>

namespace TAVO::SG {

using namespace NodeInputs;

namespace {
// Only a Mirroring passes the cast, although the result is typed as its base Transform, whose
// methods are all this node needs.
Base::Transform* AsPlane(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<SceneObj::Mirroring*>(object.get());
}

constexpr unsigned PlaneCount = 3;
// One past the last plane index, so it cannot be mistaken for a match; it has to move if
// PlaneCount grows.
constexpr unsigned NoPlane = 3;

// Rotation matrices of the planes, element by element (row i, column j): identity, 90 degrees
// about X and -90 degrees about Y in the column-vector form.
constexpr std::array<std::array<double, 16>, PlaneCount> PlaneMatrices = {{
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
}};
} // namespace

Math::Quaternion SGMirroring::PlaneRotation(unsigned plane)
{
    Math::Mat4x4 matrix;
    // An index outside 0 to 2 falls back to the identity, so PlaneRotation(3) equals
    // PlaneRotation(0) and the table is never read past its end.
    const auto& elements = PlaneMatrices[plane < PlaneCount ? plane : 0];
    for (std::size_t i = 0; i < elements.size(); ++i)
        matrix.m[i] = elements[i];
    Math::Quaternion rotation = matrix.ToQuaternion();
    rotation.Normalize();
    return rotation;
}

SGMirroring::SGMirroring(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    SceneObj::Mirroring defaults("");
    Base::Transform* plane = AsPlane(Object);
    if (!plane)
        plane = &defaults;
    AddVec3Attribute("Center", Input, FromInputs, true, Math::Vec3());
    AddTranslationInputs(*this, plane->GetTranslation());
    // Must come before the rotation, world and local matrix attributes below, which take their
    // start values from the plane, and it matches the 2 that AAPlane starts with. It also replaces
    // a rotation the passed object already had.
    plane->SetRotation(PlaneRotation(2)); // a new plane is the YZ plane
    AddRotationInput(*this, plane->GetRotation());
    AddScaleInputs(*this, plane->GetScale());
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, false);
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, plane->GetSelected());
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, plane->GetWorldTransform());
    AddMat4x4Attribute("InternalLTMatrix", Output, FromInputs, true, plane->GetLocalTransform());
    AddUIntAttribute("AAPlane", Output, FromInputs, true, 2u);
}

void SGMirroring::StashAttribVal()
{
    if (Base::Transform* plane = AsPlane(Object))
        plane->StorePreviousState();
}

int SGMirroring::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGMirroring::ReadInputs()
{
    Base::Transform* plane = AsPlane(Object);
    (void)Read<Math::Vec3>(*this, "Center");
    const Math::Quaternion rotation = Read<Math::Quaternion>(*this, "Rotation");
    const Math::Vec3 translation = ReadTranslationZYX(*this);
    const Math::Vec3 scale = ReadScaleZYX(*this);
    const std::string parent = Read<std::string>(*this, "Parent");
    const bool selected = Read<bool>(*this, "SelectedIn");
    const Math::Mat4x4 parentWorld = Read<Math::Mat4x4>(*this, "ParentWorldTransform");
    if (!plane)
        return;
    if (selected != plane->GetSelected())
        plane->SetSelected(selected);
    // A parent UUID that leads to no object leaves the plane's present parent in place.
    if (auto parentObject = ObjectOfNode(parent))
        plane->SetParent(parentObject);
    ApplyTranslation(*plane, translation);
    ApplyRotation(*plane, rotation);
    ApplyScale(*plane, scale);
    ParentWorld = parentWorld;
    // Done last, so the state stored as previous includes the translation, rotation and scale just
    // applied.
    if (StashRequested(*this))
        StashAttribVal();
}

void SGMirroring::Compute()
{
    // The local matrix stands on the left and the parent's on the right; swapping the factors
    // would give another result whenever the two do not commute.
    if (const Base::Transform* plane = AsPlane(Object))
        World = plane->GetLocalTransform().Multiply(ParentWorld);
}

void SGMirroring::WriteOutputs()
{
    // Stays 3 unless a plane matches. The test uses the Rotation input and not the wrapped object,
    // so AAPlane is also worked out when there is no Mirroring.
    unsigned aaPlane = NoPlane;
    const Math::Quaternion rotation = Read<Math::Quaternion>(*this, "Rotation");
    for (unsigned plane = 0; plane < PlaneCount; ++plane) {
        if (PlaneRotation(plane).Equals(rotation))
            aaPlane = plane;
    }
    Write(*this, "AAPlane", aaPlane);
    Write(*this, "WorldTransform", World);
    if (const Base::Transform* plane = AsPlane(Object)) {
        Write(*this, "InternalLTMatrix", plane->GetLocalTransform());
        Write(*this, "SelectedOut", plane->GetSelected());
    }
}

} // namespace TAVO::SG
