// The loader object: settings, progress, reading the kit scene, and the conversion's frame (the Scene
// node, the hand-over to the scene graph, skin data and bind poses).
#include "importexport/fbx/FBXLoader.h"
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <spdlog/spdlog.h>

#include <QFileInfo>

#include <cmath>
#include <string>
#include <vector>

namespace TAVO::ImportExport {

namespace {

// The last non-empty component of path split at "/" or "\".
std::string LastPathComponent(const std::string& path)
{
    // The slash added to the path closes the last part through the same branch as the others, so
    // a/b.fbx gives b.fbx. A trailing or doubled separator meets an empty part, which does not
    // replace the name kept so far. An empty path gives an empty string.
    std::string last;
    std::string part;
    for (char c : path + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty())
                last = part;
            part.clear();
        } else {
            part += c;
        }
    }
    return last;
}

// What a read kit scene holds that an import brings to the user.
struct KitContents {
    int meshes = 0;          // with polygons
    int emptyMeshes = 0;     // without
    int others = 0;          // skeleton nodes, lights, cameras
    int keyedCurves = 0;
    bool nodes = false;      // any node below the root
    // Empty meshes are left out of the sum, so a file with nothing but meshes without faces counts
    // as bringing nothing.
    bool Nothing() const { return meshes + others + keyedCurves == 0; }
};

// Walks the attributes of every node and the curves of every animation layer without changing the
// scene. An import counts twice: in ReadKitScene before bad polygons are removed, to refuse an
// empty file, and in Load afterwards, so a mesh that lost its last polygon in between is then
// counted as empty.
KitContents ContentsOf(const FbxKit::Scene& scene)
{
    KitContents contents;
    contents.nodes = scene.GetNodeCount() > 1;
    for (int n = 0; n < scene.GetNodeCount(); ++n) {
        const FbxKit::Node* node = scene.GetNode(n);
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            const FbxKit::NodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
            if (!attribute)
                continue;
            switch (attribute->GetAttributeType()) {
            case FbxKit::AttributeType::Mesh: {
                const auto* mesh = static_cast<const FbxKit::Mesh*>(attribute);
                // A mesh without polygons is passed over by the conversion; one with polygons it cannot
                // use is reported there.
                ++(mesh->GetPolygonCount() > 0 ? contents.meshes : contents.emptyMeshes);
                break;
            }
            case FbxKit::AttributeType::Skeleton:
            case FbxKit::AttributeType::Light:
            case FbxKit::AttributeType::Camera:
                ++contents.others;
                break;
            default:
                break;
            }
        }
    }
    for (const auto& stack : scene.animStacks) {
        if (!stack)
            continue;
        for (const auto& layer : stack->layers) {
            if (layer)
                layer->ForEachCurve([&](const FbxKit::AnimCurve& curve) { contents.keyedCurves += curve.KeyGetCount() > 0; });
        }
    }
    return contents;
}

} // namespace

FBXLoader::FBXLoader() = default;

FBXLoader::~FBXLoader()
{
    DeleteFbxScene();
}

void FBXLoader::SetFileName(const std::string& fileName)
{
    std::lock_guard lock(SettingsMutex);
    ImportFileName = fileName;
}

std::string FBXLoader::GetFileName() const
{
    std::lock_guard lock(SettingsMutex);
    return ImportFileName;
}

// The switches are stored even when the scale is refused. NaN fails the comparison with 0,
// infinity the finite test.
void FBXLoader::SetImportParams(bool lights, bool meshes, bool animations, bool textures, double scale)
{
    std::lock_guard lock(SettingsMutex);
    ImportLights = lights;
    ImportMeshes = meshes;
    ImportAnimations = animations;
    ImportTextures = textures;
    // A scale of 0 would flatten the import and later divide the FBX export.
    if (scale > 0.0 && std::isfinite(scale))
        ImportScale = scale;
    else
        spdlog::warn("Import scale {} refused: keeping {}", scale, ImportScale);
}

double FBXLoader::GetImportScale() const
{
    std::lock_guard lock(SettingsMutex);
    return ImportScale;
}

double FBXLoader::GetImportProgress() const
{
    return Progress.Value();
}

std::string FBXLoader::GetImportProgressText() const
{
    return Progress.Text();
}

void FBXLoader::SetProgress(const std::string& text, double value, bool add)
{
    if (ReportProgress)
        Progress.Set(text, value, add);
}

