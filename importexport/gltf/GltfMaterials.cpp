// Materials, their textures and images. The material model (diffuse, specular, shininess, tiling,
// textures by kind) maps onto metallic-roughness, with the normal map as "normalTexture", a specular
// texture through KHR_materials_pbrSpecularGlossiness and tiling as the KHR_texture_transform scale.
#include "importexport/gltf/GLTFJsonExporter.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/TextureInfo.h"

#include <spdlog/spdlog.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace TAVO::ImportExport {

namespace {

// Other stands for anything that must be re-encoded before it can be written.
enum class ImageFormat { Jpeg, Png, Other };

// The format the bytes themselves declare; the stored format word cannot be trusted (it is empty
// for images cached from FBX files).
ImageFormat DetectFormat(const QByteArray& bytes)
{
    // The size test comes first so that the three index accesses stay within a shorter or empty
    // array.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
        static_cast<unsigned char>(bytes[2]) == 0xFF)
        return ImageFormat::Jpeg;
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return ImageFormat::Png;
    return ImageFormat::Other;
}

// Limits a factor to the 0 to 1 range glTF requires: 1.7 becomes 1 and -0.2 becomes 0. NaN needs
// its own case because std::clamp would hand it through, and JSON has no number for it.
double Clamp01(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

} // namespace

// Appends one glTF material per Material node, in the order the graph lists them; a UUID without a
// node takes no index. Textures come from AddTexturesLocked as a map from kind to texture index.
void GLTFJsonExporter::AddMaterialsLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::Material))) {
        SG::SGBaseNode* node = graph.GetSGNode(uuid);
        if (!node)
            continue;
        const std::string name = node->GetObject() ? node->GetObject()->GetName() : std::string();
        const Color d = node->ValueOf<Color>("Diffuse");
        const Color sp = node->ValueOf<Color>("Specular");
        const float shininess = node->ValueOf<float>("Shininess");
        const float sTiling = node->ValueOf<float>("STiling");
        const float tTiling = node->ValueOf<float>("TTiling");
        SetProgress("Exporting " + name, 1.0, true);

        QJsonObject pbr{{"baseColorFactor", QJsonArray{Clamp01(d.r), Clamp01(d.g), Clamp01(d.b), Clamp01(d.a)}},
                        {"metallicFactor", Clamp01(sp.r)},
                        {"roughnessFactor", Clamp01(shininess)}};
        // Builds the reference to a texture, with the material's tiling attached. The extension is
        // added, and declared as used, only when the tiling differs from 1 by 1; an STiling of 2
        // and a TTiling of 1 give the scale [2, 1].
        const auto reference = [&](int texture) {
            QJsonObject ref{{"index", texture}, {"texCoord", 0}};
            if (sTiling != 1.0f || tTiling != 1.0f) {
                ref["extensions"] = QJsonObject{{"KHR_texture_transform", QJsonObject{{"scale", QJsonArray{sTiling, tTiling}}}}};
                ExtensionsUsed.insert("KHR_texture_transform");
            }
            return ref;
        };
        const std::map<int, int> textures = AddTexturesLocked(*node);
        QJsonObject material;
        // Kinds outside 0 to 2 aren't referenced by the material, though their images have already
        // been added.
        for (const auto& [kind, texture] : textures) {
            if (kind == 0) {
                pbr["baseColorTexture"] = reference(texture);
            } else if (kind == 1) {
                material["normalTexture"] = reference(texture);
            } else if (kind == 2) {
                QJsonObject specGloss{{"glossinessFactor", Clamp01(sp.r)}, {"specularGlossinessTexture", reference(texture)}};
                // The specular-glossiness block carries its own base texture, so a reader that
                // uses it instead of metallic-roughness still finds the picture of kind 0.
                if (auto base = textures.find(0); base != textures.end())
                    specGloss["diffuseTexture"] = reference(base->second);
                material["extensions"] = QJsonObject{{"KHR_materials_pbrSpecularGlossiness", specGloss}};
                ExtensionsUsed.insert("KHR_materials_pbrSpecularGlossiness");
            }
        }
        material["name"] = QString::fromStdString(name);
        // QJsonObject is copied by value here, so this has to follow the loop that may add
        // "baseColorTexture" to pbr.
        material["pbrMetallicRoughness"] = pbr;
        // In MASK mode a pixel whose alpha reaches the cutoff is drawn opaque, so a cutoff of 0
        // keeps them all.
        material["alphaCutoff"] = 0;
        material["alphaMode"] = "MASK";
        Materials.push_back(material);
    }
}

