// The scene file: a saved scene opens as the same graph, older files still load, bad files and failed
// writes leave both the scene and the files as they were.
#include "SceneFileFixture.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/utils/AtomicFileWrite.h"
#include "scenegraph/attributes/AttributeValueTypes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <zlib.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace TAVO::Testing {

using namespace SG;
namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

// Both conditions must hold for one and the same line: a line with the right text but the other
// flash flag does not count, so a red line that did not flash fails a check made with flash true.
bool HasLine(const Lines& lines, const std::string& part, bool flash)
{
    for (const auto& [line, flashed] : lines) {
        if (line.find(part) != std::string::npos && flashed == flash)
            return true;
    }
    return false;
}

// zlib's own inflate, apart from the program's reader: the text of a file's stream.
QByteArray InflateWithZlib(const QByteArray& stream)
{
    // Zeroing the struct leaves zalloc, zfree and opaque null, which inflateInit takes as a
    // request for zlib's default allocators; left unset, they would be called as garbage pointers.
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    // zlib declares next_in as pointing to non-const bytes, though inflate only reads through it,
    // so the cast does not lead to a write into the caller's array.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = static_cast<uInt>(stream.size());
    QByteArray out;
    char buffer[65536];
    int rc = Z_OK;
    // Each turn offers a fresh 64 KiB of output. The loop ends with Z_STREAM_END, or with an error
    // code; a stream that is cut short gives Z_BUF_ERROR once no progress is possible, so it
    // cannot spin.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out counts the room left, so the difference is what this call produced: 65536 on a
        // full turn, less on the last one.
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
    }
    // Z_STREAM_END is returned only after the Adler-32 checksum behind the data has matched, so
    // this also vouches for the bytes in out.
    EXPECT_EQ(rc, Z_STREAM_END);
    // Input left over here would mean that something follows the zlib stream in the file.
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

TEST_F(SceneFileTest, SavedSceneOpensAsTheSameGraph)
{
    BuildScene();
    // The name holds the ';' that ends each record in the file's text, so this node shows whether
    // the reader can tell a separator from the same character inside a name.
    SGBaseNode* odd = Make(ToInt(NodeType::Transform), "a;b");
    ConnectSelfToParent(Graph->GetSGNode(Graph->GetRootUUID()), odd);
    // The UUIDs and the snapshot are kept as values because the nodes are replaced below; after
    // that the odd pointer may no longer be used, and the node is looked up again by UUID.
    const std::string oddUUID = odd->GetUUID();
    const std::string rootBefore = Graph->GetRootUUID();
    const std::string sceneBefore = Graph->GetDefaultScene();
    const GraphSnapshot saved = Snapshot();
    const std::string path = PathOf("scene.pwz");
    ASSERT_TRUE(Graph->SaveToFile(path));

    SceneGraph::NewScene(); // something else in between
    // Without a different graph in between, a load that did nothing at all would pass the
    // comparisons below.
    ASSERT_NE(Snapshot(), saved);
    // The spies are made after NewScene, so they count only the signals that come from the load.
    QSignalSpy reinitialized(Graph, &SceneGraph::SGReInitialized);
    QSignalSpy gui(Graph, &SceneGraph::UpdateGUISignal);
    ASSERT_TRUE(Graph->LoadFromFile(path));

    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(Graph->GetRootUUID(), rootBefore);
    EXPECT_EQ(Graph->GetDefaultScene(), sceneBefore);
    ASSERT_NE(Graph->GetSGNode(oddUUID), nullptr);
    EXPECT_EQ(Graph->GetSGNode(oddUUID)->GetObject()->GetName(), "a;b");
    EXPECT_FALSE(Graph->GetIsLoadingFile());
    EXPECT_EQ(reinitialized.count(), 1);
    EXPECT_EQ(gui.count(), 1);
    EXPECT_TRUE(HasLine(TakeGuiLines(), "File Loaded: </span> <span style = 'color:green'>" + path, true));
    // The load fills the graph through the same nodes and attributes that edits go through, yet
    // none of them may be left marked as modified afterwards.
    EXPECT_TRUE(Graph->GetNewlyModifiedNodes().empty());
    EXPECT_TRUE(Graph->GetNewlyModifiedAttribs().empty());
    // The loaded scene starts a fresh history: nothing to undo, not even the edits made before.
    EXPECT_FALSE(Graph->Undo());
    EXPECT_TRUE(HasLine(TakeGuiLines(), "Cannot undo anymore", true));
    // The refused undo must also leave the loaded graph untouched.
    EXPECT_EQ(Snapshot(), saved);
}

