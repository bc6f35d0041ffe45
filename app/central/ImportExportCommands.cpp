// Import and export: which loader or exporter handles a file, the file dialogs for them, the import
// and export jobs, and the tidying of the scene after an import.
#include "app/central/CommandHooks.h"
#include "app/central/FileTransferHooks.h"
#include "app/central/ParentClimb.h"
#include "app/central/RememberedDirectory.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "importexport/assimp/AssimpExporter.h"
#include "importexport/assimp/AssimpLoader.h"
#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <mutex>
#include <string_view>

namespace TAVO::Central {

namespace {

using SG::SGBaseNode;
using SG::SceneGraph;

// Sends a file to a loader or exporter by its suffix, runs the transfer as a job and tidies the
// scene after an import. A file name passes through SetLoaderFileName to startLoader, which fixes
// ActiveLoader and starts the job; LoadWithActiveLoader loads and cleans up, then
// ImportEndCallback measures the bones, sizes the gizmos and announces completion. Exports start
// in exportToFile, and the job carries its own copy of the options. ActiveLoader and
// ActiveExporter stay set afterwards, and the progress getters choose their source by them.
// Methods ending in Locked expect the caller to hold GlobalSceneMutex.
RememberedDirectory ImportDirectory{"ImportPath"};
RememberedDirectory ExportDirectory{"ExportPath"};

// The filter affects the dialog alone. Routing looks at the suffix tables below, so a new format
// needs an entry in both places.
constexpr const char* ImportFilter =
    "Supported (*.fbx *.Fbx *.dae *.Dae *.bvh *.Bvh *.glb *.Glb *.gltf *.Gltf *.vrm *.Vrm *.obj *.Obj *.stl *.Stl "
    "*.usd *.USD);;\t\t\t\t\t"
    "FBX (*.fbx *.Fbx *.fBx *.fbX *.FBx *.FbX *.fBX *.FBX);;\t\t\t\t\t"
    "DAE (*.dae *.Dae *.dAe *.daE *.DAe *.DaE *.dAE *.DAE);;\t\t\t\t\t"
    "BVH (*.bvh *.Bvh *.bVh *.bvH *.BVh *.BvH *.bVH  *.BVH);;\t\t\t\t\t"
    "GLTF (*.glb *.Glb *.GLB, *.gltf, *.Gltf, *.GLTF);;\t\t\t\t\t"
    "VRM (*.vrm *.Vrm *.vRm *.vrM *.VRm *.VrM *.vRM *.VRM);;\t\t\t\t\t"
    "OBJ (*.obj *.Obj *.oBj *.obJ *.OBj *.ObJ *.oBJ *.OBJ);;\t\t\t\t\t"
    "STL (*.stl *.Stl *.sTl *.stL *.STl *.StL *.sTL *.STL);;\t\t\t\t\t"
    "USD (*.usd *.Usd *.uSD *.usD *.USd *.UsD *.uSD *.USD)";
constexpr const char* ExportFilter = "Fbx Files (*.fbx);;Gltf files(*.gltf);;Glb files(*.glb)";
constexpr const char* UnknownExtension =
    "<br><span style='color:orange'>Could not determine the extension of input file</span>";

// The last suffix of the file name (after its last "."), upper-cased; empty without one. Routing
// compares it whole, so "walk.daemon.glb" is a GLB file and "notes.fbx.txt" no FBX file.
QString LastSuffix(const std::string& fileName)
{
    return QFileInfo(QString::fromStdString(fileName)).suffix().toUpper();
}

// Entries are compared exactly, so a table must be in upper case to match what LastSuffix returns.
// A file without a suffix matches no entry.
template <std::size_t N>
bool IsOneOf(const QString& suffix, const std::array<const char*, N>& table)
{
    return std::any_of(table.begin(), table.end(), [&](const char* entry) { return suffix == QLatin1String(entry); });
}

// Serves both directions: these suffixes take the FBX loader unless assimp is asked for, and they
// take the FBX exporter, so a typed "scene.dae" is exported through FBX although the export dialog
// offers no such filter.
constexpr std::array<const char*, 2> FBXSuffixes{"FBX", "DAE"};
// Consulted for exports only; a GLTF or GLB import goes to assimp.
constexpr std::array<const char*, 2> GLTFSuffixes{"GLTF", "GLB"};
// What assimp reads for us (VRML is read as VRM, a binary glTF; ZAE is zipped Collada, which only
// assimp reads).
constexpr std::array<const char*, 14> AssimpSuffixes{"BVH", "GLB", "GLTF", "VRM", "VRML", "OBJ", "STL",
                                                     "USD", "USDA", "USDC", "USDZ", "FBX", "DAE", "ZAE"};

// Six significant digits without trailing zeros: 33.33333333 becomes "33.3333" and 50.0 becomes
// "50".
QString ProgressValueText(double value)
{
    return QString::number(value, 'g', 6);
}

// Accepts null, so the result of ParentOf can be passed in unchecked.
bool IsJoint(SGBaseNode* node)
{
    return node && node->GetType() == ToInt(TAVO::NodeType::Joint);
}

SGBaseNode* ParentOf(SceneGraph& graph, const SGBaseNode& node)
{
    return graph.GetSGNode(node.StoredValueOf<std::string>("Parent"));
}

// Removes the default light when the file brought lights, and the default scene when it stayed empty
// while the import made another scene current. The caller holds GlobalSceneMutex.
void RemoveUnusedDefaultsLocked(SceneGraph& graph)
{
    const std::string defaultLight = graph.GetDefaultLight();
    // The count includes the default light, so with two or more another light remains after the
    // deletion. A scene with the default light alone keeps it.
    if (graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Light)).size() >= 2 && graph.GetSGNode(defaultLight)) {
        graph.DeleteNode(defaultLight, true);
        spdlog::info("REMOVED DEFAULT LIGHT AS LIGHTS EXIST IN THE SCENE");
    }
    const std::string defaultScene = graph.GetDefaultScene();
    // All three tests matter: the default scene must still exist, must not be the current scene,
    // and must have no children, since deleting it otherwise would take away the scene in use or
    // one with content.
    if (graph.GetSGNode(defaultScene) && defaultScene != graph.GetCurrentScene() &&
        graph.GetChildren(defaultScene).empty()) {
        graph.DeleteNode(defaultScene, true);
        spdlog::info("REMOVED THE DEFAULT SCENE");
    }
}

} // namespace

