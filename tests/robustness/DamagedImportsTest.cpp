// Damaged files of every format the importers take, built here from good ones: one-byte changes,
// count and length lies, truncations and names that are not UTF-8. Each is refused with a line naming
// the file (the scene unchanged) or imported; an import that brought nothing says so; the memory an
// import takes stays under the bound the program states; and every accepted scene saves, opens and
// saves again to the same bytes.
#include "tests/importexport/FbxFileWriter.h"
#include "tests/importexport/ImportFixture.h"

#include "importexport/common/ForeignRead.h"
#include "importexport/fbx/FBXLoader.h"

#include "core/log/EscapeHtml.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace TAVO::Testing {

namespace {

enum class Reader { Assimp, Fbx };

struct DamagedFile {
    std::string name; // file name, whose suffix picks the reader's format
    QByteArray bytes;
    Reader reader = Reader::Assimp;
    std::string what; // the damage, for the trace
    std::string refusal = {}; // when set: the file must be refused with a line holding this
    std::string line = {};    // when set: refused or imported, a line naming the file holds this
};

constexpr const char* OverTheBound = "of memory allowed for a file of its size";

// A memory figure of this process from /proc/self/status ("VmHWM:" the peak since the last reset,
// "VmRSS:" the resident memory now), in bytes.
std::int64_t StatusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    }
    return 0;
}

// Makes the peak start again from the memory in use now.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray Replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = bytes.indexOf(from);
    EXPECT_GE(at, 0) << from.toStdString();
    if (at >= 0)
        bytes.replace(at, from.size(), to);
    return bytes;
}

void PutWord(QByteArray& bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// UUID, name and type of every node record of a scene file.
std::set<std::string> NodeKeys(const QByteArray& file)
{
    std::set<std::string> keys;
    const QList<QByteArray> records = qUncompress(file).split(';');
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QJsonObject record = QJsonDocument::fromJson(records[i]).object();
        if (record.contains("Type"))
            keys.insert((record["UUID"].toString() + "|" + record["Name"].toString() + "|"
                         + QString::number(record["Type"].toInt())).toStdString());
    }
    return keys;
}

// The records two scene files differ in, with the members that differ (for a failure's message).
std::string RecordDifferences(const QByteArray& first, const QByteArray& second)
{
    const QList<QByteArray> a = qUncompress(first).split(';');
    const QList<QByteArray> b = qUncompress(second).split(';');
    std::ostringstream out;
    if (a.size() != b.size())
        out << a.size() << " against " << b.size() << " records; ";
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i])
            continue;
        const QJsonObject x = QJsonDocument::fromJson(a[i]).object();
        const QJsonObject y = QJsonDocument::fromJson(b[i]).object();
        out << "record " << i << " (" << x["Name"].toString().toStdString() << "):";
        const auto text = [](const QJsonValue& value) {
            return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).left(120).toStdString();
        };
        for (const QString& key : x.keys()) {
            if (x[key] == y[key])
                continue;
            if (!x[key].isArray() || !y[key].isArray()) {
                out << " " << key.toStdString() << " " << text(x[key]) << " | " << text(y[key]);
                continue;
            }
            // Attribute lists: the entries that differ, by name.
            const QJsonArray xs = x[key].toArray(), ys = y[key].toArray();
            for (qsizetype k = 0; k < std::min(xs.size(), ys.size()); ++k) {
                if (xs[k] != ys[k])
                    out << " " << xs[k].toObject()["Name"].toString().toStdString() << " " << text(xs[k].toObject()["Value"])
                        << " | " << text(ys[k].toObject()["Value"]);
            }
        }
        out << "; ";
    }
    return out.str();
}