TEST_F(SceneFileTest, FileIsLengthPrefixedZlibOfSeparatedRecords)
{
    BuildScene();
    const std::string path = PathOf("layout.pwz");
    ASSERT_TRUE(Graph->SaveToFile(path));
    const QByteArray bytes = ReadBytes(path);
    // Guards the reads of b[0] to b[5] below: four bytes of length and the two bytes of the zlib
    // header.
    ASSERT_GT(bytes.size(), 6);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    // The length is big-endian: bytes 00 02 49 F0 give 2 x 65536 + 18928 = 150000. The cast to
    // quint32 comes before the shift, since a first byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    const quint32 declared = (quint32{b[0]} << 24) | (quint32{b[1]} << 16) | (quint32{b[2]} << 8) | b[3];
    EXPECT_EQ(b[4] & 0x0F, 8); // deflate
    // zlib picks the second header byte so that both, read as one big-endian number, divide by 31:
    // 78 9C is 30876 = 31 x 996.
    EXPECT_EQ(((b[4] << 8) | b[5]) % 31, 0);
    const QByteArray text = InflateWithZlib(bytes.mid(4));
    // The four length bytes are not part of the stream, so inflating starts behind them.
    ASSERT_EQ(text.size(), static_cast<qsizetype>(declared));

    // header ; N \n N records each ended by ; then M \n M records each ended by ;
    const QList<QByteArray> pieces = text.split(';');
    // Pieces 0 and 1 are read without further checks. Splitting at every ';' works as long as no
    // record of this scene has a bare one in its own text; one that did would upset the piece
    // count checked at the end.
    ASSERT_GE(pieces.size(), 2);
    const QJsonObject header = QJsonDocument::fromJson(pieces[0]).object();
    // An exact count: adding a key to the header or dropping one means changing this number.
    EXPECT_EQ(header.size(), 14);
    EXPECT_EQ(header.value("RootUUID").toString().toStdString(), Graph->GetRootUUID());
    // The default scene is left out of the header although SavedSceneOpensAsTheSameGraph expects
    // it back after a load, so the loader has to find it by other means.
    EXPECT_FALSE(header.contains("DefaultScene"));
    // The count and the first node record share a piece, parted by a newline. With 3 nodes, piece
    // 1 is the count plus node 1, pieces 2 and 3 are the other nodes, and piece 4 starts with the
    // connection count.
    const QList<QByteArray> head = pieces[1].split('\n');
    const int nodes = head[0].toInt();
    // Diff nodes are in the graph's map but not in the file, so the count to expect is that of the
    // other nodes; the comparison adds 0 or 1.
    std::size_t stored = 0;
    for (const auto& [uuid, node] : Graph->GetSGNodeMap())
        stored += node->GetType() != ToInt(NodeType::Diff);
    EXPECT_EQ(static_cast<std::size_t>(nodes), stored);
    for (int i = 0; i < nodes; ++i) {
        const QJsonObject node = QJsonDocument::fromJson(i == 0 ? head[1] : pieces[1 + i]).object();
        EXPECT_NE(node.value("Type").toInt(), ToInt(NodeType::Diff));
        EXPECT_FALSE(node.value("attributes").toArray().isEmpty());
        for (const QJsonValue& attribute : node.value("attributes").toArray())
            EXPECT_NE(attribute.toObject().value("Name").toString(), "LastNodeRedoState");
    }
    // The node records take up pieces 1 to N, so the connection count stands at the start of piece
    // 1 + N, ahead of the first connection record.
    const QList<QByteArray> tail = pieces[1 + nodes].split('\n');
    const int connections = tail[0].trimmed().toInt();
    // With no connection there would be no first record in tail[1] to look at below.
    EXPECT_GT(connections, 0);
    // With 3 nodes and 2 connections that is 7 pieces: the header, 3 for the nodes, 2 for the
    // connections and the empty one at the end.
    EXPECT_EQ(pieces.size(), 2 + nodes + connections); // the last ";" leaves an empty piece
    EXPECT_TRUE(pieces.back().isEmpty());
    // keys() returns the keys sorted, so this checks which keys there are and not the order they
    // were written in.
    EXPECT_EQ(QJsonDocument::fromJson(tail[1]).object().keys(), (QStringList{"AttribA", "AttribB"}));
}