// Releases what one read made, and may be called when nothing is loaded: Load and ReadMeshFromFile
// call it before they read and again when they end, after a failure too. The node maps have to go
// with the kit scene because they hold pointers into it.
void FBXLoader::DeleteFbxScene()
{
    if (KitScene) {
        spdlog::info("Deleting FBX scene");
        KitScene.reset();
        spdlog::info("Deleted FBX scene");
    }
    if (KitManager) {
        KitCalls = KitManager->calls;
        KitManager.reset();
    }
    // The scene graph alone holds what an import made: kept here, a deleted import's materials and
    // the file's embedded images stayed in memory until the next import.
    MeshToBindMatrices.clear();
    MeshToClusterBinds.clear();
    FbxNode2Joint.clear();
    SceneNodes.clear();
    FbxNode2Node.clear();
    Materials.clear();
    EmbeddedImages.clear();
}

// Leaves the scene in KitScene, with bad polygons removed, in OpenGL axes, and with UnitScale set.
// On false ReadError holds what the reader reported and a partly read scene may remain, so the
// caller has to run DeleteFbxScene. With withLog false neither the progress nor the scene settings
// are touched and an empty file is not refused, as suits reading an icon mesh.
bool FBXLoader::ReadKitScene(const std::string& fileName, bool withLog)
{
    double importScale = 1.0;
    {
        // Copied out so that the lock is not held during the file read, which would block the
        // setters for as long.
        std::lock_guard lock(SettingsMutex);
        importScale = ImportScale;
    }
    KitFileName = fileName;
    KitManager = FbxKit::Manager::Create(MakeReader);
    auto settings = std::make_shared<FbxKit::IOSettings>();
    settings->name = "IOSRoot";
    KitManager->SetIOSettings(settings);
    auto importer = std::make_unique<FbxKit::Importer>(*KitManager);
    ReadError.clear();
    if (!importer->Initialize(fileName, -1, KitManager->GetIOSettings())) {
        ReadError = importer->GetLastError();
        if (withLog)
            spdlog::critical("Unable to Load the FBX file: {0}", fileName);
        return false;
    }
    if (withLog)
        spdlog::info("Loading Scene now");
    KitScene = std::make_unique<FbxKit::Scene>("FBXScene");
    if (!importer->Import(*KitScene)) {
        ReadError = importer->GetLastError();
        spdlog::critical("The FBX file could not be read: {0}: {1}", fileName, ReadError);
        return false;
    }
    if (withLog) {
        // Refused before anything of the scene or its settings changes.
        const KitContents contents = ContentsOf(*KitScene);
        if (contents.Nothing() && !contents.nodes) {
            ReadError = "the reader found no mesh, skeleton or animation in it";
            spdlog::critical("{}: {}", fileName, ReadError);
            return false;
        }
    }
    FbxKit::GeometryConverter(*KitManager).RemoveBadPolygonsFromMeshes(*KitScene);
    if (withLog)
        SetProgress("Scene Loaded ", 0.1, true);

    const FbxKit::GlobalSettings& global = KitScene->GetGlobalSettings();
    // Metres per file unit times the user's scale: a centimetre file imported at scale 2 gives
    // 0.01 × 2 = 0.02. AddToSceneGraphLocked stores this number on the new scene node as
    // ScaleFactor.
    UnitScale = global.systemUnit.GetConversionFactorTo(FbxKit::SystemUnit::Metre()) * importScale;
    if (withLog) {
        const auto& ambient = global.ambientColor;
        spdlog::info("Ambient Color Is: ({0},{1},{2},{3})", ambient[0], ambient[1], ambient[2], ambient[3]);
        SetProgress("Scene Conversion Factor Set ", 0.05, true);
        spdlog::info("----------------------- THE SCALE FACTOR IS : {0} -----------------------", UnitScale);
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
        if (SG::SGBaseNode* all = graph->GetSGNode(graph->GetDefaultAllSettingsNode()))
            all->SetValueOf("SceneScale", UnitScale);
    }
    const FbxKit::AxisSystem openGL = FbxKit::AxisSystem::OpenGL();
    // Done before any node is collected, so the later steps meet a single axis system.
    if (!(global.axisSystem == openGL)) {
        if (withLog)
            spdlog::warn("Converting the Scene to use eOpenGL Axis System");
        KitManager->Record("ConvertScene");
        openGL.ConvertScene(*KitScene);
    }
    return true;
}

