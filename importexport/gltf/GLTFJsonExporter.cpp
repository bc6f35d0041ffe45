// The exporter object: settings, progress, the binary buffer, the document and the output files.
#include "importexport/gltf/GLTFJsonExporter.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/utils/AtomicFileWrite.h"

#include <spdlog/spdlog.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <chrono>
#include <cmath>
#include <limits>

namespace TAVO::ImportExport {

namespace {

// Guards ApplicationVersion, which is shared by the whole process rather than owned by an
// exporter, so the setter and DocumentJson both lock here.
std::mutex VersionMutex;
std::string ApplicationVersion = "1.1.9";

constexpr uint32_t GlbMagic = 0x46546C67;
constexpr uint32_t ChunkJson = 0x4E4F534A;
constexpr uint32_t ChunkBin = 0x004E4942;

// Writes the lowest byte first whatever the byte order of the host, as the GLB container requires.
// GlbMagic, 0x46546C67, goes out as 67 6C 54 46.
void AppendU32(QByteArray& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

QJsonArray ToArray(const std::vector<QJsonObject>& objects)
{
    QJsonArray array;
    for (const QJsonObject& object : objects)
        array.append(object);
    return array;
}

} // namespace

// Uses the steady clock, so a change of the system time during an export cannot distort the
// measured durations.
double MsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

GLTFJsonExporter::GLTFJsonExporter() = default;
GLTFJsonExporter::~GLTFJsonExporter() = default;

// Hands out one exporter, built on the first call. Settings therefore carry over from one export
// to the next, while the document tables are emptied by ResetTables.
GLTFJsonExporter& GetGLTFJsonExporter()
{
    static GLTFJsonExporter exporter;
    return exporter;
}

void GLTFJsonExporter::SetApplicationVersion(const std::string& version)
{
    std::lock_guard lock(VersionMutex);
    ApplicationVersion = version;
}

// Derives the output mode, the base name and the target path from the suffix; WriteOutput relies
// on all three. For "/out/robot.gltf" the base name is "robot" and ExportPath becomes
// "/out/robot/", with its closing slash, so file names can be appended directly. For
// "/out/robot.glb" ExportPath stays the full file path.
void GLTFJsonExporter::SetExportFilename(const std::string& path)
{
    FolderCreationFailed = false;
    ExportPath = path;
    FileBaseName.clear();
    const QFileInfo info(QString::fromStdString(path));
    // The complete suffix starts at the first dot of the file name: "robot.v2.gltf" gives
    // "v2.gltf" and the base name "robot". This is why the format is found with contains() rather
    // than by equality.
    const QString suffix = info.completeSuffix();
    QString name = info.fileName();
    name.remove("." + suffix);
    FileBaseName = name.toStdString();
    Glb = false;
    const QString upper = suffix.toUpper();
    if (upper.contains("GLTF")) {
        const QString folder = info.path() + "/" + name;
        ExportPath = (folder + "/").toStdString();
        spdlog::warn("Extension is GLTF, Need to create a new folder in the path");
        // mkdir creates a single level, so the parent folder must already exist. A failure is only
        // remembered here, and Export reports it when it runs.
        if (!QDir(folder).exists() && !QDir().mkdir(folder))
            FolderCreationFailed = true;
    } else if (upper.contains("GLB")) {
        Glb = true;
    }
}

void GLTFJsonExporter::SetSelectedOnly(bool selectedOnly)
{
    SelectedOnly = selectedOnly;
}

// Whether a GLB is written does not depend on these arguments: SetExportFilename decides that from
// the suffix.
void GLTFJsonExporter::SetExportParams(bool lights, bool meshes, bool animations, bool bake, bool /*embedMedia*/,
                                       bool allAnimations, bool /*binary*/, double scale)
{
    ExportLights = lights;
    ExportMeshes = meshes;
    ExportAnimations = animations;
    BakeAnimations = bake;
    ExportAllAnimations = allAnimations;
    // NaN, infinity, zero and negative values leave the previous factor in force.
    if (std::isfinite(scale) && scale > 0.0)
        ScaleFactor = scale;
    else
        spdlog::warn("glTF export scale {} refused, keeping {}", scale, ScaleFactor);
}

double GLTFJsonExporter::GetExportProgress() const
{
    std::lock_guard lock(ProgressMutex);
    return Progress;
}

std::string GLTFJsonExporter::GetExportProgressText() const
{
    std::lock_guard lock(ProgressMutex);
    return ProgressText;
}

// With add set, value is a number of work units, divided by ProgressTotal; otherwise it is the
// absolute fraction to show. Export sets the total to counted / 0.7, so 70 joints and transforms
// give 100, one unit moves the bar by 0.01 and 70 units bring it to 0.7.
void GLTFJsonExporter::SetProgress(const std::string& text, double value, bool add)
{
    {
        std::lock_guard lock(ProgressMutex);
        ProgressText = text;
        if (add)
            Progress += value / ProgressTotal;
        else
            Progress = value;
    }
    // Emitted after the lock is released, so a directly connected slot can call the progress
    // getters without meeting a mutex this thread still holds.
    emit SG::SceneGraph::GetInstance()->UpdateProgressExport();
}

// The tables refer to each other by index, so they have to be emptied together: a leftover entry
// would shift the indices of the next export. A new table must be added here too.
void GLTFJsonExporter::ResetTables()
{
    ImageCount = 0;
    BinData.clear();
    Nodes.clear();
    Scenes.clear();
    SceneUUIDs.clear();
    Meshes.clear();
    BufferViews.clear();
    Accessors.clear();
    Materials.clear();
    Lights.clear();
    Images.clear();
    Textures.clear();
    Skins.clear();
    Animations.clear();
    NodeUUIDs.clear();
    UUID2Node.clear();
    Image2Texture.clear();
    SkinnedMeshNodes.clear();
    SceneRootNodes.clear();
    MeshEntries.clear();
    ExtensionsUsed.clear();
    ImageFiles.clear();
}

// Appends raw bytes to the shared buffer and returns the index of the buffer view describing them.
// The offset is taken before appending, and byteLength leaves out the padding. With 8 bytes
// present, a 10-byte block gets offset 8 and length 10, and the buffer grows to 20, where the next
// block starts.
int GLTFJsonExporter::AppendBlock(const void* data, std::size_t size, int target)
{
    const auto offset = static_cast<qint64>(BinData.size());
    BinData.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    // Every block starts on a 4-byte boundary (images are the only blocks of another length).
    while (BinData.size() % 4 != 0)
        BinData.append('\0');
    QJsonObject view{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", static_cast<qint64>(size)}};
    // A target of 0 means none: the property is left out of the view.
    if (target != 0)
        view["target"] = target;
    BufferViews.push_back(view);
    return static_cast<int>(BufferViews.size()) - 1;
}

// Returns the index of the new accessor. It starts at byte 0 of its view, so data must begin where
// its block begins. Empty min or max arrays leave those properties out.
int GLTFJsonExporter::AddAccessor(int bufferView, int componentType, std::size_t count, const char* type,
                                  const QJsonArray& min, const QJsonArray& max)
{
    QJsonObject accessor{{"bufferView", bufferView},
                         {"byteOffset", 0},
                         {"componentType", componentType},
                         {"count", static_cast<qint64>(count)},
                         {"type", type}};
    if (!min.isEmpty())
        accessor["min"] = min;
    if (!max.isEmpty())
        accessor["max"] = max;
    Accessors.push_back(accessor);
    return static_cast<int>(Accessors.size()) - 1;
}

// Stores interleaved floats as one block and describes them with per-component bounds. The values
// 1, 5, 2, 4, 0, 3 with 3 components give count 2, min [1, 0, 2] and max [4, 5, 3]. components
// must be above 0, since it is used as a divisor.
int GLTFJsonExporter::AppendFloatAccessor(const std::vector<float>& values, int components, const char* type,
                                          int target)
{
    const std::size_t count = values.size() / static_cast<std::size_t>(components);
    std::vector<float> low(static_cast<std::size_t>(components), std::numeric_limits<float>::max());
    std::vector<float> high(static_cast<std::size_t>(components), std::numeric_limits<float>::lowest());
    for (std::size_t i = 0; i < count * static_cast<std::size_t>(components); ++i) {
        const std::size_t c = i % static_cast<std::size_t>(components);
        low[c] = std::min(low[c], values[i]);
        high[c] = std::max(high[c], values[i]);
    }
    QJsonArray min;
    QJsonArray max;
    // With no elements the bounds would still hold their starting extremes, so both arrays stay
    // empty and AddAccessor omits them.
    for (int c = 0; c < components && count > 0; ++c) {
        min.append(static_cast<double>(low[static_cast<std::size_t>(c)]));
        max.append(static_cast<double>(high[static_cast<std::size_t>(c)]));
    }
    const int view = AppendBlock(values.data(), values.size() * sizeof(float), target);
    return AddAccessor(view, 5126, count, type, min, max);
}

// Builds the document from the finished tables, so it must run after the last block and table
// entry has been added; the buffer length is read from BinData here.
QByteArray GLTFJsonExporter::DocumentJson(bool compact) const
{
    QJsonObject root;
    std::string version;
    {
        std::lock_guard lock(VersionMutex);
        version = ApplicationVersion;
    }
    root["asset"] = QJsonObject{{"generator", QString::fromStdString("Posewright version " + version)},
                                {"version", "2.0"}};
    const std::pair<const char*, const std::vector<QJsonObject>*> arrays[] = {
        {"accessors", &Accessors}, {"animations", &Animations}, {"bufferViews", &BufferViews},
        {"images", &Images},       {"materials", &Materials},   {"meshes", &Meshes},
        {"nodes", &Nodes},         {"skins", &Skins},           {"textures", &Textures}};
    for (const auto& [key, objects] : arrays) {
        // glTF does not allow empty top-level arrays, so a table without entries leaves out its
        // key.
        if (!objects->empty())
            root[key] = ToArray(*objects);
    }
    if (!Textures.empty())
        root["samplers"] = QJsonArray{QJsonObject{{"magFilter", 9729}, {"minFilter", 9985}, {"wrapS", 10497}, {"wrapT", 10497}}};
    if (!BinData.isEmpty()) {
        QJsonObject buffer{{"byteLength", static_cast<qint64>(BinData.size())}};
        // In a GLB the buffer has no uri because its bytes follow in the binary chunk. Otherwise
        // the name must match the .bin file WriteOutput creates.
        if (!Glb)
            buffer["uri"] = QString::fromStdString(FileBaseName + ".bin");
        root["buffers"] = QJsonArray{buffer};
    }
    if (!Lights.empty())
        root["extensions"] = QJsonObject{{"KHR_lights_punctual", QJsonObject{{"lights", ToArray(Lights)}}}};
    // This list comes from ExtensionsUsed alone. Adding an entry to Lights does not declare its
    // extension, so the code that fills a table has to record the name as well.
    if (!ExtensionsUsed.empty()) {
        QJsonArray used;
        for (const std::string& name : ExtensionsUsed)
            used.append(QString::fromStdString(name));
        root["extensionsUsed"] = used;
    }
    root["scene"] = 0;
    // Only the first scene is written, matching the index 0 above. Without one, an empty scene
    // object keeps that index valid.
    root["scenes"] = QJsonArray{Scenes.empty() ? QJsonObject{} : Scenes.front()};
    return QJsonDocument(root).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
}

bool GLTFJsonExporter::WriteOutput(std::string& error)
{
    if (Glb) {
        QByteArray json = DocumentJson(true);
        // GLB chunks must end on a 4-byte boundary, and trailing spaces are harmless in JSON.
        // BinData needs no such step because AppendBlock already pads it.
        while (json.size() % 4 != 0)
            json.append(' ');
        const bool hasBin = !BinData.isEmpty();
        // The total covers the 12-byte file header and an 8-byte header for each chunk. JSON
        // padded to 1004 bytes and 200 bytes of binary data give 12 + 8 + 1004 + 8 + 200 = 1232.
        const auto total = static_cast<uint32_t>(12 + 8 + json.size() + (hasBin ? 8 + BinData.size() : 0));
        QByteArray file;
        file.reserve(static_cast<qsizetype>(total));
        AppendU32(file, GlbMagic);
        AppendU32(file, 2);
        AppendU32(file, total);
        AppendU32(file, static_cast<uint32_t>(json.size()));
        AppendU32(file, ChunkJson);
        file.append(json);
        if (hasBin) {
            AppendU32(file, static_cast<uint32_t>(BinData.size()));
            AppendU32(file, ChunkBin);
            file.append(BinData);
        }
        return Common::WriteFileAtomically(ExportPath, file, error);
    }
    // The .gltf is written last, so it is not put in place until the images and the .bin it refers
    // to have been written. A failure stops the sequence, and files already written stay on disk.
    for (const auto& [name, bytes] : ImageFiles) {
        if (!Common::WriteFileAtomically(ExportPath + name, bytes, error))
            return false;
    }
    if (!BinData.isEmpty() && !Common::WriteFileAtomically(ExportPath + FileBaseName + ".bin", BinData, error))
        return false;
    return Common::WriteFileAtomically(ExportPath + FileBaseName + ".gltf", DocumentJson(false), error);
}

// Runs the whole export in the calling thread. The scene lock is taken in two separate stretches,
// with the mesh and animation work between them, and each way out emits FileExported, so listeners
// must read LastExportSucceeded to learn the outcome.
void GLTFJsonExporter::Export()
{
    LastExportSucceeded = false;
    // Cleared up front because it is added to the total later even when animations are switched
    // off.
    LastAnimationHoldMs = 0.0;
    LastTotalHoldMs = 0.0;
    // The flag stays set until SetExportFilename is called again, so repeating the export alone
    // ends here again.
    if (FolderCreationFailed) {
        spdlog::warn("GLTF Directory cound not be created! Make sure you have read/write access to the Destination path!");
        ::LogToGUI("<br><span style='color:orange'>Cound not create folder for GLTF.</span>", true);
        emit FileExported();
        return;
    }
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    SetProgress("Starting Export", 0.0, false);
    ResetTables();

    double totalHold = 0.0;
    std::vector<MeshInput> meshes;
    {
        // The clock starts before the lock is requested, so time spent waiting for the mutex is
        // included in the total.
        const auto started = std::chrono::steady_clock::now();
        std::lock_guard lock(GlobalSceneMutex);
        const double counted = static_cast<double>(graph.GetUUIDsOfType(ToInt(NodeType::Joint)).size() +
                                                   graph.GetUUIDsOfType(ToInt(NodeType::Transform)).size());
        {
            // ProgressMutex is taken while GlobalSceneMutex is held. Code that needs both must
            // keep this order, or two threads could deadlock.
            std::lock_guard progressLock(ProgressMutex);
            // With nothing to count the bar moves by whole steps rather than dividing by 0.
            ProgressTotal = counted > 0.0 ? counted / 0.7 : 1.0;
        }
        AddMaterialsLocked();
        AddNodesLocked(graph.GetRootUUID(), 0);
        meshes = CollectMeshesLocked();
        totalHold += MsSince(started);
    }
    // The mesh data are copies: they become buffer blocks without holding up the render thread.
    AddMeshes(meshes);
    meshes.clear();
    // Called with GlobalSceneMutex released; the time it reports through LastAnimationHoldMs is
    // added below.
    if (ExportAnimations)
        ExportAnimationStacks();
    totalHold += LastAnimationHoldMs.load();
    {
        const auto started = std::chrono::steady_clock::now();
        std::lock_guard lock(GlobalSceneMutex);
        AddSceneRootsAndChildrenLocked();
        spdlog::info("No Of Nodes Containing Meshes are: {}", SkinnedMeshNodes.size());
        AddSkinsLocked();
        totalHold += MsSince(started);
    }
    LastTotalHoldMs = totalHold;

    std::string error;
    if (!WriteOutput(error)) {
        // The error text is escaped for the GUI log, which takes HTML, so that characters such as
        // < in it are shown rather than read as markup.
        spdlog::critical("glTF export failed: {}", error);
        ::LogToGUI("<br><span style='color:red'>Export failed: " + Logger::EscapeHtml(error) + "</span>", true);
        SetProgress("Export failed", 1.0, false);
        emit FileExported();
        return;
    }
    // Set before the signals go out, so a slot that runs at once already sees the final result.
    LastExportSucceeded = true;
    SetProgress("Export success", 1.0, false);
    emit FileExported();
}

} // namespace TAVO::ImportExport