TEST_F(SceneFileTest, OlderAndImperfectFilesStillLoad)
{
    BuildScene();
    // The test overwrites this setting with "KEPT" before loading, so the old value is kept to be
    // put back once that has been checked.
    const std::string skinningBefore = Graph->GetDefaultSkinning();
    const std::string box = Make(ToInt(NodeType::Transform), "Box")->GetUUID();
    // Taken after the box was made, so that its record is among those edited below.
    SceneFile::SceneRecords records = SavedRecords();

    // Header without DefaultSkinning; a record of type 0; an attribute the node lacks; a connection
    // to nothing; the old "Center" of a transform.
    records.Header.remove("DefaultSkinning");
    const std::string root = Graph->GetRootUUID();
    // The lower-case root must still match its node's record, and the check after the load expects
    // the UUID in the graph's own spelling again.
    records.Header["RootUUID"] = QString::fromStdString(root).toLower(); // another hand wrote the header
    // The UUID is fresh and well formed, so the type is the only thing odd about this record.
    records.Nodes.push_back(QJsonObject{{"Type", 0}, {"Name", "Nothing"}, {"UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}});
    records.Connections.push_back(QJsonObject{{"AttribA", "00000000-0000-0000-0000-00000000000A"}, {"AttribB", "00000000-0000-0000-0000-00000000000B"}});
    // Looked up after the push_back above: the pointer leads into records.Nodes, and adding a
    // record later could move the others away from under it.
    QJsonObject* boxRecord = NodeRecord(records, "Box");
    ASSERT_NE(boxRecord, nullptr);
    QJsonArray attributes = boxRecord->value("attributes").toArray();
    // toObject gives a copy, so each edited attribute has to be assigned back through the
    // reference, and the whole array inserted back into the record afterwards. Leaving out either
    // step would lose the edit without an error.
    for (QJsonValueRef element : attributes) {
        QJsonObject attribute = element.toObject();
        const QString name = attribute.value("Name").toString();
        if (name == "TransX" || name == "TransY" || name == "TransZ")
            attribute["Value"] = name == "TransX" ? 10.0 : name == "TransY" ? 20.0 : 30.0;
        element = attribute;
    }
    // A transform no longer has an attribute of this name. The load is expected to add its three
    // numbers to the translation set above: 10 + 1, 20 + 2 and 30 + 3.
    attributes.append(QJsonObject{{"Name", "Center"}, {"Value", QJsonArray{1, 2, 3}}, {"UUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}});
    boxRecord->insert("attributes", attributes);

    // The mesh lost its weights but its vertices keep their joints; it has bind matrices but is
    // marked not skinnable.
    QJsonObject* meshRecord = NodeRecord(records, "Body");
    ASSERT_NE(meshRecord, nullptr);
    attributes = meshRecord->value("attributes").toArray();
    // With both lists emptied, the loader has only the joint indices and weights stored in the
    // vertices to build them from.
    for (QJsonValueRef element : attributes) {
        QJsonObject attribute = element.toObject();
        const QString name = attribute.value("Name").toString();
        if (name == "WeightInfos" || name == "ExtraInfos")
            attribute["Value"] = QJsonArray{};
        if (name == "IsSkinableIn")
            attribute["Value"] = false;
        element = attribute;
    }
    meshRecord->insert("attributes", attributes);

    // A skeleton whose Root names no node and is fed by nothing (the program writes such files itself).
    QJsonObject* skelRecord = nullptr;
    // The skeleton is found by its type rather than its name; if there were several, the last one
    // would be edited.
    for (QJsonObject& node : records.Nodes)
        if (node.value("Type").toInt() == ToInt(NodeType::Skeleton))
            skelRecord = &node;
    ASSERT_NE(skelRecord, nullptr);
    attributes = skelRecord->value("attributes").toArray();
    QJsonValue rootAttribute;
    for (QJsonValueRef element : attributes) {
        QJsonObject attribute = element.toObject();
        if (attribute.value("Name").toString() == "Root") {
            // The UUID is well formed, so the record is not refused for its spelling; it just
            // matches no node.
            attribute["Value"] = "00000000-0000-0000-0000-0000000000FF";
            rootAttribute = attribute.value("UUID");
        }
        element = attribute;
    }
    skelRecord->insert("attributes", attributes);
    // AttribB is the receiving end of a connection. Dropping those that end at Root leaves the
    // stored value as its one source, so the unknown UUID really reaches the loader.
    std::erase_if(records.Connections, [&](const QJsonObject& c) { return c.value("AttribB") == rootAttribute; });

    // A joint that names itself as its parent, fed by nothing: no link that would loop.
    QJsonObject* jointRecord = NodeRecord(records, "j6");
    ASSERT_NE(jointRecord, nullptr);
    const QJsonValue jointUUID = jointRecord->value("UUID");
    attributes = jointRecord->value("attributes").toArray();
    QJsonValue parentAttribute;
    for (QJsonValueRef element : attributes) {
        QJsonObject attribute = element.toObject();
        if (attribute.value("Name").toString() == "Parent") {
            // As with Root above, the stored value counts only once the connections into Parent
            // are gone, which is why the attribute's UUID is noted here and used for the erase
            // below.
            attribute["Value"] = jointUUID;
            parentAttribute = attribute.value("UUID");
        }
        element = attribute;
    }
    jointRecord->insert("attributes", attributes);
    std::erase_if(records.Connections, [&](const QJsonObject& c) { return c.value("AttribB") == parentAttribute; });

    const std::string path = PathOf("old.pwz");
    WriteRecords(path, records);
    // Set after the records were taken and before the load: since the header lacks the key, the
    // load must leave this value alone and not reset it.
    Graph->SetDefaultSkinning("KEPT");
    LogCapture log;
    ASSERT_TRUE(Graph->LoadFromFile(path));

    EXPECT_EQ(Graph->GetRootUUID(), root);
    EXPECT_EQ(Graph->GetDefaultSkinning(), "KEPT");
    Graph->SetDefaultSkinning(skinningBefore);
    SGBaseNode* loadedBox = Graph->GetSGNode(box);
    ASSERT_NE(loadedBox, nullptr);
    // 10 from TransX plus 1 from Center; Y and Z add up in the same way to 22 and 33.
    EXPECT_DOUBLE_EQ(Get<double>(loadedBox, "TransX"), 11.0);
    EXPECT_DOUBLE_EQ(Get<double>(loadedBox, "TransY"), 22.0);
    EXPECT_DOUBLE_EQ(Get<double>(loadedBox, "TransZ"), 33.0);
    const auto lines = log.Lines();
    // The attribute is still reported as unknown although its value was used, and once only.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Loading ReadFromJsonForFile(), attribute Center does not exist!"), 1);

    const std::vector<std::string> meshes = Graph->GetUUIDsOfType(ToInt(NodeType::Mesh));
    ASSERT_EQ(meshes.size(), 1u);
    SGBaseNode* mesh = Graph->GetSGNode(meshes[0]);
    const auto vertices = Get<SceneObj::VertexInfo>(mesh, "VertexInfos");
    const auto weights = Get<SceneObj::WeightInfo>(mesh, "WeightInfos");
    const auto extra = Get<SceneObj::WeightInfo>(mesh, "ExtraInfos");
    // Each vertex has four joint slots, laid out one after the other: slot k of vertex v is entry
    // v x 4 + k, so slot 3 of vertex 2 is entry 11. The 30 vertices give 120 entries.
    ASSERT_EQ(weights.size(), vertices.size() * 4);
    ASSERT_EQ(extra.size(), vertices.size() * 4);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(weights[v * 4 + k].jointIndex, static_cast<int>(vertices[v].jointIndices[k]));
            EXPECT_EQ(weights[v * 4 + k].weight, vertices[v].jointWeights[k]);
            // There is nothing in the vertices to rebuild the extra weights from, so they come
            // back at full length with weight 0.
            EXPECT_EQ(extra[v * 4 + k].weight, 0.0f);
        }
    }
    // The bind matrices in the record outweigh its false flag.
    EXPECT_TRUE(Get<bool>(mesh, "IsSkinableIn"));
    SGBaseNode* selfParented = Graph->GetSGNode(jointUUID.toString().toStdString());
    ASSERT_NE(selfParented, nullptr);
    const auto& children = selfParented->GetObject()->GetChildren(); // a loop here would recurse forever
    EXPECT_EQ(std::count(children.begin(), children.end(), selfParented->GetObject()), 0);
    // The repairs are reported in an orange line that does not flash, unlike the red lines of a
    // refused file.
    EXPECT_TRUE(HasLine(TakeGuiLines(), "color:orange", false));
    EXPECT_NE(Graph->GetSGNode(Graph->GetDefaultCamera()), nullptr); // the load went on
    // The record of type 0 must leave no node behind.
    EXPECT_TRUE(Graph->GetUUIDsOfType(0).empty());
}

// The loader decodes values by the type a record names; a record naming another type, or none it
// knows, is read as its attribute's own type, and a hub-generated record before it is still skipped.
TEST_F(SceneFileTest, ValuesNamedWithAnotherTypeReadAsTheAttributesType)
{
    BuildScene();
    const std::string box = Make(ToInt(NodeType::Transform), "Box")->GetUUID();
    SceneFile::SceneRecords records = SavedRecords();
    QJsonObject* boxRecord = NodeRecord(records, "Box");
    ASSERT_NE(boxRecord, nullptr);
    QJsonArray attributes = boxRecord->value("attributes").toArray();
    // The fractions tell the decoders apart: 10.5 read as the int its record names could not come
    // back as 10.5. TransZ keeps its proper type, for the extra record put in front of it below.
    const struct {
        const char* Name;
        const char* ValueType;
        double Value;
    } cases[] = {{"TransX", "int", 10.5}, {"TransY", "no such type", 20.25}, {"TransZ", "double", 30.75}};
    for (QJsonValueRef element : attributes) {
        QJsonObject attribute = element.toObject();
        for (const auto& c : cases) {
            if (attribute.value("Name").toString() == c.Name) {
                attribute["ValueType"] = c.ValueType;
                attribute["Value"] = c.Value;
            }
        }
        element = attribute;
    }
    // Added after the loop, which would otherwise overwrite its type and value by name. If it were
    // not skipped, the bool would compete with the 30.75 of the real TransZ record behind it.
    attributes.prepend(QJsonObject{{"Name", "TransZ"}, {"IsHubGenerated", true}, {"ValueType", "bool"}, {"Value", true}});
    boxRecord->insert("attributes", attributes);

    const std::string path = PathOf("renamed-types.pwz");
    WriteRecords(path, records);
    ASSERT_TRUE(Graph->LoadFromFile(path));
    SGBaseNode* loadedBox = Graph->GetSGNode(box);
    ASSERT_NE(loadedBox, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // An exact comparison is sound here, as halves and quarters have an exact binary form.
        EXPECT_EQ(Get<double>(loadedBox, c.Name), c.Value);
    }
}

// A bad file: the red line, no "File Loaded", and the scene and the file exactly as they were.
TEST_F(SceneFileTest, BadFilesAreRefusedAndChangeNothing)
{
    BuildScene();
    const std::string good = PathOf("good.pwz");
    ASSERT_TRUE(Graph->SaveToFile(good));
    const QByteArray goodBytes = ReadBytes(good);
    SceneFile::SceneRecords records = SavedRecords();

    auto packText = [](const QByteArray& text) { return SceneFile::PackSceneText(text); };
    // Edits a copy and packs it properly, so the stream itself is valid and the refusal has to
    // come from the check of the records; the shared records stay unedited for the next case.
    auto withRecords = [&](auto edit) {
        SceneFile::SceneRecords copy = records;
        edit(copy);
        return SceneFile::PackSceneText(SceneFile::JoinSceneText(copy));
    };
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    QByteArray noise(4096, Qt::Uninitialized);
    for (char& c : noise)
        c = static_cast<char>(random());
    QByteArray hugeLength = goodBytes.left(64);
    // The prefix now announces 4,294,967,295 bytes of text while just 60 bytes of stream follow
    // it.
    hugeLength[0] = hugeLength[1] = hugeLength[2] = hugeLength[3] = static_cast<char>(0xFF);
    QByteArray flipped = goodBytes;
    // XOR with a value other than 0 changes the byte whatever it was. The damage shows either as
    // an invalid stream or, at the latest, as a checksum that does not match.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);

    // The cases run from the outside in: length prefix, stream, checksum, JSON, counts, and at
    // last the links between records. Cutting 2 bytes leaves half of the 4-byte checksum, so the
    // text is whole but its end cannot be confirmed.
    const std::vector<std::pair<std::string, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"random bytes", noise},
        {"cut after the length", goodBytes.left(4)},
        {"cut in the stream", goodBytes.left(goodBytes.size() / 2)},
        {"cut before the checksum", goodBytes.left(goodBytes.size() - 2)},
        {"one byte flipped", flipped},
        {"declared length 0xFFFFFFFF", hugeLength},
        {"zlib of invalid JSON", packText("{not json;3\n{};{};{};0\n")},
        {"counts larger than the records", packText(SceneFile::RecordText(records.Header) + ";99999\n{};0\n")},
        {"root names no node", withRecords([](auto& r) { r.Header["RootUUID"] = "00000000-0000-0000-0000-000000000077"; })},
        {"attribute UUID used twice", withRecords([](auto& r) {
             QJsonArray attributes = r.Nodes[1].value("attributes").toArray();
             QJsonObject first = attributes[0].toObject();
             QJsonObject second = attributes[1].toObject();
             second["UUID"] = first["UUID"];
             attributes[1] = second;
             r.Nodes[1]["attributes"] = attributes;
         })},
    };
    // Taken once, ahead of all cases, so that a small change left by one case cannot become the
    // starting point of the next.
    const GraphSnapshot before = Snapshot();
    const std::string root = Graph->GetRootUUID();
    // Drops the lines from the saves above, so that each case sees only its own.
    TakeGuiLines();
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::string path = PathOf("bad.pwz");
        WriteBytes(path, bytes);
        QSignalSpy reinitialized(Graph, &SceneGraph::SGReInitialized);
        EXPECT_FALSE(Graph->LoadFromFile(path));
        // Taken once and kept, because taking the lines empties the capture and two checks need
        // them.
        const Lines lines = TakeGuiLines();
        EXPECT_TRUE(HasLine(lines, "color:red", true));
        EXPECT_FALSE(HasLine(lines, "File Loaded", true));
        EXPECT_EQ(reinitialized.count(), 0);
        EXPECT_FALSE(Graph->GetIsLoadingFile());
        EXPECT_EQ(Graph->GetRootUUID(), root);
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(ReadBytes(path), bytes);
    }
    EXPECT_FALSE(Graph->LoadFromFile(PathOf("missing.pwz")));
    EXPECT_TRUE(HasLine(TakeGuiLines(), "color:red", true));
    EXPECT_TRUE(Snapshot() == before);
}

// UUID faults are named by the first record, in file order, that has one: a node UUID that is
// malformed or repeated, an attribute UUID repeated within a node or across nodes, a root no node has.
TEST_F(SceneFileTest, TheFirstUUIDFaultInFileOrderIsNamed)
{
    BuildScene();
    const SceneFile::SceneRecords records = SavedRecords();
    // The cases below edit the nodes at indexes 1 to 3.
    ASSERT_GE(records.Nodes.size(), 4u);
    auto uuidOf = [](const QJsonObject& record) { return record.value("UUID").toString().toStdString(); };
    auto attributeAt = [](const QJsonObject& node, int index) { return node.value("attributes").toArray().at(index).toObject(); };
    auto setAttributeUUID = [&](QJsonObject& node, int index, const QString& uuid) {
        QJsonArray attributes = node.value("attributes").toArray();
        QJsonObject attribute = attributes.at(index).toObject();
        attribute["UUID"] = uuid;
        // A record marked as hub-generated is skipped by the loader, so the mark is cleared to
        // make sure that the UUID set here takes part in the check.
        attribute["IsHubGenerated"] = false;
        attributes[index] = attribute;
        node["attributes"] = attributes;
    };
    // Read from the unedited records; the lambdas below hold it by reference and run while it is
    // still in scope.
    const QString firstAttribute = attributeAt(records.Nodes[1], 0).value("UUID").toString();
    const std::string repeatedAttribute = "attribute UUID " + firstAttribute.toStdString() + " is used twice";
    struct Case {
        const char* What;
        std::function<void(SceneFile::SceneRecords&)> Edit;
        std::string Reason;
    };
    // The two mixed cases carry the same pair of faults at nodes 2 and 3 in opposite order. The
    // reason expected is that of node 2 both times, so a loader that checked all node UUIDs first
    // and attributes later would fail one of them.
    const std::vector<Case> cases = {
        {"node UUID repeated", [&](auto& r) { r.Nodes[2]["UUID"] = r.Nodes[1]["UUID"]; },
         "node UUID \"" + uuidOf(records.Nodes[1]) + "\" is missing, malformed or used twice"},
        {"node UUID malformed", [](auto& r) { r.Nodes[2]["UUID"] = "not-a-uuid"; },
         "node UUID \"not-a-uuid\" is missing, malformed or used twice"},
        {"attribute UUID repeated in its node", [&](auto& r) { setAttributeUUID(r.Nodes[1], 1, firstAttribute); },
         repeatedAttribute},
        {"attribute UUID repeated in a later node", [&](auto& r) { setAttributeUUID(r.Nodes[3], 0, firstAttribute); },
         repeatedAttribute},
        {"repeated attribute before a malformed node", [&](auto& r) {
             setAttributeUUID(r.Nodes[2], 0, firstAttribute);
             r.Nodes[3]["UUID"] = "not-a-uuid";
         },
         repeatedAttribute},
        {"malformed node before a repeated attribute", [&](auto& r) {
             r.Nodes[2]["UUID"] = "not-a-uuid";
             setAttributeUUID(r.Nodes[3], 0, firstAttribute);
         },
         "node UUID \"not-a-uuid\" is missing, malformed or used twice"},
        {"root names no node", [](auto& r) { r.Header["RootUUID"] = "00000000-0000-0000-0000-000000000077"; },
         "its root node \"00000000-0000-0000-0000-000000000077\" is not in the file"},
    };
    const GraphSnapshot before = Snapshot();
    TakeGuiLines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from the records as saved, so faults do not add up.
        SceneFile::SceneRecords copy = records;
        c.Edit(copy);
        const std::string path = PathOf("uuids.pwz");
        WriteRecords(path, copy);
        EXPECT_FALSE(Graph->LoadFromFile(path));
        // The interface line is HTML, so the expected path and reason are escaped the same way
        // before the search; the quotes around a UUID would be at risk otherwise.
        EXPECT_TRUE(HasLine(TakeGuiLines(), Logger::EscapeHtml(path + ": " + c.Reason + "."), true)) << c.Reason;
        EXPECT_TRUE(Snapshot() == before);
    }
}

