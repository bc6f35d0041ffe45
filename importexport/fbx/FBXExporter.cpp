// The exporter object: settings, progress, the order of the export's steps, the scale look-up, the
// key writer, texture file numbers and the file write.
#include "importexport/fbx/FBXExporter.h"
#include "importexport/fbx/FbxBulkConversions.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/tasks/TaskPool.h"

#include <spdlog/spdlog.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <cmath>
#include <iostream>

namespace TAVO::ImportExport {

namespace {

// Process-wide: texture names stay unique across every export while the program runs.
std::mutex TextureCounterMutex;
int TextureCounter = 0;

double MsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// Recurses child by child and puts one bar per level before the name, so a node named Hip two
// levels below the root prints as ||-Hip. Past depth 4096 a branch is cut from the printout alone,
// which bounds this recursion; the exported scene is not changed.
void PrintNodeTree(const FbxKit::Node& node, int depth)
{
    if (depth > 4096)
        return;
    std::cout << std::string(static_cast<std::size_t>(depth), '|') << "-" << node.GetName() << "\n";
    for (int c = 0; c < node.GetChildCount(); ++c)
        PrintNodeTree(*node.GetChild(c), depth + 1);
}

} // namespace

FBXExporter::FBXExporter() = default;
FBXExporter::~FBXExporter() = default;

FBXExporter& GetFBXExporter()
{
    static FBXExporter exporter;
    return exporter;
}

// Keeps the reciprocal of the scale: 4 is stored as 0.25, and the refusal line inverts the stored
// value again to show the scale still in force. NaN and infinity fail the finite test. The
// switches are taken over even when the scale is refused.
void FBXExporter::SetExportParams(bool lights, bool meshes, bool animations, bool bakeAnimations, bool embedMedia,
                                  bool allAnimStacks, bool binaryFile, double scale)
{
    ExportLights = lights;
    ExportMeshes = meshes;
    ExportAnimations = animations;
    BakeAnimations = bakeAnimations;
    EmbedMedia = embedMedia;
    ExportAllAnimStacks = allAnimStacks;
    BinaryFile = binaryFile;
    // A scale of 0 would collapse every translation to the origin.
    if (std::isfinite(scale) && scale > 0.0)
        ExportScaleInverse = 1.0 / scale;
    else
        spdlog::warn("FBX export scale {} refused, keeping {}", scale, 1.0 / ExportScaleInverse);
}

double FBXExporter::GetExportProgress() const
{
    std::lock_guard lock(ProgressMutex);
    return Progress;
}

std::string FBXExporter::GetExportProgressText() const
{
    std::lock_guard lock(ProgressMutex);
    return ProgressText;
}

// With add the value is a step on top of the current progress, without it the new position. The
// sum is not clamped to 1.
void FBXExporter::SetProgress(const std::string& text, double value, bool add)
{
    {
        std::lock_guard lock(ProgressMutex);
        ProgressText = text;
        Progress = add ? Progress + value : value;
    }
    // Emitted after the lock's block has closed: a directly connected slot that calls
    // GetExportProgress takes ProgressMutex on this same thread and could not get it while it was
    // still held.
    emit SG::SceneGraph::GetInstance()->UpdateProgressExport();
}

void FBXExporter::SetCurveKeys(FbxKit::AnimCurve& curve, const std::vector<Sample>& samples)
{
    Scene->timeProtocol = 1;
    curve.keys.reserve(curve.keys.size() + samples.size());
    for (const Sample& sample : samples)
        curve.keys.push_back({sample.frame / FramesPerSecond, static_cast<float>(sample.value)});
}

// Takes the larger of the process counter and one past the highest number in the folder, then
// advances the counter. With TexFile_0.jpg and TexFile_7.jpg present and the counter at 3 it
// returns 8 and leaves 9; gaps are not reused.
int FBXExporter::NextTextureNumber(const std::string& folder)
{
    static const QRegularExpression pattern(QStringLiteral("^TexFile_(\\d+)\\.jpg$"));
    int next = 0;
    const QStringList names = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("TexFile_*.jpg")}, QDir::Files);
    for (const QString& name : names) {
        // The wildcard also lets through names such as TexFile_old.jpg, which the anchored pattern
        // drops. Digits too large for an int leave ok false, so that file is passed over.
        const QRegularExpressionMatch match = pattern.match(name);
        bool ok = false;
        const int number = match.hasMatch() ? match.captured(1).toInt(&ok) : -1;
        if (ok && number >= next)
            next = number + 1;
    }
    std::lock_guard lock(TextureCounterMutex);
    TextureCounter = std::max(TextureCounter, next);
    return TextureCounter++;
}

