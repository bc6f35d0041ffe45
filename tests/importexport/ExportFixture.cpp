/*
 * Puts characters into the scene graph, exports them, and parses the result back into JSON and raw
 * bytes that a test can inspect. A test fills the scene with AddCharacter or ImportCharacter, then
 * calls Export, which runs the exporter made in SetUp and returns an ExportedFile whose Read
 * decodes accessors from the buffer. Export reads from the path OutputOf works out, so the two
 * must agree on where the exporter writes. The helpers here that change graph nodes directly hold
 * GlobalSceneMutex while they do so. Validate is independent of the scene and judges a file on
 * disk through an external node script.
 */
#include "tests/importexport/ExportFixture.h"
#include "tests/support/RunTool.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cstring>
#include <mutex>

namespace TAVO::Testing {

namespace {

// Copies the bytes instead of casting the pointer, since offsets into a file need not be aligned.
// The value is in host byte order, which matches glTF's little-endian data on a little-endian
// machine. The caller makes sure four bytes exist at offset.
uint32_t U32(const QByteArray& bytes, qsizetype offset)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

// A type outside the table counts as 0 components, so Read returns an empty list for it.
int Components(const QString& type)
{
    static const std::map<QString, int> counts{{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    auto found = counts.find(type);
    return found == counts.end() ? 0 : found->second;
}

} // namespace

std::vector<double> ExportedFile::Read(int accessor) const
{
    const QJsonObject a = At("accessors", accessor);
    const QJsonObject view = At("bufferViews", a["bufferView"].toInt());
    // glTF lets both offsets be left out; a missing key reads as 0 here.
    const qsizetype offset = view["byteOffset"].toInteger() + a["byteOffset"].toInteger();
    // Counts single numbers, not elements: 12 elements of VEC3 give 36 values.
    const auto n = static_cast<std::size_t>(a["count"].toInteger() * Components(a["type"].toString()));
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i) {
        // Component i lies i times its size past the offset, so the view has to be tightly packed.
        // A component type without a case adds nothing, which leaves the result shorter than n.
        switch (a["componentType"].toInt()) {
        case 5126: {
            float f = 0;
            std::memcpy(&f, bin.constData() + offset + static_cast<qsizetype>(4 * i), 4);
            values.push_back(f);
            break;
        }
        case 5125:
            values.push_back(U32(bin, offset + static_cast<qsizetype>(4 * i)));
            break;
        case 5123: {
            uint16_t s = 0;
            std::memcpy(&s, bin.constData() + offset + static_cast<qsizetype>(2 * i), 2);
            values.push_back(s);
            break;
        }
        default:
            break;
        }
    }
    return values;
}

// Each missing prerequisite returns early with ran false and a reason, so a caller can tell "could
// not check" from "checked and found errors".
Verdict Validate(const std::string& path)
{
    Verdict verdict;
    const QString node = QStandardPaths::findExecutable("node");
    const QString script = QStringLiteral(POSEWRIGHT_TOOLS_DIR "/validate-gltf.js");
    if (node.isEmpty()) {
        verdict.reason = "node is not installed (tools/setup installs it)";
        return verdict;
    }
    if (!QFileInfo::exists(QStringLiteral(POSEWRIGHT_TOOLS_DIR "/node_modules/gltf-validator/package.json"))) {
        verdict.reason = "the npm package gltf-validator is not in tools/node_modules (run tools/setup)";
        return verdict;
    }
    const ToolRun run = RunTool(node.toStdString(), {script.toStdString(), path}, 120000);
    verdict.ran = run.started;
    if (!run.started) {
        verdict.reason = "the validator could not start: " + run.reason;
        return verdict;
    }
    verdict.report = run.output + run.errors;
    const QJsonObject result = QJsonDocument::fromJson(verdict.report.c_str()).object();
    // -1 means the report held no error count, for instance because it did not parse as JSON; 0 is
    // therefore a real result.
    verdict.errors = result.contains("errors") ? result["errors"].toInt() : -1;
    return verdict;
}

void ExportTest::SetUp()
{
    // The base fixture is set up first; the exporter is new for each test, so no file name carries
    // over from an earlier one.
    ImportTest::SetUp();
    Exporter = std::make_unique<ImportExport::GLTFJsonExporter>();
}

std::string ExportTest::AddCharacter(const CharacterScene& character, const std::vector<std::shared_ptr<Base::BaseNode>>& extra)
{
    std::lock_guard lock(GlobalSceneMutex);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::string scene = graph.CreateNode(ToInt(NodeType::Scene), "Export Scene", false);
    graph.ConnectByName(graph.GetRootUUID(), "Self", scene, "Parent", false);
    graph.SetCurrentScene(scene);
    double progress = 0.0;
    std::string text;
    // The set compares pointers, so an object listed both in the character and in extra is added
    // once.
    std::set<std::shared_ptr<Base::BaseNode>> objects = character.Objects();
    objects.insert(extra.begin(), extra.end());
    graph.AddSGNodesFromBaseNodes(scene, objects, &progress, &text);
    // The builder names the bind joints; the graph keys them by UUID.
    if (SG::SGBaseNode* mesh = graph.GetSGNodeForBaseNode(character.mesh)) {
        // This is a copy, written back below once its entries are filled. It has to come after the
        // nodes are added, because the joints' UUIDs are looked up from their graph nodes.
        auto bind = mesh->ValueOf<SceneObj::bindMatrices>("BindMatrices");
        // Entry j belongs to joint j, so both lists must be in the same order; the shorter one
        // ends the loop.
        for (std::size_t j = 0; j < bind.entries.size() && j < character.skeleton.joints.size(); ++j)
            bind.entries[j].jointUUID = graph.GetSGNodeUUIDForBaseNode(character.skeleton.joints[j]);
        mesh->SetValueOf("BindMatrices", bind);
    }
    return scene;
}

void ExportTest::ImportCharacter(const CharacterOptions& options)
{
    Import(Write("character.gltf", SkinnedCharacter(options).Gltf()));
    JumpToFrame(0.0);
}

void ExportTest::JumpToFrame(double frame)
{
    // As the import job's end does: the curves then drive their attributes at that frame.
    std::lock_guard lock(GlobalSceneMutex);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    if (SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline())) {
        timeline->SetValueOf("CurrentFrame", frame);
        (void)timeline->ValueOf<bool>("ForceUpdate");
    }
}

// A .gltf goes into a folder named after it: "walk.gltf" becomes walk/walk.gltf, while "walk.glb"
// stays where it is. The base name ends at the first dot, so "a.b.gltf" gives a/a.gltf.
std::string ExportTest::OutputOf(const std::string& name) const
{
    const QFileInfo info(QString::fromStdString(PathOf(name)));
    if (info.completeSuffix().toUpper().contains("GLTF")) {
        const QString base = info.fileName().section('.', 0, 0);
        return (info.path() + "/" + base + "/" + base + ".gltf").toStdString();
    }
    return info.filePath().toStdString();
}

// When the output cannot be opened, or a .glb is too short for its headers, the result comes back
// with ok still false.
ExportedFile ExportTest::Export(const std::string& name)
{
    Exporter->SetExportFilename(PathOf(name));
    Exporter->Export();
    ExportedFile file;
    QFile out(QString::fromStdString(OutputOf(name)));
    if (!out.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = out.readAll();
    if (Exporter->IsGlb()) {
        // 12 bytes of file header and 8 of the JSON chunk's header come before the JSON text.
        if (bytes.size() < 20)
            return file;
        for (int i = 0; i < 5; ++i)
            file.glbHeader.push_back(U32(bytes, 4 * i));
        const auto json = static_cast<qsizetype>(file.glbHeader[3]);
        file.glbJson = bytes.mid(20, json);
        // The binary chunk has its own 8-byte header after the JSON. With 100 bytes of JSON its
        // length is at 120 and its data starts at 128. A file without that chunk leaves bin empty.
        if (bytes.size() >= 28 + json)
            file.bin = bytes.mid(28 + json, static_cast<qsizetype>(U32(bytes, 20 + json)));
        file.doc = QJsonDocument::fromJson(file.glbJson).object();
    } else {
        file.doc = QJsonDocument::fromJson(bytes).object();
        const QJsonArray buffers = file.doc.value("buffers").toArray();
        if (!buffers.isEmpty()) {
            // The first buffer's uri is taken as a file name relative to the document's folder.
            QFile bin(QFileInfo(out).path() + "/" + buffers[0].toObject()["uri"].toString());
            if (bin.open(QIODevice::ReadOnly))
                file.bin = bin.readAll();
        }
    }
    // Only the JSON document decides ok; a missing buffer shows as an empty bin.
    file.ok = !file.doc.isEmpty();
    return file;
}

void ExportTest::SetSelected(const std::string& uuid, bool selected)
{
    std::lock_guard lock(GlobalSceneMutex);
    if (SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid))
        node->SetValueOf("SelectedIn", selected);
}

} // namespace TAVO::Testing