// Truncations and seeded one-byte changes of good, as damaged files named name (with a number).
void AddCutsAndChanges(std::vector<DamagedFile>& files, const std::string& stem, const std::string& suffix,
                       const QByteArray& good, Reader reader, int changes, unsigned seed)
{
    for (double fraction : {0.05, 0.25, 0.5, 0.75, 0.98}) {
        const auto length = static_cast<qsizetype>(good.size() * fraction);
        files.push_back({stem + "-cut" + std::to_string(length) + suffix, good.left(length), reader,
                         "cut at " + std::to_string(length)});
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<qsizetype> offset(0, good.size() - 1);
    for (int i = 0; i < changes; ++i) {
        QByteArray changed = good;
        const qsizetype at = offset(random);
        changed[at] = static_cast<char>(changed[at] ^ static_cast<char>(1 + random() % 255));
        files.push_back({stem + "-byte" + std::to_string(at) + suffix, changed, reader,
                         "byte " + std::to_string(at) + " changed"});
    }
}

const char* const Bvh = "HIERARCHY\n"
                        "ROOT Hips\n{\n  OFFSET 0 1 0\n  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                        "  JOINT Spine\n  {\n    OFFSET 0 0.5 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                        "    End Site\n    {\n      OFFSET 0 0.5 0\n    }\n  }\n}\n"
                        "MOTION\nFrames: 3\nFrame Time: 0.0333333\n"
                        "0 1 0 0 0 0 0 0 0\n0 1.1 0 5 0 0 10 0 0\n0 1.2 0 10 0 0 20 0 0\n";

const char* const Obj = "mtllib body.mtl\n"
                        "o Body\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\n"
                        "usemtl Caf\xE9\nf 1//1 2//1 3//1 4//1\n";
const char* const Mtl = "newmtl Caf\xE9\nKd 0.5 0.25 1\n";

} // namespace

class DamagedImports : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        Fbx = std::make_unique<ImportExport::FBXLoader>();
    }
    void TearDown() override
    {
        Fbx.reset();
        ImportTest::TearDown();
    }

    std::vector<DamagedFile> Table()
    {
        std::vector<DamagedFile> files;
        const QByteArray glb = SkinnedCharacter().Glb();
        const QByteArray gltf = SkinnedCharacter().Gltf();
        AddCutsAndChanges(files, "walk", ".glb", glb, Reader::Assimp, 40, 56);
        AddCutsAndChanges(files, "walk", ".gltf", gltf, Reader::Assimp, 10, 57);

        // Length lies of the GLB container: the whole, the JSON chunk, the BIN chunk.
        const quint32 jsonLength = static_cast<quint8>(glb[12]) | (static_cast<quint8>(glb[13]) << 8)
            | (static_cast<quint8>(glb[14]) << 16) | (static_cast<quint8>(glb[15]) << 24);
        const qsizetype binHeader = 20 + jsonLength;
        for (const auto& [offset, what] : {std::pair<qsizetype, const char*>{8, "total"}, {12, "json"}, {binHeader, "bin"}}) {
            for (quint32 lie : {0xFFFFFFF0u, 0x7FFFFFFFu}) {
                QByteArray lying = glb;
                PutWord(lying, offset, lie);
                files.push_back({std::string("lie-") + what + std::to_string(lie) + ".glb", lying, Reader::Assimp,
                                 std::string(what) + " length lie", "announces"});
            }
        }
        // Count and length lies inside the JSON.
        const auto edited = [&](const char* array, int index, const char* key, QJsonValue value) {
            QJsonObject document = QJsonDocument::fromJson(gltf).object();
            QJsonArray entries = document[array].toArray();
            QJsonObject entry = entries[index].toObject();
            entry[key] = value;
            entries[index] = entry;
            document[array] = entries;
            return QJsonDocument(document).toJson();
        };
        const std::pair<const char*, QByteArray> lies[] = {
            {"count", edited("accessors", 0, "count", 2147483647.0)},
            {"indices", edited("accessors", 5, "count", 2147483647.0)},
            {"view", edited("bufferViews", 0, "byteLength", 2147483647.0)},
            {"buffer", edited("buffers", 0, "byteLength", 4294967280.0)},
            {"nobuffer", [&] {
                 QJsonObject document = QJsonDocument::fromJson(edited("accessors", 0, "count", 100000000.0)).object();
                 QJsonArray accessors = document["accessors"].toArray();
                 QJsonObject first = accessors[0].toObject();
                 first.remove("bufferView");
                 accessors[0] = first;
                 document["accessors"] = accessors;
                 return QJsonDocument(document).toJson();
             }()},
        };
        for (const auto& [what, bytes] : lies)
            files.push_back({std::string("lie-") + what + ".gltf", bytes, Reader::Assimp, std::string(what) + " lie"});
        // Names that are not UTF-8, in the JSON text and inside the GLB's JSON chunk (same length).
        files.push_back({"latin1-name.gltf", Replaced(gltf, "\"Hips\"", "\"H\xEFps\""), Reader::Assimp, "Latin-1 name"});
        files.push_back({"cut-name.glb", Replaced(glb, "\"Spine\"", "\"Spin\xE2\""), Reader::Assimp, "cut sequence in a name"});

        // Collada: a digit of the index list turned into another character, count lies, cuts; through
        // the asset-import loader and through the FBX loader (the default for .dae), both reading it in
        // the reader process.
        const std::string good = PathOf("good.dae");
        EXPECT_TRUE(WriteSkinnedCharacterDae(good));
        const QByteArray dae = FileBytes(good);
        const QByteArray indexList = "<p>0 0 1 0 2 0 3 0</p>";
        const std::pair<const char*, const char*> daeLies[] = {
            {"<vertex_weights count=\"4\">", "<vertex_weights count=\"2147483647\">"},
            {"<polylist material=\"Skin-material\" count=\"1\">", "<polylist material=\"Skin-material\" count=\"2147483647\">"},
            {"<Name_array id=\"Body-skin-joints-array\" count=\"2\">", "<Name_array id=\"Body-skin-joints-array\" count=\"2147483647\">"},
            {"<vcount>4</vcount>", "<vcount>2147483647</vcount>"},
            {"<vcount>1 1 1 1</vcount>", "<vcount>1 2147483647 1 1</vcount>"},
            {"<float_array id=\"BodyMesh-positions-array\" count=\"12\">", "<float_array id=\"BodyMesh-positions-array\" count=\"2147483647\">"},
            {"name=\"Hips\"", "name=\"H\xEFps\""},
        };
        for (const auto& [reader, stem] : {std::pair{Reader::Assimp, std::string()}, std::pair{Reader::Fbx, std::string("kit-")}}) {
            for (int i = 3; i < 3 + 15; i += 2) {
                for (char c : {'9', '-', 'x', '.'}) {
                    QByteArray list = indexList;
                    list[i] = c;
                    files.push_back({stem + "p" + std::to_string(i) + "-" + std::string(1, c) + ".dae",
                                     Replaced(dae, indexList, list), reader, "index list digit changed"});
                }
            }
            // The count lies make assimp's reader allocate without bound: the reader process hits its limit.
            for (std::size_t i = 0; i < std::size(daeLies); ++i)
                files.push_back({stem + "lie" + std::to_string(i) + ".dae", Replaced(dae, daeLies[i].first, daeLies[i].second),
                                 reader, daeLies[i].second, i < 6 ? OverTheBound : ""});
            AddCutsAndChanges(files, stem + "walk", ".dae", dae, reader, 20, 58);
        }

        // OBJ (its material library beside it, names in Latin-1), BVH.
        files.push_back({"body.obj", Obj, Reader::Assimp, "Latin-1 material name"});
        files.push_back({"lie-index.obj", Replaced(Obj, "f 1//1 2//1 3//1 4//1", "f 1//1 2//1 2147483647//1 4//1"),
                         Reader::Assimp, "face index lie"});
        AddCutsAndChanges(files, "body", ".obj", Obj, Reader::Assimp, 6, 59);
        files.push_back({"latin1.bvh", Replaced(Bvh, "JOINT Spine", "JOINT Sp\xEEne"), Reader::Assimp, "Latin-1 joint name"});
        files.push_back({"lie-frames.bvh", Replaced(Bvh, "Frames: 3", "Frames: 2147483647"), Reader::Assimp,
                         "frame count lie", OverTheBound});
        files.push_back({"lie-channels.bvh", Replaced(Bvh, "CHANNELS 3", "CHANNELS 2147483647"), Reader::Assimp,
                         "channel count lie"});
        AddCutsAndChanges(files, "walk", ".bvh", Bvh, Reader::Assimp, 10, 60);

        // Binary FBX: through the FBX loader and through assimp when the user asks for it.
        const std::string fbx = PathOf("good.fbx");
        EXPECT_TRUE(WriteSkinnedCharacter(fbx, "fbx"));
        const QByteArray binary = FileBytes(fbx);
        for (double fraction : {0.1, 0.5, 0.9}) {
            const auto length = static_cast<qsizetype>(binary.size() * fraction);
            files.push_back({"fbx-cut" + std::to_string(length) + ".fbx", binary.left(length), Reader::Fbx, "cut"});
        }
        AddCutsAndChanges(files, "assimp", ".fbx", binary, Reader::Assimp, 20, 61);
        AddCutsAndChanges(files, "kit", ".fbx", binary, Reader::Fbx, 40, 62);
        // Array length lies: a record's name is followed by its first property's type and its length.
        // Record names damaged (a name follows its length byte): the connections that join the
        // objects, the first curve of the animation.
        for (const auto& [record, stem] : {std::pair<QByteArray, const char*>{"\x0b" "Connections", "connections"},
                                            {"\x0e" "AnimationCurve", "curve"}}) {
            QByteArray renamed = binary;
            const qsizetype at = renamed.indexOf(record);
            EXPECT_GE(at, 0) << stem;
            if (at < 0)
                continue;
            renamed[at + 4] = 'X';
            files.push_back({std::string("kit-renamed-") + stem + ".fbx", renamed, Reader::Fbx,
                             std::string(stem) + " record renamed", "", "which the reader could not read"});
        }
        for (const char* array : {"Vertices", "PolygonVertexIndex", "Weights", "KeyTime"}) {
            const qsizetype at = binary.indexOf(array);
            EXPECT_GE(at, 0) << array;
            if (at < 0)
                continue;
            for (quint32 lie : {0x7FFFFFFFu, 0u}) {
                QByteArray lying = binary;
                PutWord(lying, at + static_cast<qsizetype>(std::strlen(array)) + 1, lie);
                files.push_back({std::string("kit-lie-") + array + std::to_string(lie) + ".fbx", lying, Reader::Fbx,
                                 std::string(array) + " length lie"});
            }
        }
        return files;
    }

    void ImportWith(const DamagedFile& file, const std::string& path)
    {
        if (file.reader == Reader::Assimp) {
            Import(path);
            return;
        }
        Fbx->SetKitReader({});
        Fbx->SetFileName(path);
        Fbx->SetImportParams(true, true, true, true, 1.0);
        Fbx->Load();
    }

    // Meshes with vertices, joints and curves of the graph.
    std::size_t ImportedParts() const
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        std::size_t parts = graph->GetUUIDsOfType(ToInt(NodeType::Joint)).size();
        for (const std::string& mesh : graph->GetUUIDsOfType(ToInt(NodeType::Mesh))) {
            SG::SGBaseNode* node = graph->GetSGNode(mesh);
            parts += node && !node->ValueOf<SceneObj::VertexInfo>("VertexInfos").empty() ? 1 : 0;
        }
        return parts + graph->GetUUIDsOfType(ToInt(NodeType::InterpBezierAC)).size();
    }

    std::unique_ptr<ImportExport::FBXLoader> Fbx;
};

