/*
 * Builds a glTF asset in memory and serialises it either as one JSON text or as a binary
 * container. The typed helpers turn vectors into raw bytes that all land in the shared Bin, each
 * with a buffer view and then an accessor describing it. The Add calls return array indices, which
 * callers put into later objects as references. Document assembles the JSON on demand from the
 * current state, so output can be taken repeatedly and between additions. The free functions at
 * the end move bytes to and from disk and encode test images.
 */
#include "tests/importexport/GltfWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>

namespace TAVO::Testing {

namespace {

void PadTo4(QByteArray& bytes, char fill)
{
    while (bytes.size() % 4 != 0)
        bytes.append(fill);
}

// Shifting by 8 * i emits the lowest byte first whatever the host's byte order, as the binary
// container requires: 2 becomes 02 00 00 00.
void AppendU32(QByteArray& bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int Append(QJsonArray& array, const QJsonValue& value)
{
    array.append(value);
    return static_cast<int>(array.size()) - 1;
}

} // namespace

int GltfWriter::AddBufferView(const QByteArray& bytes)
{
    // Padding goes in before the offset is read, so the view starts on a multiple of 4. With 5
    // bytes in Bin, three zeros are added and byteOffset is 8; the earlier view's byteLength stays
    // 5.
    PadTo4(Bin, '\0');
    QJsonObject view{{"buffer", 0}, {"byteOffset", static_cast<int>(Bin.size())}, {"byteLength", static_cast<int>(bytes.size())}};
    Bin.append(bytes);
    return Append(BufferViews, view);
}

int GltfWriter::AddAccessor(const void* bytes, std::size_t size, int componentType, int count, const char* type,
                            QJsonObject extra)
{
    const int view = AddBufferView(QByteArray(static_cast<const char*>(bytes), static_cast<qsizetype>(size)));
    QJsonObject accessor{{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
    // Extra keys go in last, so one that repeats a standard key such as "count" replaces the
    // computed value.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        accessor.insert(it.key(), it.value());
    return Append(Accessors, accessor);
}

int GltfWriter::AddFloats(const std::vector<float>& values, const char* type, bool withBounds)
{
    // Any type not named here, MAT4 included, counts as 16 components.
    const int width = std::string(type) == "SCALAR" ? 1 : std::string(type) == "VEC2" ? 2 : std::string(type) == "VEC3" ? 3
        : std::string(type) == "VEC4"                                                                  ? 4
                                                                                                       : 16;
    QJsonObject extra;
    if (withBounds) {
        QJsonArray low, high;
        for (int c = 0; c < width; ++c) {
            float lo = values.empty() ? 0.0f : values[static_cast<std::size_t>(c)];
            float hi = lo;
            // Stepping by width visits one component of every element. For VEC3 data (0,0,0),
            // (1,0,0), (0,1,0), (1,1,0) this gives min (0,0,0) and max (1,1,0). Empty input gives
            // zero bounds.
            for (std::size_t i = static_cast<std::size_t>(c); i < values.size(); i += static_cast<std::size_t>(width)) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
            low.append(lo);
            high.append(hi);
        }
        extra = {{"min", low}, {"max", high}};
    }
    // The count is in elements, not floats: 12 floats as VEC3 make 4.
    return AddAccessor(values.data(), values.size() * sizeof(float), Float, static_cast<int>(values.size()) / width, type,
                       extra);
}

int GltfWriter::AddIndices(const std::vector<unsigned>& indices)
{
    return AddAccessor(indices.data(), indices.size() * sizeof(unsigned), UnsignedInt, static_cast<int>(indices.size()),
                       "SCALAR");
}

int GltfWriter::AddJoints(const std::vector<unsigned short>& joints)
{
    return AddAccessor(joints.data(), joints.size() * sizeof(unsigned short), UnsignedShort,
                       static_cast<int>(joints.size()) / 4, "VEC4");
}

int GltfWriter::AddNode(QJsonObject node) { return Append(Nodes, node); }
int GltfWriter::AddMesh(QJsonObject mesh) { return Append(Meshes, mesh); }
int GltfWriter::AddSkin(QJsonObject skin) { return Append(Skins, skin); }
int GltfWriter::AddMaterial(QJsonObject material) { return Append(Materials, material); }
int GltfWriter::AddImage(QJsonObject image) { return Append(Images, image); }
int GltfWriter::AddTexture(QJsonObject texture) { return Append(Textures, texture); }
int GltfWriter::AddAnimation(QJsonObject animation) { return Append(Animations, animation); }

void GltfWriter::SetSceneNodes(const std::vector<int>& nodes)
{
    SceneNodes = {};
    for (int node : nodes)
        SceneNodes.append(node);
}

void GltfWriter::AddChild(int node, int child)
{
    // toObject returns a copy, so the changed object has to be stored back into Nodes at the end.
    // A node without "children" starts from an empty array.
    QJsonObject object = Nodes[node].toObject();
    QJsonArray children = object["children"].toArray();
    children.append(child);
    object["children"] = children;
    Nodes[node] = object;
}

QJsonObject GltfWriter::Document(bool withUri) const
{
    // A padded copy keeps this method const and makes byteLength equal the length of the BIN chunk
    // that Glb writes.
    QByteArray bin = Bin;
    PadTo4(bin, '\0');
    QJsonObject buffer{{"byteLength", static_cast<int>(bin.size())}};
    if (withUri)
        buffer["uri"] = QString("data:application/octet-stream;base64,") + QString::fromLatin1(bin.toBase64());
    QJsonObject document{{"asset", QJsonObject{{"version", "2.0"}}},
                         {"scene", 0},
                         {"scenes", QJsonArray{QJsonObject{{"nodes", SceneNodes}}}},
                         {"nodes", Nodes},
                         {"buffers", QJsonArray{buffer}},
                         {"bufferViews", BufferViews},
                         {"accessors", Accessors}};
    const std::pair<const char*, const QJsonArray*> optional[] = {{"meshes", &Meshes},         {"skins", &Skins},
                                                                  {"materials", &Materials},   {"images", &Images},
                                                                  {"textures", &Textures},     {"animations", &Animations}};
    // Empty arrays are left out because glTF requires these properties to hold at least one entry
    // when present.
    for (const auto& [key, array] : optional) {
        if (!array->isEmpty())
            document[key] = *array;
    }
    return document;
}

QByteArray GltfWriter::Gltf() const
{
    return QJsonDocument(Document(true)).toJson();
}

QByteArray GltfWriter::Glb() const
{
    QByteArray json = QJsonDocument(Document(false)).toJson(QJsonDocument::Compact);
    // JSON is padded with spaces, since trailing whitespace still parses while zero bytes would
    // not. Both paddings come before the lengths are written.
    PadTo4(json, ' ');
    QByteArray bin = Bin;
    PadTo4(bin, '\0');
    QByteArray glb;
    AppendU32(glb, 0x46546C67); // "glTF"
    AppendU32(glb, 2);
    // Total length is the 12-byte header plus an 8-byte header for each chunk and the padded data:
    // 104 bytes of JSON and 8 of binary give 140.
    AppendU32(glb, static_cast<quint32>(12 + 8 + json.size() + 8 + bin.size()));
    AppendU32(glb, static_cast<quint32>(json.size()));
    AppendU32(glb, 0x4E4F534A); // "JSON"
    glb.append(json);
    AppendU32(glb, static_cast<quint32>(bin.size()));
    AppendU32(glb, 0x004E4942); // "BIN"
    glb.append(bin);
    return glb;
}

bool WriteFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    // A short write counts as failure too. Opening write-only truncates an existing file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray FileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // An existing file of zero length gives the same result as an unreadable one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray PngBytes(int width, int height, unsigned argb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The value is stored as a raw ARGB32 pixel, not premultiplied, so 0x80FF0000 is full red with
    // alpha 128.
    image.fill(argb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace TAVO::Testing
