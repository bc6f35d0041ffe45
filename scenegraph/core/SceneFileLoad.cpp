// SceneGraph: opening a scene file. Everything that can refuse the file runs before the scene is
// touched; the rebuild then runs under one hold of GlobalSceneMutex.
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/utils/PagePrefaulter.h"
#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/NodeKinds.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneFileParse.h"
#include "scenegraph/json/ValueJson.h"

#include <QFile>
#include <QJsonArray>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace TAVO::SG {

namespace {

void ReportLoadFailure(const std::string& fileName, const std::string& reason)
{
    spdlog::error("Loading {} failed: {}", fileName, reason);
    LogToGUI("<br><span style='color:grey'>File Not Loaded: </span> <span style='color:red'>"
                 + Logger::EscapeHtml(fileName) + ": " + Logger::EscapeHtml(reason)
                 + ". The current scene is unchanged.</span>",
             true);
}

bool ReadWholeFile(const std::string& fileName, QByteArray& bytes, std::string& error)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "the file cannot be opened (" + file.errorString().toStdString() + ")";
        return false;
    }
    // Far more than any scene text can be packed into: a larger file is not ours.
    constexpr qint64 MaxFileBytes = SceneFile::MaxSceneTextBytes + (std::int64_t{64} << 20);
    if (file.size() > MaxFileBytes) {
        error = "the file is too large to be a scene file";
        return false;
    }
    // Read into a buffer of the file's size on 2 MiB pages, made present by the pool while the file is
    // read into it (readAll grows its own as it goes); what a file that has no size, or grew
    // meanwhile, holds beyond it is read after.
    bytes = QByteArray(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    qint64 read = 0;
    {
        const Common::PagePrefaulter prefaulter(bytes.data(), static_cast<std::size_t>(bytes.size()));
        read = file.read(bytes.data(), bytes.size());
    }
    bytes.truncate(static_cast<qsizetype>(std::max<qint64>(read, 0)));
    if (read >= 0)
        bytes += file.readAll();
    if (read < 0 || file.error() != QFileDevice::NoError) {
        error = "the file cannot be read (" + file.errorString().toStdString() + ")";
        return false;
    }
    return true;
}

std::string TextOf(const JsonDetail::DomValue& record, std::string_view key)
{
    return JsonDetail::ToStdString(JsonDetail::Member(record, key));
}

// Names the first node UUID (missing, malformed or repeated) or attribute UUID (repeated) of the
// records, in file order, that fails; true when none does.
bool FirstRepeatedUUID(const SceneFile::ParsedScene& scene, std::string& error)
{
    std::set<QUuid> nodeUUIDs;
    std::set<QUuid> attributeUUIDs;
    for (const SceneFile::NodeRecord& node : scene.Nodes) {
        if (!SceneGraph::HasNodeClass(node.Type))
            continue;
        const QUuid nodeUUID = QUuidFromString(node.UUID);
        if (nodeUUID.isNull() || !nodeUUIDs.insert(nodeUUID).second) {
            error = "node UUID \"" + node.UUID + "\" is missing, malformed or used twice";
            return false;
        }
        for (const SceneFile::AttributeRecord& attribute : node.Attributes) {
            const QUuid uuid = QUuidFromString(attribute.UUID);
            if (!uuid.isNull() && !attributeUUIDs.insert(uuid).second) {
                error = "attribute UUID " + attribute.UUID + " is used twice";
                return false;
            }
        }
    }
    return true;
}

