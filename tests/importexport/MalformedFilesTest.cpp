// Damaged files: truncated, inconsistent or mistyped glTF and GLB are refused or imported, never a
// crash (this module also runs under AddressSanitizer), and whatever is imported is consistent.
#include "tests/importexport/ImportFixture.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <QJsonDocument>

#include <functional>

namespace TAVO::Testing {

namespace {

using Edit = std::function<void(QJsonObject&)>;

// The character is built and parsed anew on each call, so an edit never carries over into another
// case. The edit changes the root object in place before it is turned back into JSON text.
QByteArray Edited(const Edit& edit)
{
    QJsonObject document = QJsonDocument::fromJson(SkinnedCharacter().Gltf()).object();
    edit(document);
    return QJsonDocument(document).toJson();
}

// Applies edit to entry index of parent's array name.
void EditEntry(QJsonObject& parent, const char* array, int index, const Edit& edit)
{
    // toArray and toObject return copies, so the changed entry has to be stored back into the
    // array and the array into the parent. Without both assignments the document would stay as it
    // was. The index must exist in the array.
    QJsonArray entries = parent[array].toArray();
    QJsonObject entry = entries[index].toObject();
    edit(entry);
    entries[index] = entry;
    parent[array] = entries;
}

// Sets key of entry index of the document's array name.
Edit SetIn(const char* array, int index, const char* key, QJsonValue value)
{
    // The returned edit runs long after this call, so it captures its arguments by value; array
    // and key are bare pointers and need string literals. The inner lambda may capture by
    // reference because EditEntry calls it before returning.
    return [=](QJsonObject& document) { EditEntry(document, array, index, [&](QJsonObject& entry) { entry[key] = value; }); };
}

} // namespace

class MalformedFiles : public ImportTest {
protected:
    // Every mesh of the graph names only vertices it has, and only joints its bind list has.
    void ExpectConsistentMeshes()
    {
        std::vector<std::string> meshes;
        {
            // Value takes GlobalSceneMutex for each read, so this lock ends with its block, before
            // the loop; otherwise the same thread would take the mutex twice.
            std::lock_guard lock(GlobalSceneMutex);
            meshes = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh));
        }
        for (const std::string& mesh : meshes) {
            const auto vertices = Value<SceneObj::VertexInfo>(mesh, "VertexInfos");
            const auto bind = Value<SceneObj::bindMatrices>(mesh, "BindMatrices");
            for (const auto& face : Value<SceneObj::PrimitiveInfo>(mesh, "PrimitiveInfos")) {
                // The cast turns a negative index into a huge unsigned number, so the one
                // comparison catches both ends of the range.
                for (int32_t index : face.indices)
                    EXPECT_LT(static_cast<std::size_t>(index), vertices.size());
            }
            for (const auto& vertex : vertices) {
                for (int k = 0; k < 4; ++k) {
                    // Slots without weight hold joint 0, which would fail the check on a mesh
                    // without a skin, where the bind list is empty and 0 < 0 is false.
                    if (vertex.jointWeights[k] > 0.0f) {
                        EXPECT_LT(vertex.jointIndices[k], static_cast<float>(bind.entries.size()));
                    }
                }
            }
        }
    }
};

TEST_F(MalformedFiles, TruncatedGlbIsRefusedOrImportedWithoutACrash)
{
    const QByteArray glb = SkinnedCharacter().Glb();
    for (qsizetype length : {qsizetype(4), qsizetype(12), qsizetype(20), qsizetype(100), glb.size() / 2, glb.size() - 5}) {
        SCOPED_TRACE(length);
        // Imports that succeed pile up in the same scene, so the count is taken again for each
        // length, and the messages are cleared so that an earlier refusal is not taken for this
        // one.
        const std::size_t before = NodeCount();
        Messages.clear();
        Import(Write("cut.glb", glb.left(length)));
        if (!MessageLines().empty()) {
            EXPECT_EQ(NodeCount(), before);
        }
        ExpectConsistentMeshes();
    }
}