// Answers the texture index for each kind the material uses. An image whose stored data was met
// before, even in another material, reuses its texture instead of being written twice.
std::map<int, int> GLTFJsonExporter::AddTexturesLocked(const SG::SGBaseNode& material)
{
    const auto info = material.ValueOf<SceneObj::TextureInfo>("TexInfo");
    std::map<int, int> kinds;
    for (std::size_t p = 0; p < info.images.size(); ++p) {
        int kind = 0;
        if (p < info.kinds.size())
            kind = info.kinds[p];
        else
            spdlog::warn("Cound not find a channel for Texture, using 0, will cause problems!!!");
        const SceneObj::QPixmapByteArray& image = info.images[p];
        SetProgress("Exporting " + ExportPath + "Texture" + std::to_string(ImageCount), 1.0, true);
        int texture = -1;
        if (auto found = Image2Texture.find(image.data); found != Image2Texture.end())
            texture = found->second;
        else
            texture = AddImage(image);
        // A failed image (-1) leaves its kind unset, and the material is written without it. When
        // two images share a kind, try_emplace keeps the first.
        if (texture >= 0)
            kinds.try_emplace(kind, texture);
    }
    return kinds;
}

// Turns one stored base64 picture into an image and a texture entry and answers the texture's
// index, or -1 before any table has changed.
int GLTFJsonExporter::AddImage(const SceneObj::QPixmapByteArray& image)
{
    QByteArray bytes = QByteArray::fromBase64(image.data);
    ImageFormat format = DetectFormat(bytes);
    QImage decoded;
    // JPEG and PNG are decoded too, just to reject broken data; their original bytes are what gets
    // written, so they lose no quality.
    if (!decoded.loadFromData(bytes) || decoded.width() < 1 || decoded.height() < 1) {
        spdlog::critical("Image is null {}, not added to textures", ExportPath + "Texture" + std::to_string(ImageCount));
        return -1;
    }
    if (format == ImageFormat::Other) {
        // Readers take JPEG and PNG only.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!decoded.save(&buffer, "PNG")) {
            spdlog::critical("Cound not write image file : {}", ExportPath + "Texture" + std::to_string(ImageCount));
            return -1;
        }
        bytes = png;
        format = ImageFormat::Png;
    }
    const std::string ext = format == ImageFormat::Jpeg ? "jpg" : "png";
    const QString mime = format == ImageFormat::Jpeg ? "image/jpeg" : "image/png";
    // In a .glb the picture lives in the shared buffer, where no file extension tells its type, so
    // the MIME type goes along. For .gltf the bytes wait in ImageFiles under the name the "uri"
    // gives.
    if (Glb) {
        const int view = AppendBlock(bytes.constData(), static_cast<std::size_t>(bytes.size()), 0);
        Images.push_back(QJsonObject{{"bufferView", view}, {"mimeType", mime}});
    } else {
        const std::string name = "Texture" + std::to_string(ImageCount) + "." + ext;
        ImageFiles.emplace_back(name, bytes);
        Images.push_back(QJsonObject{{"uri", QString::fromStdString(name)}});
    }
    // The source is the index of the image just pushed, so this must follow the branch above.
    Textures.push_back(QJsonObject{{"sampler", 0}, {"source", static_cast<int>(Images.size()) - 1}});
    const int texture = static_cast<int>(Textures.size()) - 1;
    // The key is the base64 text as stored, not the decoded or re-encoded bytes, because
    // AddTexturesLocked looks it up in that form.
    Image2Texture[image.data] = texture;
    // Counted only on success, so the numbers in the picture names run without gaps.
    ++ImageCount;
    return texture;
}

} // namespace TAVO::ImportExport
