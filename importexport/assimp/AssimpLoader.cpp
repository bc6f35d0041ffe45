// The loader object: settings, progress and Load (reading the file into an assimp scene).
#include "importexport/assimp/AssimpLoader.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "importexport/assimp/GltfPrecheck.h"
#include "importexport/common/AssimpNames.h"
#include "importexport/common/ForeignRead.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/text/Utf8Text.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace TAVO::ImportExport {

unsigned AssimpLoader::PostProcessFlags(bool leftHanded)
{
    if (!leftHanded)
        return aiProcess_FixInfacingNormals;
    // Mirroring into left-handed space turns faces inside out, so the winding is flipped along
    // with it; without that step the faces would look away from their normals.
    return aiProcess_MakeLeftHanded | aiProcess_FixInfacingNormals | aiProcess_FlipWindingOrder;
}

bool AssimpLoader::IsVrmFileName(const std::string& fileName)
{
    // The complete suffix keeps inner dots, so "avatar.vrm.glb" gives "VRM.GLB" and still matches.
    // The lambda takes unsigned char because toupper is undefined for negative char values, which
    // the UTF-8 bytes of a name can be.
    std::string suffix = QFileInfo(QString::fromStdString(fileName)).completeSuffix().toStdString();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return suffix.find("VRM") != std::string::npos;
}

AssimpLoader::AssimpLoader() = default;
AssimpLoader::~AssimpLoader() = default;

void AssimpLoader::SetFileName(const std::string& fileName)
{
    std::lock_guard lock(SettingsMutex);
    ImportFileName = fileName;
}

std::string AssimpLoader::GetFileName() const
{
    std::lock_guard lock(SettingsMutex);
    return ImportFileName;
}

void AssimpLoader::SetImportParams(bool lights, bool meshes, bool animations, bool textures, bool leftHanded,
                                   bool invertZAxis, double importScale)
{
    // One lock covers the whole group, so Load copies a handedness and scale that came from the
    // same call. A refused scale keeps the earlier one while the other options still change; NaN
    // fails the comparison and infinity the finite test.
    std::lock_guard lock(SettingsMutex);
    ImportLights = lights;
    ImportMeshes = meshes;
    ImportAnimations = animations;
    ImportTextures = textures;
    LeftHanded = leftHanded;
    InvertZAxis = invertZAxis;
    // A scale of 0 would flatten the import and store a scene "ScaleFactor" of 0.
    if (importScale > 0.0 && std::isfinite(importScale))
        ImportScale = importScale;
    else
        spdlog::warn("Import scale {} refused: keeping {}", importScale, ImportScale);
}

double AssimpLoader::GetImportProgress() const
{
    return Progress.Value();
}

std::string AssimpLoader::GetImportProgressText() const
{
    return Progress.Text();
}

double AssimpLoader::GetLastSceneHoldMs() const
{
    return LastSceneHoldMs.load();
}

void AssimpLoader::SetProgress(const std::string& text, double value, bool add)
{
    Progress.Set(text, value, add);
}

