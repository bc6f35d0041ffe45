/*
 * Splits a scene mesh into parts, then skins, draws, paints and hit-tests them in turn. Each part
 * keeps a map from its own vertices to those of the scene mesh: SyncMeshData follows it to pass
 * changed lists to the parts, and PaintWeights follows it the other way to put painted weights
 * into scene order. Weight lists hold four consecutive records per vertex, and the parts rely on
 * that layout. Remembered value versions decide which lists a sync passes on. SetHitTestTarget
 * supplies the frame buffer that selected meshes are drawn to and that picking and painting
 * receive.
 */
#include "renderer/renderables/MeshRenderable.h"

#include "core/objectmodel/mesh/Mesh.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/objects/MeshSplitting.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>

namespace TAVO::Renderer {

using SceneObj::bindMatrices;
using SceneObj::VertexInfo;
using SceneObj::WeightInfo;

namespace {

// Gives null both for a missing node and for a node whose object is not a mesh, so one test at the
// caller covers both. The pointer is not owned.
SceneObj::Mesh* MeshOf(SG::SGBaseNode* node)
{
    return node ? dynamic_cast<SceneObj::Mesh*>(node->GetObjectRef().get()) : nullptr;
}

// Shares a read-only list instead of copying it. A node without the attribute yields an empty list
// and not null, so callers can treat it as a mesh without such records.
template <class T>
std::shared_ptr<const T> Snapshot(SG::SGBaseNode& node, const char* name)
{
    auto* attribute = node.GetAttributeAs<T>(name);
    return attribute ? attribute->GetSnapshot() : std::make_shared<const T>();
}

} // namespace

MeshRenderable::MeshRenderable(std::string nodeId_, QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram*)
    : BaseRenderable(static_cast<int>(GizmoKind::Transform)), nodeId(std::move(nodeId_))
{
    SG::SGBaseNode* node = Node();
    std::shared_ptr<const VertexInfo> vertices = node ? Snapshot<VertexInfo>(*node, "VertexInfos")
                                                      : std::make_shared<const VertexInfo>();
    std::shared_ptr<const SceneObj::PrimitiveInfo> polygons =
        node ? Snapshot<SceneObj::PrimitiveInfo>(*node, "PrimitiveInfos") : std::make_shared<const SceneObj::PrimitiveInfo>();
    std::shared_ptr<const WeightInfo> weights = node ? Snapshot<WeightInfo>(*node, "WeightInfos")
                                                     : std::make_shared<const WeightInfo>();
    // A mesh that has vertices but no weight list gets one built from the joint indices and
    // weights stored in its vertices, four records each: 100 vertices give 400 records, and vertex
    // 7 owns records 28 to 31. It is also written to the node, so scene and parts start from the
    // same list.
    if (node && weights->empty() && !vertices->empty()) {
        WeightInfo built;
        built.reserve(vertices->size() * 4);
        for (const SceneObj::VertexRecord& v : *vertices)
            for (int k = 0; k < 4; ++k)
                built.push_back({JointIndexOfWord(v.jointIndices[k]), v.jointWeights[k]});
        node->SetValueOf("WeightInfos", built);
        weights = std::make_shared<const WeightInfo>(std::move(built));
    }
    const std::shared_ptr<const WeightInfo> extras = node ? Snapshot<WeightInfo>(*node, "ExtraInfos") : nullptr;
    SceneObj::Mesh* mesh = nullptr;
    if (node) {
        // The node is evaluated and the joints are updated before their matrices are read, because
        // the parts are initialised with them below.
        Evaluate(*node);
        mesh = MeshOf(node);
        if (mesh)
            mesh->UpdateJointWorldTransforms();
    }
    const std::vector<Math::Mat4x4> jointWorlds = mesh ? mesh->GetJointWorldTransforms() : std::vector<Math::Mat4x4>{};
    const auto materials = mesh ? mesh->GetMaterials() : std::vector<std::shared_ptr<SceneObj::Material>>{};
    // The material objects take their nodes' current colours and textures.
    for (const auto& material : materials)
        if (SG::SGBaseNode* materialNode = SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(material))
            (void)materialNode->ValueOf<bool>("hasTransparency"); // an output: reading it evaluates the node

    std::vector<MeshPartData> split = SplitMesh(*vertices, *polygons, *weights);
    const bool single = split.size() == 1;
    for (MeshPartData& data : split) {
        auto part = std::make_unique<MeshRenderObject>();
        // The index map and the merged vertices are moved out of data, so later steps must ask the
        // part for them. The material name is not moved and is still read below.
        part->Initialize(mainProgram, data.vertices, data.indices, data.weights, jointWorlds, false,
                         std::move(data.vertexIndexMap));
        part->SetMergedVertices(std::move(data.mergedVertices));
        // The extra values the mesh already carries show from the first frame (a sync reads only
        // lists that move later).
        if (extras && !extras->empty())
            if (auto records = GatherPartRecords(part->GetVertexIndexMap(), *extras, 4))
                part->SetExtraInfos(*records);
        SceneObj::Material* material = nullptr;
        // An undivided mesh takes the first material whatever its name. With several parts the
        // first material of matching name wins, and a part without a match gets null.
        if (single) {
            material = materials.empty() ? nullptr : materials.front().get();
        } else {
            for (const auto& candidate : materials)
                if (candidate && candidate->GetName() == data.materialName) {
                    material = candidate.get();
                    break;
                }
        }
        part->SetMaterial(material);
        parts.push_back(std::move(part));
    }
    const bindMatrices bind = node ? node->ValueOf<bindMatrices>("BindMatrices") : bindMatrices{};
    const bindMatrices interim = node ? node->ValueOf<bindMatrices>("InterimBindMatTrans") : bindMatrices{};
    for (auto& part : parts) {
        part->SetBindMatrices(bind, interim);
        // Bounds come last, when vertices, joint matrices and bind matrices are all in the part.
        part->ComputeBounds();
    }
    // Done after the weight list may have been written above. Versions taken earlier would make
    // the first SyncMeshData pass that list on again.
    if (node) {
        // The parts hold the lists as they are now.
        for (auto [name, version] : {std::pair{"VertexInfos", &vertexVersion}, std::pair{"WeightInfos", &weightVersion},
                                     std::pair{"ExtraInfos", &extraVersion}})
            if (SG::SGBaseAttribute* attribute = node->GetAttribute(name))
                *version = attribute->GetValueVersion();
    }
}

MeshRenderable::~MeshRenderable()
{
    ReleaseRenderObjects();
}

// Stores the handles and the size without creating or deleting anything, so a caller that replaces
// or resizes the target has to call this again.
void MeshRenderable::SetHitTestTarget(GLuint frameBuffer, GLuint depthTexture, int width, int height)
{
    hitFrameBuffer = frameBuffer;
    hitDepthTexture = depthTexture;
    hitWidth = width;
    hitHeight = height;
}

// The pointers stay owned by this object and are valid only as long as its parts exist.
std::vector<MeshRenderObject*> MeshRenderable::GetMeshParts() const
{
    std::vector<MeshRenderObject*> out;
    out.reserve(parts.size());
    for (const auto& part : parts)
        out.push_back(part.get());
    return out;
}

// The parts themselves stay in the list, so GetMeshParts and GetRenderObject still return them
// after their GL side is released.
void MeshRenderable::ReleaseRenderObjects()
{
    for (auto& part : parts)
        part->ReleaseGL();
    weightPainting = false;
}

// The first part stands for the whole mesh; a mesh without parts gives null.
BaseRenderObject* MeshRenderable::GetRenderObject()
{
    return parts.empty() ? nullptr : parts.front().get();
}

void MeshRenderable::UpdateBindMatrices()
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return;
    const bindMatrices bind = node->ValueOf<bindMatrices>("BindMatrices");
    const bindMatrices interim = node->ValueOf<bindMatrices>("InterimBindMatTrans");
    for (auto& part : parts)
        part->SetBindMatrices(bind, interim);
}