// The checks of the records that need no scene: every node that will be created has its own valid
// UUID, no attribute UUID is used twice, and the root is among the nodes. The UUIDs are checked as
// sorted lists; only a file that fails is walked again to name its first fault.
bool CheckRecords(const SceneFile::ParsedScene& scene, std::string& error)
{
    std::vector<QUuid> nodeUUIDs;
    std::vector<QUuid> attributeUUIDs;
    nodeUUIDs.reserve(scene.Nodes.size());
    for (const SceneFile::NodeRecord& node : scene.Nodes) {
        if (!SceneGraph::HasNodeClass(node.Type))
            continue; // skipped on load, like the Type 0 records
        nodeUUIDs.push_back(QUuidFromString(node.UUID));
        for (const SceneFile::AttributeRecord& attribute : node.Attributes) {
            if (const QUuid uuid = QUuidFromString(attribute.UUID); !uuid.isNull())
                attributeUUIDs.push_back(uuid);
        }
    }
    std::sort(nodeUUIDs.begin(), nodeUUIDs.end());
    std::sort(attributeUUIDs.begin(), attributeUUIDs.end());
    const bool distinct = std::none_of(nodeUUIDs.begin(), nodeUUIDs.end(), [](const QUuid& uuid) { return uuid.isNull(); })
        && std::adjacent_find(nodeUUIDs.begin(), nodeUUIDs.end()) == nodeUUIDs.end()
        && std::adjacent_find(attributeUUIDs.begin(), attributeUUIDs.end()) == attributeUUIDs.end();
    if (!distinct && !FirstRepeatedUUID(scene, error))
        return false;
    const std::string root = TextOf(scene.Header, "RootUUID");
    if (!std::binary_search(nodeUUIDs.begin(), nodeUUIDs.end(), QUuidFromString(root))) {
        error = "its root node \"" + root + "\" is not in the file";
        return false;
    }
    return true;
}

// `text` keeps the text the node records point into.
bool ReadSceneRecords(const std::string& fileName, SceneFile::UnpackedText& text, SceneFile::ParsedScene& scene,
                      std::string& error)
{
    QByteArray packed;
    if (!ReadWholeFile(fileName, packed, error) || !SceneFile::UnpackSceneText(packed, text, error))
        return false;
    packed = QByteArray(); // no longer needed while the records are decoded
    return SceneFile::ParseSceneText(text, scene, error) && CheckRecords(scene, error);
}

// A joint index stored as a float, truncated toward zero; 0 for values no index can hold.
std::int32_t JointIndexOf(float stored)
{
    if (!std::isfinite(stored) || std::fabs(stored) >= 2147483647.0f)
        return 0;
    return static_cast<std::int32_t>(stored);
}

// Whether `object` is `candidate` or one of its object-model ancestors (a link would close a loop).
bool IsSelfOrAncestor(const std::shared_ptr<Base::BaseNode>& object, std::shared_ptr<Base::BaseNode> candidate)
{
    for (std::size_t steps = 0; candidate && steps < 1000000; ++steps) {
        if (candidate == object)
            return true;
        candidate = candidate->GetParent();
    }
    return candidate != nullptr;
}

// An object property that a file keeps only as a node's output: a material's transparency (which
// the importer may have taken from its texture's alpha), a skeleton's number. A new object knows
// neither, so the first evaluation after a load would write its own default over them.
template <class Object, class Value>
struct ObjectOutput {
    NodeType type;
    const char* output;
    Value (Object::*get)() const;
    void (Object::*set)(Value);
    std::map<std::string, Value> saved = {};

    // Read before anything evaluates the loaded nodes (connecting already pulls values).
    void Save(SceneGraph& graph)
    {
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(type))) {
            if (SGBaseNode* node = graph.GetSGNode(uuid))
                saved[uuid] = node->StoredValueOf<Value>(output);
        }
    }
    // The loaded objects take the saved values back, and nodes that change are evaluated again, so
    // that their outputs are what was saved.
    void Restore(SceneGraph& graph) const
    {
        for (const auto& [uuid, value] : saved) {
            SGBaseNode* node = graph.GetSGNode(uuid);
            auto* object = node ? dynamic_cast<Object*>(node->GetObject().get()) : nullptr;
            if (!object || (object->*get)() == value)
                continue;
            (object->*set)(value);
            node->MarkDirty(true);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
    }
};

struct SavedObjectOutputs {
    ObjectOutput<SceneObj::Material, bool> transparency{NodeType::Material, "hasTransparency",
                                                        &SceneObj::Material::GetHasTransparency,
                                                        &SceneObj::Material::SetHasTransparency};
    ObjectOutput<Skeleton::Skel, int> skeletonIds{NodeType::Skeleton, "SkelID", &Skeleton::Skel::GetSkelID,
                                                  &Skeleton::Skel::SetSkelID};
};