// --- Routing ---

TAVOCentral::LoaderKind TAVOCentral::RouteImport(const std::string& fileName, bool useAssimp)
{
    // With useAssimp false, "walk.dae" goes to the FBX loader; with it true, to assimp. Every
    // other suffix, even an unknown or empty one, also routes to assimp, and LoadWithActiveLoader
    // asks AssimpAccepts before it loads.
    return !useAssimp && IsOneOf(LastSuffix(fileName), FBXSuffixes) ? LoaderKind::FBX : LoaderKind::Assimp;
}

bool TAVOCentral::AssimpAccepts(const std::string& fileName)
{
    return IsOneOf(LastSuffix(fileName), AssimpSuffixes);
}

TAVOCentral::ExporterKind TAVOCentral::RouteExport(const std::string& fileName)
{
    const QString suffix = LastSuffix(fileName);
    if (IsOneOf(suffix, FBXSuffixes))
        return ExporterKind::FBX;
    if (IsOneOf(suffix, GLTFSuffixes))
        return ExporterKind::GLTF;
    // An unknown suffix is not reported here. exportToFile still starts its job with None, and the
    // job tells the user.
    return ExporterKind::None;
}

// --- Dialogs and names ---

QString TAVOCentral::getImportFileName()
{
    // Refreshes the configuration entries, as every Import dialog does.
    GetConfig(QStringLiteral("ImportPath"));
    const QString chosen = GlobalUserDialogs().OpenFileName(tr("Import"), ImportDirectory.ForDialog(*this),
                                                            tr(ImportFilter));
    // A cancelled dialog returns an empty name, and the directory remembered earlier stays as it
    // was.
    if (!chosen.isEmpty())
        ImportDirectory.Remember(*this, chosen);
    return chosen;
}