// Refreshes the joint matrices once in the mesh and then hands the same set to the parts, so they
// are posed alike. A mesh without parts also leaves at the early test, since all_of is true for an
// empty range.
void MeshRenderable::UpdateSkinning()
{
    SG::SGBaseNode* node = Node();
    // Without a vertex in any part no joint matrix can show.
    if (!node || std::all_of(parts.begin(), parts.end(), [](const auto& part) { return part->GetVertexCount() == 0; }))
        return;
    const bool skinning = node->ValueOf<bool>("IsSkinableOut");
    SceneObj::Mesh* mesh = MeshOf(node);
    if (!mesh)
        return;
    mesh->UpdateJointWorldTransforms();
    for (auto& part : parts) {
        part->SetJointWorldTransforms(mesh->GetJointWorldTransforms());
        part->SetSkinning(skinning);
    }
}

// A hidden node returns before the versions are touched, so changes made while it is hidden are
// still found by the first sync after it is shown.
void MeshRenderable::SyncMeshData()
{
    SG::SGBaseNode* node = Node();
    if (!node || !node->ValueOf<bool>("Visible", true) || !MeshOf(node))
        return;
    // Reading a list brings it up to date; its version then says whether it moved since the last sync.
    auto vertices = Snapshot<VertexInfo>(*node, "VertexInfos");
    auto weights = Snapshot<WeightInfo>(*node, "WeightInfos");
    auto extras = Snapshot<WeightInfo>(*node, "ExtraInfos");
    // Asking also records the new version, so a second question about the same list would answer
    // no. That is why the three answers are taken once ahead of the loop; asked inside it, the
    // first part alone would get the change.
    auto moved = [node](const char* name, std::uint64_t& seen) {
        SG::SGBaseAttribute* attribute = node->GetAttribute(name);
        const std::uint64_t now = attribute ? attribute->GetValueVersion() : 0;
        const bool changed = now != seen;
        seen = now;
        return changed;
    };
    const bool vertexMoved = moved("VertexInfos", vertexVersion);
    const bool weightMoved = moved("WeightInfos", weightVersion);
    const bool extraMoved = moved("ExtraInfos", extraVersion);
    const bindMatrices bind = node->ValueOf<bindMatrices>("BindMatrices");
    const bindMatrices interim = node->ValueOf<bindMatrices>("InterimBindMatTrans");
    for (auto& part : parts) {
        // The map picks a part's records out of the scene list: if part vertex 2 maps to scene
        // vertex 10, it takes vertex record 10 and weight records 40 to 43. When the gathering
        // yields nothing, the part keeps what it had until the list moves again.
        const std::vector<int32_t>& map = part->GetVertexIndexMap();
        if (vertexMoved)
            if (auto records = GatherPartRecords(map, *vertices, 1))
                part->SetVertices(*records);
        if (weightMoved)
            if (auto records = GatherPartRecords(map, *weights, 4))
                part->SetWeights(*records);
        if (extraMoved)
            if (auto records = GatherPartRecords(map, *extras, 4))
                part->SetExtraInfos(*records);
        // No version is kept for the bind matrices, so they are handed over at each sync.
        part->SetBindMatrices(bind, interim);
    }
}