void FBXExporter::Export()
{
    LastExportSucceeded = false;
    LastStaticHoldMs = 0.0;
    LastAnimationHoldMs = 0.0;
    // An empty name does not end the job here. WriteFile refuses it later, so this failure also
    // ends with the red line and FileExported.
    if (ExportFileName.empty())
        spdlog::warn("NO FILE PATH TO EXPORT");
    SetProgress("Starting to Export...", 0.1, true);
    // The export hands the pool batch after batch with serial steps between them; threads that
    // went back to sleep in each gap would each time be woken late.
    const Tasks::TaskPool::StayAwake awake(Tasks::TaskPool::Instance());

    Settings = std::make_shared<FbxKit::IOSettings>();
    Settings->name = "IOSRoot";
    Scene = std::make_shared<FbxKit::ExportScene>("FBXScene");
    // The kit's own writer of binary files packs arrays as soon as they are made.
    if (!MakeWriter && (BinaryFile || EmbedMedia))
        Scene->packedAhead = std::make_shared<FbxKit::ArraysPackedAhead>();
    UUID2FbxNode.clear();
    FbxNode2UUID.clear();
    MeshNode2FbxNode.clear();
    MatUUID2FbxMat.clear();
    PendingTextures.clear();

    BulkConversions bulk;
    Bulk = &bulk;
    // Whatever happens, nothing started for this export runs on once Export has returned.
    const struct Done {
        // References to the members, not copies: after a normal end Scene has been reset and the
        // wait is skipped. The object is declared after bulk and so destroyed before it, which
        // clears Bulk while its target still exists.
        BulkConversions*& bulk;
        std::shared_ptr<FbxKit::ExportScene>& scene;
        ~Done()
        {
            bulk = nullptr;
            if (scene) {
                // The destructor can run while an exception unwinds Export, and a second one
                // escaping from here would end the program.
                try {
                    scene->FinishAnimation();
                } catch (...) {
                }
            }
        }
    } done{Bulk, Scene};

    spdlog::info("Starting Actual Export...");
    FbxKit::Node* root = Scene->scene.GetRootNode();
    root->SetName("FBXRoot");
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    {
        const auto started = std::chrono::steady_clock::now();
        std::lock_guard lock(GlobalSceneMutex);
        const double counted = static_cast<double>(graph.GetUUIDsOfType(ToInt(NodeType::Joint)).size() +
                                                   graph.GetUUIDsOfType(ToInt(NodeType::Transform)).size());
        {
            // Taken inside GlobalSceneMutex, so code that holds ProgressMutex must not wait for
            // the scene lock. For the divisor, 70 joints and transforms give 100, and 70 steps of
            // 1/100 fill 0.7 of the bar; the skin loop adds the other 0.3.
            std::lock_guard progressLock(ProgressMutex);
            Progress = 0.0;
            // With nothing to count the bar moves by whole steps rather than dividing by 0.
            ProgressDivisor = counted > 0.0 ? counted / 0.7 : 1.0;
        }
        // The written unit: the current scene's "ScaleFactor" metres (the last import's unit), and
        // every length of every scene is written in it.
        const std::vector<std::string> scenes = graph.GetUUIDsOfType(ToInt(NodeType::Scene));
        const SG::SGBaseNode* unitScene = graph.GetSGNode(graph.GetCurrentScene());
        if (!unitScene && !scenes.empty())
            unitScene = graph.GetSGNode(scenes.front());
        LengthUnit = unitScene ? unitScene->ValueOf<double>("ScaleFactor") : 0.01;
        // A negative or non-finite factor is treated as 0, and the file then declares 100
        // centimetres. A factor of 0.0254 declares 2.54.
        if (!std::isfinite(LengthUnit) || LengthUnit < 0.0)
            LengthUnit = 0.0;
        Scene->scene.GetGlobalSettings().systemUnit.centimetres = LengthUnit > 0.0 ? 100.0 * LengthUnit : 100.0;
        ExportMaterialsLocked();
        for (const std::string& child : graph.GetChildren(graph.GetRootUUID()))
            ExportChildNodesLocked(root, child, 0);
        // Skins wait for the whole tree, since the bind poses cover the written nodes. The loop
        // body needs at least one entry to run, so 0.3 / skins is not evaluated with 0; three
        // skins add 0.1 each.
        const double skins = static_cast<double>(MeshNode2FbxNode.size());
        const auto bindPoses = MeshNode2FbxNode.empty() ? nullptr : BindPoseMatricesLocked();
        for (const auto& [meshNode, carried] : MeshNode2FbxNode) {
            ExportSkinLocked(*meshNode, *carried.second, bindPoses);
            SetProgress("Adding Sking Information " + carried.second->GetName(), 0.3 / skins, true);
        }
        LastStaticHoldMs = MsSince(started);
    }
    // Disk work, done once the scene lock is released. A false result does not stop the FBX file
    // from being written, but LastExportSucceeded then stays false.
    const bool texturesWritten = WriteTextureFiles();
    if (ExportAnimations)
        ExportAnimation();
    // The pool may still be filling mesh and skin lists of the kit scene, and they must be
    // complete before the writer reads them.
    bulk.Join();

    // Only the file's axis declaration: the scene graph is already in the OpenGL system.
    Scene->scene.GetGlobalSettings().axisSystem = FbxKit::AxisSystem::OpenGL();
    PrintNodeTree(*root, 0);
    std::cout.flush();

    std::string error;
    const bool written = WriteFile(ExportFileName, EmbedMedia, error);
    // WriteFile can return without having waited for the curves, for example on an empty path, so
    // the wait is made here before the scene is released.
    Scene->FinishAnimation();
    if (written) {
        spdlog::info("Fbx file saved successfully");
        LastExportSucceeded = texturesWritten;
        SetProgress("Export success", 1.0, false);
    } else {
        spdlog::critical("Fbx error : file could not be saved");
        ::LogToGUI("<br><span style='color:red'>Export failed: " + Logger::EscapeHtml(error) + "</span>", true);
        SetProgress("Export failed", 1.0, false);
    }
    Scene.reset();
    Settings.reset();
    UUID2FbxNode.clear();
    FbxNode2UUID.clear();
    MeshNode2FbxNode.clear();
    PendingTextures.clear();
    // Sent last, when the result flag is set and the kit scene is released, so a slot sees the
    // finished state.
    emit FileExported();
}