namespace {

// The whole file, or nothing when it is no regular file or cannot be read to its end.
std::optional<std::vector<char>> ReadWholeFile(const std::string& fileName)
{
    // The name is UTF-8, and u8path says so; a path made from plain chars would be read in the
    // platform's own narrow encoding.
    const std::filesystem::path path = std::filesystem::u8path(fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto length = std::filesystem::file_size(path, error);
    // The error is tested before the length is used, because a failed file_size answers the
    // largest possible number, which must not size the vector below.
    if (error || length == 0)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    // A short read sets the stream's fail state, so a file that shrank after it was measured gives
    // nothing rather than a buffer with a tail of zeros.
    if (!file || !file.read(bytes.data(), static_cast<std::streamsize>(length)))
        return std::nullopt;
    return bytes;
}

} // namespace

bool AssimpLoader::IsGltfFileName(const std::string& fileName)
{
    // Here just the last extension counts, unlike the VRM test, so "a.glb.obj" is not taken for
    // glTF.
    const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toUpper();
    return IsVrmFileName(fileName) || suffix == "GLTF" || suffix == "GLB";
}

std::unique_ptr<aiScene> AssimpLoader::ReadScene(const std::string& fileName, unsigned flags, std::string& reason)
{
    // Results of the previous load are dropped before any return, so a failed read cannot leave
    // old joints or counts behind. The peak stays at -1 on the glTF path, which starts no reader
    // process.
    SkinJoints.clear();
    DeclaredGltf = {};
    LastReaderPeakBytes = -1;
    if (!IsGltfFileName(fileName)) {
        // Any other reader runs in the memory-limited reader process.
        ForeignScene read = ReadForeignFile(fileName, flags);
        spdlog::info("Assimp Scene Read");
        LastReaderPeakBytes = read.readerPeakBytes;
        reason = read.reason;
        // The move is needed: the scene is a member of a local object, which a return statement
        // does not move by itself, and a unique_ptr cannot be copied.
        return std::move(read.scene);
    }

    // glTF: every length the file declares is checked against its bytes before assimp allocates.
    // Only a VRM file is read whole here, as assimp reads it from memory.
    const bool vrm = IsVrmFileName(fileName);
    const std::string folder = QFileInfo(QString::fromStdString(fileName)).absolutePath().toStdString();
    std::optional<std::vector<char>> bytes;
    GltfFacts facts;
    if (vrm) {
        // The same buffer is inspected here and parsed below, so what was checked is exactly what
        // assimp gets. It must stay alive until ReadFileFromMemory returns.
        bytes = ReadWholeFile(fileName);
        if (!bytes) {
            spdlog::critical("Could not Read VRM File into a Buffer");
            reason = CannotBeRead;
            return nullptr;
        }
        facts = InspectGltf(std::string_view(bytes->data(), bytes->size()), folder,
                            ImportMemoryBound(static_cast<std::int64_t>(bytes->size())));
    } else {
        std::error_code error;
        const auto size = std::filesystem::file_size(std::filesystem::u8path(fileName), error);
        // When the size cannot be read, the bound is made from 0 and not from the value the failed
        // call returned.
        facts = InspectGltfFile(fileName, folder, ImportMemoryBound(error ? 0 : static_cast<std::int64_t>(size)));
    }
    if (!facts.fault.empty()) {
        reason = facts.fault;
        return nullptr;
    }
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    if (vrm) {
        spdlog::info("Read VRM File into a Buffer");
        // Memory has no file name to choose a reader by, so the hint "glb" names the format.
        scene = importer.ReadFileFromMemory(bytes->data(), bytes->size(), flags, "glb");
    } else {
        scene = importer.ReadFile(fileName, flags);
        spdlog::info("Assimp Scene Read");
    }
    if (!scene || !scene->mRootNode) {
        reason = importer.GetErrorString();
        if (reason.empty())
            reason = "the reader found no scene in it";
        return nullptr;
    }
    // The facts are kept once the scene is known to be usable; after a failure the joints stay
    // empty and known stays false. The counts on the next line are still valid, as just the joint
    // list was moved out.
    SkinJoints = std::move(facts.skinJoints);
    DeclaredGltf = {facts.meshes, facts.animations, facts.skins, true};
    // The importer deletes its scene when it goes out of scope. Orphaning it hands the ownership
    // to the caller; wrapping the plain pointer instead would free the scene twice.
    return std::unique_ptr<aiScene>(importer.GetOrphanedScene());
}

void AssimpLoader::RefuseFile(const std::string& fileName, const std::string& reason)
{
    spdlog::critical("Assimp could not open the file: {}", fileName);
    spdlog::critical("{}: {}", fileName, reason);
    // The line is shown as HTML, so name and reason are escaped or a "<" in them would be taken
    // for markup. The reason may carry raw bytes from the file and is made valid UTF-8 first.
    LogToGUI("<br><span style='color:orange'>File could not be loaded: " + Logger::EscapeHtml(fileName) + ": "
                 + Logger::EscapeHtml(Text::RepairUtf8(reason)) + "</span>",
             true);
}

bool AssimpLoader::Load()
{
    std::string fileName;
    bool leftHanded = false;
    double importScale = 1.0;
    {
        // The settings are copied in a short scope, so the setters need not wait for the long
        // read, and a file name set meanwhile counts for the next load.
        std::lock_guard lock(SettingsMutex);
        fileName = ImportFileName;
        leftHanded = LeftHanded;
        importScale = ImportScale;
    }
    ImportDirectory.clear();
    // This call sets the value and the later ones add to it: 0.1 here, 0.2 once the scene is read
    // and 0.25 when the conversion starts. A refused file leaves it at 0.1.
    SetProgress("Starting to Load", 0.1, false);

    spdlog::info("Assimp Starting to Load");
    std::string reason;
    std::unique_ptr<aiScene> scene = ReadScene(fileName, PostProcessFlags(leftHanded), reason);
    if (!scene || !scene->mRootNode) {
        RefuseFile(fileName, reason);
        return false;
    }
    // Every name becomes valid UTF-8 before anything is made from it (the skin joints read from the
    // JSON are mended the same way).
    if (const int decoded = DecodeSceneNames(*scene, NameEncodingOfFile(fileName)))
        spdlog::warn("{}: {} names were not UTF-8 and were decoded", fileName, decoded);
    // An empty answer means there is something to import. The test comes before the scene graph is
    // touched, so that a refusal changes nothing in it.
    if (const std::string nothing = NothingToImport(*scene); !nothing.empty()) {
        RefuseFile(fileName, nothing);
        return false;
    }
    ReportDroppedParts(fileName, *scene);

    ImportDirectory = QFileInfo(QString::fromStdString(fileName)).absoluteDir().absolutePath().toStdString();
    UnitScale = importScale;
    {
        // The scope ends before ConvertToSceneGraph, which must be called without this mutex held.
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        if (SG::SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode()))
            settings->SetValueOf("SceneScale", UnitScale);
        // The key times follow the timeline's rate, read here so that the keys are made before the
        // conversion takes the lock.
        SG::SGBaseNode* timeline = graph->GetSGNode(graph->GetDefaultTimeline());
        // Without a timeline node 24 frames per second are assumed. The rate scales the key times:
        // at 24 fps and 1000 ticks per second, tick 500 lands on frame 12.
        TimelineFps = timeline ? SG::AnimIO::Read<double>(*timeline, "FPS") : 24.0;
    }
    SetProgress("Scene Loaded ", 0.1, true);
    SetProgress("Converting to SGScene", 0.05, true);
    ConvertToSceneGraph(std::move(scene));
    spdlog::info("Assimp file was successfully loaded");
    return true;
}