QString TAVOCentral::getExportFileName()
{
    const QString chosen = GlobalUserDialogs().SaveFileName(tr("Export"), ExportDirectory.ForDialog(*this),
                                                            tr(ExportFilter));
    if (!chosen.isEmpty())
        ExportDirectory.Remember(*this, chosen);
    return chosen;
}

// Gives the native path of a local file URL and an empty string for any other URL, which
// importFileGivenFileURL takes as nothing to import.
QString TAVOCentral::GetFileNameGivenURL(QString fileURL)
{
    const QUrl url(fileURL);
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

void TAVOCentral::importFileGivenName(QString filename)
{
    if (!filename.isEmpty())
        SetLoaderFileName(filename.toStdString());
}

void TAVOCentral::importFileGivenFileURL(QString fileURL)
{
    const QString path = GetFileNameGivenURL(fileURL);
    if (!path.isEmpty())
        SetLoaderFileName(path.toStdString());
}

// Unlike the two methods above, this one passes an empty name on. Such a name has no suffix, so it
// routes to assimp and ends in the unknown-extension message.
void TAVOCentral::ReadFile(QString qfilename)
{
    SetLoaderFileName(qfilename.toStdString());
}

// The busy test comes before the first write because a running import still reads LoaderFileName
// and the assimp loader's own copy of the name. Both are set before startLoader: routing and the
// FBX hook use the member, while the assimp loader's Load() takes no argument and relies on its
// copy.
void TAVOCentral::SetLoaderFileName(const std::string& name)
{
    if (IsBusyRefusing())
        return;
    LoaderFileName = name;
    ImportExport::GetAssimpLoader().SetFileName(name);
    startLoader();
}

void TAVOCentral::setImportUsingAssimp(bool val)
{
    UseAssimp = val;
    std::cout << "Set Import Using Assimp to: " << val << std::endl;
}

void TAVOCentral::setImportParams(bool lights, bool meshes, bool animations, bool textures, bool leftHanded,
                                  bool invertZAxis, double importscalefac)
{
    // Both loaders refuse a scale that is not a positive number; the user hears why.
    if (!(importscalefac > 0.0 && std::isfinite(importscalefac))) {
        // The condition is written as a negation so that NaN, which fails every comparison, is
        // refused along with zero, negative and infinite scales.
        LogToGUI("<br><span style='color:orange'>Import scale " + QString::number(importscalefac).toStdString()
                     + " refused: the scale must be a positive number. Keeping "
                     + QString::number(Import.scale).toStdString() + "</span>",
                 true);
        // Only the scale falls back; the switches received with it still take effect. With 1.0
        // stored and -2 received, the new switches are kept and the scale stays 1.0.
        importscalefac = Import.scale;
    }
    Import = {lights, meshes, animations, textures, leftHanded, invertZAxis, importscalefac};
    ImportExport::GetAssimpLoader().SetImportParams(lights, meshes, animations, textures, leftHanded, invertZAxis,
                                                    importscalefac);
}

void TAVOCentral::setExportParams(bool lights, bool meshes, bool materials, bool bakeanimations, bool embedmedia,
                                  bool allanims, bool binary, double expscalefactor)
{
    Export = {lights, meshes, materials, bakeanimations, embedmedia, allanims, binary, expscalefactor};
}

// --- Import ---

void TAVOCentral::startLoader()
{
    // A running import reads the loader and its file: a second request must not change them.
    if (IsBusyRefusing())
        return;
    // The route is settled before the job starts, so the job, its end callback and the progress
    // getters agree on the loader even if setImportUsingAssimp is called meanwhile.
    ActiveLoader = RouteImport(LoaderFileName, UseAssimp);
    spdlog::info(ActiveLoader == LoaderKind::FBX ? "Loading using FBX" : "Loading using ASSIMP");
    // Stores the outcome in LastImportSucceeded, the one thing ImportEndCallback uses to tell a
    // loaded file from a refused one.
    auto importStart = [](CentralWorker*, TAVOCentral* central) {
        central->LastImportSucceeded = central->LoadWithActiveLoader();
        std::cout << "EMITTING loader->FileImported() SIGNAL......................" << std::endl;
        // The registered FBX hook emits its loader's signal itself, so emitting for both kinds
        // here would announce an FBX import twice. The signal goes out after a refused file as
        // well.
        if (central->ActiveLoader == LoaderKind::Assimp)
            emit ImportExport::GetAssimpLoader().FileImported();
    };
    auto importEnd = [](CentralWorker*, TAVOCentral* central) { central->ImportEndCallback(); };
    startThreadFunc(importStart, importEnd, QStringLiteral("Importing ..."));
}

bool TAVOCentral::LoadWithActiveLoader()
{
    bool loaded = false;
    if (ActiveLoader == LoaderKind::FBX) {
        // The loaders run before GlobalSceneMutex is taken below, as the hook's contract asks: its
        // caller holds no lock.
        if (FileTransferHooks::FBXLoad.IsRegistered()) {
            loaded = FileTransferHooks::FBXLoad(LoaderFileName, Import);
        } else {
            spdlog::warn("The FBX loader is not available: {}", LoaderFileName);
            LogToGUI("<br><span style='color:orange'>The FBX loader is not available</span>", true);
        }
    } else if (AssimpAccepts(LoaderFileName)) {
        loaded = ImportExport::GetAssimpLoader().Load();
    } else {
        spdlog::critical("-------------- ASSIMP LOADER EXTENSION DOES NOT CONTAIN BVH || GLB || GLTF : {}",
                         LastSuffix(LoaderFileName).toStdString());
        LogToGUI(UnknownExtension, true);
    }
    // A refused file changed nothing: the scene keeps its selection and its undo history.
    if (!loaded) {
        spdlog::info("------------------ ReadFileOnly() ENDED");
        return false;
    }

    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Application::GlobalRenderer().StashCameraViews();
        RemoveUnusedDefaultsLocked(graph);
        SetRecruitmentLevelsLocked();
        // Missing rest poses are saved before the bind poses are repaired, because the repair may
        // reset the joints to their rest poses and reads their world matrices there.
        CommandHooks::SaveMissingRestPosesLocked();
        RepairBindPosesLocked();
        Application::GlobalRenderer().SetSelectionMode(0);
        Application::GlobalRenderer().ClearSelection();
        CommandHooks::ClearKeySelectionLocked();
        emit graph.UpdateGUISignal(false);
        // Comes after the defaults, levels, bind poses and selection are settled, so the undo
        // history starts from the tidied scene and not from a half-finished one.
        graph.InitStorePoints();
        UpdateGhostsLocked(false, 0, 0, 1, 0, true, true);
    }
    spdlog::info("------------------ ReadFileOnly() ENDED");
    return true;
}