// Works in three passes: gather and check the records of all parts, load them into the parts, then
// paint and collect the results in scene order. One part that does not fit stops the stroke for
// the whole mesh, so no half-painted list is stored.
void MeshRenderable::PaintWeights(QOpenGLShaderProgram* compute, float x, float y, unsigned)
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return;
    const bool skinning = node->ValueOf<bool>("IsSkinableOut");
    const std::shared_ptr<const WeightInfo> weights = Snapshot<WeightInfo>(*node, "WeightInfos");
    SG::SGBaseAttribute* attribute = node->GetAttribute("WeightInfos");
    // Whole vertices only: 402 records count as 100 vertices, so scene vertex 100 is out of range.
    const std::size_t sceneVertices = weights->size() / 4;
    // Every part must find its vertices' records, and every merged vertex its place, before anything
    // is painted: a short list (some imports carry one record per vertex) is never read past its end.
    std::vector<WeightInfo> starts;
    starts.reserve(parts.size());
    for (auto& part : parts) {
        auto records = GatherPartRecords(part->GetVertexIndexMap(), *weights, 4);
        bool mergedFit = true;
        for (const auto& [partVertex, sceneVertex] : part->GetMergedVertices())
            mergedFit = mergedFit && sceneVertex >= 0 && static_cast<std::size_t>(sceneVertex) < sceneVertices &&
                        partVertex >= 0 && partVertex < part->GetVertexCount();
        if (!records || !mergedFit) {
            // The version refused last is remembered, so a stroke of many calls warns once, and a
            // changed list can warn anew.
            const std::uint64_t version = attribute ? attribute->GetValueVersion() : 0;
            if (version != refusedWeightVersion)
                spdlog::warn("Mesh {0} is not weight painted: its WeightInfos hold {1} records, not four per vertex",
                             node->GetObject()->GetName(), weights->size());
            refusedWeightVersion = version;
            return;
        }
        starts.push_back(std::move(*records));
    }
    const Mat4x4 world = node->ValueOf<Mat4x4>("WorldTransform", Mat4x4());
    // The parts get the node's current pose and weights before the first one is painted, so the
    // stroke builds on the stored list and not on what an earlier sync left.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        parts[p]->SetSkinning(skinning);
        parts[p]->SetLocalTransform(world);
        parts[p]->SetWeights(starts[p]);
    }
    // Starting from a copy keeps the old weights of scene vertices that no part covers and of
    // parts whose painting returns nothing.
    WeightInfo painted = *weights;
    for (auto& part : parts) {
        WeightInfo out;
        part->PaintWeights(compute, x, y, hitFrameBuffer, hitDepthTexture, hitWidth, hitHeight, out);
        std::cout << "weightInfo._weightInfos size should be : " << weights->size() << "(" << out.size() << ") -> "
                  << 4 * part->GetVertexCount() << "\n";
        if (out.empty())
            continue;
        // Copies one vertex's four records: part vertex 2 and scene vertex 10 move out[8..11] to
        // painted[40..43]. The checks above keep the target inside the list.
        auto place = [&](std::size_t partVertex, std::size_t sceneVertex) {
            std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(4 * partVertex), 4,
                        painted.begin() + static_cast<std::ptrdiff_t>(4 * sceneVertex));
        };
        const std::vector<int32_t>& map = part->GetVertexIndexMap();
        for (std::size_t i = 0; i < map.size(); ++i)
            place(i, static_cast<std::size_t>(map[i]));
        // The map names one scene vertex per part vertex. Further scene vertices that share it are
        // listed here and get the same weights; without this step they would keep their old ones.
        for (const auto& [partVertex, sceneVertex] : part->GetMergedVertices())
            place(static_cast<std::size_t>(partVertex), static_cast<std::size_t>(sceneVertex));
    }
    // weightVersion is left alone, so the next SyncMeshData sees the list as moved and passes it
    // to the parts.
    node->SetValueOf("WeightInfos", painted);
    if (attribute)
        attribute->MarkDirty();
}