// Channel values JSON can hold come back exactly (a zero keeps its sign); inf and NaN cannot be held:
// they come back as 0, and the save names the node and attribute that held them.
TEST_F(SceneFileTest, ZeroSignsSurviveAndLostValuesAreNamed)
{
    BuildScene();
    SGBaseNode* box = Make(ToInt(NodeType::Transform), "Box");
    ASSERT_TRUE(box->SetValueOf("TransX", 1.0)); // a value equal to the one held is not stored
    // -0.0 compares equal to 0.0, so written straight over a zero it would count as no change; the
    // 1.0 in between makes it differ.
    ASSERT_TRUE(box->SetValueOf("TransX", -0.0));
    ASSERT_TRUE(std::signbit(box->StoredValueOf<double>("TransX")));
    ASSERT_TRUE(box->SetValueOf("TransY", std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(box->SetValueOf("TransZ", std::nan("")));
    const std::vector<std::string> meshes = Graph->GetUUIDsOfType(ToInt(NodeType::Mesh));
    ASSERT_EQ(meshes.size(), 1u);
    SGBaseNode* mesh = Graph->GetSGNode(meshes[0]);
    // A copy of the list; the mesh gets the edits with SetValueOf below. One infinity goes in,
    // which is why the warning for VertexInfos speaks of 1 value.
    auto vertices = mesh->StoredValueOf<SceneObj::VertexInfo>("VertexInfos");
    vertices[0].position[0] = -0.0f;
    vertices[0].position[1] = -std::numeric_limits<float>::infinity();
    ASSERT_TRUE(mesh->SetValueOf("VertexInfos", vertices));
    const std::string boxUUID = box->GetUUID();
    const std::string path = PathOf("signs.pwz");
    std::vector<std::string> lines;
    {
        // The capture covers the save alone and ends with this block, so lines from the load
        // further down do not mix with these.
        LogCapture log;
        ASSERT_TRUE(Graph->SaveToFile(path));
        lines = log.Lines();
    }
    // Builds the complete line and counts exact matches, so a wrong name, UUID or number of values
    // gives 0, and a warning given twice gives 2.
    auto warned = [&](const std::string& attribute, const std::string& node, const std::string& uuid) {
        return std::count(lines.begin(), lines.end(),
                          "Saving: attribute " + attribute + " of node " + node + " (" + uuid
                              + ") holds 1 value(s) of inf or NaN, which a scene file cannot hold; they are saved as "
                                "null and will read back as 0");
    };
    EXPECT_EQ(warned("TransY", "Box", boxUUID), 1);
    EXPECT_EQ(warned("TransZ", "Box", boxUUID), 1);
    EXPECT_EQ(warned("VertexInfos", "Body", meshes[0]), 1);
    // A negative zero can be written as a JSON number, so it must not be reported as lost.
    EXPECT_EQ(warned("TransX", "Box", boxUUID), 0);

    ASSERT_TRUE(Graph->LoadFromFile(path));
    SGBaseNode* loaded = Graph->GetSGNode(boxUUID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->StoredValueOf<double>("TransX"), 0.0);
    // The comparison above holds for both zeros; only the sign bit shows that the minus came back.
    EXPECT_TRUE(std::signbit(loaded->StoredValueOf<double>("TransX")));
    EXPECT_EQ(loaded->StoredValueOf<double>("TransY"), 0.0);
    EXPECT_EQ(loaded->StoredValueOf<double>("TransZ"), 0.0);
    const auto back = Graph->GetSGNode(meshes[0])->StoredValueOf<SceneObj::VertexInfo>("VertexInfos");
    ASSERT_EQ(back.size(), vertices.size());
    EXPECT_TRUE(std::signbit(back[0].position[0]));
    EXPECT_EQ(back[0].position[1], 0.0f);
    // A vertex that was not edited comes back exactly, next to the one that lost a value.
    EXPECT_EQ(back[1].position[0], vertices[1].position[0]);
}

// The save formats attribute by attribute at once and packs slices at once: the file holds, byte for
// byte, the text the serial writer gives for the same content (a node without attributes included).
TEST_F(SceneFileTest, FileHoldsTheSerialWritersText)
{
    BuildScene();
    AnimateCharacter();
    SceneFile::SceneContent content;
    {
        // The content is collected under the scene's mutex, and the block gives it up before
        // SaveToFile is called.
        std::lock_guard lock(GlobalSceneMutex);
        content = Graph->CollectSceneFileContent();
    }
    const std::string serial = SceneFile::FormatSceneText(content);
    const std::string path = PathOf("pieces.pwz");
    ASSERT_TRUE(Graph->SaveToFile(path));
    EXPECT_TRUE(InflateWithZlib(ReadBytes(path).mid(4)).toStdString() == serial);

    // Nodes without attributes give no attribute text to format, so one stands between others and
    // one at the very end, where the separators and counts around them could go wrong.
    content.Nodes.insert(content.Nodes.begin() + 1, SceneFile::NodeEntry{"bare", "Bare", 1, false, {}});
    content.Nodes.push_back(SceneFile::NodeEntry{"last", "Last", 1, true, {}});
    std::string joined;
    for (const std::string& piece : SceneFile::FormatScenePieces(content))
        joined += piece;
    // Only the joined text matters; where one piece ends and the next begins is left open.
    EXPECT_TRUE(joined == SceneFile::FormatSceneText(content));
}

// Saving an opened scene again gives the same text, for the default scene and a skinned character.
TEST_F(SceneFileTest, SaveOpenSaveGivesTheSameText)
{
    for (bool character : {false, true}) {
        SCOPED_TRACE(character);
        if (character) {
            BuildScene();
        } else {
            SceneGraph::NewScene();
            // The lock lasts to the end of this branch and is gone before the saves below.
            std::lock_guard lock(GlobalSceneMutex); // evaluated, as the program shows it before any save
            // The value is thrown away; asking for it is what makes each node evaluate.
            for (const auto& [uuid, node] : Graph->GetSGNodeMap())
                (void)node->ValueOf<bool>("ForceUpdate");
        }
        const std::string first = PathOf("first.pwz");
        const std::string second = PathOf("second.pwz");
        ASSERT_TRUE(Graph->SaveToFile(first));
        ASSERT_TRUE(Graph->LoadFromFile(first));
        ASSERT_TRUE(Graph->SaveToFile(second));
        auto text = [&](const std::string& path) { return InflateWithZlib(ReadBytes(path).mid(4)).toStdString(); };
        const std::string a = text(first);
        // Two empty texts would also be equal, so this makes sure that there is something to
        // compare.
        EXPECT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == text(second));
    }
}

TEST_F(SceneFileTest, FailedSaveLeavesTheOldFileIntact)
{
    BuildScene();
    const std::string path = PathOf("keep.pwz");
    ASSERT_TRUE(Graph->SaveToFile(path));
    const QByteArray old = ReadBytes(path);
    // The scene now differs from the file, so a save that got through would change the bytes; with
    // the same scene, an unchanged file would prove little.
    Make(ToInt(NodeType::Transform), "Added later");
    TakeGuiLines();

    // The writes break off before the first byte, after 10 bytes and about halfway through, so
    // both an empty and a half-written temporary file are covered.
    for (std::int64_t budget : {std::int64_t{0}, std::int64_t{10}, static_cast<std::int64_t>(old.size() / 2)}) {
        SCOPED_TRACE(budget);
        Common::SetWriteBudgetForTesting(budget);
        EXPECT_FALSE(Graph->SaveToFile(path));
        // The budget outlives the call it was set for, so it is lifted at once with -1; left in
        // place, it would also limit the save at the end of the test.
        Common::SetWriteBudgetForTesting(-1);
        EXPECT_TRUE(HasLine(TakeGuiLines(), "color:red", true));
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{"keep.pwz"}); // no temporary left behind
    }
    EXPECT_FALSE(Graph->SaveToFile(PathOf("no/such/folder/x.pwz")));
    EXPECT_TRUE(HasLine(TakeGuiLines(), "color:red", true));

    ASSERT_TRUE(Graph->SaveToFile(path));
    // With the limit lifted the same save goes through, and the added node shows in the bytes.
    EXPECT_NE(ReadBytes(path), old);
}