// Reads the file into the kit scene, converts that to scene-graph nodes, then adds the bind poses.
// The steps take GlobalSceneMutex and SettingsMutex themselves, so the caller should hold neither.
// A failed read returns false before any node is added to the scene graph.
bool FBXLoader::Load()
{
    std::string fileName;
    {
        std::lock_guard lock(SettingsMutex);
        fileName = ImportFileName;
        // The mesh and light switches are fixed here for the whole job; those for animations and
        // textures are read when their steps come.
        LoadMeshes = ImportMeshes;
        LoadLights = ImportLights;
    }
    SetProgress("Starting to Load", 0.1, false);
    DeleteFbxScene();
    UnitScale = 0.01;
    if (!ReadKitScene(fileName, true)) {
        const std::string reason = ReadError.empty() ? std::string() : " (" + ReadError + ")";
        // The message is HTML, so a file name or reason containing < or & has to be escaped before
        // it is joined in.
        LogToGUI("<br><span style='color:red'>File could not be loaded: " + Logger::EscapeHtml(fileName + reason) + "</span>", true);
        DeleteFbxScene();
        return false;
    }
    // An import that brings nothing is never silent: a lone root was refused by the read, nodes alone
    // are imported with a line that says so, and meshes the reader found without faces are named.
    const KitContents contents = ContentsOf(*KitScene);
    if (contents.Nothing()) {
        LogToGUI("<br><span style='color:orange'>" + Logger::EscapeHtml(fileName)
                     + " holds no mesh, skeleton or animation: only its nodes were imported</span>",
                 false);
    }
    // What the reader passed over in a damaged file is named too, not only what came out empty.
    std::vector<std::string> dropped;
    if (contents.emptyMeshes > 0)
        dropped.push_back(std::to_string(contents.emptyMeshes) + " mesh(es) without faces");
    dropped.insert(dropped.end(), KitScene->unread.begin(), KitScene->unread.end());
    if (!dropped.empty()) {
        std::string what;
        for (const std::string& part : dropped)
            what += (what.empty() ? "" : ", ") + part;
        spdlog::warn("{}: the reader dropped {}", fileName, what);
        LogToGUI("<br><span style='color:orange'>" + Logger::EscapeHtml(fileName) + " was imported without "
                     + Logger::EscapeHtml(what) + ", which the reader could not read</span>",
                 false);
    }
    SetProgress("Converting to TAVOScene", 0.05, true);
    ConvertToSceneGraph();
    ImportBindPoses();
    spdlog::info("FBX file was successfully loaded");
    // Has to come last, since ImportBindPoses still reads the clusters of the kit scene and
    // FbxNode2Joint, and both are gone after this call.
    DeleteFbxScene();
    return true;
}

// Runs the read and the node collection of an import but hands nothing to the scene graph, and
// returns the first mesh found or null. The shared pointer keeps that mesh alive after
// DeleteFbxScene has emptied the maps.
std::shared_ptr<SceneObj::Mesh> FBXLoader::ReadMeshFromFile(const std::string& path)
{
    spdlog::info("Trying to Read a Mesh from FBX file: {0}", path);
    MeshFileName = path;
    DeleteFbxScene();
    {
        std::lock_guard lock(SettingsMutex);
        // A mesh is wanted here whatever the import settings say; the next Load sets the switch
        // anew.
        LoadMeshes = true;
        LoadLights = ImportLights;
    }
    std::shared_ptr<SceneObj::Mesh> found;
    ReportProgress = false; // an icon mesh is no import: the interface's progress stays as it is
    if (ReadKitScene(path, false)) {
        FbxKit::GeometryConverter(*KitManager).SplitMeshesPerMaterial(*KitScene, true);
        std::set<std::shared_ptr<Base::BaseNode>> nodes;
        GatherNodes(CollectNodes(nullptr, 1), nodes);
        // The first mesh in the kit's node order, so the choice does not depend on addresses.
        for (int n = 0; !found && n < KitScene->GetNodeCount(); ++n) {
            const auto made = FbxNode2Node.find(KitScene->GetNode(n));
            if (made == FbxNode2Node.end() || !made->second || !nodes.count(made->second))
                continue;
            for (const auto& child : made->second->GetChildren()) {
                // A failed cast leaves found null, so the search goes on with the next child or
                // node.
                if (!found && child && child->GetType() == ToInt(NodeType::Mesh))
                    found = std::dynamic_pointer_cast<SceneObj::Mesh>(child);
            }
        }
    }
    ReportProgress = true;
    DeleteFbxScene();
    return found;
}

