/*
 * Keeps a material's values consistent as they are set and decides when two materials are
 * interchangeable. Colour setters that carry opacity pass through one helper that raises the
 * transparency flag.
 */
#include "core/objectmodel/mesh/Material.h"

#include "core/objectmodel/NodeType.h"

namespace TAVO::SceneObj {

namespace {

constexpr float kShininessWithoutHighlight = 2048.0f; // 2 to the power 11

} // namespace

Material::Material(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::Material))
{
}

void Material::SetMarkingTransparency(Color& target, const Color& color)
{
    target = color;
    // The flag only ever rises here: alpha 0.4 followed by 1.0 leaves it set.
    if (color.a < 1.0f)
        HasTransparency = true;
}

void Material::SetShininess(float shininess)
{
    Shininess = shininess <= 0.0f ? kShininessWithoutHighlight : shininess;
}

void Material::SetTiling(const std::pair<float, float>& tiling)
{
    STiling = tiling.first;
    TTiling = tiling.second;
}

void Material::AddTexture(const std::string& fileName, int kind)
{
    // Names and kinds are parallel lists, so both must grow together to keep entry i of each
    // describing one texture.
    TexInfo.fileNames.push_back(fileName);
    TexInfo.kinds.push_back(kind);
}

void Material::SetTexInfo(const TextureInfo& texInfo)
{
    if (texInfo == TexInfo)
        return;
    TexInfo = texInfo;
}

// Floats are compared exactly and GL textures by pointer, so identical images uploaded separately
// make materials unequal.
bool Material::IsEqual(const Material& other) const
{
    return GetName() == other.GetName() && HasTransparency == other.HasTransparency && Ambient == other.Ambient
        && Diffuse == other.Diffuse && Specular == other.Specular && Emissive == other.Emissive
        && Transparency == other.Transparency && Reflectivity == other.Reflectivity && Shininess == other.Shininess
        && STiling == other.STiling && TTiling == other.TTiling && ShadingType == other.ShadingType
        && TexInfo == other.TexInfo && GLTextures == other.GLTextures;
}

} // namespace TAVO::SceneObj