// Gives each joint that is not SixDOF a level taken from the length of the unbranched run above
// it. A joint beyond a split therefore starts a new, short run and does not count the joints above
// the split.
void TAVOCentral::SetRecruitmentLevelsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    // The walk stops after one step per node: that many steps means a loop a damaged file wrote.
    ParentClimb climb(graph);
    const std::size_t nodeCount = graph.GetSGNodeMap().size();
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint))) {
        SGBaseNode* joint = graph.GetSGNode(uuid);
        if (!joint || joint->ValueOf<Skeleton::AnatomicalType>("AnatomicalType") == Skeleton::AnatomicalType::SixDOF)
            continue;
        // The unbranched run of joints above: they move with this joint when it is dragged.
        const int steps = SG::CountStepsToRootOrSplit(uuid, true);
        if (static_cast<std::size_t>(steps) >= nodeCount)
            climb.ReportLoopAbove(*joint);
        // The level is one less than the step count: 4 steps give level 3.
        const auto level = static_cast<unsigned>(steps - 1);
        // Written only on a difference, so joints that already have the right level are left
        // untouched.
        if (joint->ValueOf<unsigned>("RecruitmentLevel") != level)
            joint->SetValueOf<unsigned>("RecruitmentLevel", level);
    }
}

// Works in two passes. The first collects joints whose bind matrix is missing, before anything is
// moved; the second fills them in from the rest pose. If none is missing, the joints are not reset
// to their rest poses at all.
void TAVOCentral::RepairBindPosesLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<std::string> joints = graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint));
    std::vector<SGBaseNode*> missing;
    for (const std::string& uuid : joints) {
        SGBaseNode* joint = graph.GetSGNode(uuid);
        if (!joint)
            continue;
        const Math::Mat4x4 bind = joint->ValueOf<Math::Mat4x4>("BindPoseMat");
        // Missing means that all 16 entries are within 1e-5 of zero. An identity matrix does not
        // qualify, because its diagonal holds ones.
        if (std::all_of(std::begin(bind.m), std::end(bind.m), [](double v) { return std::abs(v) <= 1e-5; }))
            missing.push_back(joint);
    }
    // A joint without a bind pose is bound where its rest pose puts it: the joint's world matrix there,
    // with the translation in the scene's own units.
    if (!missing.empty())
        CommandHooks::ResetRestPosesLocked();
    for (SGBaseNode* joint : missing) {
        // Valid only after the reset above; read earlier, this would bind the joint to whatever
        // pose it had at the time.
        Math::Mat4x4 bind = joint->ValueOf<Math::Mat4x4>("WorldTransform");
        const SGBaseNode* scene = graph.GetSGNode(graph.GetSceneAbove(joint->GetUUID()));
        const double scale = scene ? scene->ValueOf<double>("ScaleFactor", 0.01) : 0.01;
        // Entries 12 to 14 are the translation; rotation and scale entries stay as they are. With
        // a factor of 0.01, a world x of 0.5 becomes 50. A factor of zero skips the division and
        // leaves world units.
        if (scale != 0.0)
            for (int i = 12; i < 15; ++i)
                bind.m[i] /= scale;
        joint->SetValueOf("BindPoseMat", bind);
    }
    for (const std::string& uuid : joints)
        if (SGBaseNode* joint = graph.GetSGNode(uuid))
            (void)joint->ValueOf<Math::Mat4x4>("BindPoseMat");
}