bool FBXExporter::WriteFile(const std::string& path, bool embedMedia, std::string& error)
{
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|Material", true);
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|Texture", true);
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embedMedia);
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|Shape", true);
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|Gobo", true);
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|Animation", true);
    Settings->SetBoolProp("Export|AdvOptGrp|Fbx|Global_Settings", true);

    // Embedding media selects the native format even when BinaryFile is off. Otherwise the first
    // FBX entry whose description contains ascii in lower case is taken, or index 0 if none
    // matches.
    int format = FbxKit::NativeWriterFormat();
    if (!BinaryFile && !embedMedia) {
        format = 0;
        const auto& registry = FbxKit::WriterRegistry();
        for (std::size_t i = 0; i < registry.size(); ++i) {
            if (registry[i].isFbx && registry[i].description.find("ascii") != std::string::npos) {
                format = static_cast<int>(i);
                break;
            }
        }
    }
    if (path.empty()) {
        error = "no file name was given";
        spdlog::critical("Call to FbxExporter::Initialize() failed.");
        spdlog::critical("Error returned: {0}", error);
        return false;
    }
    // The kit's own writer waits for the animation itself, when it comes to it; any other gets
    // the scene complete.
    if (MakeWriter)
        Scene->FinishAnimation();
    std::unique_ptr<FbxKit::Writer> writer = MakeWriter ? MakeWriter() : FbxKit::MakeFileWriter();
    if (!writer) {
        error = "no FBX writer";
        return false;
    }
    if (!writer->Write(Scene, path, format, *Settings, error)) {
        spdlog::critical("Call to FbxExporter::Initialize() failed.");
        spdlog::critical("Error returned: {0}", error);
        return false;
    }
    return true;
}

} // namespace TAVO::ImportExport