SavedObjectOutputs SaveObjectOutputs(SceneGraph& graph)
{
    SavedObjectOutputs saved;
    saved.transparency.Save(graph);
    saved.skeletonIds.Save(graph);
    return saved;
}

void RestoreObjectOutputs(SceneGraph& graph, const SavedObjectOutputs& saved)
{
    saved.transparency.Restore(graph);
    saved.skeletonIds.Restore(graph);
}

} // namespace

bool SceneGraph::LoadFromFile(std::string fileName)
{
    SceneFile::UnpackedText text;
    SceneFile::ParsedScene scene;
    std::string error;
    if (!ReadSceneRecords(fileName, text, scene, error)) {
        ReportLoadFailure(fileName, error);
        return false;
    }
    {
        std::lock_guard lock(GlobalSceneMutex);
        IsLoadingFile = true;
        struct LoadingFlag {
            std::atomic<bool>& Flag;
            ~LoadingFlag() { Flag = false; }
        } loading{IsLoadingFile};
        ClearScene();
        RebuildFromRecords(scene);
        IsLoadingFile = false;
        std::printf("After Loading PWZ File Total Number of SGNodes: %zu\n", Nodes.InUUIDOrder().size());
        LogToGUI("<br><span style='color:grey'>File Loaded: </span> <span style = 'color:green'>"
                     + Logger::EscapeHtml(fileName) + "</span>",
                 true);
        emit SGReInitialized();
    }
    emit UpdateGUISignal(false);
    return true;
}

void SceneGraph::RebuildFromRecords(SceneFile::ParsedScene& scene)
{
    const JsonDetail::DomValue& header = scene.Header;
    std::string* const defaults[] = {&DefaultCamera,   &DefaultLight,           &DefaultIKHandler,    &DefaultRetargeter,
                                     &DefaultMirroring, &DefaultSpline,         &DefaultCamStore,     &DefaultSketchSolver,
                                     &DefaultTimeline, &DefaultOrientCube,      &DefaultAllSettingsNode, &CurrentScene};
    const char* const keys[] = {"DefaultCamera",   "DefaultLight",      "DefaultIKHandler",    "DefaultRetargeter",
                                "DefaultMirroring", "DefaultSpline",    "DefaultCamStore",     "DefaultSketchSolver",
                                "DefaultTimeline", "DefaultOrientCube", "DefaultAllSettingsNode", "CurrentScene"};
    for (std::size_t i = 0; i < std::size(keys); ++i)
        *defaults[i] = TextOf(header, keys[i]);
    if (JsonDetail::Member(header, "DefaultSkinning").Present)
        DefaultSkinning = TextOf(header, "DefaultSkinning");

    for (SceneFile::NodeRecord& record : scene.Nodes) {
        // Made, then read, then registered once under the identity it read.
        const NodeKind* kind = FindNodeKind(record.Type);
        if (!kind) {
            (void)CreateNode(record.Type, record.Name, false); // names the missing kind in the log
            continue;
        }
        SGBaseNode* node = kind->MakeNode(kind->MakeObject(record.Name, record.Type));
        node->ReadFromFileRecord(record);
        AddNode(node);
        if (IsStructureChangeType(node->GetType()))
            emit SGStructureChanged();
    }
    // Checked before the clear: the root is among the created nodes (its text may be written in
    // another case or with braces, so it is looked up in the canonical form).
    Root = GetSGNode(QUuidToString(QUuidFromString(TextOf(header, "RootUUID"))));

    const SavedObjectOutputs savedOutputs = SaveObjectOutputs(*this);
    std::printf("TOTAL NUMBER OF CONNECTIONS: %zu\n", scene.Connections.size());
    for (const auto& [source, destination] : scene.Connections)
        Connect(source, destination, false);

    RepairLoadedJoints();
    RepairLoadedSkeletons();
    for (const std::string& uuid : GetUUIDsOfType(ToInt(NodeType::Camera))) {
        for (const auto& [name, attribute] : GetSGNode(uuid)->GetAttributes())
            attribute->MarkDirty();
    }
    RepairLoadedMeshes();

    for (const auto& [uuid, node] : Nodes.InUUIDOrder())
        (void)node->ValueOf<bool>("ForceUpdate");
    RestoreObjectOutputs(*this, savedOutputs);

    if (SGBaseNode* settings = GetSGNode(DefaultAllSettingsNode))
        settings->SetValueOf("LastNodeRedoState", LastNodeRedoState());
    InitStorePoints();

    // The default scene is the loaded scene node of that name, else the current one.
    DefaultScene = CurrentScene;
    for (const std::string& uuid : GetUUIDsOfType(ToInt(NodeType::Scene))) {
        if (GetSGNode(uuid)->ValueOf<std::string>("Name") == "DefaultScene") {
            DefaultScene = uuid;
            break;
        }
    }
}

