/*
 * Seeds a node's attributes from a Material and pushes edited values back into it. The constructor
 * and ReadInputs walk the same ColorSlots table, so a colour added there is both published and
 * copied. ReadInputs has to run before WriteOutputs, because hasTransparency is asked of the
 * Material once the new values are in it. The Material is the only state the two share.
 */
#include "scenegraph/nodes/SGMaterial.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/NodeInputs.h"

#include "core/objectmodel/mesh/Material.h"
#include "core/values/renderer/ShadingType.h"

#include <array>

namespace TAVO::SG {

using namespace NodeInputs;
using SceneObj::Material;

namespace {
// Gives null for an empty pointer or an object of another class, so each caller picks its own
// fallback: default values in the constructor, no copying in ReadInputs and WriteOutputs.
Material* AsMaterial(const std::shared_ptr<Base::BaseNode>& object)
{
    return dynamic_cast<Material*>(object.get());
}

// The six colours in reading and storing order, with the material's getter and setter of each.
struct ColorSlot {
    const char* Name;
    Color (Material::*Get)() const;
    void (Material::*Set)(const Color&);
};

constexpr std::array<ColorSlot, 6> ColorSlots = {{
    {"Ambient", &Material::GetAmbient, &Material::SetAmbient},
    {"Diffuse", &Material::GetDiffuse, &Material::SetDiffuse},
    {"Specular", &Material::GetSpecular, &Material::SetSpecular},
    {"Emissive", &Material::GetEmissive, &Material::SetEmissive},
    {"Transparency", &Material::GetTransparency, &Material::SetTransparency},
    {"Reflectivity", &Material::GetReflectivity, &Material::SetReflectivity},
}};
} // namespace

SGMaterial::SGMaterial(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // Supplies the start values when the object is no Material, so the attributes exist either
    // way. It must live as long as the material pointer that may point to it.
    const Material defaults("");
    const Material* material = AsMaterial(Object);
    if (!material)
        material = &defaults;
    for (const ColorSlot& slot : ColorSlots)
        AddTypedAttribute(AttributeName::Fixed(slot.Name), Input, FromInputs, true, (material->*slot.Get)());
    AddFloatAttribute("Shininess", Input, FromInputs, true, material->GetShininess());
    AddFloatAttribute("STiling", Input, FromInputs, true, material->GetTiling().first);
    AddFloatAttribute("TTiling", Input, FromInputs, true, material->GetTiling().second);
    AddTypedAttribute("ShadingType", Input, FromInputs, true,
                      static_cast<Renderer::ShadingType>(material->GetShadingType()));
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddTypedAttribute("TexInfo", Input, FromInputs, true, material->GetTexInfo());
    AddBoolAttribute("hasTransparency", Output, FromInputs, true, material->GetHasTransparency());
    SetIsUndoable(false);
}

int SGMaterial::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGMaterial::ReadInputs()
{
    Material* material = AsMaterial(Object);
    std::array<Color, ColorSlots.size()> colors;
    for (std::size_t i = 0; i < ColorSlots.size(); ++i)
        colors[i] = Read<Color>(*this, ColorSlots[i].Name);
    const float shininess = Read<float>(*this, "Shininess");
    const float sTiling = Read<float>(*this, "STiling");
    const float tTiling = Read<float>(*this, "TTiling");
    (void)Read<std::string>(*this, "Parent");
    const auto shading = static_cast<int>(Read<Renderer::ShadingType>(*this, "ShadingType"));
    if (!material)
        return;
    if (shading != material->GetShadingType())
        material->SetShadingType(shading);
    for (std::size_t i = 0; i < ColorSlots.size(); ++i) {
        if (!(colors[i] == (material->*ColorSlots[i].Get)()))
            (material->*ColorSlots[i].Set)(colors[i]);
    }
    // A NaN equals nothing, itself included, so a NaN shininess is stored on each evaluation
    // instead of being skipped.
    if (!(shininess == material->GetShininess()))
        material->SetShininess(shininess);
    const auto tiling = material->GetTiling();
    // Both factors are set as one pair: with (1, 1) stored and inputs 2 and 1, the first test
    // succeeds and (2, 1) is stored.
    if (!(sTiling == tiling.first) || !(tTiling == tiling.second))
        material->SetTiling({sTiling, tTiling});
    // Comes after the null check, unlike the other inputs, so without a Material this method does
    // not read TexInfo.
    const SceneObj::TextureInfo texInfo = Read<SceneObj::TextureInfo>(*this, "TexInfo");
    if (!(texInfo == material->GetTexInfo()))
        material->SetTexInfo(texInfo);
}

void SGMaterial::WriteOutputs()
{
    // Without a Material the output keeps the value it had.
    if (const Material* material = AsMaterial(Object))
        Write(*this, "hasTransparency", material->GetHasTransparency());
}

} // namespace TAVO::SG