// Walks the graph depth first from the root with an explicit stack and measures the world distance
// between each joint and its parent when that is a joint too. A joint at (0, 3, 4) below one at
// the origin gives 5. A joint below a transform or skeleton adds neither length nor count. With no
// such pair, maximum keeps its initial value, which GizmoSizeForBones handles.
TAVOCentral::BoneLengths TAVOCentral::DFSMaxBoneLengthLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    BoneLengths result;
    std::vector<std::string> pending{graph.GetRootUUID()};
    const std::size_t nodeCount = graph.GetSGNodeMap().size();
    std::size_t visited = 0;
    // Allows one pass more than the graph has nodes, so child lists that form a loop cannot keep
    // the walk going: with 3 nodes it ends after at most 4 passes.
    while (!pending.empty() && visited++ <= nodeCount) {
        // The string is moved out before pop_back destroys the element it came from.
        const std::string uuid = std::move(pending.back());
        pending.pop_back();
        SGBaseNode* node = graph.GetSGNode(uuid);
        if (!node)
            continue;
        SGBaseNode* parent = ParentOf(graph, *node);
        if (IsJoint(node) && IsJoint(parent)) {
            const Math::Vec3 a = node->ValueOf<Math::Mat4x4>("WorldTransform").GetTranslation();
            const Math::Vec3 b = parent->ValueOf<Math::Mat4x4>("WorldTransform").GetTranslation();
            result.maximum = std::max(result.maximum, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                                                (a.z - b.z) * (a.z - b.z)));
            ++result.count;
        }
        // The walk does not go below a Diff node, so joints reachable only through one are not
        // measured.
        if (node->GetType() == ToInt(TAVO::NodeType::Diff))
            continue;
        for (std::string& child : graph.GetChildren(uuid))
            pending.push_back(std::move(child));
    }
    return result;
}

