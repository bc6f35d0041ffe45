// Kit surface materials into Material objects (colours times factors, texture file names with their
// kinds and tiling), and the texture images of every Material node read after the conversion.
#include "importexport/fbx/FBXLoader.h"
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/tasks/TaskPool.h"

#include <spdlog/spdlog.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <fstream>
#include <iostream>
#include <optional>

namespace TAVO::ImportExport {

namespace {

// The kit's texture channels, searched in this order.
constexpr const char* TextureChannels[] = {
    "DiffuseColor", "DiffuseFactor", "EmissiveColor", "EmissiveFactor", "AmbientColor", "AmbientFactor",
    "SpecularColor", "SpecularFactor", "ShininessExponent", "NormalMap", "Bump", "TransparentColor",
    "TransparencyFactor", "ReflectionColor", "ReflectionFactor", "DisplacementColor", "VectorDisplacementColor"};

// Sorts a channel name into the kind number that AddTexture stores beside the file name. The match
// is exact and case-sensitive. Colour, emissive, reflection and displacement channels match no
// test and share kind 0, so only bump, specular and transparency maps can be told apart later.
int TextureKind(const std::string& property)
{
    if (property == "NormalMap" || property == "Bump")
        return 1;
    if (property == "SpecularColor")
        return 2;
    if (property == "SpecularFactor")
        return 3;
    if (property == "TransparentColor" || property == "TransparencyFactor")
        return 4;
    return 0;
}

// The property's value as three components (a single value three times); nothing when absent.
std::optional<std::array<float, 3>> Triple(const FbxKit::SurfaceMaterial& material, const char* name)
{
    const FbxKit::MaterialProperty* property = material.FindProperty(name);
    // An empty value list counts as absent, which also makes the v[0] below valid. Returning
    // nothing rather than zeros lets callers tell a missing property from one set to black.
    if (!property || property->value.empty())
        return std::nullopt;
    const auto& v = property->value;
    // Fewer than three values repeat the first: {0.5} gives (0.5, 0.5, 0.5), and {0.3, 0.7} gives
    // 0.3 three times. Values past the third are ignored.
    const auto at = [&](std::size_t i) { return static_cast<float>(v.size() >= 3 ? v[i] : v[0]); };
    return std::array<float, 3>{at(0), at(1), at(2)};
}

// True only for a regular file that can be opened for reading. Opening alone is not enough,
// because on some platforms a stream opens on a directory too. Both calls take the path as UTF-8,
// so names beyond ASCII are tested alike.
bool Opens(const std::string& path)
{
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    return static_cast<bool>(file) && QFileInfo(QString::fromStdString(path)).isFile();
}

// An image the file carries, decoded as a file of that name would be (JPEG for a .jpg name, else
// PNG); empty when the bytes are no image.
std::optional<SceneObj::QPixmapByteArray> DecodeEmbeddedImage(const std::string& name, const std::string& bytes)
{
    // The limit is in megabytes and holds for the whole process, not just this reader. An image
    // needing more memory fails to decode and comes back null, taking the same path as damaged
    // bytes.
    QImageReader::setAllocationLimit(256);
    // fromRawData wraps the bytes without copying them, so the string passed in must outlive the
    // decoding. LoadTextures passes an entry of EmbeddedImages, which stays in place meanwhile.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    const QImage image = QImageReader(&buffer).read();
    if (image.isNull()) {
        spdlog::warn("The image the file carries for {} could not be decoded", name);
        return std::nullopt;
    }
    // The name decides only the format the image is encoded to again; the reader works out the
    // incoming format from the bytes themselves.
    const bool jpeg = QFileInfo(QString::fromStdString(name)).suffix().toUpper() == "JPG";
    return SceneObj::QPixmapByteArray{jpeg ? "JPG" : "PNG", EncodeImageBase64(image, jpeg ? "JPG" : "PNG")};
}

} // namespace

// Gives the materials of one node, in the node's order. Without a material layer element, or with
// no materials on the node, the result is a single default material; with a mapping other than the
// two accepted below, it is an empty list, so callers must cope with both.
std::vector<std::shared_ptr<SceneObj::Material>> FBXLoader::ImportMaterials(const FbxKit::Node& node, const FbxKit::Mesh& mesh)
{
    const FbxKit::Layer* layer = mesh.GetLayer(0);
    const auto* element = layer ? layer->materials.get() : nullptr;
    const int count = node.GetMaterialCount();
    if (!element || count == 0)
        return {std::make_shared<SceneObj::Material>("DefaultMaterial")};
    std::vector<std::shared_ptr<SceneObj::Material>> result;
    if (element->mapping != FbxKit::MappingMode::ByPolygon && element->mapping != FbxKit::MappingMode::AllSame)
        return result;
    for (int i = 0; i < count; ++i) {
        if (const FbxKit::SurfaceMaterial* material = node.GetMaterial(i))
            result.push_back(ConvertMaterial(*material));
    }
    return result;
}

std::shared_ptr<SceneObj::Material> FBXLoader::ConvertMaterial(const FbxKit::SurfaceMaterial& source)
{
    auto material = std::make_shared<SceneObj::Material>(source.GetName());
    struct ColourPair {
        const char* colour;
        const char* factor;
        void (SceneObj::Material::*set)(const TAVO::Color&);
    };
    // Each row ties a colour to its factor and to the setter that receives their product, so a
    // further pair needs only a new row.
    static const ColourPair Pairs[] = {{"AmbientColor", "AmbientFactor", &SceneObj::Material::SetAmbient},
                                       {"DiffuseColor", "DiffuseFactor", &SceneObj::Material::SetDiffuse},
                                       {"SpecularColor", "SpecularFactor", &SceneObj::Material::SetSpecular},
                                       {"EmissiveColor", "EmissiveFactor", &SceneObj::Material::SetEmissive}};
    for (const ColourPair& pair : Pairs) {
        // A colour the source lacks is skipped along with its factor, leaving whatever the new
        // Material was constructed with.
        auto colour = Triple(source, pair.colour);
        if (!colour)
            continue;
        if (const auto factor = Triple(source, pair.factor)) {
            // The factor scales each component: a colour of (0.8, 0.4, 0.2) with a single factor
            // of 0.5 is set as (0.4, 0.2, 0.1). Without a factor the colour is used unscaled.
            for (std::size_t c = 0; c < 3; ++c)
                (*colour)[c] *= (*factor)[c];
        }
        ((*material).*pair.set)({(*colour)[0], (*colour)[1], (*colour)[2], 1.0f});
    }
    if (const auto transparency = Triple(source, "TransparencyFactor"))
        material->SetTransparency({(*transparency)[0], (*transparency)[1], (*transparency)[2], 1.0f});
    if (const auto reflection = Triple(source, "ReflectionFactor"))
        material->SetReflectivity({(*reflection)[0], (*reflection)[1], (*reflection)[2], 1.0f});
    if (const FbxKit::MaterialProperty* shininess = source.FindProperty("ShininessExponent"); shininess && !shininess->value.empty())
        material->SetShininess(static_cast<float>(shininess->value.front()));

    // Folder of the FBX file, the second place to look for a texture. For a bare file name Qt
    // gives ".", so the joined path still works.
    const std::string folder = QFileInfo(QString::fromStdString(GetFileName())).path().toStdString();
    for (const char* channel : TextureChannels) {
        const FbxKit::MaterialProperty* property = source.FindProperty(channel);
        if (!property)
            continue;
        if (property->layeredTextures > 0) {
            spdlog::critical("LAYERED TEXTURES ARE NOT HANDLED CURRENTLY");
            continue;
        }
        for (const auto& texture : property->textures) {
            if (!texture || texture->fileName.empty())
                continue;
            std::string name = texture->fileName;
            std::string last;
            // Prints each part of the path on its own line. The added "/" flushes the last part,
            // and doubled or leading separators give empty parts that are not printed.
            for (char c : name + "/") {
                if (c == '/' || c == '\\') {
                    if (!last.empty())
                        std::cout << "Loading Texture... " << last << '\n';
                    last.clear();
                } else {
                    last += c;
                }
            }
            // The name is tried as given, then beside the FBX file: "tex/a.jpg" in a model from
            // "/models" becomes "/models/tex/a.jpg". Only if both fail is embedded content used.
            // It is filed under the unchanged name, which the material also receives, so that
            // LoadTextures can find it by that key; conversion must therefore come first.
            if (!Opens(name)) {
                const std::string beside = folder + "/" + name;
                if (!texture->content.empty() && !Opens(beside)) {
                    // The file carries the image: it stands in for the missing file.
                    EmbeddedImages[name] = texture->content;
                } else if (!Opens(beside)) {
                    spdlog::warn("FILE DOES NOT EXIST, {0}", beside);
                    continue;
                } else {
                    name = beside;
                }
            }
            spdlog::info("Texture File: {0} has property: {1}", name, channel);
            material->AddTexture(name, TextureKind(channel));
            auto s = static_cast<float>(texture->uScale);
            auto t = static_cast<float>(texture->vScale);
            // With the axes swapped, a scale of 2 in u and 5 in v becomes a tiling of (5, 2).
            if (texture->swapUV) {
                spdlog::critical("Swapping Texture ST values for texture : {}", name);
                std::swap(s, t);
            }
            material->SetTiling({s, t});
        }
    }
    return material;
}

// Works in three stages: copy the texture lists of the Material nodes under the scene lock, read
// and decode images without it, then take it again briefly for each changed node. Slow file access
// thus never holds up other users of the scene.
void FBXLoader::LoadTextures()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::vector<std::string> materials;
    std::vector<SceneObj::TextureInfo> infos;
    {
        std::lock_guard lock(GlobalSceneMutex);
        materials = graph->GetUUIDsOfType(ToInt(NodeType::Material));
        for (const std::string& uuid : materials) {
            SG::SGBaseNode* node = graph->GetSGNode(uuid);
            if (node)
                (void)node->ValueOf<bool>("ForceUpdate");
            // A missing node still adds an empty entry, keeping infos and materials aligned by
            // index; the empty entry is skipped later.
            infos.push_back(node ? node->ValueOf<SceneObj::TextureInfo>("TexInfo") : SceneObj::TextureInfo{});
        }
    }
    // Starting at one keeps the summed progress shares below 0.2: three file names make a total of
    // 4 and a share of 0.05 each, 0.15 together.
    std::size_t total = 1;
    for (const auto& info : infos)
        total += info.fileNames.size();