TEST_F(MalformedFiles, AGlbBufferLongerThanItsBinaryChunkIsRefusedWithBothLengths)
{
    QByteArray glb = SkinnedCharacter().Glb();
    // This relies on compact JSON with byteLength as the first key of the first buffer; if the
    // text is not found, the assertion stops the test before any byte is overwritten.
    const QByteArray key = "\"buffers\":[{\"byteLength\":";
    const qsizetype at = glb.indexOf(key);
    ASSERT_GT(at, 0);
    // The announced length grows to all nines of its digits, so the JSON chunk keeps its length.
    qsizetype digits = at + key.size();
    QByteArray announced;
    for (; digits < glb.size() && glb[digits] >= '0' && glb[digits] <= '9'; ++digits) {
        glb[digits] = '9';
        announced.append('9');
    }
    // Reads a little-endian 32-bit word, highest byte first; the cast to quint8 keeps bytes above
    // 127 from being sign-extended.
    const auto word = [&glb](qsizetype offset) {
        quint32 value = 0;
        for (int b = 3; b >= 0; --b)
            value = (value << 8) | static_cast<quint8>(glb[offset + b]);
        return value;
    };
    // The word at 12 is the JSON chunk's length and its data starts at 20, so a JSON length of
    // 1000 puts the binary chunk's length at 1020.
    const quint32 binLength = word(20 + static_cast<qsizetype>(word(12)));
    const std::size_t before = NodeCount();
    Import(Write("long-buffer.glb", glb));
    EXPECT_EQ(NodeCount(), before);
    ASSERT_EQ(MessageLines().size(), 1u);
    EXPECT_NE(MessageLines()[0].find("buffer 0 announces " + announced.toStdString() + " bytes but holds "
                                     + std::to_string(binLength)),
              std::string::npos)
        << MessageLines()[0];
}

namespace {

// One case a CTest test, so that a sanitizer report names its case.
const std::pair<const char*, Edit> BrokenGltfCases[] = {
    {"buffer longer than its data", SetIn("buffers", 0, "byteLength", 1 << 20)},
    {"positions counted past the buffer", SetIn("accessors", 0, "count", 1000000)},
    {"positions as unsigned shorts", SetIn("accessors", 0, "componentType", GltfWriter::UnsignedShort)},
    {"positions as scalars", SetIn("accessors", 0, "type", "SCALAR")},
    {"joints as floats", SetIn("accessors", 3, "componentType", GltfWriter::Float)},
    {"indices as 3-vectors", SetIn("accessors", 5, "type", "VEC3")},
    {"view past the buffer", SetIn("bufferViews", 0, "byteOffset", 1 << 20)},
    {"mesh that does not exist", SetIn("nodes", 3, "mesh", 9)},
    {"skin joint that does not exist", SetIn("skins", 0, "joints", QJsonArray{99, 1})},
    {"inverse binds of another accessor", SetIn("skins", 0, "inverseBindMatrices", 0)},
    {"material that does not exist", [](QJsonObject& document) {
         // Primitives lie inside a mesh, so the edit made by SetIn is applied to the mesh object
         // here, not to the document.
         EditEntry(document, "meshes", 0, SetIn("primitives", 0, "material", 7));
     }},
    {"texture that does not exist", SetIn("textures", 0, "source", 5)},
    {"channel of a missing node", [](QJsonObject& document) {
         EditEntry(document, "animations", 0,
                   SetIn("channels", 0, "target", QJsonObject{{"node", 42}, {"path", "rotation"}}));
     }},
    {"sampler output shorter than its input", SetIn("accessors", 9, "count", 1)},
};

} // namespace

class BrokenGltf : public MalformedFiles, public ::testing::WithParamInterface<int> {};

TEST_P(BrokenGltf, IsRefusedOrImportedWithoutACrash)
{
    const auto& [what, edit] = BrokenGltfCases[GetParam()];
    SCOPED_TRACE(what);
    const std::size_t before = NodeCount();
    Import(Write("broken.gltf", Edited(edit)));
    if (!MessageLines().empty()) {
        EXPECT_EQ(NodeCount(), before);
    }
    ExpectConsistentMeshes();
}

// The range's end is exclusive and comes from the table, so a new case is picked up by itself; the
// 14 cases run as 0 to 13.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenGltf, ::testing::Range(0, static_cast<int>(std::size(BrokenGltfCases))));

} // namespace TAVO::Testing
