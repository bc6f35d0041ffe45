/*
 * Builds a new SceneObj::Material from one assimp material. ConvertMaterial first reads the name,
 * shading model, colours and shininess, each with a fallback when its key is absent. If textures
 * are wanted, it then walks Channels in order and sends each texture path either to
 * AddEmbeddedTexture, for data inside the scene, or to AddTextureFile, for a file on disk. Both
 * append to one local TextureList, which is handed to the material at the end. No state outlives a
 * call, so separate materials can be converted side by side.
 */
#include "importexport/assimp/AssimpMaterials.h"
#include "importexport/common/ImportHelpers.h"

#include "core/objectmodel/mesh/Material.h"
#include "core/utils/ImageLoading.h"
#include "core/values/renderer/ShadingType.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>

namespace TAVO::ImportExport {

namespace {

// type is what assimp is asked for; kind is the number stored beside the image in the material's
// texture info.
struct TextureChannel {
    aiTextureType type;
    int kind;
};

// Read in this order; emissive textures share the diffuse kind.
constexpr TextureChannel Channels[] = {
    {aiTextureType_DIFFUSE, 0},   {aiTextureType_NORMALS, 1},  {aiTextureType_SPECULAR, 2},
    {aiTextureType_SHININESS, 3}, {aiTextureType_EMISSIVE, 0},
};

// Used for the log only. A model of 0, which ConvertMaterial passes when the key is missing, lands
// in the default line, matching the Phong type that ShadingTypeOfModel gives it.
const char* ShadingModelLine(int model)
{
    switch (model) {
    case aiShadingMode_Flat: return "---Shading Model : Flat";
    case aiShadingMode_Gouraud: return "---Shading Model : Gouraud";
    case aiShadingMode_Phong: return "---Shading Model : Phong";
    case aiShadingMode_Blinn: return "---Shading Model : Blinn";
    case aiShadingMode_Toon: return "---Shading Model : Toon";
    case aiShadingMode_OrenNayar: return "---Shading Model : OrenNayar";
    case aiShadingMode_Minnaert: return "---Shading Model : Minnaert";
    case aiShadingMode_CookTorrance: return "---Shading Model : CookTorrance";
    case aiShadingMode_NoShading: return "---Shading Model : NoShading";
    case aiShadingMode_Fresnel: return "---Shading Model : Fresnel";
    default: return "---Default Shading Model : Phong";
    }
}

// The colour of key as (r, g, b) times factor with alpha 1; black when the key is absent.
// (The AI_MATKEY_ macros give key, type and index.)
Color ReadColor(const aiMaterial& material, const char* key, unsigned type, unsigned index, float factor = 1.0f)
{
    aiColor4D color(0.0f, 0.0f, 0.0f, 1.0f);
    if (aiGetMaterialColor(&material, key, type, index, &color) != AI_SUCCESS)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    // The factor scales r, g and b without clamping, so 0.8 times 2 is stored as 1.6; the alpha
    // read from the file is dropped.
    return {color.r * factor, color.g * factor, color.b * factor, 1.0f};
}

bool ReadFloat(const aiMaterial& material, const char* key, unsigned type, unsigned index, float& value)
{
    // Goes in as the room in value and comes back as the number of floats written, so success
    // without a value is still reported as false.
    unsigned count = 1;
    return aiGetMaterialFloatArray(&material, key, type, index, &value, &count) == AI_SUCCESS && count == 1;
}

bool HasTranslucentPixel(const QImage& image)
{
    // Also ends the check early for a null image, which has no alpha channel.
    if (!image.hasAlphaChannel())
        return false;
    // One fixed 32-bit format lets each scan line be read as QRgb, whatever the image's own format
    // is.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(line, line + argb.width(), [](QRgb pixel) { return qAlpha(pixel) < 255; }))
            return true;
    }
    return false;
}

// The material's texture list as it is built, and whether a diffuse PNG is translucent.
struct TextureList {
    // Its images and kinds lists grow together, so entry i of one belongs to entry i of the other.
    SceneObj::TextureInfo info;
    // Once set it stays set: a single translucent image marks the whole material.
    bool transparent = false;
};

// The path is a star and an index into the scene's texture array: "*3" means mTextures[3]. The
// caller has already checked for the star.
void AddEmbeddedTexture(const aiScene& scene, const std::string& path, const TextureChannel& channel, bool diffuse,
                        TextureList& list)
{
    spdlog::info("Channel {0}, Embedded Texture : {1}", channel.kind, path);
    unsigned number = 0;
    const char* first = path.data() + 1;
    const char* last = path.data() + path.size();
    // The digits must reach the end of the path: "*3a" stops early and "*" has no number, so both
    // are passed over.
    const auto parsed = std::from_chars(first, last, number);
    if (parsed.ec != std::errc() || parsed.ptr != last || !scene.mTextures || number >= scene.mNumTextures)
        return;
    const aiTexture* texture = scene.mTextures[number];
    // Compressed bytes are counted by the width field; a count Qt cannot take is no image.
    if (!texture || !texture->pcData || texture->mWidth > static_cast<unsigned>(std::numeric_limits<int>::max()))
        return;
    const char* format = nullptr;
    if (texture->CheckFormat("jpg"))
        format = "JPG";
    else if (texture->CheckFormat("png"))
        format = "PNG";
    else
        return;
    spdlog::info("Format is {}", format);
    spdlog::info("Texture Size: {0}x{1}", texture->mWidth, texture->mHeight);

    // Compressed data: the width field is the byte count.
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(texture->pcData), static_cast<int>(texture->mWidth), format))
        spdlog::info("{} qpixmap.loadFromData() error", format);
    spdlog::info("{} QPixMap DATA Size: {}x{}", format, image.width(), image.height());
    // An image that failed to decode still gets an entry, with empty bytes, which keeps images and
    // kinds the same length.
    SceneObj::QPixmapByteArray entry{format, image.isNull() ? QByteArray() : EncodeImageBase64(image, format)};
    list.info.images.push_back(std::move(entry));
    list.info.kinds.push_back(channel.kind);
    if (diffuse && std::string(format) == "PNG" && HasTranslucentPixel(image))
        list.transparent = true;
}