    std::map<std::string, QByteArray> cache;
    for (std::size_t m = 0; m < materials.size(); ++m) {
        SceneObj::TextureInfo info = infos[m];
        if (info.fileNames.empty())
            continue;
        spdlog::info("MAKING TEXTURE-------------------");
        // As many images as names means this material is already loaded, so a repeated call does
        // not read its files again.
        if (info.images.size() == info.fileNames.size())
            continue;
        spdlog::info("texinfo.texPixMaps.size(): {0}", info.images.size());
        spdlog::info("texinfo.textureFileNames.size(): {0}", info.fileNames.size());
        // Results come back by index, so read[f] belongs to fileNames[f]. The tasks only look
        // things up in EmbeddedImages; inserting there while they run would be a data race.
        const auto read = Tasks::RunInBatches(static_cast<int>(info.fileNames.size()), [&](int i) {
            const std::string& name = info.fileNames[static_cast<std::size_t>(i)];
            const auto embedded = EmbeddedImages.find(name);
            return embedded == EmbeddedImages.end() ? ReadTextureImage(name) : DecodeEmbeddedImage(name, embedded->second);
        });
        SceneObj::TextureInfo result;
        result.images = info.images;
        for (std::size_t f = 0; f < info.fileNames.size(); ++f) {
            const std::string& name = info.fileNames[f];
            SetProgress("Loading Texture... " + QFileInfo(QString::fromStdString(name)).fileName().toStdString(),
                        0.2 / static_cast<double>(total), true);
            // A name already met in this call, in this or an earlier material, reuses the stored
            // bytes. QByteArray shares its buffer between copies, so the repeated image takes no
            // second block of memory.
            if (const auto cached = cache.find(name); cached != cache.end()) {
                result.images.push_back({std::string(), cached->second});
            } else if (read[f]) {
                cache[name] = read[f]->data;
                result.images.push_back(*read[f]);
            } else {
                continue; // unreadable: its name and kind go too
            }
            result.fileNames.push_back(name);
            // The kind is taken by the old index f, since positions shift once a file is dropped:
            // if the second of three names is unreadable, the first and third keep their own
            // kinds. A name without a recorded kind gets 0, as in TextureKind.
            result.kinds.push_back(f < info.kinds.size() ? info.kinds[f] : 0);
        }
        if (result == infos[m])
            continue;
        std::lock_guard lock(GlobalSceneMutex);
        // The node is looked up afresh because the lock was released during reading and the node
        // may have been removed; its images are then discarded.
        if (SG::SGBaseNode* node = graph->GetSGNode(materials[m])) {
            node->SetValueOf("TexInfo", result);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }
}

} // namespace TAVO::ImportExport
