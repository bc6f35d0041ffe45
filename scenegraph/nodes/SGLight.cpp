/*
 * Evaluates a scene light: the inputs are copied onto the wrapped Light, its local transform is
 * multiplied by the parent's world matrix, and the world matrix, a direction and the selection
 * flag are written out. ReadInputs must run before Compute and Compute before WriteOutputs,
 * because ParentWorld, World and Selected carry values between the steps. Without a Light object
 * the inputs are still read, but nothing is applied and World keeps its earlier value.
 */
#include "scenegraph/nodes/SGLight.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/LightType.h"

namespace TAVO::SG {

using namespace NodeInputs;
using SceneObj::Light;

namespace {
Light* AsLight(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<Light*>(object.get());
}
} // namespace

SGLight::SGLight(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // Lends its settings as defaults when the object is not a Light. It lives only for this
    // constructor and is never stored as the node's object.
    const Light defaults("");
    const Light* light = AsLight(Object);
    if (!light)
        light = &defaults;
    AddTypedAttribute("LightColor", Input, FromInputs, true, light->GetLightColor());
    AddFloatAttribute("LightIntensity", Input, FromInputs, true, light->GetLightIntensity());
    AddBoolAttribute("IsCastingShadows", Input, FromInputs, true, light->GetIsCastingShadows());
    AddBoolAttribute("Enabled", Input, FromInputs, true, light->GetEnabled());
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, false);
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddTypedAttribute("LightType", Input, FromInputs, true, static_cast<SceneObj::LightType>(light->GetLightType()));
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Math::Mat4x4());
    AddTranslationInputs(*this, light->GetTranslation());
    AddRotationInput(*this, light->GetRotation());
    AddScaleInputs(*this, light->GetScale());
    // Matches what WriteOutputs gives for an identity world matrix. The length follows the scale:
    // a world scale of 2 in y gives (0, -2, 0).
    AddVec3Attribute("LightDir", Output, FromInputs, true, Math::Vec3(0.0, -1.0, 0.0));
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, false);
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, Math::Mat4x4());
    SetIsUndoable(true);
}

void SGLight::StashAttribVal()
{
    if (Light* light = AsLight(Object))
        light->StorePreviousState();
}

int SGLight::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGLight::ReadInputs()
{
    Light* light = AsLight(Object);
    const Color color = Read<Color>(*this, "LightColor");
    const float intensity = Read<float>(*this, "LightIntensity");
    const bool shadows = Read<bool>(*this, "IsCastingShadows");
    const bool enabled = Read<bool>(*this, "Enabled");
    const auto lightType = static_cast<int>(Read<SceneObj::LightType>(*this, "LightType"));
    (void)Read<std::string>(*this, "Parent"); // the light's parent link stays as it is
    // Kept on the node and passed to "SelectedOut"; the light object itself is not told.
    Selected = Read<bool>(*this, "SelectedIn");
    const Math::Quaternion rotation = Read<Math::Quaternion>(*this, "Rotation");
    const Math::Vec3 translation = ReadTranslation(*this);
    const Math::Vec3 scale = ReadScale(*this);
    ParentWorld = Read<Math::Mat4x4>(*this, "ParentWorldTransform");
    // Tested only after the reads, so the inputs are evaluated even without a light.
    if (!light)
        return;
    if (!(color == light->GetLightColor()))
        light->SetLightColor(color);
    if (!(intensity == light->GetLightIntensity()))
        light->SetLightIntensity(intensity);
    if (shadows != light->GetIsCastingShadows())
        light->SetIsCastingShadows(shadows);
    if (enabled != light->GetEnabled())
        light->SetEnabled(enabled);
    light->SetLightType(lightType);
    ApplyTranslation(*light, translation);
    ApplyRotation(*light, rotation);
    ApplyScale(*light, scale);
    // Comes after the setters, so StorePreviousState runs on a light that already holds this
    // evaluation's values.
    if (StashRequested(*this))
        StashAttribVal();
}

void SGLight::Compute()
{
    // Local on the left, parent on the right: a light at x = 2 under a parent moved by 10 in x,
    // with no rotation or scale, ends at x = 12. The local transform already has the values
    // ReadInputs applied.
    if (const Light* light = AsLight(Object))
        World = light->GetLocalTransform().Multiply(ParentWorld);
}

void SGLight::WriteOutputs()
{
    // (0, -1, 0) x upper 3x3 of this evaluation's world matrix: the negated second row, not normalised.
    Write(*this, "LightDir", Math::Vec3(-World.m[4], -World.m[5], -World.m[6]));
    Write(*this, "SelectedOut", Selected);
    Write(*this, "WorldTransform", World);
}

} // namespace TAVO::SG