// Builds the objects and edits their vertices before the scene graph knows them, which is why
// GlobalSceneMutex is taken just for the hand-over. Textures are loaded after it is released.
void FBXLoader::ConvertToSceneGraph()
{
    SceneNodes.clear();
    Materials.clear();
    EmbeddedImages.clear();
    FbxNode2Node.clear();
    MeshToBindMatrices.clear();
    MeshToClusterBinds.clear();

    const auto root = CollectNodes(nullptr, 1);
    if (root && !root->GetParent())
        spdlog::critical("RootNode has no Parent");
    GatherNodes(root, SceneNodes);

    // A vertex stores its cluster's position in the scene-graph bind list, which holds only clusters
    // whose link became a joint of this import; the others weigh nothing.
    for (auto& [mesh, binds] : MeshToBindMatrices) {
        // Example: of clusters 0, 1 and 2, cluster 1 links to no joint, so position maps 0 to 0
        // and 2 to 1. A vertex weighted 0.5 on cluster 2, 0.2 on 0 and 0.3 on 1 keeps index 1 with
        // 0.5 and index 0 with 0.2, which are then divided by 0.7 to about 0.71 and 0.29.
        std::map<int, int> position;
        for (const ClusterBind& bind : binds) {
            const auto joint = FbxNode2Joint.find(bind.link);
            if (joint != FbxNode2Joint.end() && SceneNodes.count(joint->second))
                position.emplace(bind.cluster, static_cast<int>(position.size()));
        }
        SceneObj::VertexInfo vertices = mesh->GetVertexInfos();
        for (auto& vertex : vertices) {
            for (int k = 0; k < 4; ++k) {
                // Indices are stored as floats, hence the casts. A slot without weight is set to
                // index 0, so it cannot keep a number past the end of the shortened list.
                const auto mapped = position.find(static_cast<int>(vertex.jointIndices[k]));
                if (mapped == position.end() || vertex.jointWeights[k] == 0.0f) {
                    vertex.jointIndices[k] = 0.0f;
                    vertex.jointWeights[k] = 0.0f;
                } else {
                    vertex.jointIndices[k] = static_cast<float>(mapped->second);
                }
            }
            // The kept influences sum to one, else the skin is drawn shrunk toward the origin; a
            // vertex with none keeps the rest pose.
            const float total = vertex.jointWeights[0] + vertex.jointWeights[1] + vertex.jointWeights[2] + vertex.jointWeights[3];
            if (total > 0.0f) {
                for (float& weight : vertex.jointWeights)
                    weight /= total;
            }
        }
        mesh->SetVertexInfos(vertices);
    }

    {
        std::lock_guard lock(GlobalSceneMutex);
        AddToSceneGraphLocked();
    }
    bool textures = true;
    {
        std::lock_guard lock(SettingsMutex);
        textures = ImportTextures;
    }
    if (textures)
        LoadTextures();
}

// The caller holds GlobalSceneMutex. The order matters: the scene node is created first as the
// parent, AddSGNodesLocked then adds the nodes, and after that WriteSkinDataLocked can look up
// meshes and joints by their objects.
void FBXLoader::AddToSceneGraphLocked()
{
    SceneNodes.insert(Materials.begin(), Materials.end());
    // Without a name in the kit scene the file name is used, extension included: models/robot.fbx
    // gives robot.fbx.
    std::string sceneName = KitScene->GetName();
    if (sceneName.empty())
        sceneName = LastPathComponent(GetFileName());

    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const std::string sceneUUID = graph->CreateNode(ToInt(NodeType::Scene), sceneName, false);
    if (SG::SGBaseNode* sceneNode = graph->GetSGNode(sceneUUID))
        sceneNode->SetValueOf("ScaleFactor", UnitScale);
    graph->ConnectByName(graph->GetRootUUID(), "Self", sceneUUID, "Parent", false);
    // The exporter reads its length unit from the current scene, so from here on it is the unit of
    // this import.
    graph->SetCurrentScene(sceneUUID);

    Progress.AddSGNodesLocked(this, sceneUUID, SceneNodes);

    spdlog::info("------------------------ _MeshTobindMatrices.Size(): {0}", MeshToBindMatrices.size());
    WriteSkinDataLocked();
    bool animations = true;
    {
        // SettingsMutex is taken inside GlobalSceneMutex, so code that holds SettingsMutex must
        // not wait for the scene lock.
        std::lock_guard settingsLock(SettingsMutex);
        animations = ImportAnimations;
    }
    if (animations)
        ImportAnimationStacksLocked(sceneUUID);
}