TEST_F(DamagedImports, AreRefusedOrImportedWithinTheMemoryBoundAndWhatIsImportedSavesAndOpens)
{
    const std::vector<DamagedFile> files = Table();
    ASSERT_GT(files.size(), 150u);
    // The OBJ's material library, with its name in Latin-1 too.
    ASSERT_TRUE(WriteFile(PathOf("body.mtl"), Mtl));
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    // The nodes the undamaged files bring, by suffix and reader: a damaged one that brings fewer must say so.
    std::map<std::pair<std::string, Reader>, std::size_t> whole;
    const std::pair<std::string, Reader> wholeFiles[] = {{"good.fbx", Reader::Fbx}, {"good.dae", Reader::Fbx}, {"good.dae", Reader::Assimp}};
    for (const auto& [name, reader] : wholeFiles) {
        SG::SceneGraph::NewScene();
        const std::size_t before = NodeCount();
        Messages.clear();
        ImportWith({name, {}, reader}, PathOf(name));
        whole[{name.substr(name.rfind('.')), reader}] = NodeCount() - before;
        // An undamaged file is not said to have lost anything.
        for (const std::string& line : Messages)
            EXPECT_EQ(line.find("could not read"), std::string::npos) << name << ": " << line;
    }
    int refused = 0, imported = 0, measuredReads = 0;
    std::int64_t largestPeak = 0, largestPeakBound = 0, largestOwnGrowth = 0;
    for (const DamagedFile& file : files) {
        SCOPED_TRACE(file.name + ": " + file.what);
        SG::SceneGraph::NewScene();
        const std::string path = Write(file.name, file.bytes);
        const std::size_t before = NodeCount();
        const std::string scene = CurrentScene();
        const std::size_t partsBefore = ImportedParts();
        Messages.clear();

        ResetPeak();
        const std::int64_t resident = StatusBytes("VmRSS:");
        ImportWith(file, path);
        const std::int64_t bound = ImportExport::ImportMemoryBound(file.bytes.size());
        EXPECT_LE(StatusBytes("VmHWM:") - resident, bound);
        // The reader process measures its own peak (it cannot be read from outside: a process started
        // by posix_spawn inherits its starter's). Where it was ended over its limit there is none.
        const bool foreign = file.reader == Reader::Assimp || file.name.ends_with(".dae");
        const std::int64_t readerPeak = file.reader == Reader::Assimp ? Loader->GetLastReaderPeakBytes()
                                                                      : ImportExport::LastForeignReadPeakBytes();
        if (foreign && readerPeak >= 0) {
            EXPECT_LE(readerPeak, bound);
            ++measuredReads;
            largestPeak = std::max(largestPeak, readerPeak);
            largestPeakBound = std::max(largestPeakBound, bound);
        }
        largestOwnGrowth = std::max(largestOwnGrowth, StatusBytes("VmHWM:") - resident);

        const bool named = std::any_of(Messages.begin(), Messages.end(), [&](const std::string& line) {
            return line.find(Logger::EscapeHtml(path)) != std::string::npos;
        });
        // A reader that ends without an answer (a sanitizer's report ends it so) is a fault, not a refusal.
        for (const std::string& line : Messages)
            EXPECT_EQ(line.find("the reader gave no answer"), std::string::npos) << line;
        if (!file.refusal.empty()) {
            EXPECT_EQ(NodeCount(), before);
            EXPECT_TRUE(std::any_of(Messages.begin(), Messages.end(), [&](const std::string& line) {
                return line.find(file.refusal) != std::string::npos;
            })) << (Messages.empty() ? "no line" : Messages.front());
        }
        if (!file.line.empty()) {
            EXPECT_TRUE(std::any_of(Messages.begin(), Messages.end(), [&](const std::string& line) {
                return line.find(Logger::EscapeHtml(path)) != std::string::npos && line.find(file.line) != std::string::npos;
            })) << (Messages.empty() ? "no line" : Messages.back());
        }
        if (NodeCount() == before) {
            ++refused;
            EXPECT_EQ(CurrentScene(), scene);
            EXPECT_TRUE(named) << (Messages.empty() ? "no line" : Messages.front());
            continue;
        }
        ++imported;
        // Nothing of use imported is never silent, and neither is a part of the file left out.
        if (ImportedParts() == partsBefore) {
            EXPECT_TRUE(named) << "an import of nothing without a line";
        }
        if (const auto good = whole.find({file.name.substr(file.name.rfind('.')), file.reader}); good != whole.end()) {
            EXPECT_TRUE(NodeCount() - before >= good->second || named)
                << NodeCount() - before << " of " << good->second << " nodes without a line";
        }
        {
            // Every node evaluated, as the running program's frames leave them.
            std::lock_guard lock(GlobalSceneMutex);
            for (const auto& [uuid, node] : graph->GetSGNodeMap())
                (void)node->GetAttributeAs<bool>("ForceUpdate")->GetValue();
        }
        // The saved scene opens with every node; opened, it saves to the same bytes again and again.
        const std::string first = PathOf("saved.pwz");
        const std::string second = PathOf("saved-again.pwz");
        const std::string third = PathOf("saved-third.pwz");
        ASSERT_TRUE(graph->SaveToFile(first));
        ASSERT_TRUE(graph->LoadFromFile(first));
        ASSERT_TRUE(graph->SaveToFile(second));
        EXPECT_EQ(NodeKeys(FileBytes(second)), NodeKeys(FileBytes(first)));
        // The imported scene holds what opening its file gives.
        EXPECT_TRUE(FileBytes(second) == FileBytes(first)) << RecordDifferences(FileBytes(first), FileBytes(second));
        ASSERT_TRUE(graph->LoadFromFile(second));
        ASSERT_TRUE(graph->SaveToFile(third));
        EXPECT_TRUE(FileBytes(third) == FileBytes(second));
    }
    std::cout << refused << " refused, " << imported << " imported of " << files.size() << "; largest reader peak "
              << (largestPeak >> 20) << " MB (largest bound " << (largestPeakBound >> 20) << " MB), largest growth of this process "
              << (largestOwnGrowth >> 20) << " MB\n";
    EXPECT_GT(measuredReads, 50);
    EXPECT_GT(refused, 0);
    EXPECT_GT(imported, 0);
}

// Names that are not UTF-8 arrive decoded by their format's rule: an OBJ's Latin-1 as Latin-1, a
// glTF's broken bytes as U+FFFD.
TEST_F(DamagedImports, NamesArriveAsUtf8ByTheirFormatsRule)
{
    ASSERT_TRUE(WriteFile(PathOf("body.mtl"), Mtl));
    Import(Write("body.obj", Obj));
    std::vector<std::string> uuids, materials;
    {
        std::lock_guard lock(GlobalSceneMutex);
        uuids = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Material));
    }
    for (const std::string& uuid : uuids)
        materials.push_back(NameOf(uuid));
    EXPECT_NE(std::find(materials.begin(), materials.end(), "Caf\xC3\xA9"), materials.end());

    Import(Write("latin1-name.gltf", Replaced(SkinnedCharacter().Gltf(), "\"Hips\"", "\"H\xEFps\"")));
    const auto hips = NodesNamed("H\xEF\xBF\xBDps");
    ASSERT_EQ(hips.size(), 1u);
    EXPECT_EQ(TypeOf(hips[0]), ToInt(NodeType::Joint)); // the bone still finds its node
}

} // namespace TAVO::Testing