// One and a half times the longest bone, never under 0.05: a maximum of 2 gives 3, and 0.02 gives
// 0.03, which is raised to 0.05. Without a measured bone the size is 1.
double TAVOCentral::GizmoSizeForBones(const BoneLengths& bones)
{
    const double size = bones.maximum > 0.0 ? 1.5 * bones.maximum : 1.0;
    return std::max(size, 0.05);
}

// Runs as the import job's end callback. fileLoadCompleted is emitted on both paths, so listeners
// waiting for it are released after a refused file too, but a refused file leaves frame, camera
// and ghosts alone.
void TAVOCentral::ImportEndCallback()
{
    if (!LastImportSucceeded) {
        emit fileLoadCompleted();
        return;
    }
    SceneGraph& graph = *SceneGraph::GetInstance();
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    auto currentFrame = [&graph] {
        const SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline());
        return timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
    };
    // Declared outside the locked block because the last line returns to this frame after the
    // block has ended.
    double a = 0.0;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        a = currentFrame();
        renderer.FlagStructureChanged();
        // One frame forward and back evaluates the imported pose before the bones are measured.
        const double b = currentFrame();
        // From frame 10 the timeline goes to 11, where the bones are measured and the renderables
        // scaled, then back to 10, to 10.00001 for the framing, and at the end of the method to
        // exactly 10.
        setCurrentFrame(b + 1, false);
        const BoneLengths bones = DFSMaxBoneLengthLocked();
        std::cout << "After DFS :" << bones.maximum << " " << bones.count << std::endl;
        std::cout << "Max BoneLegnth: " << bones.maximum << std::endl;
        spdlog::info("Max Bonelength: {}", bones.maximum);
        renderer.ScaleRenderables(GizmoSizeForBones(bones));
        setCurrentFrame(b, false);
        UpdateTreeViewModel();
        emit graph.UpdateGUISignal(false);
        setCurrentFrame(a + 0.00001, false);
        renderer.FrameSelection();
        LogToGUI("<br><span style='color:gray'>Camera framed to selected / all object(s)</span>", false);
    }
    // The block above has released its lock by now: this is the variant without Locked in its
    // name, in contrast to the call under the second lock below.
    UpdateGhosts(false, 0, 0, 1, 0, true, false);
    CommandHooks::SetKeyInterpolation(1);
    UpdateTreeViewModel();
    emit fileLoadCompleted();
    std::scoped_lock lock(GlobalSceneMutex);
    renderer.UpdateCameraAspect();
    // Initialised again because the steps since the job's own call have moved the frame and set
    // the key interpolation; the undo history should start after them.
    graph.InitStorePoints();
    UpdateGhostsLocked(false, 0, 0, 1, 0, true, true);
    setCurrentFrame(a, false);
}

// --- Export ---

void TAVOCentral::exportToFile(QString fileName, bool selectedOnly)
{
    // The empty name of a cancelled dialog is dropped first, so the busy check is not even made
    // for it.
    if (fileName.isEmpty() || IsBusyRefusing())
        return;
    // Takes a copy of the options, which the job's lambda copies again. A later setExportParams
    // therefore cannot change an export that is already under way.
    ExportRequest request{fileName.toStdString(), selectedOnly, Export};
    // The assimp exporter is told like the others, though no export goes to it.
    ImportExport::GetAssimpExporter().SetExportFileName(request.fileName);
    ImportExport::GetAssimpExporter().SetSelectedOnly(selectedOnly);
    ActiveExporter = RouteExport(request.fileName);
    switch (ActiveExporter) {
    case ExporterKind::FBX:
        spdlog::warn("Exporting using FBX Exporter");
        break;
    case ExporterKind::GLTF:
        spdlog::warn("Exporting using GLTF JSON Exporter");
        break;
    case ExporterKind::None:
        spdlog::critical("NO EXPORTER SET!!!");
        break;
    }
    // Even with no exporter the job is started, because this is where the user gets the message
    // and fileExportCompleted is emitted.
    auto exportStart = [request](CentralWorker*, TAVOCentral* central) {
        std::cout << "Coming into processExport" << std::endl;
        const ExporterKind kind = central->ActiveExporter;
        // For None this refers to the glTF hook, but the test for None comes first and the hook is
        // not touched. Keep that order, or an unknown suffix would be written as glTF.
        const auto& hook = kind == ExporterKind::FBX ? FileTransferHooks::FBXExport : FileTransferHooks::GLTFExport;
        if (kind == ExporterKind::None) {
            // The user typed a name whose suffix names no format; without a line in the log the dialog
            // would just close with nothing written.
            spdlog::warn("No exporter found, cannot export !!!");
            LogToGUI("<br><span style='color:orange'>No exporter found, cannot export !!!</span>", true);
        } else if (!hook.IsRegistered()) {
            const char* name = kind == ExporterKind::FBX ? "FBX" : "glTF";
            spdlog::warn("The {} exporter is not available: {}", name, request.fileName);
            LogToGUI(std::string("<br><span style='color:orange'>The ") + name + " exporter is not available</span>",
                     true);
        } else {
            spdlog::info(kind == ExporterKind::FBX ? "Exporting using FBXExporter" : "Exporting using GLTFJsonExporter");
            hook(request);
        }
        // Reached from all three branches, so it signals the end of the job and not a file
        // written.
        emit central->fileExportCompleted();
    };
    startThreadFunc(exportStart, {}, QStringLiteral("Exporting ..."));
}