void FBXLoader::WriteSkinDataLocked()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    // Null both for a link that became no joint and for a joint the graph has no node for; the
    // loops below skip the bind in either case.
    const auto jointNode = [&](const FbxKit::Node* link) -> SG::SGBaseNode* {
        const auto joint = FbxNode2Joint.find(link);
        return joint == FbxNode2Joint.end() ? nullptr : graph->GetSGNodeForBaseNode(joint->second);
    };
    for (const auto& [mesh, binds] : MeshToBindMatrices) {
        SceneObj::bindMatrices value;
        // ConvertToSceneGraph renumbered the vertex indices by position in this list, so the same
        // binds must be skipped here and the order kept. Leaving out one more entry would shift
        // every later joint by one.
        for (const ClusterBind& bind : binds) {
            if (SG::SGBaseNode* joint = jointNode(bind.link))
                value.entries.push_back({joint->GetUUID(), bind.matrix});
        }
        // These records are keyed by joint UUID, so their order does not matter. For a mesh
        // without any, the index operator makes an empty entry and the loop does nothing.
        for (const auto& [link, record] : MeshToClusterBinds[mesh]) {
            if (SG::SGBaseNode* joint = jointNode(link))
                value.poses[joint->GetUUID()] = record;
        }
        SG::SGBaseNode* meshNode = graph->GetSGNodeForBaseNode(mesh);
        if (!meshNode)
            continue;
        WriteBindListLocked(*meshNode, value);
    }
}

// Copies the link matrix of each skin cluster to the node of its joint; a joint used by several
// clusters keeps the matrix of the last one visited. It has to run after ConvertToSceneGraph,
// which fills FbxNode2Joint and puts the nodes in the graph.
void FBXLoader::ImportBindPoses()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::vector<std::string> joints;
    {
        std::lock_guard lock(GlobalSceneMutex);
        joints = graph->GetUUIDsOfType(ToInt(NodeType::Joint));
    }
    std::set<std::string> pending(joints.begin(), joints.end());
    for (const FbxKit::Mesh* geometry : KitScene->GetGeometries()) {
        for (const auto& skin : geometry->skins) {
            for (const auto& cluster : skin ? skin->clusters : std::vector<std::shared_ptr<FbxKit::Cluster>>{}) {
                if (!cluster || !cluster->link)
                    continue;
                const auto joint = FbxNode2Joint.find(cluster->link);
                if (joint == FbxNode2Joint.end())
                    continue;
                // Taken anew for each cluster instead of across the whole walk, which gives other
                // threads a chance in between.
                std::lock_guard lock(GlobalSceneMutex);
                SG::SGBaseNode* node = graph->GetSGNodeForBaseNode(joint->second);
                // A link may also have become a Transform node. It gets the matrix too, but
                // pending started with joints alone, so erasing its UUID changes nothing.
                if (node && (node->GetType() == ToInt(NodeType::Joint) || node->GetType() == ToInt(NodeType::Transform))) {
                    node->SetValueOf("BindPoseMat", cluster->transformLinkMatrix);
                    pending.erase(node->GetUUID());
                }
            }
        }
    }
    if (pending.empty())
        return;
    {
        std::lock_guard lock(GlobalSceneMutex);
        for (const std::string& uuid : pending) {
            SG::SGBaseNode* node = graph->GetSGNode(uuid);
            // The UUID stands in for the name when the node or its object cannot be found.
            spdlog::warn("No Bind Pose matrix found for: {}", node && node->GetObject() ? node->GetObject()->GetName() : uuid);
        }
    }
    LogToGUI("<br><span style='color:orange'>Some BindPose matrices are missing, will be computed.</span>", false);
}

FBXLoader& GetFBXLoader()
{
    static FBXLoader loader;
    return loader;
}

} // namespace TAVO::ImportExport
