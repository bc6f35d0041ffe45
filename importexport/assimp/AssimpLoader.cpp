// The loader object: settings, progress and Load (reading the file into an assimp scene).
#include "importexport/assimp/AssimpLoader.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"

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
    return aiProcess_MakeLeftHanded | aiProcess_FixInfacingNormals | aiProcess_FlipWindingOrder;
}

bool AssimpLoader::IsVrmFileName(const std::string& fileName)
{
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

// The whole file, or nothing when it cannot be opened or read to its end.
std::optional<std::vector<char>> ReadWholeFile(const std::string& fileName)
{
    std::ifstream file(std::filesystem::u8path(fileName), std::ios::binary | std::ios::ate);
    if (!file)
        return std::nullopt;
    const std::streamoff length = file.tellg();
    if (length <= 0)
        return std::nullopt;
    std::vector<char> bytes(static_cast<std::size_t>(length));
    file.seekg(0);
    if (!file.read(bytes.data(), length))
        return std::nullopt;
    return bytes;
}

} // namespace

bool AssimpLoader::Load()
{
    std::string fileName;
    bool leftHanded = false;
    double importScale = 1.0;
    {
        std::lock_guard lock(SettingsMutex);
        fileName = ImportFileName;
        leftHanded = LeftHanded;
        importScale = ImportScale;
    }
    ImportDirectory.clear();
    SetProgress("Starting to Load", 0.1, false);

    Assimp::Importer importer;
    spdlog::info("Assimp Starting to Load");
    const unsigned flags = PostProcessFlags(leftHanded);
    const aiScene* scene = nullptr;
    if (IsVrmFileName(fileName)) {
        if (auto bytes = ReadWholeFile(fileName)) {
            spdlog::info("Read VRM File into a Buffer");
            scene = importer.ReadFileFromMemory(bytes->data(), bytes->size(), flags, "glb");
        } else {
            spdlog::critical("Could not Read VRM File into a Buffer");
        }
    } else {
        scene = importer.ReadFile(fileName, flags);
        spdlog::info("Assimp Scene Read");
    }
    if (!scene || !scene->mRootNode) {
        spdlog::critical("Assimp could not open the file: {}", fileName);
        LogToGUI("<br><span style='color:orange'>File could not be loaded</span>", true);
        return false;
    }

    ImportDirectory = QFileInfo(QString::fromStdString(fileName)).absoluteDir().absolutePath().toStdString();
    UnitScale = importScale;
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        if (SG::SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode()))
            settings->SetValueOf("SceneScale", UnitScale);
    }
    SetProgress("Scene Loaded ", 0.1, true);
    SetProgress("Converting to SGScene", 0.05, true);
    ConvertToSceneGraph(*scene);
    spdlog::info("Assimp file was successfully loaded");
    return true;
}

AssimpLoader& GetAssimpLoader()
{
    static AssimpLoader loader;
    return loader;
}

} // namespace TAVO::ImportExport