void AddTextureFile(const std::string& folder, const std::string& path, const TextureChannel& channel, TextureList& list)
{
    const std::string full = folder + "/" + path;
    spdlog::info("Channel {0}, Embedded Texture : {1}", channel.kind, full);

    auto image = ReadTextureImage(full);
    if (!image)
        return;
    list.info.images.push_back(std::move(*image));
    // Filled for textures from disk only, so its positions need not match images: one embedded
    // texture followed by one file gives two images and one file name.
    list.info.fileNames.push_back(full);
    list.info.kinds.push_back(channel.kind);
}

} // namespace

int ShadingTypeOfModel(int shadingModel)
{
    return shadingModel == aiShadingMode_NoShading ? static_cast<int>(Renderer::ShadingType::Unlit)
                                                   : static_cast<int>(Renderer::ShadingType::Phong);
}

// The caller keeps index below mNumMaterials, as ImportMaterials does by counting up to it.
std::shared_ptr<SceneObj::Material> ConvertMaterial(const aiScene& scene, bool textures, const std::string& folder,
                                                    unsigned index)
{
    const aiMaterial* source = scene.mMaterials ? scene.mMaterials[index] : nullptr;
    aiString name;
    if (source)
        aiGetMaterialString(source, AI_MATKEY_NAME, &name);
    auto material = std::make_shared<SceneObj::Material>(name.C_Str());
    spdlog::warn("Material Name : {}", name.C_Str());
    // A null source still yields a material, with an empty name and its defaults, so the caller's
    // list keeps one entry per index.
    if (!source)
        return material;

    int model = 0;
    unsigned count = 1;
    if (aiGetMaterialIntegerArray(source, AI_MATKEY_SHADING_MODEL, &model, &count) != AI_SUCCESS)
        model = 0;
    spdlog::warn(ShadingModelLine(model));
    material->SetShadingType(ShadingTypeOfModel(model));

    float specularFactor = 1.0f;
    // Set again on failure because the read may have touched the variable; 1 leaves the specular
    // colour unscaled.
    if (!ReadFloat(*source, AI_MATKEY_SHININESS_STRENGTH, specularFactor))
        specularFactor = 1.0f;
    material->SetAmbient(ReadColor(*source, AI_MATKEY_COLOR_AMBIENT));
    material->SetDiffuse(ReadColor(*source, AI_MATKEY_COLOR_DIFFUSE));
    // The strength is folded into the colour here: specular 0.8 with strength 0.5 is stored as
    // 0.4.
    material->SetSpecular(ReadColor(*source, AI_MATKEY_COLOR_SPECULAR, specularFactor));
    material->SetEmissive(ReadColor(*source, AI_MATKEY_COLOR_EMISSIVE));
    material->SetTransparency(ReadColor(*source, AI_MATKEY_COLOR_TRANSPARENT));
    // Without a shininess key the new material keeps its own default.
    if (float shininess = 0.0f; ReadFloat(*source, AI_MATKEY_SHININESS, shininess))
        material->SetShininess(shininess);

    // Leaving here keeps the new material's own texture info and transparency flag untouched.
    if (!textures)
        return material;
    TextureList list;
    // Channel order fixes image order: two diffuse textures, one normal map and one emissive
    // texture give kinds 0, 0, 1, 0.
    for (const TextureChannel& channel : Channels) {
        const unsigned textureCount = aiGetMaterialTextureCount(source, channel.type);
        spdlog::debug("For Channel : {} No of textures are : {}", static_cast<int>(channel.type), textureCount);
        for (unsigned j = 0; j < textureCount; ++j) {
            aiString path;
            if (aiGetMaterialTexture(source, channel.type, j, &path) != AI_SUCCESS)
                continue;
            const std::string text = path.C_Str();
            if (!text.empty() && text[0] == '*')
                AddEmbeddedTexture(scene, text, channel, channel.type == aiTextureType_DIFFUSE, list);
            else
                AddTextureFile(folder, text, channel, list);
        }
    }
    material->SetHasTransparency(list.transparent);
    material->SetTexInfo(list.info);
    return material;
}

} // namespace TAVO::ImportExport