namespace {

bool MeshHasGeometry(const aiMesh* mesh)
{
    // Counts and arrays are both tested, so a mesh with points but no faces is no geometry, and a
    // null entry is not followed.
    return mesh && mesh->mNumVertices > 0 && mesh->mVertices && mesh->mNumFaces > 0 && mesh->mFaces;
}

} // namespace

bool AssimpLoader::NothingButNodes(const aiScene& scene) const
{
    // Testing the array pointer in the loop condition makes a missing array count as an empty one;
    // the animation loop below does the same.
    for (unsigned m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m) {
        if (MeshHasGeometry(scene.mMeshes[m]))
            return false;
    }
    // This list is filled from glTF files alone, so for other formats the answer rests on geometry
    // and animated channels.
    if (!SkinJoints.empty())
        return false;
    for (unsigned a = 0; scene.mAnimations && a < scene.mNumAnimations; ++a) {
        if (scene.mAnimations[a] && scene.mAnimations[a]->mNumChannels > 0)
            return false;
    }
    return true;
}

std::string AssimpLoader::NothingToImport(const aiScene& scene) const
{
    if (!NothingButNodes(scene))
        return {};
    // Nodes alone are imported (with a line that says so); a lone root is nothing.
    if (scene.mRootNode && scene.mRootNode->mNumChildren > 0)
        return {};
    return "the reader found no mesh, skeleton or animation in it";
}

void AssimpLoader::ReportDroppedParts(const std::string& fileName, const aiScene& scene) const
{
    // Load has already refused a lone root, so in this case the root has children and they are
    // what gets imported.
    if (NothingButNodes(scene)) {
        spdlog::warn("{}: no mesh, skeleton or animation, only nodes", fileName);
        LogToGUI("<br><span style='color:orange'>" + Logger::EscapeHtml(fileName)
                     + " holds no mesh, skeleton or animation: only its nodes were imported</span>",
                 false);
    }
    std::vector<std::string> dropped;
    unsigned empty = 0;
    // A null entry counts as empty too: with three meshes of which one has no faces, the line
    // names 1.
    for (unsigned m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m)
        empty += MeshHasGeometry(scene.mMeshes[m]) ? 0 : 1;
    if (empty > 0)
        dropped.push_back(std::to_string(empty) + " mesh(es) without vertices or faces");
    // A Collada file states its animation channels in its XML; a damaged reference there makes the
    // reader drop the whole animation without a word.
    if (QFileInfo(QString::fromStdString(fileName)).suffix().toUpper() == "DAE") {
        unsigned channels = 0;
        for (unsigned a = 0; scene.mAnimations && a < scene.mNumAnimations; ++a)
            channels += scene.mAnimations[a] ? scene.mAnimations[a]->mNumChannels : 0;
        // The XML is searched just when the reader gave no channel at all; otherwise the count is
        // 0 and nothing is added.
        if (const std::size_t declared = channels == 0 ? CountDaeAnimationChannels(fileName) : 0)
            dropped.push_back("its " + std::to_string(declared) + " animation channel(s)");
    }
    // Only a total loss is reported, since the numbers need not match: assimp makes a separate
    // mesh of each glTF primitive, so one declared mesh can arrive as several.
    if (DeclaredGltf.known) {
        if (DeclaredGltf.meshes > 0 && scene.mNumMeshes == 0)
            dropped.push_back("its " + std::to_string(DeclaredGltf.meshes) + " mesh(es)");
        if (DeclaredGltf.animations > 0 && scene.mNumAnimations == 0)
            dropped.push_back("its " + std::to_string(DeclaredGltf.animations) + " animation(s)");
    }
    if (dropped.empty())
        return;
    std::string what;
    // The first part goes in without a comma, giving for example "1 mesh(es) without vertices or
    // faces, its 2 animation(s)".
    for (const std::string& part : dropped)
        what += (what.empty() ? "" : ", ") + part;
    spdlog::warn("{}: the reader dropped {}", fileName, what);
    LogToGUI("<br><span style='color:orange'>" + Logger::EscapeHtml(fileName) + " was imported without "
                 + Logger::EscapeHtml(what) + ", which the reader could not read</span>",
             false);
}

AssimpLoader& GetAssimpLoader()
{
    // The language makes this first construction thread-safe. A QObject belongs to the thread that
    // creates it, so the first caller also decides where slots queued to the loader would run.
    static AssimpLoader loader;
    return loader;
}

} // namespace TAVO::ImportExport