// A text the file could not read back (bytes that are not UTF-8, in a name or inside a value) is
// refused with a red line naming the node; the file on disk stays as it was.
TEST_F(SceneFileTest, TextThatCouldNotBeReadBackIsNotSaved)
{
    BuildScene();
    const std::string path = PathOf("keep.pwz");
    ASSERT_TRUE(Graph->SaveToFile(path));
    const QByteArray old = ReadBytes(path);
    const std::vector<std::string> meshes = Graph->GetUUIDsOfType(ToInt(NodeType::Mesh));
    ASSERT_EQ(meshes.size(), 1u);
    SGBaseNode* mesh = Graph->GetSGNode(meshes[0]);
    // The unspoilt list, kept so that the second case can put it back.
    const auto faces = mesh->StoredValueOf<SceneObj::PrimitiveInfo>("PrimitiveInfos");
    ASSERT_FALSE(faces.empty());
    SGBaseNode* box = Make(ToInt(NodeType::Transform), "Box");
    TakeGuiLines();

    struct Case {
        const char* what;
        std::function<void()> spoil, mend;
        std::string named;
    };
    // In UTF-8, E9 opens a three-byte sequence, and here nothing follows it; E2 82 are the first
    // two bytes of such a sequence without the third. The first message shows the bad byte as EF
    // BF BD, the replacement character U+FFFD, so that the line itself is valid text.
    const Case cases[] = {
        {"Latin-1 node name", [&] { box->GetObject()->SetName("Caf\xE9"); }, [&] { box->GetObject()->SetName("Box"); },
         "node Caf\xEF\xBF\xBD (" + box->GetUUID() + ") has a name"},
        {"cut sequence in a value",
         [&] {
             auto spoilt = faces;
             spoilt[0].materialName = "Skin\xE2\x82";
             ASSERT_TRUE(mesh->SetValueOf("PrimitiveInfos", spoilt));
         },
         [&] { ASSERT_TRUE(mesh->SetValueOf("PrimitiveInfos", faces)); }, "holds in PrimitiveInfos a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        EXPECT_FALSE(Graph->SaveToFile(path));
        const auto lines = TakeGuiLines();
        // One line in all: the refusal is reported once, with no second message about the save.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].first.find("color:red"), std::string::npos);
        EXPECT_NE(lines[0].first.find(c.named), std::string::npos) << lines[0].first;
        EXPECT_EQ(ReadBytes(path), old);
        // Undone before the next case, so that the message can come only from that case's own
        // fault; the save after the loop needs both mended too.
        c.mend();
    }
    ASSERT_TRUE(Graph->SaveToFile(path));
    EXPECT_TRUE(Graph->LoadFromFile(path));
}

// The records of a saved file's text (header, nodes, connections), so that a difference shows as one record.
std::vector<std::string> RecordsOfFile(const QByteArray& bytes)
{
    std::vector<std::string> records;
    // The node count stays in front of the first node record and the connection count in front of
    // the first connection, so a changed count shows up as a difference in those records.
    for (const QByteArray& piece : InflateWithZlib(bytes.mid(4)).split(';'))
        records.push_back(piece.toStdString());
    return records;
}

// Saving an opened scene again writes the same text, and the settings name no store point (store
// points are not written, and opening makes new ones).
TEST_F(SceneFileTest, SavingAnOpenedSceneAgainGivesTheSameText)
{
    for (const bool character : {false, true}) {
        SCOPED_TRACE(character ? "skinned, animated character" : "default scene");
        if (character) {
            BuildScene();
            AnimateCharacter();
        } else {
            SceneGraph::NewScene();
            // EvaluateAllLocked expects its caller to hold this mutex; the lock ends with the
            // branch, before the scene is saved.
            std::lock_guard lock(GlobalSceneMutex);
            EvaluateAllLocked();
        }
        const std::string first = PathOf("first.pwz");
        const std::string second = PathOf("second.pwz");
        ASSERT_TRUE(Graph->SaveToFile(first));
        ASSERT_TRUE(Graph->LoadFromFile(first));
        ASSERT_TRUE(Graph->SaveToFile(second));
        EXPECT_EQ(RecordsOfFile(ReadBytes(second)), RecordsOfFile(ReadBytes(first)));

        // Read from the scene as it stands after the second save, that is, the one opened from the
        // first file.
        SceneFile::SceneRecords records = SavedRecords();
        // Points into records, which therefore has to stay alive and unchanged while the loop
        // runs.
        const QJsonObject* settings = NodeRecord(records, "DefaultAllSettingsNode");
        ASSERT_NE(settings, nullptr);
        for (const QJsonValue& attribute : settings->value("attributes").toArray()) {
            const QString name = attribute.toObject().value("Name").toString();
            // A name left here would refer to a store point the file does not carry, and would
            // differ between two saves, as opening makes new ones.
            if (name == "FirstStorePoint" || name == "StorePointHead")
                EXPECT_EQ(attribute.toObject().value("Value").toString(), QString()) << name.toStdString();
        }
    }
}

// Node records that carry no attribute values (none at all, or all marked hub-generated) still give
// nodes that know who they are; right after opening there is nothing to undo.
TEST_F(SceneFileTest, NothingToUndoAfterOpeningRecordsWithoutAttributeValues)
{
    for (const bool hubGenerated : {false, true}) {
        SCOPED_TRACE(hubGenerated ? "every attribute hub-generated" : "no attributes");
        BuildScene();
        SceneFile::SceneRecords records = SavedRecords();
        for (QJsonObject& node : records.Nodes) {
            QJsonArray attributes;
            // In the first round the array stays empty; in the second it keeps every attribute but
            // marks each as hub-generated, which the loader skips. Either way no value reaches a
            // node from its record.
            if (hubGenerated) {
                for (const QJsonValue& element : node.value("attributes").toArray()) {
                    QJsonObject attribute = element.toObject();
                    attribute["IsHubGenerated"] = true;
                    attributes.append(attribute);
                }
            }
            node.insert("attributes", attributes);
        }
        const std::string path = PathOf("bare.pwz");
        WriteRecords(path, records);
        ASSERT_TRUE(Graph->LoadFromFile(path));
        // Drops the lines of the load, so that the one found below comes from the undo.
        TakeGuiLines();

        EXPECT_FALSE(Graph->Undo());
        EXPECT_TRUE(HasLine(TakeGuiLines(), "Cannot undo anymore", true));
        for (const auto& [uuid, node] : Graph->GetSGNodeMap()) {
            // No record supplied Self here, so the loader itself has to give each node its UUID,
            // the same one the graph's map files it under.
            EXPECT_EQ(node->StoredValueOf<std::string>("Self"), uuid) << node->GetObject()->GetName();
            // Attributes that got no value must still point back to the node that holds them.
            for (const auto& [name, attribute] : node->GetAttributes())
                ASSERT_EQ(attribute->GetOwnerNode(), node) << node->GetObject()->GetName() << "." << name;
        }
    }
}

} // namespace
} // namespace TAVO::Testing
