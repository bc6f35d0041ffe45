// The loader's conversion of a read assimp scene: materials, the object-model tree (with meshes and
// skins) and the animation keys and curve nodes without any lock, then the scene-graph nodes and the
// bind lists under one hold of GlobalSceneMutex, then the animations' curves in short slices of it.
#include "importexport/assimp/AssimpAnimations.h"
#include "importexport/assimp/AssimpLoader.h"
#include "importexport/assimp/AssimpMaterials.h"
#include "importexport/assimp/AssimpMeshes.h"
#include "importexport/common/ImportHelpers.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/tasks/TaskPool.h"
#include "core/utils/HighResTimer.h"

#include <assimp/scene.h>
#include <spdlog/spdlog.h>

#include <algorithm>


namespace TAVO::ImportExport {

namespace {

// Milliseconds since timer started.
double ElapsedMs(Common::HighResTimer& timer)
{
    timer.Stop();
    return timer.Elapsed(3);
}

struct LocalPose {
    Math::Quaternion rotation;
    Math::Vec3 scale;
    Math::Vec3 translation; // times the unit scale
};

LocalPose DecomposeLocal(const aiNode& node, double unitScale)
{
    aiVector3D scaling;
    aiQuaternion rotation;
    aiVector3D position;
    node.mTransformation.Decompose(scaling, rotation, position);
    LocalPose pose;
    pose.rotation = Math::Quaternion(rotation.x, rotation.y, rotation.z, rotation.w);
    pose.scale = Math::Vec3(scaling.x, scaling.y, scaling.z);
    pose.translation = Math::Vec3(position.x * unitScale, position.y * unitScale, position.z * unitScale);
    return pose;
}

// The meshes' arrays, the bulk of a read scene, freed while the walk that read them has left them in
// the cache (at the end of the import, after the scene-graph work, freeing them cost more).
void ReleaseMeshes(aiScene& scene)
{
    for (unsigned m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m) {
        delete scene.mMeshes[m];
        scene.mMeshes[m] = nullptr;
    }
    delete[] scene.mMeshes;
    scene.mMeshes = nullptr;
    scene.mNumMeshes = 0;
}

// Guards against a node tree that refers back to itself (a damaged file): deeper than this is refused.
constexpr int MaxTreeDepth = 4096;

// How long one slice of the animation curves may hold GlobalSceneMutex before a frame gets its turn.
constexpr double AnimationSliceMs = 2.0;

} // namespace

std::shared_ptr<Base::Transform> AssimpLoader::CreateTransform(const aiNode& node) const
{
    const LocalPose pose = DecomposeLocal(node, UnitScale);
    auto transform = std::make_shared<Base::Transform>(node.mName.C_Str(), ToInt(NodeType::Transform));
    transform->SetRotation(pose.rotation);
    transform->SetTranslation(pose.translation);
    transform->SetScale(pose.scale);
    return transform;
}

std::shared_ptr<Skeleton::Joint> AssimpLoader::CreateJoint(const aiNode& node) const
{
    const LocalPose pose = DecomposeLocal(node, UnitScale);
    return MakeImportedJoint(node.mName.C_Str(), pose.rotation, &pose.scale, pose.translation);
}

std::shared_ptr<Base::Transform> AssimpLoader::ImportMesh(const aiScene& scene, const aiNode& node)
{
    auto transform = CreateTransform(node);
    for (unsigned i = 0; i < node.mNumMeshes && node.mMeshes; ++i) {
        const unsigned index = node.mMeshes[i];
        if (!scene.mMeshes || index >= scene.mNumMeshes || !scene.mMeshes[index]) {
            spdlog::critical("Node {} names mesh {} of {}", node.mName.C_Str(), index, scene.mNumMeshes);
            continue;
        }
        ConvertedMesh converted = ConvertMesh(scene, *scene.mMeshes[index], UnitScale, MatIndex2Material);
        if (!converted.mesh)
            continue;
        AttachChild(transform, converted.mesh);
        MeshToBindMatrices[converted.mesh] = std::move(converted.bindMatrices);
    }
    return transform;
}

std::shared_ptr<Base::BaseNode> AssimpLoader::MakeNode(const aiScene& scene, const aiNode& node)
{
    std::shared_ptr<Base::BaseNode> made;
    const std::string name = node.mName.C_Str();
    if (BoneNames.count(name))
        made = CreateJoint(node);
    else if (node.mNumMeshes > 0)
        made = ImportMesh(scene, node);
    else
        made = CreateTransform(node);
    Name2Node[name] = made;
    return made;
}

std::shared_ptr<Base::BaseNode> AssimpLoader::AssimpSceneTraverse(const aiScene& scene, const aiNode* node, int depth)
{
    if (!node)
        node = scene.mRootNode;
    if (!node || depth > MaxTreeDepth)
        return nullptr;
    SetProgress(std::string("Loading... ") + node->mName.C_Str(), 0.01, true);
    std::vector<std::shared_ptr<Base::BaseNode>> children;
    if (node->mChildren)
        children.reserve(node->mNumChildren);
    for (unsigned c = 0; c < node->mNumChildren && node->mChildren; ++c) {
        if (!node->mChildren[c])
            continue;
        if (auto child = AssimpSceneTraverse(scene, node->mChildren[c], depth + 1))
            children.push_back(std::move(child));
    }
    auto object = MakeNode(scene, *node);
    for (const auto& child : children)
        AttachChild(object, child);
    return object;
}

void AssimpLoader::ImportMaterials(const aiScene& scene)
{
    const int count = scene.mMaterials ? static_cast<int>(scene.mNumMaterials) : 0;
    bool textures = true;
    {
        std::lock_guard lock(SettingsMutex);
        textures = ImportTextures;
    }
    const std::string folder = ImportDirectory;
    auto results = Tasks::RunInBatches(count, [&](int i) {
        return ConvertMaterial(scene, textures, folder, static_cast<unsigned>(i));
    });
    for (int i = 0; i < count; ++i) {
        MatIndex2Material[i] = results[static_cast<std::size_t>(i)];
        Materials.push_back(results[static_cast<std::size_t>(i)]);
    }
}

void AssimpLoader::ConvertToSceneGraph(std::unique_ptr<aiScene> file)
{
    ReleaseConversionState();
    ImportMaterials(*file);
    for (unsigned m = 0; file->mMeshes && m < file->mNumMeshes; ++m) {
        const aiMesh* mesh = file->mMeshes[m];
        for (unsigned b = 0; mesh && mesh->mBones && b < mesh->mNumBones; ++b) {
            if (mesh->mBones[b])
                BoneNames.insert(mesh->mBones[b]->mName.C_Str());
        }
    }
    // A skin's joints are joints whether or not a mesh uses the skin.
    BoneNames.insert(SkinJoints.begin(), SkinJoints.end());

    Common::HighResTimer timer;
    timer.Start();
    const auto root = AssimpSceneTraverse(*file, nullptr, 1);
    spdlog::warn("ASSIMP : AssimpSceneTraverse Time: {} ms", ElapsedMs(timer));
    RootName = root ? root->GetName() : std::string();
    ReleaseMeshes(*file);

    auto rootNode = std::make_shared<Base::Transform>("Rootnode", ToInt(NodeType::Transform));
    if (root)
        AttachChild(rootNode, root);

    GatherNodes(rootNode, SceneNodes);
    bool animations = true;
    {
        std::lock_guard settingsLock(SettingsMutex);
        animations = ImportAnimations;
    }
    PreparedAnimations prepared;
    if (animations)
        prepared = PrepareAnimations(*file, SceneNodes, TimelineFps, UnitScale);
    // The keys are the animations' own now; nothing may point into the file's scene past here.
    for (PreparedAnimation& animation : prepared.animations) {
        for (ChannelKeys& record : animation.records)
            record.channel = nullptr;
    }
    file.reset();

    std::string sceneUUID;
    double longestHold = 0.0;
    {
        std::lock_guard lock(GlobalSceneMutex);
        timer.Start();
        sceneUUID = AddToSceneGraphLocked();
        longestHold = ElapsedMs(timer);
    }
    if (animations) {
        timer.Start();
        longestHold = std::max(longestHold, AddAnimationsInSlices(prepared, sceneUUID, AnimationSliceMs));
        spdlog::warn("ASSIMP : AddAnimations Time: {} ms", ElapsedMs(timer));
    }
    LastSceneHoldMs = longestHold;
    spdlog::warn("ASSIMP : Scene mutex held {} ms at most", LastSceneHoldMs.load());
    ReleaseConversionState();
}

void AssimpLoader::ReleaseConversionState()
{
    // The scene graph holds every object now; the loader's references would only keep them (a whole
    // mesh among them) alive after the user deleted the import, and make the next import free them.
    SceneNodes.clear();
    Materials.clear();
    MatIndex2Material.clear();
    MeshToBindMatrices.clear();
    Name2Node.clear();
    BoneNames.clear();
}

std::string AssimpLoader::AddToSceneGraphLocked()
{
    for (const auto& node : SceneNodes) {
        if (!node->GetParent())
            spdlog::critical("Root node is {}, {} -> Has a Null Parent", RootName, node->GetName());
    }
    SceneNodes.insert(Materials.begin(), Materials.end());

    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    const std::string sceneUUID = graph->CreateNode(ToInt(NodeType::Scene), "Loaded Scene", false);
    if (SG::SGBaseNode* sceneNode = graph->GetSGNode(sceneUUID))
        sceneNode->SetValueOf("ScaleFactor", UnitScale);
    graph->ConnectByName(graph->GetRootUUID(), "Self", sceneUUID, "Parent", false);
    graph->SetCurrentScene(sceneUUID);

    Common::HighResTimer timer;
    timer.Start();
    Progress.AddSGNodesLocked(this, sceneUUID, SceneNodes);
    spdlog::warn("ASSIMP : AddSGNodesFromBaseNodes Time: {} ms", ElapsedMs(timer));

    timer.Start();
    WriteBindListsLocked();
    spdlog::warn("ASSIMP : _MeshTobindMatrices Time: {} ms", ElapsedMs(timer));
    return sceneUUID;
}

void AssimpLoader::WriteBindListsLocked()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    for (const auto& [mesh, bones] : MeshToBindMatrices) {
        SceneObj::bindMatrices list;
        list.entries.reserve(bones.size());
        for (const auto& [boneName, matrix] : bones) {
            const auto named = Name2Node.find(boneName);
            SG::SGBaseNode* joint = named != Name2Node.end() ? graph->GetSGNodeForBaseNode(named->second) : nullptr;
            if (!joint) {
                // The vertices' joint indices count this bone: a placeholder without a joint keeps the
                // later entries aligned, and its identity matrix leaves its vertices where the file has them.
                spdlog::critical("Could not find sgnode for basenode");
                list.entries.push_back({std::string(), Math::Mat4x4()});
                continue;
            }
            if (joint->GetType() != ToInt(NodeType::Joint))
                spdlog::critical("bindmatrices SGNode is not a Joint {}", named->second->GetName());
            list.entries.push_back({joint->GetUUID(), matrix});
        }
        SG::SGBaseNode* meshNode = graph->GetSGNodeForBaseNode(mesh);
        if (!meshNode)
            continue;
        WriteBindListLocked(*meshNode, list);
    }
}

} // namespace TAVO::ImportExport