void TAVOCentral::IncExportScale()
{
    StepSceneScale(0.01);
}

void TAVOCentral::DecExportScale()
{
    StepSceneScale(-0.01);
}

// Changes the settings node's SceneScale, not the scale in Export that the dialog sets. Reading
// and writing happen under one lock, so no other holder of it can slip in between. Without a
// settings node nothing happens.
void TAVOCentral::StepSceneScale(double step)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    if (!settings)
        return;
    double scale = settings->ValueOf<double>("SceneScale", 1.0) + step;
    // Only a downward step is held at 0.01, which keeps the scale from reaching zero or below:
    // 0.015 would become 0.005 and is raised to 0.01. Upward steps have no limit here.
    if (step < 0.0)
        scale = std::max(scale, 0.01);
    settings->SetValueOf("SceneScale", scale);
    std::cout << (step < 0.0 ? "Dec scene scale is now: " : "Inc scene scale is now: ") << scale << std::endl;
}

// --- Progress properties ---

QString TAVOCentral::getImportProgressText() const
{
    // The assimp loader is asked directly and the FBX loader through its hook. ActiveLoader is not
    // reset after an import, so the last text stays readable until another import changes it.
    if (ActiveLoader == LoaderKind::Assimp)
        return QString::fromStdString(ImportExport::GetAssimpLoader().GetImportProgressText());
    if (ActiveLoader == LoaderKind::FBX)
        return QString::fromStdString(FileTransferHooks::FBXLoadProgress().text);
    return {};
}

QString TAVOCentral::getImportProgress() const
{
    if (ActiveLoader == LoaderKind::Assimp)
        return ProgressValueText(ImportExport::GetAssimpLoader().GetImportProgress());
    if (ActiveLoader == LoaderKind::FBX)
        return ProgressValueText(FileTransferHooks::FBXLoadProgress().value);
    return {};
}

QString TAVOCentral::getExportProgressText() const
{
    if (ActiveExporter == ExporterKind::FBX)
        return QString::fromStdString(FileTransferHooks::FBXExportProgress().text);
    if (ActiveExporter == ExporterKind::GLTF)
        return QString::fromStdString(FileTransferHooks::GLTFExportProgress().text);
    return {};
}

QString TAVOCentral::getExportProgress() const
{
    // ActiveExporter is set in exportToFile before the job starts, so a poll during the job
    // reaches the right exporter. After an unknown suffix it is None and the result is empty.
    if (ActiveExporter == ExporterKind::FBX)
        return ProgressValueText(FileTransferHooks::FBXExportProgress().value);
    if (ActiveExporter == ExporterKind::GLTF)
        return ProgressValueText(FileTransferHooks::GLTFExportProgress().value);
    return {};
}

} // namespace TAVO::Central