void SceneGraph::RepairLoadedJoints()
{
    for (const std::string& uuid : GetUUIDsOfType(ToInt(NodeType::Joint))) {
        SGBaseNode* joint = GetSGNode(uuid);
        SGBaseNode* parent = GetSGNode(joint->ValueOf<std::string>("Parent"));
        if (parent && parent->GetType() == ToInt(NodeType::Joint) && joint->GetObject() && parent->GetObject()) {
            if (IsSelfOrAncestor(joint->GetObject(), parent->GetObject())) {
                spdlog::warn("Loading: joint {} would be its own ancestor; its parent link is left out", uuid);
            } else {
                joint->GetObject()->SetParent(parent->GetObject());
                parent->GetObject()->AddChild(joint->GetObject());
            }
        }
        (void)joint->ValueOf<bool>("ForceUpdate");
    }
}

void SceneGraph::RepairLoadedSkeletons()
{
    for (const std::string& uuid : GetUUIDsOfType(ToInt(NodeType::Skeleton))) {
        SGBaseNode* skelNode = GetSGNode(uuid);
        auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(skelNode->GetObject());
        SGBaseNode* rootNode = GetSGNode(skelNode->ValueOf<std::string>("Root"));
        auto root = rootNode ? std::dynamic_pointer_cast<Skeleton::Joint>(rootNode->GetObject()) : nullptr;
        if (!skel || !root) {
            const std::string name = skelNode->ValueOf<std::string>("Name");
            spdlog::warn("Loading: skeleton {} ({}) names no root joint; its fix-up is skipped", name, uuid);
            LogToGUI("<br><span style='color:orange'>Skeleton " + Logger::EscapeHtml(name)
                         + " has no root joint in the file; it was loaded without its world pose</span>",
                     false);
            continue;
        }
        skel->SetParentWorldTransform(rootNode->ValueOf<Math::Mat4x4>("ParentWorldTransform"));
        skel->SetRootAndRefresh(root);
        skel->UpdateWorldTransforms();
    }
}

void SceneGraph::RepairLoadedMeshes()
{
    for (const std::string& uuid : GetUUIDsOfType(ToInt(NodeType::Mesh))) {
        SGBaseNode* mesh = GetSGNode(uuid);
        // The lists are looked at through their snapshots: nothing is copied unless rebuilt.
        auto* vertexList = mesh->GetAttributeAs<SceneObj::VertexInfo>("VertexInfos");
        const auto vertices = vertexList ? vertexList->GetSnapshot() : std::make_shared<const SceneObj::VertexInfo>();
        const std::size_t expected = vertices->size() * 4;
        auto rebuild = [&](const char* name, bool withWeights) {
            auto* list = mesh->GetAttributeAs<SceneObj::WeightInfo>(name);
            if (!list || list->GetSnapshot()->size() == expected)
                return;
            SceneObj::WeightInfo weights;
            weights.reserve(expected);
            for (const SceneObj::VertexRecord& vertex : *vertices) {
                for (int k = 0; k < 4; ++k)
                    weights.push_back({JointIndexOf(vertex.jointIndices[k]), withWeights ? vertex.jointWeights[k] : 0.0f});
            }
            list->SetValue(std::move(weights));
        };
        rebuild("WeightInfos", true);
        rebuild("ExtraInfos", false);
        if (!mesh->ValueOf<SceneObj::bindMatrices>("BindMatrices").entries.empty() && !mesh->ValueOf<bool>("IsSkinableIn"))
            mesh->SetValueOf("IsSkinableIn", true);
    }
}

} // namespace TAVO::SG
