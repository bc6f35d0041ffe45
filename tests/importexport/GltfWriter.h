#pragma once
// A small glTF 2.0 writer for the import tests: accessors over one binary buffer, nodes, meshes, skins,
// materials, images and animations as JSON values, written as .gltf (buffer as a data URI) or as .glb
// (the same JSON with a BIN chunk). Nothing is checked: tests write broken files with it on purpose.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

namespace TAVO::Testing {

class GltfWriter {
public:
    // glTF component types and element types.
    static constexpr int Float = 5126;
    static constexpr int UnsignedShort = 5123;
    static constexpr int UnsignedInt = 5125;

    // An accessor over the bytes (appended to the buffer, 4-byte aligned); returns its index.
    int AddAccessor(const void* bytes, std::size_t size, int componentType, int count, const char* type,
                    QJsonObject extra = {});
    int AddFloats(const std::vector<float>& values, const char* type, bool withBounds = false);
    int AddIndices(const std::vector<unsigned>& indices);
    int AddJoints(const std::vector<unsigned short>& joints); // VEC4 of unsigned shorts
    // A buffer view over bytes (an image), returns its index.
    int AddBufferView(const QByteArray& bytes);

    int AddNode(QJsonObject node);
    int AddMesh(QJsonObject mesh);
    int AddSkin(QJsonObject skin);
    int AddMaterial(QJsonObject material);
    int AddImage(QJsonObject image);
    int AddTexture(QJsonObject texture);
    int AddAnimation(QJsonObject animation);
    // The scene's root nodes.
    void SetSceneNodes(const std::vector<int>& nodes);

    // Appends child to node's children.
    void AddChild(int node, int child);

    QByteArray Gltf() const;
    QByteArray Glb() const;

private:
    QJsonObject Document(bool withUri) const;

    QByteArray Bin;
    QJsonArray BufferViews, Accessors, Nodes, Meshes, Skins, Materials, Images, Textures, Animations;
    QJsonArray SceneNodes;
};

// Writes bytes to path; false when it could not.
bool WriteFile(const std::string& path, const QByteArray& bytes);
// The bytes of the file at path; empty when it cannot be read.
QByteArray FileBytes(const std::string& path);

// A small PNG of width × height, every pixel of colour (ARGB).
QByteArray PngBytes(int width, int height, unsigned argb);

} // namespace TAVO::Testing
