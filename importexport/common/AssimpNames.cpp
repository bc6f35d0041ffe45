/*
 * Brings the names in an imported aiScene to UTF-8 in place. NameEncodingOfFile picks the encoding
 * from the file's suffix, and DecodeSceneNames passes it to one NameDecoder that visits nodes,
 * meshes, materials, animations, textures, lights and cameras. Assimp links bones and animation
 * channels to nodes by name, so all of them have to go through the same decoder: equal bytes must
 * stay equal text, or the links break.
 */
#include "importexport/common/AssimpNames.h"

#include <assimp/scene.h>

#include <QFileInfo>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace TAVO::ImportExport {

namespace {

// Holds the one encoding used for a whole scene and counts the strings it has replaced. Text that
// is already valid UTF-8, plain ASCII included, is left alone and not counted.
class NameDecoder {
public:
    explicit NameDecoder(Text::NameEncoding encoding) : Encoding(encoding) {}

    void Decode(aiString& name)
    {
        const std::string_view text(name.data, name.length);
        if (Text::IsValidUtf8(text))
            return;
        // aiString holds at most MAXLEN - 1 bytes; a longer decoded text is cut at a character.
        const std::string decoded = Text::DecodeName(text, Encoding);
        // Decoding can lengthen a name, since a Latin-1 byte above 0x7F takes two bytes in UTF-8.
        const std::string_view kept = Text::Utf8Prefix(decoded, MAXLEN - 1);
        std::memcpy(name.data, kept.data(), kept.size());
        name.length = static_cast<ai_uint32>(kept.size());
        // The cut above leaves room for this zero: kept has at most MAXLEN - 1 bytes.
        name.data[kept.size()] = '\0';
        ++Changed;
    }

    // A string material property: a 32-bit length, the bytes and a terminating zero.
    void Decode(aiMaterialProperty& property)
    {
        Decode(property.mKey);
        // Four bytes of length and the terminating zero make 5 the smallest valid size. This also
        // keeps the subtraction below from wrapping.
        if (property.mType != aiPTI_String || !property.mData || property.mDataLength < 5)
            return;
        std::uint32_t length = 0;
        std::memcpy(&length, property.mData, 4);
        // With 12 bytes of data the text may have at most 7. A property that contradicts itself
        // stays untouched.
        if (length > property.mDataLength - 5)
            return;
        const std::string_view text(property.mData + 4, length);
        if (Text::IsValidUtf8(text))
            return;
        const std::string decoded = Text::DecodeName(text, Encoding);
        // Allocated with new[] because the property frees its data with delete[]. Unlike an
        // aiString, the block is sized to the text, so nothing is cut.
        auto* data = new char[decoded.size() + 5];
        const auto size = static_cast<std::uint32_t>(decoded.size());
        std::memcpy(data, &size, 4);
        std::memcpy(data + 4, decoded.data(), decoded.size());
        data[decoded.size() + 4] = '\0';
        // The old block can go only now, as text still pointed into it while decoded was made.
        delete[] property.mData;
        property.mData = data;
        property.mDataLength = size + 5;
        ++Changed;
    }

    // Counts strings, not objects: a material property whose key and value both change adds 2.
    int Changed = 0;

private:
    Text::NameEncoding Encoding;
};

// Passes over a null array and null entries, which a partly filled scene can contain.
template <class T, class F>
void Each(T** items, unsigned count, F&& visit)
{
    for (unsigned i = 0; items && i < count; ++i) {
        if (items[i])
            visit(*items[i]);
    }
}

} // namespace

// Only the last suffix counts, in either case, so "Scene.glb" gives Utf8. Any other suffix, or
// none, gives Utf8OrLatin1.
Text::NameEncoding NameEncodingOfFile(const std::string& path)
{
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toUpper();
    for (const char* utf8 : {"GLTF", "GLB", "VRM", "VRML", "FBX", "DAE", "ZAE"}) {
        if (suffix == QLatin1String(utf8))
            return Text::NameEncoding::Utf8;
    }
    return Text::NameEncoding::Utf8OrLatin1;
}

int DecodeSceneNames(aiScene& scene, Text::NameEncoding encoding)
{
    NameDecoder decoder(encoding);
    // The node tree without recursion (a damaged file may nest deeply), each node once.
    std::vector<aiNode*> pending;
    // Without this set a tree that loops back on itself would never end.
    std::unordered_set<aiNode*> seen;
    if (scene.mRootNode)
        pending.push_back(scene.mRootNode);
    while (!pending.empty()) {
        aiNode* node = pending.back();
        pending.pop_back();
        // This is the deciding test. The one before push_back knows only visited nodes, so a node
        // with two parents can be waiting twice.
        if (!seen.insert(node).second)
            continue;
        decoder.Decode(node->mName);
        for (unsigned c = 0; node->mChildren && c < node->mNumChildren; ++c) {
            if (node->mChildren[c] && !seen.count(node->mChildren[c]))
                pending.push_back(node->mChildren[c]);
        }
    }
    Each(scene.mMeshes, scene.mNumMeshes, [&](aiMesh& mesh) {
        decoder.Decode(mesh.mName);
        Each(mesh.mBones, mesh.mNumBones, [&](aiBone& bone) { decoder.Decode(bone.mName); });
        Each(mesh.mAnimMeshes, mesh.mNumAnimMeshes, [&](aiAnimMesh& anim) { decoder.Decode(anim.mName); });
    });
    Each(scene.mMaterials, scene.mNumMaterials, [&](aiMaterial& material) {
        Each(material.mProperties, material.mNumProperties, [&](aiMaterialProperty& property) { decoder.Decode(property); });
    });
    // The channels name the nodes or meshes they animate, so they are decoded along with the
    // animation's own name.
    Each(scene.mAnimations, scene.mNumAnimations, [&](aiAnimation& animation) {
        decoder.Decode(animation.mName);
        Each(animation.mChannels, animation.mNumChannels, [&](aiNodeAnim& channel) { decoder.Decode(channel.mNodeName); });
        Each(animation.mMeshChannels, animation.mNumMeshChannels, [&](aiMeshAnim& channel) { decoder.Decode(channel.mName); });
        Each(animation.mMorphMeshChannels, animation.mNumMorphMeshChannels,
             [&](aiMeshMorphAnim& channel) { decoder.Decode(channel.mName); });
    });
    Each(scene.mTextures, scene.mNumTextures, [&](aiTexture& texture) { decoder.Decode(texture.mFilename); });
    Each(scene.mLights, scene.mNumLights, [&](aiLight& light) { decoder.Decode(light.mName); });
    Each(scene.mCameras, scene.mNumCameras, [&](aiCamera& camera) { decoder.Decode(camera.mName); });
    return decoder.Changed;
}

} // namespace TAVO::ImportExport