// Joins this object's own flag with the node's "Visible", for which true is the fallback. Drawing
// and both hit tests go through it, so a hidden mesh cannot be picked.
SG::SGBaseNode* MeshRenderable::ShownNode()
{
    if (!visible)
        return nullptr;
    SG::SGBaseNode* node = Node();
    return node && node->ValueOf<bool>("Visible", true) ? node : nullptr;
}

void MeshRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    SG::SGBaseNode* node = ShownNode();
    if (!node)
        return;
    const bool skinning = node->ValueOf<bool>("IsSkinableOut");
    SceneObj::Mesh* mesh = MeshOf(node);
    const bool selected = node->ValueOf<bool>("SelectedOut");
    for (auto& part : parts) {
        part->SetSkinning(skinning);
        // Without a mesh object the parts are still drawn, with the joint mapping and matrix they
        // had.
        if (mesh) {
            part->SetJointMapping(mesh->GetBindJointIndices());
            part->SetLocalTransform(node->ValueOf<Mat4x4>("WorldTransform", Mat4x4()));
        }
        if (selected)
            part->DrawToFrameBuffer(hitFrameBuffer, hitWidth, hitHeight, true);
        else
            part->Draw();
    }
}

// Tests the screen rectangle and ignores the planes, so a call without a rectangle finds nothing.
// The first part that reports a hit ends the search and supplies the distance.
bool MeshRenderable::IntersectRay(const Vec3[4], const Vec3[4], double* distance, float* rectangle)
{
    SG::SGBaseNode* node = ShownNode();
    if (!node || !rectangle)
        return false;
    const bool skinning = node->ValueOf<bool>("IsSkinableOut");
    for (auto& part : parts) {
        part->SetSkinning(skinning);
        if (part->IntersectRect(rectangle, hitFrameBuffer, hitWidth, hitHeight)) {
            if (distance)
                *distance = part->GetNearHit();
            return true;
        }
    }
    return false;
}

// Picks by the position x, y in the hit-test target; origin and direction are not used.
bool MeshRenderable::PickRay(Vec3, Vec3, double* distance, double x, double y)
{
    SG::SGBaseNode* node = ShownNode();
    if (!node)
        return false;
    const bool skinning = node->ValueOf<bool>("IsSkinableOut");
    const bool hasMesh = MeshOf(node) != nullptr;
    for (auto& part : parts) {
        part->SetSkinning(skinning);
        const Mat4x4 world = node->ValueOf<Mat4x4>("WorldTransform", Mat4x4());
        if (!hasMesh)
            continue;
        // Set here as well as in Update, so the test uses the node's present position even if it
        // moved since the last draw.
        part->SetLocalTransform(world);
        if (part->PickPixel(x, y, hitFrameBuffer, hitWidth, hitHeight)) {
            if (distance)
                *distance = part->GetNearHit();
            return true;
        }
    }
    return false;
}

} // namespace TAVO::Renderer
